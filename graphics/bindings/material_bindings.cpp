// Engine.Core.Material: a shader with property values, keywords, tags and a render queue.
// Entries unwrap the material and call one material operation; arrays go through the shared
// property-array routines. Property names become ids as every script name does (null is -1).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/string_utilities.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/bindings/script_graphics_properties.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/builtin_shaders.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id_script.h"
#include "graphics/texture/texture.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"

namespace {

using Binding::ThisOrThrow;

// Raises through ThisOrThrow when the wrapper has no live material, so entries use the reference
// without a null test of their own. Calls of the form MaterialOf(self).X(...) test the receiver
// before their arguments are evaluated.
Material& MaterialOf(ScriptObjectPtr self) { return ThisOrThrow<Material>(self); }

// Used by the three texture scale and offset entries, which take a property name. The other
// property entries receive an id that the script has already resolved.
ShaderPropertyId IdOf(ScriptStringArg name) { return ShaderPropertyIdFromScriptString(name.string); }

// Reads of arrays see the shader's defaults under the material's own values.
const PropertySheet& PreparedSheet(Material& material)
{
    // Peeking takes no reference, so nothing has to be released on the way out.
    const MaterialSharedData* block = material.PeekSharedData();
    // The defaults are applied when there is no block yet, when the block has never had them, or
    // when it has no shader. A block that passes all three tests is used as it stands, which keeps
    // repeated reads cheap.
    if (block == nullptr || !block->HasFlag(MaterialBlockFlag::DefaultsApplied) || block->shader == nullptr)
        material.ApplyShaderDefaults();
    // Peeked a second time because the first pointer may have been null, and applying the defaults
    // can have made the block since.
    block = material.PeekSharedData();
    // The dereference below relies on this throw not returning. Callers therefore get a usable
    // sheet or an exception, never a null.
    if (block == nullptr)
        ScriptException::ThrowD("The material's data could not be made");
    // This is a reference into the material's block, not a copy of the values.
    return block->sheet;
}

// ---- Construction -------------------------------------------------------------------------

void Bind(ScriptObjectPtr self, Material* material)
{
    // The three constructors pass the result of their Create call straight in, so this is the one
    // place where a failed creation becomes a script exception.
    if (material == nullptr)
        ScriptException::ThrowD("The material could not be made");
    // Ties the native material to the wrapper object the script is constructing; from here on
    // MaterialOf(self) can find it.
    ScriptObject::GetOrCreateWrapperLocked(self, material);
}

// Materials are not made from shader text: the script still gets a working material.
void ConstructFromText(ScriptObjectPtr self, ScriptStringArg)
{
    // Reported and not thrown, so the constructor runs on to the Bind below. The text parameter
    // has no name because it is never read.
    ReportAt("Creating a material from shader text is not supported; the default shader is used", ReportMode::Error);
    Bind(self, Material::CreateWithShader(GetDefaultShader()));
}
void ConstructWithShader(ScriptObjectPtr self, ScriptObjectPtr shader)
{
    // The shader is unwrapped before the material is created, so a missing shader raises and
    // leaves no half-made material behind.
    Bind(self, Material::CreateWithShader(&ThisOrThrow<Shader>(shader)));
}
void ConstructCopy(ScriptObjectPtr self, ScriptObjectPtr source)
{
    // The same order as for a shader: the source has to be a live material before the copy is
    // made.
    Bind(self, Material::CreateCopy(ThisOrThrow<Material>(source)));
}

// ---- Shader, queue, passes and tags ---------------------------------------------------------

ScriptObjectPtr GetShader(ScriptObjectPtr self) { return Binding::WrapperOf(MaterialOf(self).GetShader()); }
void SetShader(ScriptObjectPtr self, ScriptObjectPtr shader)
{
    // ObjectOrNull lets a null shader through to the material as null, where ConstructWithShader
    // raises for one.
    MaterialOf(self).SetShader(Binding::ObjectOrNull<Shader>(shader));
}
int32_t GetRenderQueue(ScriptObjectPtr self) { return MaterialOf(self).GetRenderQueue(); }
void SetRenderQueue(ScriptObjectPtr self, int32_t queue) { MaterialOf(self).SetCustomRenderQueue(queue); }
int32_t GetPassCount(ScriptObjectPtr self) { return MaterialOf(self).GetPassCount(); }
ScriptStringPtr GetPassName(ScriptObjectPtr self, int32_t pass)
{
    return ScriptString::NewFromUtf8(MaterialOf(self).GetPassName(pass).c_str());
}
int32_t FindPass(ScriptObjectPtr self, ScriptStringArg name) { return MaterialOf(self).FindPass(name.ToStdString()); }
ScriptStringPtr GetTag(ScriptObjectPtr self, ScriptStringArg tag, bool searchFallbacks, ScriptStringArg defaultValue)
{
    Material& material = MaterialOf(self);
    // The flag is inverted because the native parameter has the opposite sense: searchFallbacks
    // true is passed as false. The returned text is turned into a script string within the same
    // statement, while any temporary holding it is still alive.
    return ScriptString::NewFromUtf8(
        material.GetTag(tag.ToStdString(), !searchFallbacks, defaultValue.ToStdString()).c_str());
}
void SetOverrideTag(ScriptObjectPtr self, ScriptStringArg tag, ScriptStringArg value)
{
    MaterialOf(self).SetOverrideTag(tag.ToStdString(), value.ToStdString());
}
int32_t GetGiFlags(ScriptObjectPtr self) { return MaterialOf(self).GetPersistentFlags(); }
int32_t SetGiFlags(ScriptObjectPtr self, int32_t flags)
{
    Material& material = MaterialOf(self);
    // Writing the value that is already there does not call the setter, so an unchanged assignment
    // from a script leaves the material untouched.
    if (material.GetPersistentFlags() != flags)
        material.SetPersistentFlags(flags);
    // Answers the flags that were asked for; they are not read back from the material.
    return flags;
}

// A pass outside the shader's is reported; otherwise the pass is bound for immediate drawing.
bool SetPass(ScriptObjectPtr self, int32_t pass)
{
    Material& material = MaterialOf(self);
    const int32_t count = material.GetPassCount();
    // With 3 passes the indices 0 to 2 are accepted, while -1 and 3 are reported. A material
    // without passes rejects every index.
    if (pass < 0 || pass >= count) {
        ReportAt(FormatString("The pass index %d is out of range for material '%s' (%d passes)", pass,
                              material.GetName(), count)
                     .c_str(),
                 ReportMode::Error);
        // False has three causes: a bad index, which is reported, and missing global properties or
        // a binding that answers false, for which nothing is reported here.
        return false;
    }
    // The global properties may not exist, and the && below then skips the binding, so the
    // dereference of the pointer is only reached when it is set.
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    return globals != nullptr && material.BindPassParameters(pass, *globals, -1, true);
}

// ---- Keywords -----------------------------------------------------------------------------------

void EnableKeyword(ScriptObjectPtr self, ScriptStringArg name) { MaterialOf(self).EnableKeyword(name.ToStdString()); }
void DisableKeyword(ScriptObjectPtr self, ScriptStringArg name) { MaterialOf(self).DisableKeyword(name.ToStdString()); }
bool IsKeywordEnabled(ScriptObjectPtr self, ScriptStringArg name)
{
    return MaterialOf(self).IsKeywordEnabled(name.ToStdString());
}
ScriptArrayPtr GetShaderKeywords(ScriptObjectPtr self)
{
    // A local vector, so the sort below does not reorder what the material holds.
    std::vector<std::string> names = MaterialOf(self).GetKeywords();
    // Sorting makes the answer independent of the order in which the keywords were enabled: FOG_ON
    // and then FOG come back as FOG, FOG_ON. The comparison goes by byte value, so capitals come
    // before small letters.
    std::sort(names.begin(), names.end());
    CoreStringVector texts;
    for (const std::string& name : names)
        texts.emplace_back(name.c_str());
    return Binding::StringVectorToArray(texts);
}
// The array is converted before the receiver is tested; a null element is an empty name.
void SetShaderKeywords(ScriptObjectPtr self, ScriptArrayPtr names)
{
    const uint32_t count = ScriptArray::Length(names);
    // Sized up front so that element i of the script array lands in slot i. An empty array gives
    // an empty vector, which is still passed to SetKeywords.
    std::vector<std::string> texts(count);
    for (uint32_t i = 0; i < count; ++i)
        texts[i] = ScriptString::ToStdString(static_cast<ScriptStringPtr>(ScriptArray::GetRef(names, i)));
    MaterialOf(self).SetKeywords(texts);
}
bool HasProperty(ScriptObjectPtr self, int32_t id) { return MaterialOf(self).HasProperty(id); }

// ---- Single values ------------------------------------------------------------------------------

void SetFloat(ScriptObjectPtr self, int32_t id, float value) { MaterialOf(self).SetFloat(id, value); }
float GetFloat(ScriptObjectPtr self, int32_t id) { return MaterialOf(self).GetFloat(id); }
// The value is a pointer to an array of four floats, so the length is part of the type; *value
// then decays to the float pointer the material takes.
void SetVector(ScriptObjectPtr self, int32_t id, const float (*value)[4]) { MaterialOf(self).SetVector(id, *value); }
void GetVector(ScriptObjectPtr self, int32_t id, float (*out)[4]) { MaterialOf(self).GetVector(id, *out); }
void SetMatrix(ScriptObjectPtr self, int32_t id, const Matrix4x4f* value) { MaterialOf(self).SetMatrix(id, value->data); }
void GetMatrix(ScriptObjectPtr self, int32_t id, Matrix4x4f* out)
{
    // Null when the material has no matrix to give for the id. The receiver is also tested here,
    // so a bad one raises before the output is written.
    const float* values = MaterialOf(self).GetMatrix(id);
    // The identity goes in first, so the output is fully defined even when no matrix is found and
    // the copy below is skipped.
    out->SetIdentity();
    if (values != nullptr)
        std::memcpy(out->data, values, sizeof(out->data));
}
void SetTexture(ScriptObjectPtr self, int32_t id, ScriptObjectPtr texture)
{
    // A null texture is passed on as null. The property block's SetTexture differs here, as it
    // raises for one.
    MaterialOf(self).SetTexture(id, Binding::ObjectOrNull<Texture>(texture));
}
ScriptObjectPtr GetTexture(ScriptObjectPtr self, int32_t id) { return Binding::WrapperOf(MaterialOf(self).GetTexture(id)); }
void SetBuffer(ScriptObjectPtr self, int32_t id, ScriptObjectPtr buffer)
{
    // Fetched first, so a bad receiver raises before the buffer is looked at.
    Material& material = MaterialOf(self);
    // The material is given the buffer's handle and not the ComputeBuffer itself. A wrapper
    // without a record raises, so there is no way to pass null here.
    material.SetBuffer(id, HandleStyle::RecordOrThrow<ComputeBuffer>(buffer).GetHandle());
}
void GetTextureScaleOffset(ScriptObjectPtr self, ScriptStringArg name, float (*out)[4])
{
    Vector2f scale;
    Vector2f offset;
    // Both pairs come from one call and are packed as scale x, scale y, offset x, offset y: a
    // scale of (2, 3) with an offset of (0.5, 0) gives 2, 3, 0.5, 0.
    MaterialOf(self).GetTextureScaleAndOffset(IdOf(name), scale, offset);
    (*out)[0] = scale.x;
    (*out)[1] = scale.y;
    (*out)[2] = offset.x;
    (*out)[3] = offset.y;
}
// The material sets scale and offset together, so changing one means reading both and writing the
// other back. With scale (2, 2) and offset (0, 0), setting the offset to (0.5, 0) writes (2, 2)
// and (0.5, 0).
void SetTextureOffset(ScriptObjectPtr self, ScriptStringArg name, float x, float y)
{
    Material& material = MaterialOf(self);
    const ShaderPropertyId id = IdOf(name);
    Vector2f scale;
    Vector2f offset;
    material.GetTextureScaleAndOffset(id, scale, offset);
    material.SetTextureScaleAndOffset(id, scale, Vector2f{x, y});
}
// The mirror of SetTextureOffset: the offset just read is written back, and only the scale is
// replaced.
void SetTextureScale(ScriptObjectPtr self, ScriptStringArg name, float x, float y)
{
    Material& material = MaterialOf(self);
    const ShaderPropertyId id = IdOf(name);
    Vector2f scale;
    Vector2f offset;
    material.GetTextureScaleAndOffset(id, scale, offset);
    material.SetTextureScaleAndOffset(id, Vector2f{x, y}, offset);
}

// The start, the end and then the destination are tested; the factor is clamped to 0..1.
void Lerp(ScriptObjectPtr self, ScriptObjectPtr start, ScriptObjectPtr end, float factor)
{
    Material& from = ThisOrThrow<Material>(start);
    const PropertySheet& a = PreparedSheet(from);
    Material& to = ThisOrThrow<Material>(end);
    const PropertySheet& b = PreparedSheet(to);
    // A factor of 1.5 blends as 1 and one of -0.2 as 0, so the result never runs past either end.
    const float t = std::clamp(factor, 0.0f, 1.0f);
    Material& destination = MaterialOf(self);
    // Called for its effect only: it makes sure that the destination has a block with the shader's
    // defaults before that block is made unique and written.
    PreparedSheet(destination);
    // Materials can share one block. The destination needs its own before the blend is written, or
    // the other holders would change with it. This has to come before AcquireSharedData, so that
    // the block acquired is the private one.
    destination.MakeSharedDataUnique();
    // Unlike the peek in PreparedSheet, this takes a reference, which the Release at the end gives
    // back.
    MaterialSharedData* block = destination.AcquireSharedData();
    if (block == nullptr)
        ScriptException::ThrowD("The material's data could not be made");
    // The blend writes straight into the sheet and not through the material's setters, so dropping
    // the pass cache and raising StateDirty have to be done by hand here.
    block->ClearPassCache();
    block->sheet.Lerp(a, b, t);
    block->SetFlag(MaterialBlockFlag::StateDirty);
    block->Release();
}

// ---- Arrays and lists ---------------------------------------------------------------------------

using MaterialWriter = void (*)(Material&, ShaderPropertyId, ScriptArrayPtr, int32_t);

// The writer is a template argument and not a run-time parameter, so each instantiation is a
// separate function whose address can go into the table below.
template <MaterialWriter Write>
void SetArray(ScriptObjectPtr self, int32_t id, ScriptArrayPtr array)
{
    // An array is written at its full length; there is no separate count as there is for a list.
    Write(MaterialOf(self), id, array, int32_t(ScriptArray::Length(array)));
}
template <MaterialWriter Write>
void SetList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    // The receiver is tested before the list is read, so a bad material raises whatever the list
    // holds.
    Material& material = MaterialOf(self);
    ScriptList::Contents contents;
    // When Read answers false nothing is written. The count comes from the list's contents and not
    // from the length of the items array, which can be longer than the list.
    if (ScriptList::Read(list, contents))
        Write(material, id, contents.items, contents.count);
}

