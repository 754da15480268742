#pragma once
// The wind values a renderer hands to its shaders, in a PropertySheet: one float (wind on, 1
// while a live state fills the sheet) and the fifteen wind vectors of a WindState.
//
// Layouts, in value order:
// - full (variant 0): the float, then wind vectors 0 to 14: 61 floats;
// - simple (variant 1): the float, then wind vectors 0, 1 and 6: 13 floats.
//
// Main thread only, like the wind manager.

#include <cstdint>

#include "graphics/shaders/shader_property_id.h"

class Material;
class PropertySheet;
struct WindPhaseRecord;
struct WindState;

namespace WindShaderProperties {

inline constexpr uint32_t FullFloatCount = 61;
inline constexpr uint32_t SimpleFloatCount = 13;
inline constexpr uint32_t FullVectorCount = 15;
inline constexpr uint32_t SimpleVectorCount = 3;
// The wind vectors of the simple layout.
inline constexpr int32_t SimpleVectors[SimpleVectorCount] = {0, 1, 6};
// The first value of a sheet that a live state filled.
inline constexpr float LiveStateMarker = 1.0f;

// The float's name, which also marks a material that wants wind.
inline constexpr const char* WindEnabledName = "_WindEnabled";

ShaderPropertyId WindEnabledId();
// Wind vector 0 to 14.
ShaderPropertyId WindVectorId(int32_t index);

// Whether the material asks for wind: it holds the wind float with a value other than 0.
bool MaterialWantsWind(Material* material);

inline constexpr uint32_t FloatCount(bool simple) { return simple ? SimpleFloatCount : FullFloatCount; }

// Clears the sheet and lays out the float and the vectors of the layout, all zero.
void Setup(PropertySheet& sheet, bool simple);
// With a state: the float 1, then the state's outputs (full), the ten phases taken from the
// record; simple: vectors 0, 1 (x 0) and 6. Without one: the values zeroed, unless the sheet
// already hashes as the zero sheet of its layout. The sheet's hash is then recomputed. A sheet
// not laid out for the variant is set up first.
void Fill(PropertySheet& sheet, bool simple, const WindState* state, const WindPhaseRecord& record);
// Lays dst out simple and fills it from the full sheet src: the float, vector 0, vector 1 with
// x 0 and vector 6.
void CopySimple(PropertySheet& dst, const PropertySheet& src);

}  // namespace WindShaderProperties
