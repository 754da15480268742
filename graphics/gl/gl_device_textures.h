#pragma once
// Internal to the OpenGL back end: the device's textures. Engine ids map to GL names in the
// texture twin of DeviceResourceIdMap; the helper also lists the ids it made (or attached) so
// that it deletes exactly those when the device goes. Uploads take 2D textures in the formats of
// one table (gl_texture_formats.h); a native texture is accepted only as the name of a live 2D
// texture of this context. The device's context is current whenever the helper is called.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"

struct DeviceTextureBinding;
struct RectInt;
struct GraphicsCaps;

class GLDeviceTextures {
public:
    GLDeviceTextures() = default;
    // Deletes every texture the helper made and forgets every one it attached.
    ~GLDeviceTextures();
    GLDeviceTextures(const GLDeviceTextures&) = delete;
    GLDeviceTextures& operator=(const GLDeviceTextures&) = delete;

    // Fills the texture part of a capability record (non-power-of-two level, filtering, the
    // per-format table from the format table and the driver's compressed formats) and keeps the
    // driver's anisotropy limit for SetParams.
    void MeasureCapabilities(GraphicsCaps& caps);

    // Levels are uploaded while the data holds them; a texture whose first level does not fit
    // its data gets no storage. Dimension 2 and 4 (a cube map: six faces of dataSize / 6
    // bytes, each with its levels, seamlessly filtered).
    void Upload(uint32_t textureId, int32_t dimension, const void* data, uint32_t dataSize, int32_t width,
                int32_t height, int32_t format, int32_t mipCount, int32_t sRGB);
    // The layered kinds: layer i at i x layerBytes with its levels inside (a cube map's faces,
    // a 2D array's slices, a cube array's faces cube after cube). Nothing when the data do not
    // hold every layer.
    void UploadLayers(uint32_t textureId, uint32_t target, const void* data, uint64_t dataSize, uint64_t layerBytes,
                      int32_t width, int32_t height, int32_t layers, int32_t format, int32_t mipCount, int32_t sRGB);
    // A volume, level after level; uncompressed formats only.
    void UploadVolume(uint32_t textureId, const void* data, uint64_t dataSize, int32_t width, int32_t height,
                      int32_t depth, int32_t format, int32_t mipCount);
    // Device copies (glCopyImageSubData). An element is a cube face or an array layer; a volume
    // copies the whole depth of its level. Whatever does not lie inside both textures' levels is
    // not copied.
    void CopyRegion(uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t destinationId, int32_t destinationElement, int32_t destinationMip,
                    int32_t destinationX, int32_t destinationY) const;
    void CopyElement(uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, uint32_t destinationId,
                     int32_t destinationElement, int32_t destinationMip) const;
    void CopyWhole(uint32_t sourceId, uint32_t destinationId) const;
    // Pixels of format into a rectangle of level mip of a texture the helper holds, rows packed;
    // nothing is written for a rectangle outside the level, a compressed format or too few bytes.
    void UploadRegion(uint32_t textureId, const void* data, uint32_t dataSize, int32_t mip, int32_t x, int32_t y,
                      int32_t width, int32_t height, int32_t format) const;
    void SetParams(uint32_t textureId, int32_t filterMode, int32_t wrapMode, int32_t anisoLevel, float mipBias,
                   bool hasMips);
    // Binding i goes to texture unit i; an id without storage binds nothing.
    void Bind(int32_t textureCount, const DeviceTextureBinding* bindings) const;
    void Forget(uint32_t textureId);
    // Copies rect of the bound read framebuffer into the id's texture at (0, 0), giving the id a
    // width x height RGBA8 texture first when it has none of that size; what passes the texture
    // is not copied.
    void CopyFromFramebuffer(uint32_t textureId, int32_t width, int32_t height, const RectInt& rect);
    void SetName(uint32_t textureId, const char* name) const;
    // Refused with one report unless the value names a live 2D texture of this context: it may
    // come from a script.
    void AttachNative(uint32_t textureId, uintptr_t nativeTexture);
    void DetachNative(uint32_t textureId);
    // A name from a script taken for the id as a 2D texture, answered; 0 with one report when it
    // is not a 2D texture of this context or the helper holds it for another id (a texture the
    // engine made, attached or adopted: two owners of one name would sample, upload into or
    // delete each other's texture). The name the id holds already is answered unchanged.
    uint32_t AdoptExternal(uint32_t textureId, uintptr_t nativeTexture);
    // The GL name of the id, 0 when it has no storage here.
    uint32_t Find(uint32_t textureId) const;
    // A texture object another helper owns (a render surface's) is sampled under the id until
    // Disown; the helper never deletes it. The target is the object's kind (a 2D texture or a
    // cube map, as GL enumerates them).
    void Adopt(uint32_t textureId, uint32_t name, uint32_t target);
    // The id stops naming the object; nothing when the id names another one by now.
    void Disown(uint32_t textureId, uint32_t name);

private:
    struct Entry {
        uint32_t textureId;
        uint32_t name;
        uint32_t target;   // the GL target the name was made for
        uint8_t external;  // attached, not made here: never deleted by the device
    };
    void Keep(uint32_t textureId, uint32_t name, bool external, uint32_t target);
    // The target of the id's texture; 0 when the helper holds none.
    uint32_t TargetOf(uint32_t textureId) const;

    DynamicArray<Entry> entries{LabelGraphicsDevice};
    float maxAnisotropy = 1.0f;
};
