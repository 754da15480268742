#include "platform/crunch/crunch_layer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Crunch {

struct Context {
    const uint8_t* data;
    uint32_t size;
    TextureInfo info;
};

namespace {

uint32_t ReadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint32_t LevelSide(uint32_t side, uint32_t level)
{
    return std::max(side >> std::min(level, 31u), 1u);
}

uint64_t BlocksAcross(uint32_t side)
{
    return (uint64_t(side) + 3) / 4;
}

// The header read and checked against itself and against the bytes present.
bool ReadHeader(const void* data, uint32_t size, TextureInfo& info)
{
    if (data == nullptr || size < HeaderBytes)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (ReadWord(bytes) != ContainerMagic)
        return false;
    info.format = ReadWord(bytes + 4);
    info.width = ReadWord(bytes + 8);
    info.height = ReadWord(bytes + 12);
    info.levels = ReadWord(bytes + 16);
    info.faces = ReadWord(bytes + 20);
    if (info.format > 2 || info.width == 0 || info.height == 0 || info.width > MaximumSide ||
        info.height > MaximumSide || info.levels == 0 || info.levels > MaximumLevels ||
        (info.faces != 1 && info.faces != 6))
        return false;
    info.bytesPerBlock = info.format == 0 ? 8 : 16;
    uint64_t total = HeaderBytes;
    for (uint32_t level = 0; level < info.levels; ++level)
        total += uint64_t(info.faces) * ContainerLevelBytes(info.format, info.width, info.height, level);
    return total <= size;
}

}  // namespace

size_t ContainerLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t level)
{
    return size_t(BlocksAcross(LevelSide(width, level)) * BlocksAcross(LevelSide(height, level)) *
                  (format == 0 ? 8u : 16u));
}

Context* BeginDecompression(const void* data, uint32_t size)
{
    TextureInfo info;
    if (!ReadHeader(data, size, info))
        return nullptr;
    return new (std::nothrow) Context{static_cast<const uint8_t*>(data), size, info};
}

bool GetTextureInfo(const void* data, uint32_t size, TextureInfo& info)
{
    if (info.structSize != InfoRecordBytes)
        return false;
    TextureInfo read;
    if (!ReadHeader(data, size, read))
        return false;
    info = read;
    return true;
}

bool DecompressLevel(Context* context, void* const* destinations, const uint32_t* destinationSizes,
                     uint32_t faceCount, uint32_t rowPitch, uint32_t level)
{
    if (context == nullptr || destinations == nullptr || destinationSizes == nullptr || level >= context->info.levels ||
        faceCount != context->info.faces)
        return false;
    const TextureInfo& info = context->info;
    const uint64_t across = BlocksAcross(LevelSide(info.width, level));
    const uint64_t down = BlocksAcross(LevelSide(info.height, level));
    const uint64_t rowBytes = across * info.bytesPerBlock;
    if (rowPitch < rowBytes)
        return false;
    const uint64_t needed = uint64_t(rowPitch) * (down - 1) + rowBytes;
    for (uint32_t face = 0; face < faceCount; ++face)
        if (destinations[face] == nullptr || destinationSizes[face] < needed)
            return false;
    uint64_t offset = HeaderBytes;
    for (uint32_t earlier = 0; earlier < level; ++earlier)
        offset += uint64_t(info.faces) * ContainerLevelBytes(info.format, info.width, info.height, earlier);
    const uint64_t levelBytes = across * down * info.bytesPerBlock;
    for (uint32_t face = 0; face < faceCount; ++face) {
        const uint8_t* source = context->data + offset + face * levelBytes;
        auto* destination = static_cast<uint8_t*>(destinations[face]);
        for (uint64_t row = 0; row < down; ++row)
            std::memcpy(destination + row * rowPitch, source + row * rowBytes, size_t(rowBytes));
    }
    return true;
}

void EndDecompression(Context* context)
{
    delete context;
}

}  // namespace Crunch
