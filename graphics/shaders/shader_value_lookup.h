#pragma once
// The value lookups of program parameters and render states, in the one order every parameter
// follows: id -1 takes its kind's default; a built-in id reads the device's built-in block
// (floats and vectors its vectors, matrices its matrices), whatever the sheets hold; otherwise
// the material sheet, then the global sheet, then the default. Each lookup says where its value
// came from (ValueSource).
//
// Textures also check dimensions: a built-in slot or a sheet entry serves only when it holds a
// texture of the requested dimension (or the request accepts any); a sheet entry without one
// falls to its default built-in texture; when nothing serves, the default texture of the
// requested dimension does.
//
// Reads only: the sheets and the block belong to the caller and must not change meanwhile.

#include <cstdint>

#include "graphics/shaders/shader_property_id.h"

struct BuiltinValueBlock;
class PropertySheet;

namespace ValueSourceCode {
constexpr int32_t MaterialSheet = 0;
constexpr int32_t GlobalSheet = 1;
constexpr int32_t Builtin = 2;
constexpr int32_t NoProperty = 3;
constexpr int32_t NotFound = 4;
}  // namespace ValueSourceCode

struct ValueSource {
    // Sheets: the position within the kind's range (the value's byte offset for textures and
    // buffers); built-ins: the built-in index; -1 otherwise.
    int32_t index = -1;
    int32_t source = ValueSourceCode::NotFound;
};

// What the lookups answer for a value the sheets and the device lack.
constexpr float DefaultLookupFloat = 0.0f;

struct LookedUpValues {
    const float* values = nullptr;
    uint32_t count = 1;
};

// The texture a lookup answers: the device texture, its dimension and its sampler word.
struct LookedUpTexture {
    uint32_t textureId = 0;
    int32_t dimension = 0;
    uint32_t bindingWord = 0;
};

// The sheets and built-ins a lookup reads; any may be null.
struct ValueLookupSources {
    const PropertySheet* material = nullptr;
    const PropertySheet* global = nullptr;
    const BuiltinValueBlock* builtins = nullptr;
};

LookedUpValues LookupFloatValue(const ValueLookupSources& sources, ShaderPropertyId id, ValueSource* outSource);
LookedUpValues LookupVectorValue(const ValueLookupSources& sources, ShaderPropertyId id, ValueSource* outSource);
LookedUpValues LookupMatrixValue(const ValueLookupSources& sources, ShaderPropertyId id, ValueSource* outSource);
// dimension 1 (AnyTextureDimension) accepts a texture of any dimension.
LookedUpTexture LookupTextureValue(const ValueLookupSources& sources, ShaderPropertyId id, int32_t dimension,
                                   ValueSource* outSource);
// The same search over a list of sheets in order (null entries skipped): outSheet receives the
// list index of the sheet whose own texture served, -1 when a built-in or the default did. A sheet
// after the first counts as global in outSource.
LookedUpTexture LookupTextureInSheets(const PropertySheet* const* sheets, int32_t sheetCount,
                                      const BuiltinValueBlock* builtins, ShaderPropertyId id, int32_t dimension,
                                      ValueSource* outSource, int32_t* outSheet);
// The buffer handle, 0 when none; an entry whose handle is 0 counts as absent.
uint32_t LookupBufferValue(const ValueLookupSources& sources, ShaderPropertyId id, ValueSource* outSource);

// The float a render state value resolves to: its constant when the id is -1, else the property.
float ResolveStateFloat(const ValueLookupSources& sources, float value, ShaderPropertyId id);

// The default textures per dimension (2 to 6), which the texture code sets once it has made
// them; 0 until then (the device binds nothing).
namespace DefaultTextures {
constexpr int32_t DimensionCount = 7;
void SetId(int32_t dimension, uint32_t textureId);
uint32_t GetId(int32_t dimension);
}  // namespace DefaultTextures
