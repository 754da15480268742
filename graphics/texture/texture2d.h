#pragma once
// Texture2D (persistent id 28, base Texture): a texture whose pixels live on the CPU side in a
// shared, reference-counted pixel block (TextureImageData) and are uploaded to the device.
// Created at run time with InitTexture or read from an object file; uploaded by UploadTexture
// (at its stored size when the device can take it), by OnLoaded after a load.
//
// Stored form (field-tree version 2), one list for every transfer context: name, width,
// height, completeImageSize, textureFormat, mipCount (a bool mipMap at version 1, by name),
// readable (then alignment), imageCount, formatRevision, textureSettings, usageMode,
// colorSpace, imageData (u32 byte count, the bytes, alignment), streamData (offset, size,
// path). The pixel-block fields are staged in `stored` while reading and writing.
//
// Reads trust nothing: before anything is allocated the stored sizes are checked against each
// other and against what remains (see ValidateStoredPixelBlock); a block that fails gets one
// report and no pixels, its bytes are skipped, and the texture keeps its ids unuploaded.
//
// Sizes on the device: glWidth and glHeight (Texture::GetGPUSize). Textures that do not fit
// the device as they are (not block-aligned, or not a power of two where the device needs
// one) upload a copy rescaled to the device size, decoded to format 4 when compressed, and
// beside it an unscaled companion under the second id: the image at its top-left with its
// edges repeated (compressed blocks with zeros). Usage mode 6 uploads only the companion.
//
// Threads: creation, transfers, upload, unload and reload on the main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/texture/texture.h"
#include "math/color.h"
#include "runtime/runtime_service_slots.h"
#include "serialize/side_data_location.h"

struct ImageReference;
struct Rectf;

class GraphicsDevice;
struct Texture2DImageDataForm;
struct Texture2DStreamDataForm;
struct TextureUploadRequest;

// The descriptor of one 2D upload: UploadTexture2DData's one road to the device. The data
// pointer and the device are pointer-sized; ids stay 32-bit.
struct TextureUploadDesc {
    uint32_t textureId = 0;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    TextureFormatCode format = 0;
    uint32_t uploadFlags = 0;
    int32_t usageMode = 0;
    // Already reduced to 0 outside linear colour space.
    int32_t sRGB = 0;
    // The global mip limit.
    int32_t mipSkipLimit = 0;
    GraphicsDevice* device = nullptr;
};

namespace TextureUploadFlag {
// Set by the texture paths (cleared for data decompressed from a crunched format).
constexpr uint32_t TexturePath = 0x1;
// The texture keeps its CPU pixels.
constexpr uint32_t Readable = 0x10;
}  // namespace TextureUploadFlag

// Uploads the descriptor's pixels with the global mip limit and the device's maximum size
// applied; a texture that stays too large goes up as one pixel of format 5. False when
// nothing was uploaded (no device, crunched data that do not decompress). Crunched data go up
// as their DXT blocks, with the texture-path flag cleared.
bool UploadTexture2DData(const TextureUploadDesc& desc);

class Texture2D : public Texture {
public:
    static constexpr int32_t PersistentId = 28;
    static constexpr int32_t ClassVersion = 2;
    // Stored at this version or before, the by-name read finds a bool mipMap field.
    static constexpr int32_t LastMipMapBoolVersion = 1;
    static constexpr int32_t MaximumSize = 16384;
    // The format a texture without one reads as.
    static constexpr TextureFormatCode FallbackFormat = 5;

    // creationFlags bits.
    static constexpr uint32_t CreateMipmapped = 1u << 0;
    static constexpr uint32_t CreateUnfilled = 1u << 2;
    static constexpr uint32_t CreateKeepDeviceStorage = 1u << 3;
    static constexpr uint32_t CreateNativeTexture = 1u << 4;
    // OnLoaded mode bit that suppresses the upload.
    static constexpr int32_t LoadWithoutUpload = 0x20;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Texture2D(MemoryLabel label, CreateMode mode);
    ~Texture2D() override;

    // ---- Creation ---------------------------------------------------------------------------
    // Validates and makes a new pixel block: sides from 0 to 16384, a valid format the device
    // supports (the float, half and 21 formats are checked against the capability record),
    // a block size that fits 32 bits (false without a report otherwise). mipCount -1 is the
    // full chain when mipmapped, else 1; a non-zero nativeTexture binds an external device
    // texture instead of CPU pixels.
    bool InitTexture(int32_t width, int32_t height, TextureFormatCode format, uint32_t flags, int32_t imageCount,
                     int32_t mipCount, uintptr_t nativeTexture = 0);
    // The unchecked part of InitTexture.
    void InitTextureInternal(int32_t width, int32_t height, TextureFormatCode format, uint32_t imageSize,
                             uint32_t flags, int32_t imageCount, int32_t mipCount);

