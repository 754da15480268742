#pragma once
// The crunch layer: the decompression side of crunched texture streams, as the texture code
// calls it (begin over the data, an information query, one level decompressed into per-image
// destinations with a row pitch, end).
//
// No crunch library is packaged for this platform, so this layer decodes one stream kind of
// the project's own, the test container: a 24-byte header {magic "CRNT", format 0 DXT1 /
// 1 DXT3 / 2 DXT5, width, height, levels, faces} (little-endian u32s) followed by the raw
// DXT blocks of every level, level after level, the faces of a level in order. Every other
// stream, real crunched data among them, fails the information query.
//
// Sizes are checked, never trusted: the query requires the blocks the header declares to be
// present, and a level is decompressed only into destinations whose given size holds it.
//
// Stateless apart from the context; any thread.

#include <cstddef>
#include <cstdint>

namespace Crunch {

constexpr uint32_t ContainerMagic = 0x544E5243u;  // "CRNT" as stored
constexpr uint32_t HeaderBytes = 24;
constexpr uint32_t InfoRecordBytes = 36;
constexpr uint32_t MaximumLevels = 32;
constexpr uint32_t MaximumSide = 16384;

// The information record; structSize must be InfoRecordBytes when queried.
struct TextureInfo {
    uint32_t structSize = InfoRecordBytes;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    uint32_t faces = 0;
    // 8 for the DXT1 kind, 16 otherwise.
    uint32_t bytesPerBlock = 0;
    uint32_t reserved0 = 0;
    uint32_t reserved1 = 0;
    // 0 DXT1, 1 DXT3, 2 DXT5.
    uint32_t format = 0;
};
static_assert(sizeof(TextureInfo) == InfoRecordBytes, "the record keeps its stored size");

struct Context;

// Null when the data is not a stream this layer knows.
Context* BeginDecompression(const void* data, uint32_t size);
// False when the record's size field is wrong or the stream is not a complete container.
bool GetTextureInfo(const void* data, uint32_t size, TextureInfo& info);
// Level `level` of every face into destinations[face], each holding destinationSizes[face]
// bytes, rows of blocks rowPitch bytes apart. False, writing nothing, when the level does not
// exist, the pitch is short or a destination cannot hold the level.
bool DecompressLevel(Context* context, void* const* destinations, const uint32_t* destinationSizes,
                     uint32_t faceCount, uint32_t rowPitch, uint32_t level);
void EndDecompression(Context* context);

// The container's bytes for the given header and blocks, for tests and tools.
size_t ContainerLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t level);

}  // namespace Crunch
