#pragma once
// ShaderNameToIndex: the process-wide table of shader tag words (tag names and tag values),
// each given a small index on first use, compared ASCII case-insensitively. The 13 fixed words
// are registered first, so they own indices 0 to 12; the sub-shader and pass code reads tags by
// these indices (ShaderTagWord).
//
// The table exists from InitShaderNameToIndex to CleanupShaderNameToIndex (both run by the
// shader system's start-up and shut-down); any thread may convert meanwhile. Known words take
// the read lock only.

#include <cstdint>
#include <string>
#include <string_view>

namespace ShaderTagWord {
constexpr int32_t PassType = 0;
constexpr int32_t ShadowSource = 1;
constexpr int32_t ForwardLighting = 2;
constexpr int32_t Direct = 3;
constexpr int32_t Fragment = 4;
constexpr int32_t ForwardExtra = 5;
constexpr int32_t True = 6;
constexpr int32_t Order = 7;
constexpr int32_t DeferredShaded = 8;
constexpr int32_t DisableTypedPass = 9;
constexpr int32_t ExcludeFromBake = 10;
constexpr int32_t InstancedPass = 11;
constexpr int32_t Transient = 12;
constexpr int32_t FixedCount = 13;
}  // namespace ShaderTagWord

// The fixed words in index order.
extern const char* const ShaderFixedTagWords[ShaderTagWord::FixedCount];
// What ShaderIndexToName answers for an index never handed out.
constexpr const char* UnregisteredTagIndexName = "<unknown tag>";

// The word's index, registered on first use. Before InitShaderNameToIndex: -1.
int32_t ShaderNameToIndex(std::string_view name);
// The word of an index (the first registered spelling), or UnregisteredTagIndexName.
std::string ShaderIndexToName(int32_t index);

void InitShaderNameToIndex();
void CleanupShaderNameToIndex();