    // ---- Upload -------------------------------------------------------------------------------
    virtual void UploadTexture();
    void UpdateImageDataKeepMips() { UploadTexture(); }
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    // ---- Texture operations ---------------------------------------------------------------
    void ApplySettings() override;
    uint32_t GetUnscaledTextureId() const override { return unscaledUploaded ? unscaledTextureId : textureId; }
    int32_t GetGLWidth() const override { return glWidth; }
    int32_t GetGLHeight() const override { return glHeight; }
    bool IsNPOTAllowed() const override;
    bool IsReloadable() const override;
    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    // An image kept in larger (power-of-two) storage fills its lower-left corner.
    bool HasPaddedPicture() const override { return width != glWidth || height != glHeight; }
    int32_t GetImageCount() const override;
    TextureDimension GetDimension() const override { return TextureDimension::Tex2D; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void ReloadToGfxDevice() override;

    int32_t GetDataMipCount() const;
    // The format wherever one is needed: the pixel block's, else format (-1 reads as 5).
    TextureFormatCode GetEffectiveFormat() const;
    // What drawing code reads: 1 / data size while the unscaled companion is uploaded.
    float GetDrawTexelWidth() const { return unscaledUploaded ? 1.0f / float(width) : texelWidth; }
    float GetDrawTexelHeight() const { return unscaledUploaded ? 1.0f / float(height) : texelHeight; }
    // Deletes the device storage of both ids (and detaches a native texture); ids and map
    // entries stay.
    void DestroyGpuTextures();
    // Drops the pixel block and destroys the device storage.
    void ReleaseImageData();
    // A view of level mip of image that may be written: the pixel block is made private to this
    // texture first. False without a pixel block, and where TextureImageData::GetImage is.
    bool GetWritableImage(ImageReference& out, int32_t image, int32_t mip);

    bool IsUploaded() const { return uploaded != 0; }
    bool IsReadable() const { return readable != 0; }
    void SetReadable(bool value) { readable = value ? 1 : 0; }
    void SetUnreloadable(bool value) { unreloadable = value ? 1 : 0; }
    uint32_t GetUnscaledTextureIdField() const { return unscaledTextureId; }
    uint32_t GetCreationFlags() const { return creationFlags; }
    int32_t GetFormatRevision() const { return formatRevision; }
    TextureFormatCode GetFormat() const { return format; }
    const SideDataLocation& GetStreamingInfo() const { return streamingInfo; }
    SideDataLocation& GetStreamingInfo() { return streamingInfo; }
    void SetAsyncUpload(const TextureUploadHandle& handle) { asyncUpload = handle; }

    // Swaps stored pixels of the other byte order in place, in the units the format's layout
    // names (packed 16-bit pixels, half channels, float channels); byte formats stay.
    static void ByteSwapPixelData(uint8_t* data, uint32_t byteCount, TextureFormatCode format);
    // elementSize 2 swaps count 16-bit units, 4 swaps count 32-bit units, others do nothing.
    static void ByteSwapElements(void* data, int32_t elementSize, uint32_t count);

    // ---- Stored form --------------------------------------------------------------------------
    // The pixel-block fields as stored, staged by every read and write.
    struct StoredPixelBlock {
        int32_t width = 0;
        int32_t height = 0;
        int32_t completeImageSize = 0;
        int32_t format = 0;
        int32_t mipCount = 1;
        int32_t imageCount = 0;
        // Version 1 by name: whether the texture was mipmapped.
        uint8_t mipMap = 0;
        // Whether this read's pixel block was rebuilt yet.
        uint8_t rebuilt = 0;
    };

    template <class Visitor>
    void Fields(Visitor& visitor);

    // Hooks beside the list. Every transfer unshares the pixel block first.
    void BeforeRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        UnshareData();
        StagePixelBlockForWrite();
    }
    // The by-name read of data without imageData still rebuilds the block.
    void AfterFieldsRead();
    void AfterEveryRemap() { UnshareData(); }

