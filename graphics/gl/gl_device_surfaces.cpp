/*
 * Creates the GL storage behind render surfaces, binds surfaces as draw targets, and copies,
 * resolves, discards and reads them. The back buffer has its own framebuffer, while other targets
 * share one whose attachments and draw buffers are mirrored in members, so that only changes reach
 * GL. Two more framebuffers serve as scratch ends for blits. The member current names the
 * framebuffer bound last, and the copies and pixel reads take their source from it, so targets
 * must be bound before these are called. A surface must pass through Destroy before its record
 * goes away, because the bound list and the mirrored attachments refer to it.
 */
#include "graphics/gl/gl_device_surfaces.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/memory/memory_manager.h"
#include "graphics/gl/gl_device_textures.h"
#include "graphics/image/texture_format.h"
#include "graphics/texture/render_texture_format.h"

namespace {

// The cast is unchecked: a record handed to this class must really be a GLSurface, whose size
// RecordSize reports for whoever allocates it.
GLSurface* AsGL(RenderSurface* record) { return static_cast<GLSurface*>(record); }
const GLSurface* AsGL(const RenderSurface* record) { return static_cast<const GLSurface*>(record); }

bool HasSize(const RenderSurface* record) { return record != nullptr && record->width > 0 && record->height > 0; }

// Sampled under its texture id: a single-sampled surface that has one.
bool IsTextureSurface(const RenderSurface* record) { return record->textureId != 0 && record->sampleCount <= 1; }

// Zero samples means ordinary single-sampled storage, so counts of 0 and 1 are both passed as 0.
// On failure the name stays in the record, where Destroy finds and deletes it.
bool MakeRenderbuffer(GLSurface* surface, GLenum format)
{
    glCreateRenderbuffers(1, &surface->renderbuffer);
    glNamedRenderbufferStorageMultisample(surface->renderbuffer, surface->sampleCount > 1 ? surface->sampleCount : 0,
                                          format, surface->width, surface->height);
    return glGetError() == GL_NO_ERROR;
}

// A cube surface (dimension 4) is a cube map whose faces are drawn one at a time.
constexpr int32_t CubeDimension = 4;

bool IsCube(const RenderSurface* record) { return record->dimension == CubeDimension; }

bool MakeTexture(GLSurface* surface, GLenum format, int32_t levels, GLDeviceTextures& textures)
{
    const GLenum target = IsCube(surface) ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glCreateTextures(target, 1, &surface->texture);
    // The storage is immutable: size, format and level count are fixed here, and for a cube map
    // this one call allocates all six faces.
    glTextureStorage2D(surface->texture, levels, format, surface->width, surface->height);
    // Blending between levels is chosen only where there is more than one level.
    glTextureParameteri(surface->texture, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTextureParameteri(surface->texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(surface->texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(surface->texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTextureParameteri(surface->texture, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    if (glGetError() != GL_NO_ERROR)
        return false;
    // The texture is registered under its id only once GL has accepted it; the lookup that follows
    // confirms that the id now leads to this texture, and a mismatch counts as failure.
    textures.Adopt(surface->textureId, surface->texture, target);
    return textures.Find(surface->textureId) == surface->texture;
}

// The colour format of a render-texture format: one float channel for RFloat (point lights'
// distance cubes), two half floats for RGHalf (motion vectors), else 8-bit RGBA, sRGB-encoded
// when asked.
GLenum ColorFormatOf(const RenderSurface* record, int32_t renderTextureFormat)
{
    if (renderTextureFormat == static_cast<int32_t>(RenderTextureFormat::RFloat))
        return GL_R32F;
    if (renderTextureFormat == static_cast<int32_t>(RenderTextureFormat::RGHalf))
        return GL_RG16F;
    return (record->flags & ColorSurfaceFlag::SRGB) != 0 ? GL_SRGB8_ALPHA8 : GL_RGBA8;
}

}  // namespace

GLDeviceSurfaces::GLDeviceSurfaces(int32_t width, int32_t height)
{
    backColor.kind = RenderSurfaceKind::Color;
    backDepth.kind = RenderSurfaceKind::Depth;
    backColor.deviceOwned = 1;
    backDepth.deviceOwned = 1;
    // One framebuffer is for drawing to surfaces, the other two are the source and destination of
    // copies. The back buffer's own is made by Resize.
    GLuint names[3] = {};
    glCreateFramebuffers(3, names);
    targetFramebuffer = names[0];
    readFramebuffer = names[1];
    drawFramebuffer = names[2];
    // A new framebuffer draws to its first colour attachment alone.
    targetDrawBuffers[0] = GL_COLOR_ATTACHMENT0;
    Resize(width, height);
}

GLDeviceSurfaces::~GLDeviceSurfaces()
{
    // Frees only what this class made for itself; GL ignores names that are 0. The objects of
    // other surfaces are released through Destroy.
    const GLuint names[4] = {framebuffer, targetFramebuffer, readFramebuffer, drawFramebuffer};
    glDeleteFramebuffers(4, names);
    const GLuint back[2] = {backColor.renderbuffer, backDepth.renderbuffer};
    glDeleteRenderbuffers(2, back);
}

RectInt GLDeviceSurfaces::Resize(int32_t width, int32_t height)
{
    // A window can shrink to nothing, but GL storage needs at least one pixel each way: 0 by 720
    // becomes 1 by 720.
    width = std::max(width, 1);
    height = std::max(height, 1);
    GLuint back[2] = {backColor.renderbuffer, backDepth.renderbuffer};
    if (framebuffer != 0) {
        // The back surfaces may be attached to the shared target as well. They are detached before
        // deletion, since GL can hand the same names out again and the mirrored attachments would
        // then wrongly match the new renderbuffers.
        DetachFromTarget(backColor);
        DetachFromTarget(backDepth);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, back);
    }
    glCreateRenderbuffers(2, back);
    backColor.renderbuffer = back[0];
    backDepth.renderbuffer = back[1];
    glNamedRenderbufferStorage(back[0], GL_RGBA8, width, height);
    glNamedRenderbufferStorage(back[1], GL_DEPTH24_STENCIL8, width, height);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, back[0]);
    glNamedFramebufferRenderbuffer(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, back[1]);
    BindBackBuffer();
    // The two back records are updated in place, so pointers to them stay valid across a resize.
    backColor.width = backDepth.width = width;
    backColor.height = backDepth.height = height;
    return RectInt{0, 0, width, height};
}

void GLDeviceSurfaces::BindBackBuffer()
{
    // Recorded together with the bind, because copies and reads go by this member and do not ask
    // GL what is bound.
    current = framebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

uint32_t GLDeviceSurfaces::RecordSize() { return sizeof(GLSurface); }

// Chooses between two kinds of storage: a single-sampled surface with a texture id becomes a
// texture, and a multisampled one or one without an id becomes a renderbuffer, which cannot be
// sampled.
bool GLDeviceSurfaces::CreateColor(RenderSurface* record, int32_t renderTextureFormat, GLDeviceTextures& textures)
{
    if (!HasSize(record))
        return false;
    GLSurface* surface = AsGL(record);
    const GLenum format = ColorFormatOf(record, renderTextureFormat);
    // A cube is drawn and sampled as a texture; it has no renderbuffer form.
    if (IsCube(record) && !IsTextureSurface(record))
        return false;
    if (!IsTextureSurface(record))
        return MakeRenderbuffer(surface, format);
    const bool mips = (record->flags & ColorSurfaceFlag::Mips) != 0;
    return MakeTexture(surface, format, mips ? TextureFormat::MipCountForSize(record->width, record->height, 1) : 1,
                       textures);
}

bool GLDeviceSurfaces::CreateDepth(RenderSurface* record, GLDeviceTextures& textures)
{
    if (!HasSize(record))
        return false;
    // Success without any GL object: the surface then yields an empty attachment, and targets
    // bound with it have no depth.
    if ((record->flags & DepthSurfaceFlag::NoDepth) != 0)
        return true;
    GLSurface* surface = AsGL(record);
    if (!IsTextureSurface(record))
        return MakeRenderbuffer(surface, GL_DEPTH24_STENCIL8);
    if (!MakeTexture(surface, GL_DEPTH24_STENCIL8, 1, textures))
        return false;
    // Depth reads as its value, except a shadow map's, which compares against the reference.
    const bool compares = (record->flags & DepthSurfaceFlag::Shadowmap) != 0;
    // The format packs depth and stencil together, so the texture is told which of the two a
    // shader reads.
    glTextureParameteri(surface->texture, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
    glTextureParameteri(surface->texture, GL_TEXTURE_COMPARE_MODE, compares ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    // Takes effect only while comparing is on: a reference of 0.4 against a stored 0.5 gives 1,
    // and 0.6 gives 0.
    glTextureParameteri(surface->texture, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    return glGetError() == GL_NO_ERROR;
}

void GLDeviceSurfaces::Destroy(RenderSurface* record, GLDeviceTextures& textures)
{
    GLSurface* surface = AsGL(record);
    if (surface == nullptr)
        return;
    // BindTargets reads the flags of surfaces that leave the target, so a destroyed record left in
    // this list would be read after its end.
    for (RenderSurface*& bound : boundColors)
        if (bound == record)
            bound = nullptr;
    // Runs while the names are still in the record, since the attachments are matched by name.
    DetachFromTarget(*surface);
    if (surface->renderbuffer != 0) {
        glDeleteRenderbuffers(1, &surface->renderbuffer);
        surface->renderbuffer = 0;
    }
    if (surface->texture != 0) {
        // The id is released before the texture is deleted, so that it does not lead to a dead
        // name. The record itself is left to its owner.
        textures.Disown(surface->textureId, surface->texture);
        glDeleteTextures(1, &surface->texture);
        surface->texture = 0;
    }
}

// Describes what to attach without calling GL, so that the result can be compared with what is
// already attached. A texture wins over a renderbuffer, and a null surface gives an empty
// attachment. The face is held to 0 to 5 for cubes (7 becomes 5) and is -1 for other surfaces.
GLDeviceSurfaces::Attachment GLDeviceSurfaces::AttachmentOf(const RenderSurface* surface, int32_t mipLevel,
                                                           int32_t cubeFace)
{
    const GLSurface* gl = surface != nullptr ? AsGL(surface) : nullptr;
    Attachment attachment;
    if (gl != nullptr && gl->texture != 0) {
        attachment.texture = gl->texture;
        attachment.mipLevel = mipLevel;
        attachment.cubeFace = IsCube(surface) ? std::clamp(cubeFace, 0, 5) : -1;
    } else if (gl != nullptr) {
        attachment.renderbuffer = gl->renderbuffer;
    }
    return attachment;
}

void GLDeviceSurfaces::Attach(uint32_t target, uint32_t point, const Attachment& attachment)
{
    // A cube face is attached as a single layer; attaching the whole cube map would make the
    // framebuffer layered, with all six faces bound at once.
    if (attachment.texture != 0 && attachment.cubeFace >= 0)
        glNamedFramebufferTextureLayer(target, point, attachment.texture, attachment.mipLevel, attachment.cubeFace);
    else if (attachment.texture != 0)
        glNamedFramebufferTexture(target, point, attachment.texture, attachment.mipLevel);
    else
        glNamedFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, attachment.renderbuffer);
}

void GLDeviceSurfaces::Attach(uint32_t target, uint32_t point, const RenderSurface* surface, int32_t mipLevel,
                              int32_t cubeFace)
{
    Attach(target, point, AttachmentOf(surface, mipLevel, cubeFace));
}

void GLDeviceSurfaces::AttachToTarget(int32_t index, const Attachment& attachment)
{
    // Skips the GL call when nothing changes. This holds only while the shared target's
    // attachments are changed through this method alone; a direct change would leave the mirror
    // out of date.
    if (targetAttachments[index] == attachment)
        return;
    targetAttachments[index] = attachment;
    const GLenum point =
        index == DepthAttachmentIndex ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0 + GLenum(index);
    Attach(targetFramebuffer, point, attachment);
}

void GLDeviceSurfaces::DetachFromTarget(const GLSurface& surface)
{
    // The bound is inclusive because the depth slot comes after the colour slots. The tests for 0
    // keep empty slots from matching a surface that has no texture or no renderbuffer.
    for (int32_t index = 0; index <= DepthAttachmentIndex; ++index) {
        const Attachment& held = targetAttachments[index];
        if ((held.texture != 0 && held.texture == surface.texture) ||
            (held.renderbuffer != 0 && held.renderbuffer == surface.renderbuffer))
            AttachToTarget(index, Attachment{});
    }
}

void GLDeviceSurfaces::BindTargets(const RenderTargetSetup& setup)
{
    const RenderSurface* first = setup.colorCount > 0 ? setup.colorSurfaces[0] : nullptr;
    // No first colour surface, or the device's own one, selects the back buffer, and the rest of
    // the setup is then ignored.
    const bool backBuffer = first == nullptr || first == &backColor;
    constexpr uint32_t AutomaticMips = ColorSurfaceFlag::Mips | ColorSurfaceFlag::AutoGenerateMips;
    for (RenderSurface*& bound : boundColors) {
        // Surfaces that leave the target get their mips now, when drawing to them has ended. If A
        // and B were bound and the new setup holds only A, B's chain is rebuilt and A's waits. The
        // test needs both flags, not just one of them.
        RenderSurface* leaving = std::exchange(bound, nullptr);
        const bool staying = !backBuffer && std::find(setup.colorSurfaces, setup.colorSurfaces + setup.colorCount,
                                                      leaving) != setup.colorSurfaces + setup.colorCount;
        if (leaving != nullptr && !staying && (leaving->flags & AutomaticMips) == AutomaticMips)
            GenerateMips(leaving);
    }
    if (backBuffer) {
        BindBackBuffer();
        return;
    }
    // Remembers the new surfaces for the next call's mip step; the device's own surfaces have no
    // mips and are left out.
    for (int32_t index = 0; index < setup.colorCount; ++index)
        if (setup.colorSurfaces[index] != nullptr && setup.colorSurfaces[index]->deviceOwned == 0)
            boundColors[index] = setup.colorSurfaces[index];
    GLenum drawBuffers[RenderTargetSetup::MaxColorSurfaces] = {};
    // Goes through every slot, not just those in use, so that surfaces from a larger earlier setup
    // are detached: with two colours, the slots from 2 up become empty and draw to GL_NONE.
    for (int32_t index = 0; index < RenderTargetSetup::MaxColorSurfaces; ++index) {
        const RenderSurface* surface = index < setup.colorCount ? setup.colorSurfaces[index] : nullptr;
        AttachToTarget(index, AttachmentOf(surface, setup.mipLevel, setup.cubeFace));
        drawBuffers[index] = surface != nullptr ? GL_COLOR_ATTACHMENT0 + GLenum(index) : GL_NONE;
    }
    if (!std::equal(drawBuffers, drawBuffers + RenderTargetSetup::MaxColorSurfaces, targetDrawBuffers)) {
        glNamedFramebufferDrawBuffers(targetFramebuffer, RenderTargetSetup::MaxColorSurfaces, drawBuffers);
        std::copy(drawBuffers, drawBuffers + RenderTargetSetup::MaxColorSurfaces, targetDrawBuffers);
    }
    // A depth surface of another size than the colour would leave the framebuffer incomplete:
    // the target then draws without depth.
    const RenderSurface* depth = setup.depthSurface;
    const bool fits = depth != nullptr && depth->width == first->width && depth->height == first->height;
    AttachToTarget(DepthAttachmentIndex, AttachmentOf(fits ? depth : nullptr, 0, 0));
    current = targetFramebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
}

void GLDeviceSurfaces::Resolve(RenderSurface* color, RenderSurface* resolved)
{
    // The destination must be a texture; a renderbuffer, or the surface itself, makes this a
    // silent no-op.
    if (color == nullptr || resolved == nullptr || color == resolved || AsGL(resolved)->texture == 0)
        return;
    Attach(readFramebuffer, GL_COLOR_ATTACHMENT0, color, 0, 0);
    Attach(drawFramebuffer, GL_COLOR_ATTACHMENT0, resolved, 0, 0);
    // Source and destination rectangles are equal, since GL does not scale while it resolves
    // multisampled content; the smaller size of the two is used.
    const int32_t width = std::min(color->width, resolved->width);
    const int32_t height = std::min(color->height, resolved->height);
    glBlitNamedFramebuffer(readFramebuffer, drawFramebuffer, 0, 0, width, height, 0, 0, width, height,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // The blit writes level 0 only, so the smaller levels would still show the old picture.
    if ((resolved->flags & ColorSurfaceFlag::Mips) != 0 && (resolved->flags & ColorSurfaceFlag::AutoGenerateMips) != 0)
        GenerateMips(resolved);
}

void GLDeviceSurfaces::CopyCurrentRect(RenderSurface* destination, RenderSurface* depth, const RectInt& rect)
{
    if (destination == nullptr || destination->deviceOwned != 0 || rect.x < 0 || rect.y < 0)
        return;
    // Only the size is limited, to what the destination holds: a 300-pixel-wide rectangle copied
    // to a 256-pixel-wide surface loses its right 44 columns.
    const int32_t width = std::min(rect.width, destination->width);
    const int32_t height = std::min(rect.height, destination->height);
    if (width <= 0 || height <= 0)
        return;
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    Attach(drawFramebuffer, GL_COLOR_ATTACHMENT0, destination, 0, 0);
    const bool depthFits = depth != nullptr && depth->deviceOwned == 0 && depth->width >= width &&
                           depth->height >= height &&
                           (AsGL(depth)->texture != 0 || AsGL(depth)->renderbuffer != 0);
    // Passing null matters too: it removes a depth surface that an earlier copy left on this
    // framebuffer.
    Attach(drawFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depthFits ? depth : nullptr, 0, 0);
    if (depthFits)
        mask |= GL_DEPTH_BUFFER_BIT;
    // The rectangle lands at the destination's origin, unscaled. Depth can only be blitted with
    // GL_NEAREST.
    glBlitNamedFramebuffer(current, drawFramebuffer, rect.x, rect.y, rect.x + width, rect.y + height, 0, 0, width,
                           height, mask, GL_NEAREST);
}

void GLDeviceSurfaces::CopyCurrentDepth(RenderSurface* depth)
{
    if (depth == nullptr || depth->deviceOwned != 0 || !HasSize(depth) ||
        (AsGL(depth)->texture == 0 && AsGL(depth)->renderbuffer == 0))
        return;
    // Colour is detached so that an earlier copy's surface plays no part here. A depth blit needs
    // equal formats at both ends, and the depth storage made in this class is all
    // GL_DEPTH24_STENCIL8.
    Attach(drawFramebuffer, GL_COLOR_ATTACHMENT0, nullptr, 0, 0);
    Attach(drawFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0, 0);
    glBlitNamedFramebuffer(current, drawFramebuffer, 0, 0, depth->width, depth->height, 0, 0, depth->width,
                           depth->height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

// Tells the driver that the contents are no longer needed; they are undefined until drawn or
// cleared again.
void GLDeviceSurfaces::Discard(RenderSurface* surface)
{
    if (surface == nullptr)
        return;
    if (surface->deviceOwned != 0) {
        const GLenum attachment = surface == &backColor ? GL_COLOR_ATTACHMENT0 : GL_DEPTH_STENCIL_ATTACHMENT;
        glInvalidateNamedFramebufferData(framebuffer, 1, &attachment);
        return;
    }
    const GLSurface* gl = AsGL(surface);
    if (gl->texture != 0) {
        glInvalidateTexImage(gl->texture, 0);
    } else if (gl->renderbuffer != 0) {
        const GLenum attachment =
            surface->kind == RenderSurfaceKind::Color ? GL_COLOR_ATTACHMENT0 : GL_DEPTH_STENCIL_ATTACHMENT;
        // GL invalidates a renderbuffer only through a framebuffer, so it is first attached to the
        // scratch one.
        Attach(drawFramebuffer, attachment, surface, 0, 0);
        glInvalidateNamedFramebufferData(drawFramebuffer, 1, &attachment);
    }
}

void GLDeviceSurfaces::GenerateMips(RenderSurface* surface)
{
    // Needs a texture created with the mip flag, since immutable storage cannot gain levels later;
    // other surfaces are passed over.
    if (surface != nullptr && surface->deviceOwned == 0 && AsGL(surface)->texture != 0 &&
        (surface->flags & ColorSurfaceFlag::Mips) != 0)
        glGenerateTextureMipmap(AsGL(surface)->texture);
}

bool GLDeviceSurfaces::ReadPixelsBottomRowFirst(int32_t x, int32_t y, int32_t width, int32_t height,
                                                void* destination) const
{
    if (destination == nullptr || width <= 0 || height <= 0)
        return false;
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, current);
    // Rows are packed without padding, so destination must hold width * height * 4 bytes: 160 for
    // a 10 by 4 block.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, current);
    return glGetError() == GL_NO_ERROR;
}

bool GLDeviceSurfaces::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) const
{
    if (!ReadPixelsBottomRowFirst(x, y, width, height, destination))
        return false;
    // GL's rows run bottom-up; callers get the top row first.
    auto* bytes = static_cast<unsigned char*>(destination);
    const size_t row = size_t(width) * 4;
    unsigned char* temporary = static_cast<unsigned char*>(MemAlloc(row, 16, LabelTempThread, 0));
    // Swaps rows from both ends inwards, using one spare row: with height 5, rows 0 and 4 swap,
    // then 1 and 3, and row 2 stays in place.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(temporary, bytes + row * size_t(top), row);
        std::memcpy(bytes + row * size_t(top), bytes + row * size_t(bottom), row);
        std::memcpy(bytes + row * size_t(bottom), temporary, row);
    }
    MemFree(temporary, LabelTempThread);
    return true;
}
