// The stored form of Texture2D: its registration, the hooks beside the list (the field forms
// are in texture2d_field_forms.h) and the checks of stored pixel blocks.

#include <algorithm>
#include <cstring>

#include "core/containers/common_string_block.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture2d_field_forms.h"
#include "graphics/texture/texture_image_data.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/transfer_flags.h"

namespace {

// Bytes a crunched stream may hold beyond the DXT5 blocks of its size: its header and tables.
constexpr uint64_t CrunchedTableAllowance = 4096;

// Sides are at most Texture2D::MaximumSize here.
int32_t PowerOfTwoAtLeast(int32_t side)
{
    int32_t power = 1;
    while (power < side)
        power *= 2;
    return power;
}

}  // namespace

void Texture2D::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Texture2D>::routines);
}

namespace {

bool IsPowerOfTwoSize(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

// ---- Hooks --------------------------------------------------------------------------------------

void Texture2D::BeforeRead()
{
    UnshareData();
    // What a by-name read keeps for a field the stored data lacks.
    stored = StoredPixelBlock{};
}

void Texture2D::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    if (stored.rebuilt == 0)
        RebuildPixelBlockForRead(0);
    DropBlockWithoutPixelSource();
}

void Texture2D::DropBlockWithoutPixelSource()
{
    if (pixelData == nullptr || pixelData->HasBytes() || !streamingInfo.path.empty())
        return;
    ReportAt(FormatString("Texture '%s' is stored as %d x %d, format %d, without its pixel bytes and without a "
                          "resource file to stream them from; it keeps no pixels",
                          GetName(), pixelData->GetWidth(), pixelData->GetHeight(), pixelData->GetFormat())
                 .c_str(),
             ReportMode::Error, GetInstanceId());
    SetPixelData(nullptr);
}

void Texture2D::StagePixelBlockForWrite()
{
    stored = StoredPixelBlock{};
    if (const TextureImageData* block = pixelData) {
        stored.width = block->GetWidth();
        stored.height = block->GetHeight();
        stored.completeImageSize = int32_t(block->GetImageSize());
        stored.format = block->GetFormat();
        stored.mipCount = block->GetMipCount();
        stored.imageCount = block->GetImageCount();
    }
}

uint32_t Texture2D::StoredByteCount() const
{
    if (pixelData == nullptr || !pixelData->HasBytes())
        return 0;
    const uint64_t count = uint64_t(pixelData->GetImageSize()) * uint64_t(std::max(pixelData->GetImageCount(), 0));
    return uint32_t(std::min<uint64_t>(count, pixelData->GetAllocatedBytes()));
}

bool Texture2D::ValidateStoredPixelBlock(int32_t levels, uint32_t storedByteCount, bool countFits)
{
    const StoredPixelBlock& block = stored;
    auto refuse = [&](const char* why) {
        ReportAt(FormatString("Texture '%s' has a stored pixel block that cannot be used (%s): %d x %d, format %d, "
                              "%d mip levels, %d images, image size %d, %u stored bytes",
                              GetName(), why, block.width, block.height, block.format, levels, block.imageCount,
                              block.completeImageSize, storedByteCount)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    };
    if (!countFits)
        return false;  // the stream's own report names the count
    if (!TextureFormat::IsValid(block.format))
        return refuse("unknown format");
    const int32_t chain = MipCountForSize(glWidth, glHeight, 1);
    if (levels < 1 || levels > chain)
        return refuse("mip level count");
    if (block.imageCount != GetStoredImageCount())
        return refuse("image count");
    // A stored i32: read as unsigned, a negative size would ask for up to 4 GiB.
    if (block.completeImageSize < 0)
        return refuse("negative image size");
    const uint64_t imageSize = uint32_t(block.completeImageSize);
    if (!TextureFormat::IsCrunched(block.format) &&
        imageSize < TextureFormat::TotalSizeInBytes64(block.width, block.height, block.format, levels))
        return refuse("image size below its levels");
    // Writers store the levels' size or the full chain's; the block of a readable texture is
    // allocated at the image size before any byte is read, so a few stored bytes must not ask
    // for more than a full chain at sides rounded up to powers of two.
    if (!TextureFormat::IsCrunched(block.format) &&
        imageSize > TextureFormat::FullChainSizeInBytes64(PowerOfTwoAtLeast(block.width),
                                                          PowerOfTwoAtLeast(block.height), block.format))
        return refuse("image size above its full mip chain");
    // Crunched streams are smaller than the DXT5 chain they unpack to (plus their tables): the
    // bound keeps a stored image size from sizing the block of a readable texture at will.
    if (TextureFormat::IsCrunched(block.format) &&
        imageSize > TextureFormat::FullChainSizeInBytes64(PowerOfTwoAtLeast(block.width),
                                                          PowerOfTwoAtLeast(block.height), 12) +
                        CrunchedTableAllowance)
        return refuse("crunched image size above its blocks");
    if (storedByteCount != 0 && uint64_t(storedByteCount) != imageSize * uint64_t(block.imageCount))
        return refuse("byte count");
    return true;
}

uint8_t* Texture2D::RebuildPixelBlockForRead(uint32_t storedByteCount, bool countFits)
{
    stored.rebuilt = 1;
    SetPixelData(nullptr);
    DestroyGpuTextures();
    const bool sizesInRange = uint32_t(stored.width) <= uint32_t(MaximumSize) &&
                              uint32_t(stored.height) <= uint32_t(MaximumSize);
    width = sizesInRange ? stored.width : 0;
    height = sizesInRange ? stored.height : 0;
    format = stored.format;
    int32_t levels = stored.mipCount;
    if (stored.mipMap != 0)
        levels = MipCountForSize(GetGPUSize(width, true, format), GetGPUSize(height, true, format), 1);
    const bool mipmapped = levels > 1;
    glWidth = GetGPUSize(std::max(width, 1), mipmapped, format);
    glHeight = GetGPUSize(std::max(height, 1), mipmapped, format);
    mipCount = std::max(levels, 1);
    texelWidth = 1.0f / float(glWidth);
    texelHeight = 1.0f / float(glHeight);
    isPowerOfTwo = IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height) ? 1 : 0;
    if (!sizesInRange) {
        ReportAt(FormatString("Texture '%s' has a stored size of %d x %d; sides go from 0 to %d", GetName(),
                              stored.width, stored.height, MaximumSize)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        mipCount = 1;
        return nullptr;
    }
    // A side of 0 means no pixel block.
    if (width == 0 || height == 0)
        return nullptr;
    if (!ValidateStoredPixelBlock(levels, storedByteCount, countFits)) {
        mipCount = 1;
        return nullptr;
    }
    // Without stored bytes the block only carries the sizes, for pixels streamed from a
    // resource file: a fill at the stored sizes would let a few bytes of input ask for gigabytes.
    const bool allocate = storedByteCount != 0;
    const MemoryLabel dataLabel = GetMemoryLabel() == Label22 ? Label22 : Label19;
    SetPixelData(TextureImageData::Create(dataLabel, width, height, format, uint32_t(stored.completeImageSize),
                                          stored.imageCount, levels, true, allocate));
    if (pixelData == nullptr || !pixelData->HasBytes() || storedByteCount == 0)
        return nullptr;
    return pixelData->GetData();
}

void Texture2D::SwapPixelsAfterSwappedRead()
{
    if (pixelData != nullptr && pixelData->HasBytes())
        ByteSwapPixelData(pixelData->GetData(), StoredByteCount(), pixelData->GetFormat());
}

void Texture2D::DropPixelsAfterFailedRead() { SetPixelData(nullptr); }

// ---- Byte order ---------------------------------------------------------------------------------

void Texture2D::ByteSwapElements(void* data, int32_t elementSize, uint32_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(data);
    if (elementSize == 2) {
        for (uint32_t index = 0; index < count; ++index) {
            uint16_t unit;
            std::memcpy(&unit, bytes + index * 2u, 2);
            unit = __builtin_bswap16(unit);
            std::memcpy(bytes + index * 2u, &unit, 2);
        }
    } else if (elementSize == 4) {
        for (uint32_t index = 0; index < count; ++index) {
            uint32_t unit;
            std::memcpy(&unit, bytes + index * 4u, 4);
            unit = __builtin_bswap32(unit);
            std::memcpy(bytes + index * 4u, &unit, 4);
        }
    }
}

void Texture2D::ByteSwapPixelData(uint8_t* data, uint32_t byteCount, TextureFormatCode format)
{
    // The units come from the format's layout record, which covers the half and float
    // formats too (a file of the other byte order stores their channels reversed as well).
    const TextureFormatLayout* layout = TextureFormat::GetLayout(format);
    if (layout == nullptr || data == nullptr)
        return;
    int32_t unit = 0;
    if (layout->swap16BitChannels != 0)
        unit = 2;
    else if (layout->swap32BitChannels != 0)
        unit = 4;
    else if (layout->swapPackedPixels != 0 && (layout->bytesPerPixel == 2 || layout->bytesPerPixel == 4))
        unit = int32_t(layout->bytesPerPixel);
    if (unit != 0)
        ByteSwapElements(data, unit, byteCount / uint32_t(unit));
}