    // Between fields 12 and 13 of a read: the pixel block rebuilt from the staged fields, once
    // they passed the checks of bad input. Answers where the storedByteCount bytes go, or
    // null when they are skipped. countFits false: the stream cannot hold the stored count.
    // Without stored bytes the block has sizes and no bytes (streamed pixels fill it later).
    uint8_t* RebuildPixelBlockForRead(uint32_t storedByteCount, bool countFits = true);
    // After the whole read: a block without bytes and without a resource file to stream them
    // from is reported once and dropped.
    void DropBlockWithoutPixelSource();
    // After the pixel bytes of a swapped read.
    void SwapPixelsAfterSwappedRead();
    // A read that ended in the context's range error keeps no pixel block.
    void DropPixelsAfterFailedRead();
    // The stored byte count of field 13 that a write gives: imageSize x imageCount.
    uint32_t StoredByteCount() const;

    StoredPixelBlock stored;

    // A block of the device size (glWidth x glHeight, the full chain when mipmapped, the
    // pixel block's image count) in format, filled with 0xCD; null without a pixel block.
    TextureImageData* CreateGpuSizeImageData(TextureFormatCode format) const;
    // The source level closest to level `level` of destination, unscaled, into its top-left;
    // the rest repeats the edges (or is zero for compressed blocks).
    static void CopyImageForUpload(const TextureImageData& source, TextureImageData& destination, int32_t image,
                                   int32_t level);
    // The upload block and the unscaled block, each with a reference the caller releases; both
    // are the pixel block itself when it fits the device.
    void PrepareUploadImages(TextureImageData*& upload, TextureImageData*& unscaled);
    // The device-size block of a pixel block (GetGPUSize of its sides, the full chain when
    // mipmapped, its image count) in format, filled with 0xCD; null when too large.
    static TextureImageData* CreateDeviceSizeBlock(const TextureImageData& block, bool mipmapped,
                                                   TextureFormatCode format);
    // The two images of a block that does not fit the device: the filtered rescale to the
    // device size (decoded to 4 when compressed) and the unscaled companion. With storedSize
    // only the companion is made, returned as upload, and unscaled is the block itself. Safe on
    // any thread: it reads the block and the capability record only.
    static void PrepareConvertedImages(const TextureImageData& block, bool mipmapped, bool storedSize,
                                       TextureImageData*& upload, TextureImageData*& unscaled);

    // ---- Image files (texture2d_image_files.cpp) -------------------------------------------------
    // Fills the texture from PNG or JPEG bytes: bytes starting 0xFF are tried as JPEG, bytes
    // starting 0x89 as PNG. Undecodable bytes (empty ones too) leave the 8 x 8 format-3
    // placeholder, give one warning and still answer true: scripts rely on that. Compression
    // mode 1 or 2 (2: the high-quality compressor) makes a DXT5 texture where the device
    // takes format 12. A pixelBudget above 0 refuses pictures of more pixels before
    // anything is allocated (downloaded data set it). False only when the placeholder cannot
    // be made.
    bool LoadImage(const uint8_t* bytes, uint32_t size, int32_t compressionMode, bool makeUnreadable,
                   uint64_t pixelBudget = 0);
    // LoadImage for callers that must see a failure: bytes that do not decode give one error and
    // false with the texture unchanged. They are decoded once, into a trial texture whose pixels
    // this texture then takes.
    bool LoadImageOrKeep(const uint8_t* bytes, uint32_t size, int32_t compressionMode, bool makeUnreadable);
    // A new texture (label 50) loaded from the bytes; null when LoadImage fails.
    static Texture2D* CreateFromImageData(const uint8_t* bytes, uint32_t size, bool makeUnreadable);
    // LoadImage, then the upload: keeping the decoded mips for DXT formats, rebuilding them
    // otherwise.
    bool LoadImageAndApply(const uint8_t* bytes, uint32_t size, int32_t compressionMode, bool makeUnreadable);
    // For a texture made without an instance id (decoded away from the main thread): a new
    // run-time id, the upload LoadImageAndApply makes, then OnLoaded with mode Bit2 (which
    // uploads once more). A texture that already has an id keeps it.
    void RegisterAndApply();
    // A new empty run-time texture of the label, reset and told it was loaded in the mode
    // (the script-side constructor's and the built-in textures' start); null when it cannot
    // be made.
    static Texture2D* CreateRuntime(LoadMode mode, MemoryLabel label);
    // Bit 0 of the creation flags, or HasMipMap.
    bool WantsMipMaps() const { return (creationFlags & CreateMipmapped) != 0 || HasMipMap(); }
    // The 8 x 8 format-3 picture of undecodable bytes.
    static constexpr int32_t PlaceholderSide = 8;
    static constexpr TextureFormatCode PlaceholderFormat = 3;
    // The formats the two file kinds decode into unless they are compressed.
    static constexpr TextureFormatCode JpegDefaultFormat = 3;
    static constexpr TextureFormatCode PngDefaultFormat = 5;

