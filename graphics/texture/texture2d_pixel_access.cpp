// Texture2D pixel access: per-pixel and per-block reads and writes of the CPU pixel block,
// whole-level RGBA32 reads, PNG and JPEG encoding, in-place DXT compression, resizing, raw
// bytes, mip rebuilding and Apply. Checks run in a fixed order (readability, then level, then
// image), so a texture without pixels reports only that. Writes unshare the block first.

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/image/block_decoders.h"
#include "graphics/image/image_encoding.h"
#include "graphics/image/image_passes.h"
#include "graphics/image/image_pixels.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_block_codecs.h"
#include "graphics/texture/texture_image_data.h"

namespace {

constexpr TextureFormatCode RGBA32 = 4;
constexpr TextureFormatCode DXT1 = 10;
constexpr TextureFormatCode DXT5 = 12;

// The colour that reads return when a check fails, so a caller cannot tell it from a real pixel of
// that value except by the logged error.
ColorRGBAf DefaultPixel()
{
    return ColorRGBAf{Texture2D::DefaultPixelChannel, Texture2D::DefaultPixelChannel, Texture2D::DefaultPixelChannel,
                      Texture2D::DefaultPixelChannel};
}

// Halves the side once per level and never goes below 1: a side of 5 gives 2 at level 1 and 1 at
// levels 2 and 3, where the plain shift would reach 0 at level 3.
int32_t LevelSide(int32_t side, int32_t mip) { return std::max(side >> mip, 1); }

}  // namespace

// ---- Checks -------------------------------------------------------------------------------------

bool Texture2D::CheckReadable()
{
    // The bytes decide, not the readable flag: a texture marked unreadable passes as long as its
    // block still has them. The flag only chooses the message below.
    if (pixelData != nullptr && pixelData->HasBytes() && pixelData->GetWidth() != 0 && pixelData->GetHeight() != 0)
        return true;
    CoreString message;
    if (pixelData != nullptr && pixelData->HasBytes())
        message = FormatString("Texture '%s' has a pixel block of zero size (%d x %d)", GetName(),
                               pixelData->GetWidth(), pixelData->GetHeight());
    else if (readable == 0)
        message = FormatString("Texture '%s' is not readable: its pixels are not kept on the CPU. Mark it "
                               "readable in its import settings",
                               GetName());
    else
        message = FormatString("Texture '%s' is readable but holds no pixels", GetName());
    // Reported once, as per-pixel calls in a loop would otherwise repeat the same message for each
    // pixel.
    ReportOnce(message.c_str(), ReportMode::Error, GetInstanceId());
    return false;
}

bool Texture2D::CheckImageIndex(int32_t image)
{
    // Without a block the count is 0 and every index fails. The callers here run CheckReadable
    // first, so they do not get that far.
    const int32_t count = pixelData != nullptr ? pixelData->GetImageCount() : 0;
    if (image >= 0 && image < count)
        return true;
    ReportAt(FormatString("Texture '%s': image %d is out of range; the highest image is %d", GetName(), image,
                          count - 1)
                 .c_str(),
             ReportMode::Error, GetInstanceId());
    return false;
}

bool Texture2D::CheckMipLevel(int32_t mip)
{
    // Valid levels run from 0 to count - 1, counted on the CPU block and not on the device
    // texture.
    const int32_t count = pixelData != nullptr ? pixelData->GetMipCount() : 0;
    if (mip >= 0 && mip < count)
        return true;
    ReportAt(FormatString("Texture '%s': mip level %d is out of range; the highest level is %d", GetName(), mip,
                          count - 1)
                 .c_str(),
             ReportMode::Error, GetInstanceId());
    return false;
}

// ---- Single pixels ------------------------------------------------------------------------------

