#pragma once
// ShaderProgramArchive: the compressed program data a stored shader carries for every platform
// (one entry per platform: its code, and the offset, compressed and decompressed sizes of its
// LZ4 block inside one byte array). It lives only while a shader is read: the entry of the
// current device's platform is decoded into the shader's program data and the rest is dropped.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"

class Shader;

// The program platform of the OpenGL core device family (renderer kinds 8, 11 and 17); the blob
// writer stores its archives under it.
constexpr uint32_t OpenGLShaderPlatformCode = 22;
// Renderer kind 2's two platforms: below feature level 3 the lower one.
constexpr uint32_t Kind2LowerShaderPlatformCode = 8;
constexpr uint32_t Kind2ShaderPlatformCode = 4;
// Program data of one platform decodes to at most this many bytes.
constexpr uint32_t MaximumShaderProgramDataSize = 64u << 20;

// Report lines of the archive.
namespace ShaderArchiveReportLine {
constexpr int32_t MissingPlatform = 539;
}  // namespace ShaderArchiveReportLine

struct ShaderProgramArchive {
    std::vector<uint32_t> platformCodes;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedSizes;
    std::vector<uint32_t> decompressedSizes;
    DynamicArray<uint8_t> bytes;

    ShaderProgramArchive();
    void Clear();
};

// The platform code the current device's programs are stored under (the main device's renderer
// kind; kind 4, the null device, has none and takes entry 0).
uint32_t CurrentShaderPlatformCode(int32_t rendererKind, int32_t featureLevel);

// The entry of the current platform: kind 4 takes entry 0 without a search; a missing code is
// reported (naming the code) and gives entry 0.
uint32_t ShaderPlatformIndex(const std::vector<uint32_t>& platformCodes, const Shader* context);

// Decodes the current platform's entry into out (emptied first). An entry that does not hold
// together (arrays of different lengths, a block outside the bytes, a size above the cap, a
// block that does not decode to exactly its size) is refused with one error naming the shader,
// and out stays empty. An empty code array decodes nothing and makes no decompressor.
bool DecodeShaderProgramArchive(const ShaderProgramArchive& archive, const Shader* context,
                                DynamicArray<uint8_t>& out);