ScriptArrayPtr GetFloatArray(ScriptObjectPtr self, int32_t id)
{
    // Going through PreparedSheet means that an array the material never set itself can still be
    // found among the shader's defaults.
    return ScriptGraphics::GetSheetFloatArray(PreparedSheet(MaterialOf(self)), id);
}
ScriptArrayPtr GetVectorArray(ScriptObjectPtr self, int32_t id)
{
    // The last argument is the only difference from GetColorArray: false asks for vectors, true
    // for colours.
    return ScriptGraphics::GetSheetVectorArray(PreparedSheet(MaterialOf(self)), id, false);
}
ScriptArrayPtr GetColorArray(ScriptObjectPtr self, int32_t id)
{
    return ScriptGraphics::GetSheetVectorArray(PreparedSheet(MaterialOf(self)), id, true);
}
ScriptArrayPtr GetMatrixArray(ScriptObjectPtr self, int32_t id)
{
    return ScriptGraphics::GetSheetMatrixArray(PreparedSheet(MaterialOf(self)), id);
}
void GetFloatArrayIntoList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    // The list forms fill a list the script supplies instead of returning a new array. They read
    // the same prepared sheet.
    ScriptGraphics::GetSheetFloatList(list, PreparedSheet(MaterialOf(self)), id);
}
void GetVectorArrayIntoList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    ScriptGraphics::GetSheetVectorList(list, PreparedSheet(MaterialOf(self)), id, false);
}
void GetColorArrayIntoList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    ScriptGraphics::GetSheetVectorList(list, PreparedSheet(MaterialOf(self)), id, true);
}
void GetMatrixArrayIntoList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    ScriptGraphics::GetSheetMatrixList(list, PreparedSheet(MaterialOf(self)), id);
}

