#pragma once
// VideoTextureBase (persistent id 237, abstract, base Texture): a 2D texture whose pixels are
// produced on the CPU every frame. It keeps width x height 32-bit pixels, bytes A, R, G, B,
// rows stored bottom row first, re-uploads them to the device whenever a new picture was
// written, and lets scripts read them. The allocation holds one guard row in front of the
// first pixel row (a converter with an odd picture height writes its last row there); it is
// made under the object's own label. A fresh buffer holds alpha 255 and colour 0 everywhere.
//
// Loaded video textures are listed in VideoTextureList, over which the audio module
// broadcasts per-frame and device events. Main thread only.

#include <cstdint>

#include "graphics/texture/texture.h"
#include "math/color.h"

class VideoTextureBase : public Texture {
public:
    static constexpr int32_t PersistentId = 237;
    // 32-bit ARGB.
    static constexpr TextureFormatCode PixelFormat = 5;
    static constexpr int32_t DefaultSize = 16;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    VideoTextureBase(MemoryLabel label, CreateMode mode);
    ~VideoTextureBase() override;

    // ---- Operations of the kinds --------------------------------------------------------
    // Sizes the texture, and with keep pixels set allocates the buffer and creates the device
    // texture. Warns (once per call) about a size that is not a power of two on a device
    // without support for them; refuses, with an error, sizes whose buffer would pass 32 bits.
    // Callers free an existing buffer first. False when refused.
    virtual bool SetSize(int32_t newWidth, int32_t newHeight);
    virtual void FreePixels();
    virtual uint8_t* GetPixelBuffer() const { return pixels; }
    // The whole buffer to the device: true when uploaded (or nothing to upload).
    virtual bool UploadPixels();
    virtual void Update() {}
    virtual void Play() { playing = true; }
    virtual void Pause() { playing = false; }
    virtual void Stop() { playing = false; }
    virtual bool IsPlaying() const { return playing; }
    // The two further broadcasts. A scene was loaded: the current picture goes to the device
    // (a texture integrated by the load gets its device copy). The device lost its textures:
    // the device copy is let go, and StopAndRefresh (or the next SetSize) makes it again.
    virtual void OnSceneLoaded();
    virtual void OnDeviceLost();
    // Whether the pixels changed since the last per-frame broadcast, and whether the texture
    // has what it needs to show pictures.
    virtual bool DidUpdateThisFrame() const { return uploaded; }
    virtual bool IsReady() const { return pixels != nullptr; }
    virtual TextureFormatCode GetPixelFormat() const { return PixelFormat; }
    // Whether a picture has been written: pixel reads before one are refused.
    virtual bool HasContent() const { return hasContent; }

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    uint32_t GetDataSize() const { return uint32_t(width) * uint32_t(height) * 4u; }
    bool GetKeepPixels() const { return keepPixels; }
    void SetKeepPixels(bool value) { keepPixels = value; }
    void ClearUploaded() { uploaded = false; }
    bool IsUploaded() const { return uploaded; }

    // ---- Pixel reads for scripts --------------------------------------------------------
    // False, with an error, before a picture exists or when the pixels are not kept.
    bool CheckReadable() const;
    // The pixel at (x, y) (row 0 at the bottom) under the wrap mode; a zero colour when not
    // readable.
    ColorRGBAf GetPixel(int32_t x, int32_t y) const;
    bool GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out) const;
    // The whole buffer converted into size bytes at data of format (rows of the format's row
    // bytes); refused with an error when size is short.
    bool CopyPixels(TextureFormatCode format, void* data, uint32_t size) const;

    // ---- Texture operations -------------------------------------------------------------
    uint32_t GetUnscaledTextureId() const override { return textureId; }
    int32_t GetGLWidth() const override { return width; }
    int32_t GetGLHeight() const override { return height; }
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    int32_t GetImageCount() const override { return 1; }
    TextureDimension GetDimension() const override { return TextureDimension::Tex2D; }
    bool IsNPOTAllowed() const override { return true; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override { UnloadFromDevice(forceUnloadAll); }
    void ReloadToGfxDevice() override { UploadToDevice(); }
    virtual void UnloadFromDevice(bool forceUnloadAll);
    virtual void UploadToDevice();

    // Lists the texture and builds the conversion tables.
    void OnLoaded(LoadMode mode) override;
    // Deletes the device texture, leaves the list and gives the texture id back.
    void WillDestroy() override;

protected:
    void CreateDeviceTexture();
    void RecreateDeviceTexture();
    void ApplySamplerParameters();
    void MarkContent() { hasContent = true; }

    uint8_t* pixels = nullptr;
    int32_t width = DefaultSize;
    int32_t height = DefaultSize;
    bool playing = false;
    bool uploaded = false;
    bool keepPixels = true;
    bool hasContent = false;
};
