/*
 * Moves shader property values between scripts and property sheets, materials and the global
 * properties. Array writes share one count check, and a count of 0 leaves the stored property as
 * it is. Sheet reads find an entry by kind and id and copy its block into a new managed array or a
 * given list. Global vectors and matrices first look at the tag in the id: built-in ones come from
 * the graphics device, the others from the global sheet. A global read that finds nothing answers
 * zero, identity or null and does not raise.
 */
#include "graphics/bindings/script_graphics_properties.h"

#include <cstring>

#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/texture.h"
#include "math/matrix4x4.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"
#include "scripting/script_wrapper.h"

namespace {

// Points into the globals object, so the pointer is fetched anew for each read and not kept.
const PropertySheet* GlobalSheet()
{
    const GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    return globals != nullptr ? &globals->sheet : nullptr;
}

// The stored elements of an array entry of the kind, or null (and 0) when the property is
// absent or holds a single value.
const void* ArrayValues(const PropertySheet& sheet, int32_t kind, ShaderPropertyId id, uint32_t& count)
{
    // Set before the first exit, so the caller finds a defined count when the property is absent.
    count = 0;
    const int32_t position = sheet.Find(kind, id);
    if (position < 0)
        return nullptr;
    const void* values = sheet.GetArrayAt(position, &count);
    // A property set as a single value has no array block. The count is cleared with it, so null
    // and 0 go together, and a single float is not read as an array of one.
    if (values == nullptr)
        count = 0;
    return values;
}

// The element of a kind's reads: floats from the runtime, vectors, colours and matrices from
// the core assembly.
ScriptClassPtr ElementClass(int32_t kind, bool asColors)
{
    const GraphicsScriptClassCache& classes = GraphicsScriptClassCache::Get();
    if (kind == PropertyKind::Float)
        return GraphicsScript::FloatClassOrRaise();
    // Colours and vectors are stored under the same kind with the same element size, so asColors
    // changes only the managed class, not the bytes copied.
    if (kind == PropertyKind::Vector)
        return asColors ? GraphicsScript::ClassOrRaise(classes.colorClass, GraphicsScriptClassCache::ColorClassName)
                        : GraphicsScript::ClassOrRaise(classes.vectorClass, GraphicsScriptClassCache::VectorClassName);
    return GraphicsScript::ClassOrRaise(classes.matrixClass, GraphicsScriptClassCache::MatrixClassName);
}

ScriptArrayPtr ReadArray(const PropertySheet& sheet, int32_t kind, ShaderPropertyId id, uint32_t elementSize,
                         bool asColors)
{
    uint32_t count = 0;
    const void* values = ArrayValues(sheet, kind, id, count);
    // An absent or single-valued property gives null, which a script can tell from an array.
    if (values == nullptr)
        return nullptr;
    ScriptArrayPtr array = ScriptArray::New(ElementClass(kind, asColors), int32_t(elementSize), count);
    // The class chosen above must have elements of elementSize bytes, since the block is copied
    // unconverted. Ten floats of 4 bytes are copied as 40 bytes; the product is formed in size_t.
    if (array != nullptr)
        std::memcpy(ScriptArray::ElementAddress(array, 0, elementSize), values, size_t(count) * elementSize);
    return array;
}

int32_t ReadList(ScriptObjectPtr list, const PropertySheet& sheet, int32_t kind, ShaderPropertyId id,
                 uint32_t elementSize, bool asColors)
{
    uint32_t count = 0;
    const void* values = ArrayValues(sheet, kind, id, count);
    // Unlike in ReadArray, a missing property is no early exit: the list call still runs, with
    // null and count 0, and the answer is 0.
    ScriptList::FromRecords(list, ElementClass(kind, asColors), values, count, elementSize);
    return int32_t(count);
}

void WriteArray(PropertySheet& sheet, int32_t kind, ShaderPropertyId id, ScriptArrayPtr array, int32_t count,
                uint32_t elementSize, const char* what)
{
    const uint32_t checked = ScriptGraphics::CheckedCount(array, count, what);
    // Returns before the sheet is touched, so a count of 0 does not clear an array stored earlier.
    if (checked == 0)
        return;
    sheet.InsertArray(id, kind, ScriptArray::ElementAddress(array, 0, elementSize), elementSize, checked);
}

// Vectors and matrices are passed to the material as a flat run of floats, while the count beside
// it stays in elements: three matrices are count 3, not 48.
const float* FloatElements(ScriptArrayPtr array, uint32_t count, uint32_t elementSize)
{
    return count != 0 ? reinterpret_cast<const float*>(ScriptArray::ElementAddress(array, 0, elementSize)) : nullptr;
}

}  // namespace