    // ---- Pixel access (texture2d_pixel_access.cpp) ------------------------------------------------
    // Every channel of what GetPixel answers when it cannot read.
    static constexpr float DefaultPixelChannel = 1.0f;
    // True when a pixel block of non-zero size exists; otherwise one report per texture and
    // reason (zero size, not readable, readable without pixels).
    bool CheckReadable();
    void SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& colour);
    ColorRGBAf GetPixel(int32_t image, int32_t x, int32_t y);
    ColorRGBAf GetPixelBilinear(int32_t image, float u, float v);
    void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t colourCount,
                   const ColorRGBAf* colours, int32_t mip, int32_t image);
    bool GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, ColorRGBAf* out,
                   int32_t image);
    bool GetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, ColorRGBA32* out,
                     int32_t image);
    // The whole level of image 0 when colourCount is its pixel count; silently nothing else.
    void SetPixels32(int32_t mip, const ColorRGBA32* colours, int32_t colourCount);
    // The block at (x, y) of image 0 when it lies inside the level; silently nothing else.
    void SetPixels32Block(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip,
                          const ColorRGBA32* colours);
    bool ExtractImage(const ImageReference& destination, int32_t blitMode, bool pickNearestLevel, int32_t image);
    // Level mip of image 0 as RGBA32 into a buffer of bufferPixels pixels. Compressed levels
    // are decoded at no less than the format's minimum level side (4 x 4 for DXT).
    bool ReadPixelsRGBA32(int32_t mip, ColorRGBA32* buffer, uint32_t bufferPixels);
    // Copies the rectangle (sourceX, sourceY, width, height) of the current render target into
    // level 0 of the image at (destinationX, destinationY), clipped to the texture; optionally
    // flipped vertically and with the mips rebuilt. Nothing is read when the target is marked
    // unreadable. The pixels are not uploaded: Apply does that.
    void ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t readWidth, int32_t readHeight,
                    int32_t destinationX, int32_t destinationY, bool flip, bool rebuildMips);
    bool EncodeToPNG(DynamicArray<uint8_t>& out);
    bool EncodeToJPG(DynamicArray<uint8_t>& out, int32_t quality);
    // kind 0 PNG, 1 JPEG.
    bool EncodeImage(DynamicArray<uint8_t>& out, int32_t kind, int32_t quality);
    // An uncompressed readable texture to DXT1 (no alpha) or DXT5 in place, then uploaded;
    // nothing where the device lacks format 12.
    void Compress(bool quality);
    // A new block of the shape filled with 0xCD; the pixels are not kept.
    bool Resize(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat, bool mipmapped);
    bool LoadRawTextureData(const uint8_t* data, uint32_t count);
    void Apply(bool updateMips, bool makeNoLongerReadable);
    // Every image's mip chain again from level 0.
    virtual void RebuildMipMap();
    // RebuildMipMap, then the upload.
    virtual void UpdateImageData();

    // ---- Atlas (texture_atlas.cpp) -------------------------------------------------------------
    // Lays the textures (null allowed, repeats share one slot) out in the atlas, at most
    // maximumSize and the device's maximum a side, and writes each one's normalised
    // rectangle ((0, 0, 0, 0) for null). With apply the atlas is finished by RebuildAndNotify.
    static bool PackTextures(Texture2D& atlas, int32_t maximumSize, int32_t count, Texture2D* const* textures,
                             Rectf* rectangles, int32_t padding, bool apply, bool makeUnreadable);
    // The mips rebuilt unless compressed, the two flags cleared with makeUnreadable, then the
    // loaded notification, which uploads.
    void RebuildAndNotify(bool makeUnreadable);

    // ---- Streamed pixels ----------------------------------------------------------------------
    // Queues the read and upload of the pixels that streamingInfo names; false when the path
    // is empty, the path lies outside the data (one error, nothing read) or no queue exists.
    bool RequestAsyncUpload();
    // The sizes and conversion decisions of this texture written into a queue request.
    virtual void FillUploadRequest(TextureUploadRequest& request);
    // The image count a stored pixel block must have.
    virtual int32_t GetStoredImageCount() const { return 1; }
    const TextureUploadHandle& GetAsyncUpload() const { return asyncUpload; }