void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& colour)
{
    // The order matters: CheckReadable proves that pixelData exists, and the || stops at the first
    // failure, so one call logs one problem.
    if (!CheckReadable() || !CheckImageIndex(image))
        return;
    ImageReference view;
    // No view is given for formats whose pixels cannot be addressed one by one, compressed ones
    // among them. That case gets its own message.
    if (!GetWritableImage(view, image, 0)) {
        // The strings are temporaries that live until the end of the whole call expression, so the
        // pointer from c_str stays valid while ReportAt runs.
        ReportAt(TextureFormat::IsCompressed(GetEffectiveFormat())
                     ? FormatString("Texture '%s': pixels of a compressed texture cannot be set", GetName()).c_str()
                     : FormatString("Texture '%s': pixels of format %d cannot be set", GetName(),
                                    GetEffectiveFormat())
                           .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // Only the clamp mode is told apart; with any other wrap mode the flag is false.
    Image::SetPixel(view, x, y, settings.wrapMode == TextureSettings::WrapClamp, colour);
}

ColorRGBAf Texture2D::GetPixel(int32_t image, int32_t x, int32_t y)
{
    // Unlike SetPixel this needs no writable view: the raw level 0 bytes and their format go to
    // the image code, so nothing is unshared for a read.
    if (!CheckReadable() || !CheckImageIndex(image))
        return DefaultPixel();
    return Image::GetPixel(pixelData->GetData() + pixelData->LevelOffset(image, 0), pixelData->GetWidth(),
                           pixelData->GetHeight(), pixelData->GetFormat(),
                           settings.wrapMode == TextureSettings::WrapClamp, x, y);
}

ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v)
{
    if (!CheckReadable() || !CheckImageIndex(image))
        return DefaultPixel();
    // Samples level 0 of the chosen image only; no lower level takes part in the filtering.
    return Image::GetPixelBilinear(pixelData->GetData() + pixelData->LevelOffset(image, 0), pixelData->GetWidth(),
                                   pixelData->GetHeight(), pixelData->GetFormat(),
                                   settings.wrapMode == TextureSettings::WrapClamp, u, v);
}

// ---- Blocks -------------------------------------------------------------------------------------

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t colourCount,
                          const ColorRGBAf* colours, int32_t mip, int32_t image)
{
    // An empty block is a quiet success before any check, so it logs nothing even on an unreadable
    // texture.
    if (blockWidth == 0 || blockHeight == 0)
        return;
    if (!CheckReadable() || !CheckMipLevel(mip) || !CheckImageIndex(image))
        return;
    // Comes before the address below is computed, so that the pointer leads into the block that is
    // really written and other holders of a shared block keep their pixels.
    UnshareData();
    // The rectangle is given in pixels of the chosen level. In a 64 x 32 texture, mip 2 is 16 x 8,
    // and those are the bounds passed on.
    Image::SetPixels(pixelData->GetData() + pixelData->LevelOffset(image, mip), LevelSide(pixelData->GetWidth(), mip),
                     LevelSide(pixelData->GetHeight(), mip), pixelData->GetFormat(), x, y, blockWidth, blockHeight,
                     colourCount, colours);
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip,
                          ColorRGBAf* out, int32_t image)
{
    // True with out left untouched, as there was nothing to read. False comes from a failed check
    // or from the image code itself.
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadable() || !CheckMipLevel(mip) || !CheckImageIndex(image))
        return false;
    return Image::GetPixels(pixelData->GetData() + pixelData->LevelOffset(image, mip),
                            LevelSide(pixelData->GetWidth(), mip), LevelSide(pixelData->GetHeight(), mip),
                            pixelData->GetFormat(), x, y, blockWidth, blockHeight, out);
}

bool Texture2D::GetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip,
                            ColorRGBA32* out, int32_t image)
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadable() || !CheckMipLevel(mip) || !CheckImageIndex(image))
        return false;
    // Same path as GetPixels, but with four bytes per pixel in the output instead of four floats.
    return Image::GetPixels32(pixelData->GetData() + pixelData->LevelOffset(image, mip),
                              LevelSide(pixelData->GetWidth(), mip), LevelSide(pixelData->GetHeight(), mip),
                              pixelData->GetFormat(), x, y, blockWidth, blockHeight, out);
}

