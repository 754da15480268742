// Engine.Core.Shader's static members on the global shader state: the global sheet's values
// (built-in vector and matrix ids go to the device's tables instead), the global keywords, the
// global maximum level of detail and property ids. None has a receiver.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_graphics_properties.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/graphics_utilities.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id_script.h"
#include "graphics/shaders/shader_shared_state.h"
#include "graphics/shaders/shader_variant_warm_up.h"
#include "graphics/texture/texture.h"
#include "math/matrix4x4.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_list.h"

namespace {

// Can be null, so each caller tests the result: the writers then do nothing, and the readers
// answer null, false or an emptied list.
GlobalShaderProperties* Globals() { return GlobalShaderProperties::Get(); }

// ---- Values -----------------------------------------------------------------------------------

void SetGlobalFloat(int32_t id, float value) { Graphics::SetGlobalFloat(id, value); }
// The pointer is dereferenced at once, so the call needs a real vector of four floats; the matrix
// setter below has the same precondition.
void SetGlobalVector(int32_t id, const float (*value)[4]) { Graphics::SetGlobalVector(id, *value); }
void SetGlobalMatrix(int32_t id, const Matrix4x4f* value) { Graphics::SetGlobalMatrix(id, *value); }
void SetGlobalTexture(int32_t id, ScriptObjectPtr texture)
{
    Graphics::SetGlobalTexture(id, Binding::ObjectOrNull<Texture>(texture));
}

void SetGlobalBuffer(int32_t id, ScriptObjectPtr buffer)
{
    // The handle is read before the global object is looked up, so an invalid buffer raises even
    // when there is nowhere to store it. The sheet receives just the handle number, not the
    // script's buffer object.
    const uint32_t handle = HandleStyle::RecordOrThrow<ComputeBuffer>(buffer).GetHandle();
    if (GlobalShaderProperties* globals = Globals())
        globals->sheet.SetBuffer(id, handle);
}

// The qualification matters here and in the forwards below: without it the name would find this
// function itself, and the call would recurse.
float GetGlobalFloat(int32_t id) { return ScriptGraphics::GetGlobalFloat(id); }
// Truncated toward zero, as the script's own conversion does.
int32_t GetGlobalInt(int32_t id) { return static_cast<int32_t>(std::trunc(ScriptGraphics::GetGlobalFloat(id))); }
void GetGlobalVector(int32_t id, float (*out)[4]) { ScriptGraphics::GetGlobalVector(*out, id); }
void GetGlobalMatrix(int32_t id, Matrix4x4f* out) { ScriptGraphics::GetGlobalMatrix(*out, id); }
ScriptObjectPtr GetGlobalTexture(int32_t id) { return ScriptGraphics::GetGlobalTexture(id); }

// ---- Arrays -----------------------------------------------------------------------------------

using SheetWriter = void (*)(PropertySheet&, ShaderPropertyId, ScriptArrayPtr, int32_t);

// The writer is a template argument, so each element kind becomes a plain function of its own that
// can be bound by address in the table. The whole array is written; a null array counts as length
// 0 and therefore writes nothing.
template <SheetWriter Write>
void SetArray(int32_t id, ScriptArrayPtr array)
{
    if (GlobalShaderProperties* globals = Globals())
        Write(globals->sheet, id, array, int32_t(ScriptArray::Length(array)));
}

// The list's first size elements; a count word the script set past the items array raises.
template <SheetWriter Write>
void SetArrayFromList(int32_t id, ScriptObjectPtr list)
{
    // The items array is usually longer than the list, so the list's own count is passed on: a
    // list of 3 in an array of 4 slots writes 3 elements and leaves the spare slot out.
    ScriptList::Contents contents;
    if (!ScriptList::Read(list, contents))
        return;
    if (GlobalShaderProperties* globals = Globals())
        Write(globals->sheet, id, contents.items, contents.count);
}

ScriptArrayPtr GetGlobalFloatArray(int32_t id)
{
    // Null stands for three cases alike: no global object, no such property, or a property holding
    // a single value.
    const GlobalShaderProperties* globals = Globals();
    return globals != nullptr ? ScriptGraphics::GetSheetFloatArray(globals->sheet, id) : nullptr;
}
ScriptArrayPtr GetGlobalVectorArray(int32_t id)
{
    const GlobalShaderProperties* globals = Globals();
    // The false asks for vectors rather than colours.
    return globals != nullptr ? ScriptGraphics::GetSheetVectorArray(globals->sheet, id, false) : nullptr;
}
ScriptArrayPtr GetGlobalMatrixArray(int32_t id)
{
    const GlobalShaderProperties* globals = Globals();
    return globals != nullptr ? ScriptGraphics::GetSheetMatrixArray(globals->sheet, id) : nullptr;
}

// Without the global object the list reads as an empty sheet's: emptied.
const PropertySheet& GlobalSheetOrEmpty()
{
    // Static because a reference to it is returned, and const because all callers share the one
    // instance.
    static const PropertySheet empty;
    const GlobalShaderProperties* globals = Globals();
    return globals != nullptr ? globals->sheet : empty;
}
void GetGlobalFloatArrayIntoList(int32_t id, ScriptObjectPtr list)
{
    // Passing an empty sheet instead of returning early makes the list's size 0, so a script
    // reusing a list does not take the previous call's elements for current values. The returned
    // list is not needed, as the script already holds it.
    ScriptGraphics::GetSheetFloatList(list, GlobalSheetOrEmpty(), id);
}
void GetGlobalVectorArrayIntoList(int32_t id, ScriptObjectPtr list)
{
    ScriptGraphics::GetSheetVectorList(list, GlobalSheetOrEmpty(), id, false);
}
void GetGlobalMatrixArrayIntoList(int32_t id, ScriptObjectPtr list)
{
    ScriptGraphics::GetSheetMatrixList(list, GlobalSheetOrEmpty(), id);
}

// ---- Keywords ---------------------------------------------------------------------------------

// The keyword's index, registered on first use; -1 without a table or for a name the full
// table could not take. The table answers its last index for such a name (reporting it once):
// that index belongs to another keyword, so the name is refused here instead of sharing it.
int32_t KeywordIndex(ScriptStringArg name)
{
    // A null name is looked up as an empty one rather than raising.
    const std::string text = name.IsNull() ? std::string() : name.ToStdString();
    const int32_t index = ShaderNameTable::Lookup(text);
    // Reading the name back shows whether the index really belongs to it. If the table is full and
    // its last index is held by keyword A, a lookup of B answers that index, the names differ, and
    // the result is -1; otherwise enabling B would switch on A.
    if (index < 0 || std::string_view(ShaderNameTable::GetName(index)) != text)
        return -1;
    return index;
}

void EnableKeyword(ScriptStringArg name)
{
    // Looked up before the global object is tested, so the name is registered even when there is
    // no state to change.
    const int32_t index = KeywordIndex(name);
    if (GlobalShaderProperties* globals = Globals(); globals != nullptr && index >= 0)
        globals->keywords.Enable(uint32_t(index));
}
void DisableKeyword(ScriptStringArg name)
{
    const int32_t index = KeywordIndex(name);
    // A refused name is ignored without an exception; disabling it has no effect on any other
    // keyword.
    if (GlobalShaderProperties* globals = Globals(); globals != nullptr && index >= 0)
        globals->keywords.Disable(uint32_t(index));
}
bool IsKeywordEnabled(ScriptStringArg name)
{
    // Asking also registers an unknown name and so uses a table entry. A name that could not be
    // registered reads as not enabled.
    const int32_t index = KeywordIndex(name);
    const GlobalShaderProperties* globals = Globals();
    return globals != nullptr && index >= 0 && globals->keywords.IsEnabled(uint32_t(index));
}

// ---- Level of detail, ids and warm-up ---------------------------------------------------------

int32_t GetGlobalMaximumLod() { return GetGlobalMaximumLOD(); }
// The engine function's name differs only in the capitals of its ending; spelled like this one,
// the call would recurse.
void SetGlobalMaximumLod(int32_t value) { SetGlobalMaximumLOD(value); }
// Hands over the raw script string, so the conversion to an id is left to the shared routine.
int32_t PropertyToId(ScriptStringArg name) { return ShaderPropertyIdFromScriptString(name.string); }
void WarmupAllShaders() { WarmUpAllShaderVariants(); }
// The script's overload with a string it never uses: accepted and dropped.
void IgnoreStringArgument(int32_t, int32_t, ScriptStringArg) {}


// The array setters appear as template instances, one per element kind, and the list forms reuse
// the same three writers. Adding a kind takes a writer with the SheetWriter signature and an entry
// for each form.
const NativeCallBinding Calls[] = {
    BindNativeCall<&SetGlobalFloat>("Engine.Core.Shader::SetGlobalFloat"),
    BindNativeCall<&SetGlobalVector>("Engine.Core.Shader::SetGlobalVector"),
    BindNativeCall<&SetGlobalMatrix>("Engine.Core.Shader::SetGlobalMatrix"),
    BindNativeCall<&SetGlobalTexture>("Engine.Core.Shader::SetGlobalTexture"),
    BindNativeCall<&SetGlobalBuffer>("Engine.Core.Shader::SetGlobalBuffer"),
    BindNativeCall<&SetArray<&ScriptGraphics::SetSheetFloatArray>>("Engine.Core.Shader::SetGlobalFloatArray"),
    BindNativeCall<&SetArray<&ScriptGraphics::SetSheetVectorArray>>("Engine.Core.Shader::SetGlobalVectorArray"),
    BindNativeCall<&SetArray<&ScriptGraphics::SetSheetMatrixArray>>("Engine.Core.Shader::SetGlobalMatrixArray"),
    BindNativeCall<&SetArrayFromList<&ScriptGraphics::SetSheetFloatArray>>(
        "Engine.Core.Shader::SetGlobalFloatArrayFromList"),
    BindNativeCall<&SetArrayFromList<&ScriptGraphics::SetSheetVectorArray>>(
        "Engine.Core.Shader::SetGlobalVectorArrayFromList"),
    BindNativeCall<&SetArrayFromList<&ScriptGraphics::SetSheetMatrixArray>>(
        "Engine.Core.Shader::SetGlobalMatrixArrayFromList"),
    BindNativeCall<&GetGlobalFloat>("Engine.Core.Shader::GetGlobalFloat"),
    BindNativeCall<&GetGlobalInt>("Engine.Core.Shader::GetGlobalInt"),
    BindNativeCall<&GetGlobalVector>("Engine.Core.Shader::GetGlobalVector"),
    // A colour is the same four floats.
    BindNativeCall<&GetGlobalVector>("Engine.Core.Shader::GetGlobalColor"),
    BindNativeCall<&GetGlobalMatrix>("Engine.Core.Shader::GetGlobalMatrix"),
    BindNativeCall<&GetGlobalTexture>("Engine.Core.Shader::GetGlobalTexture"),
    BindNativeCall<&GetGlobalFloatArray>("Engine.Core.Shader::GetGlobalFloatArray"),
    BindNativeCall<&GetGlobalVectorArray>("Engine.Core.Shader::GetGlobalVectorArray"),
    BindNativeCall<&GetGlobalMatrixArray>("Engine.Core.Shader::GetGlobalMatrixArray"),
    BindNativeCall<&GetGlobalFloatArrayIntoList>("Engine.Core.Shader::GetGlobalFloatArrayIntoList"),
    BindNativeCall<&GetGlobalVectorArrayIntoList>("Engine.Core.Shader::GetGlobalVectorArrayIntoList"),
    BindNativeCall<&GetGlobalMatrixArrayIntoList>("Engine.Core.Shader::GetGlobalMatrixArrayIntoList"),
    BindNativeCall<&EnableKeyword>("Engine.Core.Shader::EnableKeyword"),
    BindNativeCall<&DisableKeyword>("Engine.Core.Shader::DisableKeyword"),
    BindNativeCall<&IsKeywordEnabled>("Engine.Core.Shader::IsKeywordEnabled"),
    BindNativeCall<&GetGlobalMaximumLod>("Engine.Core.Shader::GetGlobalMaximumLod"),
    BindNativeCall<&SetGlobalMaximumLod>("Engine.Core.Shader::SetGlobalMaximumLod"),
    BindNativeCall<&PropertyToId>("Engine.Core.Shader::PropertyToId"),
    BindNativeCall<&WarmupAllShaders>("Engine.Core.Shader::WarmupAllShaders"),
    BindNativeCall<&IgnoreStringArgument>("Engine.Core.Shader::IgnoreStringArgument"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span covers the whole table, the end mark included, and stays valid for the life of the
// program because the table is static.
std::span<const NativeCallBinding> GraphicsBindings::ShaderGlobalEntries() { return Calls; }