protected:
    void MarkUploaded() { uploaded = 1; }

private:
    // The upload after a decode: the decoded mips kept for DXT formats, rebuilt otherwise.
    void UploadDecodedImage();
    enum class ImageFileKind { Png, Jpeg };
    enum class DecodeOutcome { Decoded, Undecodable, OverBudget };
    // One decoder over the bytes into the texture (or, compressing, into RGBA32 scratch).
    DecodeOutcome DecodeImageFile(const uint8_t* bytes, uint32_t size, bool compress, DynamicArray<uint8_t>& scratch,
                                  uint64_t pixelBudget);
    DecodeOutcome LoadImageWithDecoder(ImageFileKind kind, const uint8_t* bytes, uint32_t size, bool compress,
                                       TextureFormatCode defaultFormat, DynamicArray<uint8_t>& scratch,
                                       uint64_t pixelBudget);
    // The texture re-made for the picture unless it already has that shape, and out the view
    // the decoder fills: level 0, or with compress the RGBA32 scratch (the whole chain when
    // mips are wanted).
    bool PrepareForDecode(TextureFormatCode decodeFormat, int32_t pictureWidth, int32_t pictureHeight, bool compress,
                          ImageReference& out, DynamicArray<uint8_t>& scratch);
    // The DXT levels of a texture just decoded for compression, from the RGBA32 scratch.
    void CompressDecodedLevels(DynamicArray<uint8_t>& scratch, bool highQuality);
    // What LoadImage leaves after a decode into this texture, from the trial that decoded the
    // picture instead: its level 0 into a block of the same shape, or else its block and sizes.
    void TakeDecodedImage(Texture2D& trial, bool compressed);
    // After the decode: the DXT levels from the scratch, then the readability asked for.
    void FinishImageLoad(DecodeOutcome outcome, int32_t compressionMode, bool makeUnreadable,
                         DynamicArray<uint8_t>& scratch);
    // Image and level checks of the pixel operations, each with its report.
    bool CheckImageIndex(int32_t image);
    bool CheckMipLevel(int32_t mip);

    void StagePixelBlockForWrite();
    // The checks of a stored pixel block; false (after one report) when it must not be built.
    bool ValidateStoredPixelBlock(int32_t levels, uint32_t storedByteCount, bool countFits);
    // False when nothing went to the device.
    bool UploadBlock(TextureImageData& block, uint32_t id, uint32_t uploadFlags);

    friend struct Texture2DImageDataForm;
    friend struct Texture2DStreamDataForm;

    int32_t formatRevision = 0;
    int32_t width = 0;
    int32_t height = 0;
    TextureFormatCode format = -1;
    int32_t glWidth = 0;
    int32_t glHeight = 0;
    uint32_t creationFlags = 0;
    uint8_t isPowerOfTwo = 1;
    uint8_t uploaded = 0;
    uint8_t unscaledUploaded = 0;
    uint8_t readable = 1;
    uint8_t unreloadable = 0;
    uint32_t unscaledTextureId = 0;
    SideDataLocation streamingInfo;
    TextureUploadHandle asyncUpload;
};

template <class Visitor>
void Texture2D::Fields(Visitor& visitor)
{
    visitor.Version(ClassVersion);
    NamedObject::Fields(visitor);
    visitor.Int32("width", stored.width, 16);
    visitor.Int32("height", stored.height, 16);
    visitor.Int32("completeImageSize", stored.completeImageSize, 16);
    visitor.Int32("textureFormat", stored.format, 1);
    if (visitor.StoredVersionAtMost(LastMipMapBoolVersion))
        visitor.Bool("mipMap", stored.mipMap);
    else
        visitor.Int32("mipCount", stored.mipCount, 16);
    visitor.Bool("readable", readable);
    visitor.Align();
    visitor.Int32("imageCount", stored.imageCount, 16);
    visitor.Int32("formatRevision", formatRevision, 1);
    visitor.Record("textureSettings", settings);
    visitor.Int32("usageMode", usageMode);
    visitor.Int32("colorSpace", sRGB);
    visitor.Value("imageData", *this, FieldList::ValueForm<Texture2DImageDataForm>{});
    visitor.Value("streamData", *this, FieldList::ValueForm<Texture2DStreamDataForm>{});
}