// Builds the script name from the function's own name, so MATERIAL_CALL(SetFloat) registers
// Engine.Core.Material::SetFloat. Renaming a function here therefore changes the name it is bound
// under.
#define MATERIAL_CALL(function) BindNativeCall<&function>("Engine.Core.Material::" #function)

// The SetArray and SetList rows are written out because the macro would put the whole template
// expression into the name. EndMark has to stay last, so new rows go above it.
const NativeCallBinding Calls[] = {
    MATERIAL_CALL(ConstructFromText),
    MATERIAL_CALL(ConstructWithShader),
    MATERIAL_CALL(ConstructCopy),
    MATERIAL_CALL(GetShader),
    MATERIAL_CALL(SetShader),
    MATERIAL_CALL(GetRenderQueue),
    MATERIAL_CALL(SetRenderQueue),
    MATERIAL_CALL(GetPassCount),
    MATERIAL_CALL(GetPassName),
    MATERIAL_CALL(FindPass),
    MATERIAL_CALL(GetTag),
    MATERIAL_CALL(SetOverrideTag),
    MATERIAL_CALL(GetGiFlags),
    MATERIAL_CALL(SetGiFlags),
    MATERIAL_CALL(SetPass),
    MATERIAL_CALL(EnableKeyword),
    MATERIAL_CALL(DisableKeyword),
    MATERIAL_CALL(IsKeywordEnabled),
    MATERIAL_CALL(GetShaderKeywords),
    MATERIAL_CALL(SetShaderKeywords),
    MATERIAL_CALL(HasProperty),
    MATERIAL_CALL(SetFloat),
    MATERIAL_CALL(GetFloat),
    MATERIAL_CALL(SetVector),
    MATERIAL_CALL(GetVector),
    MATERIAL_CALL(SetMatrix),
    MATERIAL_CALL(GetMatrix),
    MATERIAL_CALL(SetTexture),
    MATERIAL_CALL(SetBuffer),
    MATERIAL_CALL(GetTexture),
    MATERIAL_CALL(GetTextureScaleOffset),
    MATERIAL_CALL(SetTextureOffset),
    MATERIAL_CALL(SetTextureScale),
    MATERIAL_CALL(Lerp),
    BindNativeCall<&SetArray<&ScriptGraphics::SetMaterialFloatArray>>("Engine.Core.Material::SetFloatArray"),
    BindNativeCall<&SetArray<&ScriptGraphics::SetMaterialVectorArray>>("Engine.Core.Material::SetVectorArray"),
    BindNativeCall<&SetArray<&ScriptGraphics::SetMaterialMatrixArray>>("Engine.Core.Material::SetMatrixArray"),
    BindNativeCall<&SetList<&ScriptGraphics::SetMaterialFloatArray>>("Engine.Core.Material::SetFloatArrayFromList"),
    BindNativeCall<&SetList<&ScriptGraphics::SetMaterialVectorArray>>("Engine.Core.Material::SetVectorArrayFromList"),
    BindNativeCall<&SetList<&ScriptGraphics::SetMaterialMatrixArray>>("Engine.Core.Material::SetMatrixArrayFromList"),
    MATERIAL_CALL(GetFloatArray),
    MATERIAL_CALL(GetVectorArray),
    MATERIAL_CALL(GetColorArray),
    MATERIAL_CALL(GetMatrixArray),
    MATERIAL_CALL(GetFloatArrayIntoList),
    MATERIAL_CALL(GetVectorArrayIntoList),
    MATERIAL_CALL(GetColorArrayIntoList),
    MATERIAL_CALL(GetMatrixArrayIntoList),
    NativeCallBinding::EndMark(),
};

}  // namespace

// Outside the unnamed namespace so that other files can link to it. The span covers the whole
// static array, the end mark included, and stays valid for the life of the program.
std::span<const NativeCallBinding> GraphicsBindings::MaterialEntries() { return Calls; }
