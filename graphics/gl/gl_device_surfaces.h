#pragma once
// Internal to the OpenGL back end: the device's render surfaces. The back buffer is a
// framebuffer object of two renderbuffers (RGBA8 colour, 24-bit depth with 8-bit stencil) that
// the device's back-buffer surface records describe. Every other surface record carries a GL
// object of its own:
// - a single-sampled surface with a texture id is a texture object registered under that id
//   (colour RGBA8 or sRGB with the levels its mip flag asks, or one 32-bit float channel for
//   RFloat; depth 24-bit with stencil, compared against a reference when it is a shadow map), so
//   that draws sample it by the id; a cube surface is a cube map, drawn one face at a time
//   beside a 2D depth renderbuffer;
// - a multisampled surface, or one without a texture id, is a renderbuffer; multisampled colour
//   reaches its texture by a resolve (glBlitFramebuffer into the resolved surface);
// - a depth surface created without depth has no object.
// Render-texture targets are drawn through one framebuffer object; a bind changes only the
// attachments that differ from what it holds. Read-back returns the current target's rows top row
// first. The device's context is current whenever the helper is called.

#include <cstdint>

#include "graphics/graphics_device_types.h"

class GLDeviceTextures;

// A render surface of this device: the head, then its GL object (one of the two, or neither).
struct GLSurface : RenderSurface {
    uint32_t renderbuffer = 0;
    uint32_t texture = 0;
};

class GLDeviceSurfaces {
public:
    // The back buffer starts at width x height (each at least 1).
    GLDeviceSurfaces(int32_t width, int32_t height);
    ~GLDeviceSurfaces();
    GLDeviceSurfaces(const GLDeviceSurfaces&) = delete;
    GLDeviceSurfaces& operator=(const GLDeviceSurfaces&) = delete;

    // Makes the back buffer again at the size (each at least 1), bound for drawing; answers the
    // size it took.
    RectInt Resize(int32_t width, int32_t height);
    void BindBackBuffer();
    RenderSurface& BackColor() { return backColor; }
    RenderSurface& BackDepth() { return backDepth; }

    // The size of the device's surface records.
    static uint32_t RecordSize();
    // The record's GL object, colour (of the render-texture format the record was made for) or
    // depth; false for a record without a size or when GL fails.
    static bool CreateColor(RenderSurface* record, int32_t renderTextureFormat, GLDeviceTextures& textures);
    static bool CreateDepth(RenderSurface* record, GLDeviceTextures& textures);
    // A bound surface is first forgotten as bound.
    void Destroy(RenderSurface* record, GLDeviceTextures& textures);

    // Draws into the setup's surfaces from here on: the back buffer when its first colour
    // surface is the back buffer's (or missing), else the target framebuffer with the colour
    // surfaces at the setup's mip level and its depth surface. A mipmapped colour texture that
    // makes its mips automatically and is not bound again gets them now.
    void BindTargets(const RenderTargetSetup& setup);
    // Multisampled colour into its single-sampled texture, whose mips follow when it asks for
    // them to be made automatically.
    void Resolve(RenderSurface* color, RenderSurface* resolved);
    // The rectangle of the current target into the destination (and depth into depth, when both
    // have it) at the origin; what passes the destination is not copied.
    void CopyCurrentRect(RenderSurface* destination, RenderSurface* depth, const RectInt& rect);
    // The current target's depth into the depth surface over the surface's size; nothing for a
    // surface without a GL object or one of the device's own.
    void CopyCurrentDepth(RenderSurface* depth);
    void Discard(RenderSurface* surface);
    static void GenerateMips(RenderSurface* surface);

    // Waits for the GPU, then copies the current target's rectangle as RGBA8, top row first.
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) const;
    // The same with the rows as GL gives them, bottom row first.
    bool ReadPixelsBottomRowFirst(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) const;

private:
    // What a framebuffer attachment point holds: a texture level (of a cube, one face), a
    // renderbuffer, or nothing (all zero).
    struct Attachment {
        uint32_t texture = 0;
        uint32_t renderbuffer = 0;
        int32_t mipLevel = 0;
        int32_t cubeFace = -1;
        bool operator==(const Attachment&) const = default;
    };
    static Attachment AttachmentOf(const RenderSurface* surface, int32_t mipLevel, int32_t cubeFace);
    static void Attach(uint32_t target, uint32_t point, const Attachment& attachment);
    // Attaches the surface's object (or nothing) to a framebuffer's attachment point; of a cube,
    // the one face.
    static void Attach(uint32_t target, uint32_t point, const RenderSurface* surface, int32_t mipLevel,
                       int32_t cubeFace);
    // The target framebuffer's attachment at the index (the colours, then depth), changed only
    // when it differs from what the framebuffer holds: changing attachments makes the driver
    // check and rebuild the framebuffer at the next draw, which a blit loop pays every time.
    void AttachToTarget(int32_t index, const Attachment& attachment);
    // Before the surface's objects are deleted: GL would keep a deleted object attached to a
    // framebuffer that is not bound, and a new object could take its name.
    void DetachFromTarget(const GLSurface& surface);

    uint32_t framebuffer = 0;
    // Render-texture targets, and the two framebuffers of copies and resolves.
    uint32_t targetFramebuffer = 0;
    uint32_t readFramebuffer = 0;
    uint32_t drawFramebuffer = 0;
    // The framebuffer draws go to now, and the render-texture colour surfaces bound to it.
    uint32_t current = 0;
    RenderSurface* boundColors[RenderTargetSetup::MaxColorSurfaces] = {};
    // What the target framebuffer holds, from what a new framebuffer holds.
    static constexpr int32_t DepthAttachmentIndex = RenderTargetSetup::MaxColorSurfaces;
    Attachment targetAttachments[RenderTargetSetup::MaxColorSurfaces + 1];
    uint32_t targetDrawBuffers[RenderTargetSetup::MaxColorSurfaces] = {};
    // Full records, since the base copies whole records into them; they hold the back buffer's
    // renderbuffers.
    GLSurface backColor;
    GLSurface backDepth;
};