void Texture2D::SetPixels32(int32_t mip, const ColorRGBA32* colours, int32_t colourCount)
{
    // This method and SetPixels32Block log nothing: a missing block, null colours, a level without
    // a view or a wrong size leaves the pixels unchanged.
    if (pixelData == nullptr || colours == nullptr)
        return;
    UnshareData();
    ImageReference level;
    if (!pixelData->GetImage(level, 0, mip))
        return;
    // The colours must fill the level exactly. Level 1 of an 8 x 4 texture takes 4 * 2 = 8
    // colours, and 7 or 9 are refused. The product is formed in 64 bits so it cannot wrap into a
    // match.
    if (int64_t(colourCount) != int64_t(level.width) * level.height)
        return;
    ImageReference source;
    // The caller's array is wrapped as an RGBA32 picture with tightly packed rows, which lets the
    // blit convert to the level's format. The cast drops const only to build the view; the array
    // is just the source.
    source.Init(level.width, level.height, level.width * 4, RGBA32, const_cast<ColorRGBA32*>(colours));
    ImageReference::BlitWithMode(level, source, 0);
}

void Texture2D::SetPixels32Block(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip,
                                 const ColorRGBA32* colours)
{
    if (blockWidth <= 0 || blockHeight <= 0 || pixelData == nullptr || colours == nullptr)
        return;
    UnshareData();
    ImageReference level;
    if (!pixelData->GetImage(level, 0, mip))
        return;
    // The block must lie wholly inside the level and is not clipped: at x = 6 a block 3 wide ends
    // at 9 and is refused in a level 8 wide. The sums are in 64 bits, so a huge x cannot overflow
    // past the test.
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > level.width || int64_t(y) + blockHeight > level.height)
        return;
    ImageReference source;
    source.Init(blockWidth, blockHeight, blockWidth * 4, RGBA32, const_cast<ColorRGBA32*>(colours));
    ImageReference::BlitAt(level, x, y, source);
}

