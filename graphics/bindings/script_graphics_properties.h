#pragma once
// The shared routines of the property-array and global-value calls: they move elements between
// managed arrays (or the core library's generic lists) and the typed storage of a PropertySheet,
// and read the global values, built-in device values included.
//
// Element sizes are the engine's records: 4 bytes a float, 16 a vector or colour, 64 a matrix.
// A count given by the script is checked against the managed array before anything is written:
// above the array's length it raises invalid-argument naming both, negative it raises
// out-of-range (both raise and never return, as every binding raise does).
//
// Main thread, the script runtime's.

#include <cstdint>

#include "graphics/shaders/property_sheet.h"
#include "platform/script_runtime/script_runtime_handles.h"

class Material;
struct Matrix4x4f;

namespace ScriptGraphics {
constexpr uint32_t FloatElementSize = 4;
constexpr uint32_t VectorElementSize = 16;
constexpr uint32_t MatrixElementSize = 64;

// The count of elements to take from the array: raises for a negative count or one above the
// array's length (a null array has none); the array's length names the bound.
uint32_t CheckedCount(ScriptArrayPtr array, int32_t count, const char* what);

// ---- Writing arrays ---------------------------------------------------------------------
// PropertySheet::InsertArray of count elements from element 0; a count of 0 writes nothing.
void SetSheetFloatArray(PropertySheet& sheet, ShaderPropertyId id, ScriptArrayPtr array, int32_t count);
void SetSheetVectorArray(PropertySheet& sheet, ShaderPropertyId id, ScriptArrayPtr array, int32_t count);
void SetSheetMatrixArray(PropertySheet& sheet, ShaderPropertyId id, ScriptArrayPtr array, int32_t count);
// Material::SetFloatArray and its kin: the material's data is made its own first.
void SetMaterialFloatArray(Material& material, ShaderPropertyId id, ScriptArrayPtr array, int32_t count);
void SetMaterialVectorArray(Material& material, ShaderPropertyId id, ScriptArrayPtr array, int32_t count);
void SetMaterialMatrixArray(Material& material, ShaderPropertyId id, ScriptArrayPtr array, int32_t count);

// ---- Reading arrays ---------------------------------------------------------------------
// A new managed array of the stored elements; null when the property is absent from its kind
// or holds a single value.
ScriptArrayPtr GetSheetFloatArray(const PropertySheet& sheet, ShaderPropertyId id);
ScriptArrayPtr GetSheetVectorArray(const PropertySheet& sheet, ShaderPropertyId id, bool asColors);
ScriptArrayPtr GetSheetMatrixArray(const PropertySheet& sheet, ShaderPropertyId id);
// Fills the list with the n stored elements (0 when absent or a single value): an items array
// shorter than n is replaced by a new one of exactly n (nothing carried over), the elements
// behind n keep their values, the size becomes n and the version moves on by one. The float
// form answers the list, the others n.
ScriptObjectPtr GetSheetFloatList(ScriptObjectPtr list, const PropertySheet& sheet, ShaderPropertyId id);
int32_t GetSheetVectorList(ScriptObjectPtr list, const PropertySheet& sheet, ShaderPropertyId id, bool asColors);
int32_t GetSheetMatrixList(ScriptObjectPtr list, const PropertySheet& sheet, ShaderPropertyId id);
// The texture id stored for the property, 0 when absent.
uint32_t GetSheetTextureId(const PropertySheet& sheet, ShaderPropertyId id);

// ---- Global values ----------------------------------------------------------------------
// The global sheet's float, 0 when absent (or before the global object exists).
float GetGlobalFloat(ShaderPropertyId id);
// A built-in vector id reads the current device's value (zero without a device or for an
// index past its table); any other id the global sheet's vector, zero when absent.
void GetGlobalVector(float (&out)[4], ShaderPropertyId id);
// The same with built-in matrix ids; an absent matrix reads as the identity.
void GetGlobalMatrix(Matrix4x4f& out, ShaderPropertyId id);
// The wrapper of the global sheet's texture; null for none or a texture that is gone.
ScriptObjectPtr GetGlobalTexture(ShaderPropertyId id);
}  // namespace ScriptGraphics
