#pragma once
// Cubemap (persistent id 89, base Texture2D): six square faces of one size and format, held as
// six images of the 2D texture's pixel block (image i is face i in the device's cube face
// order) and uploaded as one cube texture. It keeps the 2D texture's fields, pixel access,
// settings and stored form, and adds the cube creation rules, per-face mip chains, the cube
// upload, edge smoothing across faces and the face sources stored with the object.
//
// Stored form: the 2D texture's list (whose pixel-block checks expect six images here), then
// faceSources (object references), aligned. Nothing here dereferences the face sources.
//
// Threads: main thread, as the 2D texture.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/texture/texture2d.h"
#include "objects/object_ref.h"

class GraphicsDevice;

// The one road of cube pixels to the device (UploadTexture of dimension 4): crunched data are
// unpacked for six faces first. False when nothing was uploaded.
bool UploadCubemapData(uint32_t textureId, const uint8_t* data, uint32_t dataSize, uint32_t faceSize, int32_t width,
                       int32_t height, int32_t mipCount, TextureFormatCode format, uint32_t uploadFlags, int32_t sRGB,
                       GraphicsDevice* device);

class Cubemap : public Texture2D {
public:
    static constexpr int32_t PersistentId = 89;
    static constexpr int32_t FaceCount = 6;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Cubemap(MemoryLabel label, CreateMode mode);

    // Power-of-two, square faces; imageCount is ignored (six are made).
    bool InitTexture(int32_t width, int32_t height, TextureFormatCode format, uint32_t flags, int32_t imageCount,
                     int32_t mipCount, uintptr_t nativeTexture = 0);
    // Every face's mip chain again; compressed cubes are reported and left as they are.
    void RebuildMipMap() override;
    void UploadTexture() override;
    void FillUploadRequest(TextureUploadRequest& request) override;
    // Blends the borders of the six faces on every mip level so that shared edges and corners
    // agree (width in texels); the texture is not uploaded again.
    void SmoothEdges(int32_t width);

    int32_t GetImageCount() const override { return FaceCount; }
    TextureDimension GetDimension() const override { return TextureDimension::Cube; }
    int32_t GetStoredImageCount() const override { return FaceCount; }

    DynamicArray<ObjectRef>& GetFaceSources() { return faceSources; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Texture2D::Fields(visitor);
        visitor.RefArray("faceSources", faceSources, "the face sources of a cube map");
        visitor.Align();
    }

private:
    DynamicArray<ObjectRef> faceSources;
};