// The shared gate for script counts. A count below the length is allowed and uses the leading
// elements: 4 of an array of 10 takes the first four.
uint32_t ScriptGraphics::CheckedCount(ScriptArrayPtr array, int32_t count, const char* what)
{
    // Must come before the cast below, where -1 would become 4294967295 and be reported as too
    // large with the other exception.
    if (count < 0)
        ScriptException::ThrowA("The %s count %d is negative", what, count);
    const uint32_t length = ScriptArray::Length(array);
    if (uint32_t(count) > length)
        ScriptException::ThrowC("The %s count %d is larger than the array's length %u", what, count, length);
    return uint32_t(count);
}

void ScriptGraphics::SetSheetFloatArray(PropertySheet& sheet, ShaderPropertyId id, ScriptArrayPtr array,
                                        int32_t count)
{
    WriteArray(sheet, PropertyKind::Float, id, array, count, FloatElementSize, "float");
}

void ScriptGraphics::SetSheetVectorArray(PropertySheet& sheet, ShaderPropertyId id, ScriptArrayPtr array,
                                         int32_t count)
{
    WriteArray(sheet, PropertyKind::Vector, id, array, count, VectorElementSize, "vector");
}

void ScriptGraphics::SetSheetMatrixArray(PropertySheet& sheet, ShaderPropertyId id, ScriptArrayPtr array,
                                         int32_t count)
{
    WriteArray(sheet, PropertyKind::Matrix, id, array, count, MatrixElementSize, "matrix");
}

// The material versions make the same count check as WriteArray but use the material's own setters
// and do not insert into a sheet directly.
void ScriptGraphics::SetMaterialFloatArray(Material& material, ShaderPropertyId id, ScriptArrayPtr array,
                                           int32_t count)
{
    const uint32_t checked = CheckedCount(array, count, "float");
    if (checked != 0)
        material.SetFloatArray(id, FloatElements(array, checked, FloatElementSize), checked);
}

void ScriptGraphics::SetMaterialVectorArray(Material& material, ShaderPropertyId id, ScriptArrayPtr array,
                                            int32_t count)
{
    const uint32_t checked = CheckedCount(array, count, "vector");
    if (checked != 0)
        material.SetVectorArray(id, FloatElements(array, checked, VectorElementSize), checked);
}

void ScriptGraphics::SetMaterialMatrixArray(Material& material, ShaderPropertyId id, ScriptArrayPtr array,
                                            int32_t count)
{
    const uint32_t checked = CheckedCount(array, count, "matrix");
    if (checked != 0)
        material.SetMatrixArray(id, FloatElements(array, checked, MatrixElementSize), checked);
}

ScriptArrayPtr ScriptGraphics::GetSheetFloatArray(const PropertySheet& sheet, ShaderPropertyId id)
{
    return ReadArray(sheet, PropertyKind::Float, id, FloatElementSize, false);
}

// The result holds the same values for either setting of asColors; only the element class differs.
ScriptArrayPtr ScriptGraphics::GetSheetVectorArray(const PropertySheet& sheet, ShaderPropertyId id, bool asColors)
{
    return ReadArray(sheet, PropertyKind::Vector, id, VectorElementSize, asColors);
}

ScriptArrayPtr ScriptGraphics::GetSheetMatrixArray(const PropertySheet& sheet, ShaderPropertyId id)
{
    return ReadArray(sheet, PropertyKind::Matrix, id, MatrixElementSize, false);
}

// Answers the list it was given, where the vector and matrix versions answer the number of
// elements.
ScriptObjectPtr ScriptGraphics::GetSheetFloatList(ScriptObjectPtr list, const PropertySheet& sheet,
                                                  ShaderPropertyId id)
{
    ReadList(list, sheet, PropertyKind::Float, id, FloatElementSize, false);
    return list;
}

int32_t ScriptGraphics::GetSheetVectorList(ScriptObjectPtr list, const PropertySheet& sheet, ShaderPropertyId id,
                                           bool asColors)
{
    return ReadList(list, sheet, PropertyKind::Vector, id, VectorElementSize, asColors);
}

