#pragma once
// CompiledProgramBlob: one compiled GPU program inside a shader's program data, as the content
// pipeline writes it (little-endian 32-bit words): a 28-byte header (magic, program type, four
// free words, keyword count), the keyword names, the device code, the vertex channel bindings,
// the constant buffers with their parameters and the resources (textures, buffers, read-write
// resources). Strings are a length word, the bytes and padding to 4.
//
// The program data opens with a table of {offset, size} pairs, one per blob. Both the table and
// the blobs are outside data: every count, offset and length is checked against the bytes that
// remain, in 64 bits, before anything is read or allocated.

#include <cstdint>
#include <memory>

#include "core/containers/core_string.h"

struct SubProgramDescription;

constexpr uint32_t CompiledProgramMagic = 0x0C044BEAu;
constexpr uint32_t CompiledProgramHeaderSize = 28;

// The resource kinds of the blob's last section.
namespace CompiledProgramResourceKind {
constexpr uint32_t Texture = 0;
constexpr uint32_t ConstantBufferBinding = 1;
constexpr uint32_t Buffer = 2;
constexpr uint32_t ReadWriteResource = 3;
}  // namespace CompiledProgramResourceKind

// A texture's extra word: sampler index in the top 24 bits (0xFFFFFF: none), dimension below.
constexpr uint32_t CompiledProgramNoSampler = 0xFFFFFFu;

namespace CompiledProgramTable {
// The bytes of blob index within program data of dataSize bytes: false when the data is empty,
// the index is not below the table's count, the table does not fit the data, or the blob's
// offset plus size passes the data.
bool Locate(const uint8_t* data, uint64_t dataSize, uint32_t index, const uint8_t** outStart, uint32_t* outSize);
}  // namespace CompiledProgramTable

namespace CompiledProgramBlob {
// The program type of a blob, or 0 unless at least 8 bytes are there and the first word is the
// magic.
int32_t PeekProgramType(const uint8_t* start, const uint8_t* end);
// A new description filled from the blob (tier AnyTier, keywords registered in the
// ShaderNameTable), or null when any part of it is missing or does not fit. Reports nothing.
std::unique_ptr<SubProgramDescription> Parse(const uint8_t* start, const uint8_t* end);
// Reads one string at cursor and moves the cursor past it and its padding; false (cursor
// unchanged) when the length word or the padded bytes do not fit before end.
bool ReadString(const uint8_t*& cursor, const uint8_t* end, CoreString& destination);
}  // namespace CompiledProgramBlob
