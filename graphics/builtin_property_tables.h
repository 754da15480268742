#pragma once
// The built-in shader properties: values the device keeps in fixed tables instead of property
// sheets (115 vectors, 19 matrices, 22 textures) and 6 special program parameters bound to
// dedicated slots. BuiltinPropertyTables holds their names, sorted for binary search, with the
// alias names (16 vector, 17 matrix) that give an existing index a second name and the array
// names (7 vector, 1 matrix) that also set the element count of their index. A built-in
// property id has its kind in its top two bits (01 vector, 10 matrix, 11 texture) and its
// index in the low 30.
//
// The tables are built once (Build) and destroyed once (Destroy) by the owner of the property
// ids; between the two they are read-only and any thread may look names up. Names compare
// exactly, byte by byte as unsigned values (letter case counts).

#include <cstdint>
#include <string_view>

#include "math/matrix4x4.h"

constexpr int32_t BuiltinSpecialCount = 6;
constexpr int32_t BuiltinVectorCount = 115;
constexpr int32_t BuiltinMatrixCount = 19;
constexpr int32_t BuiltinTextureCount = 22;
// What a name lookup by index answers past the last index.
constexpr const char* BuiltinNameFallback = "<not a built-in>";
// The first component of vectors 8 to 15 (the light attenuations) in a fresh value block.
constexpr float BuiltinLightAttenuationStart = 1.0f;

namespace BuiltinPropertyTables {
// Builds every table under Label68; nothing when they exist.
void Build();
// Frees the tables; lookups then find nothing and names give the fallback.
void Destroy();
bool IsBuilt();
}  // namespace BuiltinPropertyTables

// Each answers true and the index (an alias's is that of its main name) when the name is in
// the table.
bool FindSpecialParameter(std::string_view name, int32_t& outIndex);
bool FindBuiltinVector(std::string_view name, int32_t& outIndex);
bool FindBuiltinMatrix(std::string_view name, int32_t& outIndex);
bool FindBuiltinTexture(std::string_view name, int32_t& outIndex);

// The main name of an index; the fallback past the last index (or before Build).
const char* GetSpecialParameterName(int32_t index);
const char* GetBuiltinVectorName(int32_t index);
const char* GetBuiltinMatrixName(int32_t index);
const char* GetBuiltinTextureName(int32_t index);
// The element count of an index (1 unless an array name set it); 0 for an index out of range.
uint16_t GetBuiltinVectorCount(int32_t index);
uint16_t GetBuiltinMatrixCount(int32_t index);

// One binding of a special parameter: its slot index (-1 none), two 16-bit values, a 32-bit
// value and a flag byte, as the program's parameter table gives them.
struct BuiltinParameterBinding {
    int32_t index = -1;
    uint16_t first = 0;
    uint16_t second = 0;
    int32_t value = 0;
    uint8_t flag = 0;
};

// The device's six special-parameter bindings, one per special parameter index.
struct BuiltinParameterBindings {
    BuiltinParameterBinding slots[BuiltinSpecialCount];
    // Every slot back to {-1, 0, 0, 0, 0}.
    void Reset();
};

// When the name is a special parameter, stores the binding in its slot and answers true;
// otherwise false, and the caller binds the parameter as an ordinary one.
bool BindSpecialParameter(BuiltinParameterBindings& bindings, std::string_view name,
                          const BuiltinParameterBinding& binding);

// One texture slot of the value block: texture id, dimension, the dimension the slot expects
// (AnyDimension accepts every one), an extra word the lookups hand on with the texture, and a
// sampler index (-1: none). A fresh slot is {0, 0, 1, 0, -1}.
struct BuiltinTextureSlot {
    static constexpr int32_t AnyDimension = 1;

    int32_t words[5] = {0, 0, 1, 0, -1};

    // Binds the texture with its dimension, then stores the extra word. A texture or dimension
    // the slot does not expect is reported as an error naming both dimensions and the property,
    // and stays bound: the report is the only effect.
    void Set(uint32_t texture, int32_t dimension, int32_t extra, int32_t propertyId);
};

// The device's fog block: start, end and density each in all four lanes, the parameter vector
// and the colour, as the render settings apply them.
struct BuiltinFogValues {
    float start[4];
    float end[4];
    float density[4];
    float parameters[4];
    float color[4];
};

// The device's built-in values: 115 vectors of 16 bytes, 19 matrices, 22 texture slots, then the
// fog block and the indirect specular colour (after the tables, so no table offset moves).
struct BuiltinValueBlock {
    float vectors[BuiltinVectorCount][4];
    Matrix4x4f matrices[BuiltinMatrixCount];
    BuiltinTextureSlot textures[BuiltinTextureCount];
    BuiltinFogValues fog;
    float indirectSpecularColor[4];

    // Every vector, matrix and fog value zero, every texture slot fresh, then vectors 8 to 15
    // start at (BuiltinLightAttenuationStart, 0, 0, 0).
    void Init();
};