int32_t ScriptGraphics::GetSheetMatrixList(ScriptObjectPtr list, const PropertySheet& sheet, ShaderPropertyId id)
{
    return ReadList(list, sheet, PropertyKind::Matrix, id, MatrixElementSize, false);
}

uint32_t ScriptGraphics::GetSheetTextureId(const PropertySheet& sheet, ShaderPropertyId id)
{
    const int32_t position = sheet.Find(PropertyKind::Texture, id);
    // 0 stands for no texture, and GetGlobalTexture relies on that.
    return position >= 0 ? sheet.GetTextureAt(position).textureId : 0;
}

float ScriptGraphics::GetGlobalFloat(ShaderPropertyId id)
{
    const PropertySheet* sheet = GlobalSheet();
    // A missing sheet counts as position -1, so the one test below covers both cases and the sheet
    // is used only when it exists.
    const int32_t position = sheet != nullptr ? sheet->Find(PropertyKind::Float, id) : -1;
    return position >= 0 ? sheet->GetFloatAt(position) : 0.0f;
}

void ScriptGraphics::GetGlobalVector(float (&out)[4], ShaderPropertyId id)
{
    // Zeroed first, so each path that finds nothing can simply leave. The parameter is a reference
    // to an array, which makes sizeof the full 16 bytes and not the size of a pointer.
    std::memset(out, 0, sizeof(out));
    // The no-id value is ruled out first, because its bits would otherwise be read as a tag.
    if (id != NoShaderPropertyId && (uint32_t(id) & ShaderPropertyTag::Mask) == ShaderPropertyTag::Vector) {
        const GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
        const uint32_t index = ShaderPropertyIndex(id);
        // An index at or beyond the table's end, or no device, leaves the zeros. A built-in id
        // never falls through to the sheet.
        if (device != nullptr && index < uint32_t(BuiltinVectorCount))
            std::memcpy(out, device->GetBuiltinValues().vectors[index], sizeof(out));
        return;
    }
    const PropertySheet* sheet = GlobalSheet();
    const int32_t position = sheet != nullptr ? sheet->Find(PropertyKind::Vector, id) : -1;
    if (position >= 0)
        sheet->GetVectorAt(position, out);
}

void ScriptGraphics::GetGlobalMatrix(Matrix4x4f& out, ShaderPropertyId id)
{
    // The answer for a missing device, an index outside the built-in table or an absent property.
    out.SetIdentity();
    // The same split as in GetGlobalVector, with the matrix tag and the matrix table.
    if (id != NoShaderPropertyId && (uint32_t(id) & ShaderPropertyTag::Mask) == ShaderPropertyTag::Matrix) {
        const GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
        const uint32_t index = ShaderPropertyIndex(id);
        if (device != nullptr && index < uint32_t(BuiltinMatrixCount))
            out = device->GetBuiltinValues().matrices[index];
        return;
    }
    const PropertySheet* sheet = GlobalSheet();
    const int32_t position = sheet != nullptr ? sheet->Find(PropertyKind::Matrix, id) : -1;
    if (position < 0)
        return;
    uint32_t count = 0;
    // Matrices have no single-value getter in use here, so the array form is tried first. For a
    // property that holds an array of four matrices, the first one is the answer.
    const void* values = sheet->GetArrayAt(position, &count);
    // A single value's address is the descriptor's offset: read it through the values block.
    if (values == nullptr)
        values = sheet->Values() + (sheet->DescriptorAt(position) & PropertySheet::OffsetMask);
    // Copies exactly one matrix, whichever of the two addresses was found; the array's count is
    // not needed.
    std::memcpy(&out, values, sizeof(out));
}

ScriptObjectPtr ScriptGraphics::GetGlobalTexture(ShaderPropertyId id)
{
    const PropertySheet* sheet = GlobalSheet();
    // A missing sheet and a property without a texture both become 0, so the one test below
    // answers null for either.
    const uint32_t textureId = sheet != nullptr ? GetSheetTextureId(*sheet, id) : 0;
    if (textureId == 0)
        return nullptr;
    // The sheet yields an id, so the texture object is looked up at the time of the call.
    return ScriptObject::GetOrCreateWrapper(Texture::FindById(textureId));
}
