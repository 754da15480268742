#pragma once
// TextureImageData: the shared, reference-counted pixel block of 2D textures (and of the cube
// maps to come). The block object itself is always made under Label19; its bytes under the
// data label the owning texture chooses (Label22 for textures that were themselves made under
// Label22, else Label19).
//
// Byte layout: image i starts at i x imageSize; inside an image the levels follow each other
// from level 0; level m starts at TotalSizeInBytes (width, height, format, m). After the last
// image SlackBytes (format) more bytes are allocated (one pixel of an uncompressed format,
// none for block-compressed ones), so pixel readers may touch one pixel past the end.
//
// Sharing: see RefCountedObject. Holders on other threads (upload work, the device's
// NoteUploadedPixels) keep the block alive by their reference; the owner unshares before
// writing (Texture::UnshareData).

#include <cstdint>

#include "core/memory/memory_label.h"
#include "core/memory/ref_counted_object.h"
#include "graphics/image/texture_format.h"

struct ImageReference;

class TextureImageData final : public RefCountedObject {
public:
    static constexpr MemoryLabel BlockLabel = Label19;
    static constexpr uint8_t FillByte = 0xCD;

    // A block with reference count 1, or null when memory runs out. With allocate the bytes
    // are sized to imageSize x imageCount + SlackBytes (format) (computed in 64 bits; a total
    // beyond 32 bits gives null), and with fill they are set to FillByte.
    static TextureImageData* Create(MemoryLabel dataLabel, int32_t width, int32_t height, TextureFormatCode format,
                                    uint32_t imageSize, int32_t imageCount, int32_t mipCount, bool fill,
                                    bool allocate);
    // A copy of the bytes (same data label) and of the six size fields, count 1; null when
    // memory runs out.
    static TextureImageData* CopyConstruct(const TextureImageData& source);

    // One pixel for uncompressed formats, nothing for block-compressed (and crunched) ones.
    static uint32_t SlackBytes(TextureFormatCode format);

    uint8_t* GetData() { return bytes; }
    const uint8_t* GetData() const { return bytes; }
    // Bytes allocated, the slack included; 0 when the block has none.
    uint32_t GetAllocatedBytes() const { return allocatedBytes; }
    bool HasBytes() const { return bytes != nullptr; }
    MemoryLabel GetDataLabel() const { return dataLabel; }

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    TextureFormatCode GetFormat() const { return format; }
    uint32_t GetImageSize() const { return imageSize; }
    int32_t GetImageCount() const { return imageCount; }
    int32_t GetMipCount() const { return mipCount; }

    // A view of level mip of image: max(width >> mip, 1) x max(height >> mip, 1) pixels with rows
    // of level width x bytes per pixel, over the block's bytes. False when the block has no
    // bytes, its format is block-compressed, or image or mip lie outside the block (the view
    // would reach past the bytes).
    bool GetImage(ImageReference& out, int32_t image, int32_t mip);

    // Level m of image i: its byte offset from the block's start and its size. No range
    // check of image or level; callers check.
    uint64_t LevelOffset(int32_t image, int32_t mip) const;
    uint32_t LevelSize(int32_t mip) const;

    // A new block of plain DXT blocks from a crunched one (same sizes, count 1), or null after
    // an error report.
    static TextureImageData* DecompressCrunched(const TextureImageData& source);
    // Copies image `image` of source into destination: crunched data decompressed, the level
    // closest in size picked with pickNearestLevel, compressed levels decoded, then blitted
    // with mode (BlitWithMode); mode 0 also repeats the copy's last column and row into the
    // rest of the destination.
    static void ExtractImage(const TextureImageData& source, const ImageReference& destination, int32_t mode,
                             bool pickNearestLevel, int32_t image);

    TextureImageData(const TextureImageData& other);
    TextureImageData(MemoryLabel blockLabel, MemoryLabel dataLabel, int32_t width, int32_t height,
                     TextureFormatCode format, uint32_t imageSize, int32_t imageCount, int32_t mipCount);

private:
    ~TextureImageData() override;
    bool AllocateBytes(uint64_t count);

    uint8_t* bytes = nullptr;
    uint32_t allocatedBytes = 0;
    MemoryLabel dataLabel;
    int32_t width = 0;
    int32_t height = 0;
    TextureFormatCode format = TextureFormat::None;
    uint32_t imageSize = 0;
    int32_t imageCount = 0;
    int32_t mipCount = 0;
};