bool Texture2D::ExtractImage(const ImageReference& destination, int32_t blitMode, bool pickNearestLevel, int32_t image)
{
    // Only a missing block is refused here. True means that the extraction was run, as it hands
    // back no result of its own.
    if (pixelData == nullptr) {
        ReportAt(FormatString("Texture '%s' has no pixels to extract an image from", GetName()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    TextureImageData::ExtractImage(*pixelData, destination, blitMode, pickNearestLevel, image);
    return true;
}

// ---- Whole levels ---------------------------------------------------------------------------------

bool Texture2D::ReadPixelsRGBA32(int32_t mip, ColorRGBA32* buffer, uint32_t bufferPixels)
{
    // Reads one level of image 0 as RGBA32. A plain format is blitted, a block format is decoded,
    // and a crunched one is first unpacked to blocks. A zero-sized block is reported, while a
    // missing block or buffer only returns false.
    if (pixelData != nullptr && (pixelData->GetWidth() == 0 || pixelData->GetHeight() == 0)) {
        ReportAt(FormatString("Texture '%s' has a pixel block of zero size (%d x %d)", GetName(), pixelData->GetWidth(),
                              pixelData->GetHeight())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (pixelData == nullptr || buffer == nullptr)
        return false;
    ImageReference level;
    if (pixelData->GetImage(level, 0, mip)) {
        // The buffer may be larger than the level but not smaller. The check precedes the blit,
        // which writes width * height pixels whatever the buffer holds.
        if (uint64_t(bufferPixels) < uint64_t(level.width) * uint64_t(level.height)) {
            ReportAt(FormatString("Texture '%s': a buffer of %u pixels cannot hold level %d of %d x %d", GetName(),
                                  bufferPixels, mip, level.width, level.height)
                         .c_str(),
                     ReportMode::Error, GetInstanceId());
            return false;
        }
        ImageReference destination;
        destination.Init(level.width, level.height, level.width * 4, RGBA32, buffer);
        ImageReference::BlitWithMode(destination, level, 0);
        return true;
    }
    // No view was given, so either the level is out of range or the format is compressed. Only a
    // compressed format with a valid level goes on to the decoding below.
    if (!TextureFormat::IsCompressed(pixelData->GetFormat()) || mip < 0 || mip >= pixelData->GetMipCount())
        return false;

    TextureImageData* decompressed = nullptr;
    // DecompressCrunched returns a separate block that this method must release. From here on
    // every path runs to the Release near the end, so an early return added below would leak it.
    if (TextureFormat::IsCrunched(pixelData->GetFormat())) {
        decompressed = TextureImageData::DecompressCrunched(*pixelData);
        if (decompressed == nullptr)
            return false;
    }
    const TextureImageData& blocks = decompressed != nullptr ? *decompressed : *pixelData;
    const TextureFormatCode format = blocks.GetFormat();
    const int32_t side = TextureFormat::MinimumLevelDimension(format);
    // Not clamped to 1: a compressed level is never smaller than its blocks.
    const int32_t levelWidth = std::max(pixelData->GetWidth() >> mip, side);
    const int32_t levelHeight = std::max(pixelData->GetHeight() >> mip, side);
    bool read = false;
    if (uint64_t(bufferPixels) < uint64_t(levelWidth) * uint64_t(levelHeight)) {
        ReportAt(FormatString("Texture '%s': a buffer of %u pixels cannot hold level %d of %d x %d", GetName(),
                              bufferPixels, mip, levelWidth, levelHeight)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
    } else if (blocks.HasBytes() && mip < blocks.GetMipCount()) {
        // The offset comes from the block that is decoded, not from pixelData, whose crunched
        // stream has another layout. The level is checked against this block's own mip count for
        // the same reason.
        const uint8_t* source = blocks.GetData() + blocks.LevelOffset(0, mip);
        // When both sides are whole multiples of the block side, the decoder's rows match the
        // buffer's rows and it can write there directly.
        if (levelWidth % side == 0 && levelHeight % side == 0) {
            read = DecodeBlocks(format, RGBA32, levelWidth, levelHeight, source, levelWidth, buffer);
        } else {
            // Rounds up to whole blocks, since the decoder writes full blocks. A width of 10 with
            // a side of 4 gives (10 + 3) / 4 * 4 = 12, and those two extra columns would spill
            // into the next row of the caller's buffer.
            const int32_t paddedWidth = (levelWidth + side - 1) / side * side;
            const int32_t paddedHeight = (levelHeight + side - 1) / side * side;
            ImageReference padded;
            padded.Reset(paddedWidth, paddedHeight, RGBA32);
            if (padded.data != nullptr &&
                DecodeBlocks(format, RGBA32, levelWidth, levelHeight, source, paddedWidth, padded.data)) {
                ImageReference destination;
                destination.Init(levelWidth, levelHeight, levelWidth * 4, RGBA32, buffer);
                // Copies only the real part of the padded picture, which drops the extra columns
                // and rows.
                ImageReference::BlitWithMode(destination, padded.SubImage(0, 0, levelWidth, levelHeight), 0);
                read = true;
            }
            // The padded pixels belong to this method and are freed whether or not the decoding
            // worked.
            ImageReference::FreePixels(padded.data);
        }
    }
    if (decompressed != nullptr)
        decompressed->Release();
    return read;
}

// Kind 0 is PNG, which ignores the quality, and kind 1 is JPEG.
bool Texture2D::EncodeToPNG(DynamicArray<uint8_t>& out) { return EncodeImage(out, 0, 0); }

bool Texture2D::EncodeToJPG(DynamicArray<uint8_t>& out, int32_t quality) { return EncodeImage(out, 1, quality); }

// Encodes level 0 of image 0 and reports each failure it returns. Compressed textures are turned
// away first so that their message names the cause, instead of the general one about missing
// pixels.
bool Texture2D::EncodeImage(DynamicArray<uint8_t>& out, int32_t kind, int32_t quality)
{
    const TextureFormatCode blockFormat = GetEffectiveFormat();
    if (TextureFormat::IsCompressed(blockFormat)) {
        ReportAt(FormatString("Texture '%s' is compressed (format %d); compressed textures cannot be encoded",
                              GetName(), blockFormat)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    ImageReference level;
    if (pixelData == nullptr || !GetWritableImage(level, 0, 0)) {
        ReportAt(FormatString("Texture '%s' has no readable pixels to encode", GetName()).c_str(), ReportMode::Error,
                 GetInstanceId());
        return false;
    }
    // Any kind other than 0 or 1 yields false without calling an encoder.
    const bool encoded = kind == 0 ? EncodeToPng(level, out) : kind == 1 && EncodeToJpeg(level, out, quality);
    if (!encoded)
        ReportAt(FormatString("Texture '%s' of format %d could not be encoded to %s", GetName(), blockFormat,
                              kind == 0 ? "PNG" : "JPG")
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
    return encoded;
}

// ---- Conversions ----------------------------------------------------------------------------------

void Texture2D::Compress(bool quality)
{
    // Works in three steps: copy the levels to a temporary RGBA32 chain, re-make the texture in a
    // DXT format, then encode the chain into the new block. The copy is needed because InitTexture
    // replaces the block that the pixels come from.
    if (readable == 0) {
        ReportAt(FormatString("Texture '%s' is not readable and cannot be compressed", GetName()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    if (!GetGraphicsCaps().SupportsTextureFormat(DXT5))
        return;
    const TextureFormatCode before = GetEffectiveFormat();
    // An already compressed texture is left as it is without a message, and so is one on a device
    // that lacks DXT5.
    if (TextureFormat::IsCompressed(before))
        return;
    // Size and mip state are saved now, since InitTexture below changes what these getters
    // describe.
    const int32_t dataWidth = GetDataWidth();
    const int32_t dataHeight = GetDataHeight();
    const bool mipmapped = HasMipMap();
    const int32_t levels = mipmapped ? MipCountForSize(dataWidth, dataHeight, 1) : 1;
    // The size of the whole chain at four bytes per pixel. An 8 x 8 texture with levels of 8, 4, 2
    // and 1 needs (64 + 16 + 4 + 1) * 4 = 340 bytes. It is computed in 64 bits, and a total past
    // 32 bits ends the call.
    const uint64_t chainBytes = TextureFormat::TotalSizeInBytes64(dataWidth, dataHeight, RGBA32, levels);
    if (chainBytes == 0 || chainBytes > UINT32_MAX)
        return;
    auto* chain = static_cast<uint8_t*>(MemAlloc(size_t(chainBytes), 16, LabelNewDelete, 0));
    for (int32_t level = 0; level < levels; ++level) {
        if (pixelData == nullptr) {
            ReportAt(FormatString("Texture '%s' has no pixels to compress", GetName()).c_str(), ReportMode::Error,
                     GetInstanceId());
            continue;
        }
        ImageReference destination;
        destination.Init(LevelSide(dataWidth, level), LevelSide(dataHeight, level), LevelSide(dataWidth, level) * 4,
                         RGBA32, chain + TotalSizeInBytes(dataWidth, dataHeight, RGBA32, level));
        TextureImageData::ExtractImage(*pixelData, destination, 0, true, 0);
    }
    // DXT5 is used only when the old format has alpha; the others take DXT1, at half the size. The
    // same choice later tells the encoder whether to write alpha.
    const TextureFormatCode target = TextureFormat::HasAlpha(before) ? DXT5 : DXT1;
    if (!InitTexture(dataWidth, dataHeight, target, mipmapped ? CreateMipmapped : 0u, 1, -1)) {
        ReportAt(FormatString("Texture '%s' could not be made a compressed texture of %d x %d", GetName(), dataWidth,
                              dataHeight)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        // The chain is plain allocated memory with no owner object, so this exit must free it just
        // as the normal end does.
        MemFree(chain, LabelNewDelete);
        return;
    }
    // The new block holds the levels of the data size, whatever the device size allows.
    const int32_t written = std::min(levels, pixelData->GetMipCount());
    for (int32_t level = 0; level < written; ++level) {
        UnshareData();
        // Source and destination offsets differ because each sums the earlier levels in its own
        // format. For 8 x 8 to DXT1, level 1 starts at byte 256 of the chain and at byte 32 of the
        // block.
        CompressImageDXT(LevelSide(dataWidth, level), LevelSide(dataHeight, level),
                         chain + TotalSizeInBytes(dataWidth, dataHeight, RGBA32, level),
                         pixelData->GetData() + TotalSizeInBytes(dataWidth, dataHeight, target, level),
                         target == DXT5, quality);
    }
    MemFree(chain, LabelNewDelete);
    // Uploads the levels just encoded. UpdateImageData would call RebuildMipMap, which reports an
    // error for a compressed block.
    UpdateImageDataKeepMips();
}

bool Texture2D::Resize(int32_t newWidth, int32_t newHeight, TextureFormatCode newFormat, bool mipmapped)
{
    // Here the readable flag itself decides, unlike CheckReadable, which looks at the bytes.
    if (readable == 0) {
        ReportAt(FormatString("Texture '%s' is not readable and cannot be resized", GetName()).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (TextureFormat::IsCompressed(newFormat)) {
        ReportAt(FormatString("Texture '%s' cannot be resized to compressed format %d", GetName(), newFormat).c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    // The texture is re-made, and nothing in this method scales the old picture or uploads the new
    // one. The caller fills the pixels and then calls Apply.
    return InitTexture(newWidth, newHeight, newFormat, mipmapped ? CreateMipmapped : 0u, 1, -1);
}

bool Texture2D::LoadRawTextureData(const uint8_t* data, uint32_t count)
{
    // A crunched block takes exactly the bytes given: its stream has no fixed size.
    if (pixelData != nullptr && TextureFormat::IsCrunched(pixelData->GetFormat()))
        InitTextureInternal(width, height, pixelData->GetFormat(), count, 0, 1, pixelData->GetMipCount());
    // The least number of bytes accepted. One 4 x 4 level of RGBA32 needs 64: 63 bytes are
    // refused, and with 100 the last 36 are ignored. It is read after the crunched case above
    // because that call may change the size.
    const uint32_t needed = pixelData != nullptr ? pixelData->GetImageSize() : 0;
    if (count < needed || (needed != 0 && data == nullptr))
        return false;
    // Nothing to fill counts as success, so true does not prove that bytes were copied.
    if (pixelData == nullptr || needed == 0)
        return true;
    UnshareData();
    std::memcpy(pixelData->GetData(), data, needed);
    return true;
}

// Sends the CPU pixels to the device. The unreadable marks are set before the upload, the same
// order as in LoadImageAndApply.
void Texture2D::Apply(bool updateMips, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable) {
        SetReadable(false);
        SetUnreloadable(true);
    }
    // Pass updateMips as false to keep lower levels that were written by hand, since rebuilding
    // overwrites them from level 0. For compressed formats the argument has no effect and the
    // levels are sent as they are.
    if (!TextureFormat::IsCompressed(GetEffectiveFormat()) && updateMips)
        UpdateImageData();
    else
        UpdateImageDataKeepMips();
}

void Texture2D::RebuildMipMap()
{
    // Either sign of mips is enough: the wish in the creation flags or levels that exist already.
    // A texture with neither returns quietly, so UpdateImageData can call this for any texture.
    if ((creationFlags & CreateMipmapped) == 0 && !HasMipMap())
        return;
    const TextureFormatCode blockFormat = GetEffectiveFormat();
    if (TextureFormat::IsCompressed(blockFormat)) {
        ReportAt(FormatString("Texture '%s' is compressed (format %d); its mip levels cannot be rebuilt", GetName(),
                              blockFormat)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // No pixels means nothing to rebuild, and no error. The size test below then turns away, for
    // example, a 4 x 4 RGBA32 block of 64 bytes, because its full chain takes (16 + 4 + 1) * 4 =
    // 84.
    if (pixelData == nullptr || !pixelData->HasBytes())
        return;
    // The chain is written in full behind level 0: a block made without room for it keeps
    // its one level.
    if (pixelData->GetImageSize() <
        TextureFormat::FullChainSizeInBytes(pixelData->GetWidth(), pixelData->GetHeight(), pixelData->GetFormat()))
        return;
    // The loop writes through raw pointers into the block, so it must be unshared before the first
    // one is taken.
    UnshareData();
    // Each image has its own chain that starts at its level 0, and only the levels behind that one
    // are recomputed.
    for (int32_t image = 0; image < pixelData->GetImageCount(); ++image)
        GenerateMipChain(pixelData->GetData() + pixelData->LevelOffset(image, 0), pixelData->GetWidth(),
                         pixelData->GetHeight(), 1, pixelData->GetFormat());
}

// The rebuild must come first so that the upload carries lower levels matching level 0. A rebuild
// that gives up does not stop the upload, which then sends the levels as they stand.
void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture();
}
