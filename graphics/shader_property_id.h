#pragma once
// ShaderPropertyId: the 32-bit id of a shader property name. Its two top bits are a tag: 0 a
// user property (ids 0, 1, 2, ... in the order names are first converted), 1 a built-in vector,
// 2 a built-in matrix and 3 a built-in texture of the graphics device, whose index is the low 30
// bits; -1 is the empty id (an empty name). Ids, once given, stay valid for the process.
//
// Threads: any thread may convert names and ids; the registry has its own lock. The built-in
// name tables are built on the first conversion when their owner has not built them.

#include <cstdint>
#include <string_view>

using ShaderPropertyId = int32_t;

constexpr ShaderPropertyId NoShaderPropertyId = -1;

namespace ShaderPropertyTag {
constexpr uint32_t Vector = 0x40000000u;
constexpr uint32_t Matrix = 0x80000000u;
constexpr uint32_t Texture = 0xC0000000u;
constexpr uint32_t Mask = 0xC0000000u;
constexpr uint32_t IndexMask = 0x3FFFFFFFu;
}  // namespace ShaderPropertyTag

// True for the tagged ids of the device's built-ins (never for -1).
constexpr bool IsBuiltinShaderPropertyId(ShaderPropertyId id)
{
    return static_cast<uint32_t>(id) > ShaderPropertyTag::IndexMask && id != NoShaderPropertyId;
}
constexpr uint32_t ShaderPropertyIndex(ShaderPropertyId id) { return static_cast<uint32_t>(id) & ShaderPropertyTag::IndexMask; }

// -1 for an empty name; a built-in name's tagged id; else the name's user id (a new one when the
// name was never converted).
ShaderPropertyId ShaderPropertyNameToID(std::string_view name);
// The name back: "" for -1 and for a user id never given out; a built-in's primary name.
const char* ShaderPropertyIDToName(ShaderPropertyId id);
// Frees the registry (the ids given out so far are forgotten); for shut-down and tests.
void CleanupShaderPropertyIds();
