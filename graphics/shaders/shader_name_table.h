#pragma once
// ShaderNameTable: the process-wide table of shader keyword names. Each name gets an index from
// 0 to 255 on first use, in registration order, so that keyword sets are 256-bit values; the 28
// built-in keywords are registered first and hold 0 to 27. Names compare exactly (case
// counts), ordered byte-wise.
//
// The table exists from Create to Destroy (the shader system's start-up and shut-down); any
// thread may look names up meanwhile. Known names take the read lock only.

#include <cstdint>
#include <string_view>

constexpr int32_t ShaderKeywordLimit = 256;
constexpr int32_t BuiltinShaderKeywordCount = 28;

// The built-in keyword names in index order.
extern const char* const BuiltinShaderKeywords[BuiltinShaderKeywordCount];

namespace ShaderNameTable {
void Create();
void Destroy();
bool Exists();
// The index of name, registered on first use. A full table answers 255 and logs once which
// name did not fit, with every registered name. Before Create: -1.
int32_t Lookup(std::string_view name);
// The name of an index, "" for one never handed out. Valid until Destroy.
const char* GetName(int32_t index);
}  // namespace ShaderNameTable
