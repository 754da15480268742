// The script calls of the text mesh and the screen text: their properties, each text mesh setter
// through the component's own (which regenerates only on a change), and the screen text's
// material, which a script always reads as the element's own copy.

#include <string>

#include "graphics/materials/material.h"
#include "math/color.h"
#include "math/vector2.h"
#include "modules/text/font.h"
#include "modules/text/mesh_text.h"
#include "modules/text/screen_text.h"
#include "modules/text/text_bindings.h"
#include "objects/native_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"

namespace {

using Binding::ThisOrThrow;

// A null pointer raises the argument exception, and the dereference below depends on that call not
// returning.
ColorRGBA32 ColourIn(const ColorRGBAf* colour)
{
    if (colour == nullptr)
        ScriptException::ThrowArgumentNull("color");
    return PackColor(*colour);
}

// Dividing by 255 maps the byte range onto 0..1: a byte of 51 comes out as 0.2.
void ColourOut(ColorRGBA32 colour, ColorRGBAf* out)
{
    if (out == nullptr)
        ScriptException::ThrowArgumentNull("color");
    *out = ColorRGBAf{colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f};
}

// Looks the wrapper up as a Font only, so it can't serve for other object types. A null font gives
// 0, the id that stands for no object, which is how a script clears the font.
int32_t InstanceIdOf(ScriptObjectPtr wrapper)
{
    const NativeObject* native = Binding::ObjectOrNull<Font>(wrapper);
    return native != nullptr ? native->GetInstanceId() : 0;
}

// Passes the length explicitly, so a zero character inside the text doesn't cut it short.
ScriptStringPtr TextOut(const std::string& text)
{
    return ScriptString::NewFromUtf8Len(text.data(), int32_t(text.size()));
}

// ---- Text mesh ----------------------------------------------------------------------------------

ScriptStringPtr Mesh_GetText(ScriptObjectPtr self) { return TextOut(ThisOrThrow<MeshText>(self).GetText()); }
// The receiver is checked before the argument is converted, because C++17 evaluates the object
// expression of a call ahead of its arguments. The one-line setters here rely on that to raise the
// null-reference exception first.
void Mesh_SetText(ScriptObjectPtr self, ScriptStringArg text) { ThisOrThrow<MeshText>(self).SetText(text.ToStdString()); }
ScriptObjectPtr Mesh_GetFont(ScriptObjectPtr self) { return Binding::WrapperOf(ThisOrThrow<MeshText>(self).GetFont()); }
void Mesh_SetFont(ScriptObjectPtr self, ScriptObjectPtr font) { ThisOrThrow<MeshText>(self).SetFont(InstanceIdOf(font)); }
int32_t Mesh_GetAlignment(ScriptObjectPtr self) { return ThisOrThrow<MeshText>(self).GetAlignment(); }
// The cast keeps the low 16 bits: 65537 arrives as 1. Values from scripts are not range-checked
// here; the anchor and the screen text's setters narrow in the same way.
void Mesh_SetAlignment(ScriptObjectPtr self, int32_t value) { ThisOrThrow<MeshText>(self).SetAlignment(int16_t(value)); }
int32_t Mesh_GetAnchor(ScriptObjectPtr self) { return ThisOrThrow<MeshText>(self).GetAnchor(); }
void Mesh_SetAnchor(ScriptObjectPtr self, int32_t value) { ThisOrThrow<MeshText>(self).SetAnchor(int16_t(value)); }
float Mesh_GetCharacterSize(ScriptObjectPtr self) { return ThisOrThrow<MeshText>(self).GetCharacterSize(); }
void Mesh_SetCharacterSize(ScriptObjectPtr self, float value) { ThisOrThrow<MeshText>(self).SetCharacterSize(value); }
// Flags cross the script boundary as a 32-bit 0 or 1, so neither side depends on the size of the
// other's bool.
int32_t Mesh_GetRichText(ScriptObjectPtr self) { return ThisOrThrow<MeshText>(self).GetRichText() ? 1 : 0; }
void Mesh_SetRichText(ScriptObjectPtr self, int32_t value) { ThisOrThrow<MeshText>(self).SetRichText(Binding::ToBool(value)); }
void Mesh_GetColor(ScriptObjectPtr self, ColorRGBAf* out) { ColourOut(ThisOrThrow<MeshText>(self).GetColor(), out); }
void Mesh_SetColor(ScriptObjectPtr self, const ColorRGBAf* colour)
{
    // Resolved in a statement of its own, so with a null receiver and a null colour the script
    // sees the null-reference exception, not the argument one.
    MeshText& text = ThisOrThrow<MeshText>(self);
    text.SetColor(ColourIn(colour));
}
// From here to the tab size the mesh has setters only; a script that should read these values back
// needs a getter and a table entry as well.
void Mesh_SetFontSize(ScriptObjectPtr self, int32_t value) { ThisOrThrow<MeshText>(self).SetFontSize(value); }
void Mesh_SetFontStyle(ScriptObjectPtr self, int32_t value) { ThisOrThrow<MeshText>(self).SetFontStyle(value); }
void Mesh_SetOffsetZ(ScriptObjectPtr self, float value) { ThisOrThrow<MeshText>(self).SetOffsetZ(value); }
void Mesh_SetLineSpacing(ScriptObjectPtr self, float value) { ThisOrThrow<MeshText>(self).SetLineSpacing(value); }
void Mesh_SetTabSize(ScriptObjectPtr self, float value) { ThisOrThrow<MeshText>(self).SetTabSize(value); }

// ---- Screen text --------------------------------------------------------------------------------

ScriptStringPtr Screen_GetText(ScriptObjectPtr self) { return TextOut(ThisOrThrow<ScreenText>(self).GetText()); }
// Unlike the mesh's setters, the screen text's only store the value; nothing is regenerated at
// this point.
void Screen_SetText(ScriptObjectPtr self, ScriptStringArg text) { ThisOrThrow<ScreenText>(self).SetText(text.ToStdString()); }
// Never mirrors a cleared font: after Screen_SetFont with null, GetFont falls back on the built-in
// default font, and that is what the script reads.
ScriptObjectPtr Screen_GetFont(ScriptObjectPtr self) { return Binding::WrapperOf(ThisOrThrow<ScreenText>(self).GetFont()); }
void Screen_SetFont(ScriptObjectPtr self, ScriptObjectPtr font) { ThisOrThrow<ScreenText>(self).SetFont(InstanceIdOf(font)); }
void Screen_GetPixelOffset(ScriptObjectPtr self, Vector2f* out)
{
    // A reference into the component, copied to the script's struct only after the null check
    // below. The receiver comes first here too.
    const Vector2f& offset = ThisOrThrow<ScreenText>(self).GetPixelOffset();
    if (out == nullptr)
        ScriptException::ThrowArgumentNull("pixelOffset");
    *out = offset;
}
void Screen_SetPixelOffset(ScriptObjectPtr self, const Vector2f* value)
{
    ScreenText& text = ThisOrThrow<ScreenText>(self);
    // Checked after the receiver and before anything is stored, so a failing call leaves the old
    // offset in place.
    if (value == nullptr)
        ScriptException::ThrowArgumentNull("pixelOffset");
    text.SetPixelOffset(*value);
}
int32_t Screen_GetAlignment(ScriptObjectPtr self) { return ThisOrThrow<ScreenText>(self).GetAlignment(); }
void Screen_SetAlignment(ScriptObjectPtr self, int32_t value) { ThisOrThrow<ScreenText>(self).SetAlignment(int16_t(value)); }
int32_t Screen_GetAnchor(ScriptObjectPtr self) { return ThisOrThrow<ScreenText>(self).GetAnchor(); }
void Screen_SetAnchor(ScriptObjectPtr self, int32_t value) { ThisOrThrow<ScreenText>(self).SetAnchor(int16_t(value)); }
int32_t Screen_GetRichText(ScriptObjectPtr self) { return ThisOrThrow<ScreenText>(self).GetRichText() ? 1 : 0; }
void Screen_SetRichText(ScriptObjectPtr self, int32_t value) { ThisOrThrow<ScreenText>(self).SetRichText(Binding::ToBool(value)); }
void Screen_GetColor(ScriptObjectPtr self, ColorRGBAf* out) { ColourOut(ThisOrThrow<ScreenText>(self).GetColor(), out); }
void Screen_SetColor(ScriptObjectPtr self, const ColorRGBAf* colour)
{
    ScreenText& text = ThisOrThrow<ScreenText>(self);
    text.SetColor(ColourIn(colour));
}
void Screen_SetLineSpacing(ScriptObjectPtr self, float value) { ThisOrThrow<ScreenText>(self).SetLineSpacing(value); }
void Screen_SetFontSize(ScriptObjectPtr self, int32_t value) { ThisOrThrow<ScreenText>(self).SetFontSize(value); }
void Screen_SetFontStyle(ScriptObjectPtr self, int32_t value) { ThisOrThrow<ScreenText>(self).SetFontStyle(value); }
// A null material stores id 0, and drawing then falls back on the font's material. This is also
// how a script drops the copy that Screen_GetMaterial has stored.
void Screen_SetMaterial(ScriptObjectPtr self, ScriptObjectPtr material)
{
    ThisOrThrow<ScreenText>(self).SetMaterial(Binding::ObjectOrNull<Material>(material));
}

// The element's own copy of what it draws with, made once: a second read finds it owned.
ScriptObjectPtr Screen_GetMaterial(ScriptObjectPtr self)
{
    // Reading has a side effect: the copy becomes the element's own material. From then on a
    // change of font no longer brings in the new font's material, because GetFontAndMaterial
    // prefers the element's own.
    ScreenText& text = ThisOrThrow<ScreenText>(self);
    // Without a material of its own or its font's, the copy is of the default material.
    Material* material = text.GetMaterial();
    Material* owned = Material::GetInstanceForOwner(material, &text, false);
    // Without storing the copy, the next read would start from the shared material again and make
    // another one, and changes a script made to the first would not be drawn. When the element
    // already owns the material, both pointers are equal and nothing is written.
    if (owned != material)
        text.SetMaterial(owned);
    return Binding::WrapperOf(owned);
}

// Adjacent string literals join, so MESH("GetText", Mesh_GetText) binds the name
// "Engine.Core.MeshText::GetText". The member must therefore be a literal, and the function a
// constant that can serve as a template argument.
#define MESH(member, function) BindNativeCall<&function>("Engine.Core.MeshText::" member)
#define SCREEN(member, function) BindNativeCall<&function>("Engine.Core.ScreenText::" member)

// A function above is reachable from scripts only through its entry here, under exactly the name
// the managed side declares. The end mark closes the table, so new entries go before it.
const NativeCallBinding Calls[] = {
    MESH("GetText", Mesh_GetText),
    MESH("SetText", Mesh_SetText),
    MESH("GetFont", Mesh_GetFont),
    MESH("SetFont", Mesh_SetFont),
    MESH("GetAlignment", Mesh_GetAlignment),
    MESH("SetAlignment", Mesh_SetAlignment),
    MESH("GetAnchor", Mesh_GetAnchor),
    MESH("SetAnchor", Mesh_SetAnchor),
    MESH("GetCharacterSize", Mesh_GetCharacterSize),
    MESH("SetCharacterSize", Mesh_SetCharacterSize),
    MESH("GetRichText", Mesh_GetRichText),
    MESH("SetRichText", Mesh_SetRichText),
    MESH("GetColor", Mesh_GetColor),
    MESH("SetColor", Mesh_SetColor),
    MESH("SetFontSize", Mesh_SetFontSize),
    MESH("SetFontStyle", Mesh_SetFontStyle),
    MESH("SetOffsetZ", Mesh_SetOffsetZ),
    MESH("SetLineSpacing", Mesh_SetLineSpacing),
    MESH("SetTabSize", Mesh_SetTabSize),
    SCREEN("GetText", Screen_GetText),
    SCREEN("SetText", Screen_SetText),
    SCREEN("GetFont", Screen_GetFont),
    SCREEN("SetFont", Screen_SetFont),
    SCREEN("GetPixelOffset", Screen_GetPixelOffset),
    SCREEN("SetPixelOffset", Screen_SetPixelOffset),
    SCREEN("GetAlignment", Screen_GetAlignment),
    SCREEN("SetAlignment", Screen_SetAlignment),
    SCREEN("GetAnchor", Screen_GetAnchor),
    SCREEN("SetAnchor", Screen_SetAnchor),
    SCREEN("GetRichText", Screen_GetRichText),
    SCREEN("SetRichText", Screen_SetRichText),
    SCREEN("GetColor", Screen_GetColor),
    SCREEN("SetColor", Screen_SetColor),
    SCREEN("SetLineSpacing", Screen_SetLineSpacing),
    SCREEN("SetFontSize", Screen_SetFontSize),
    SCREEN("SetFontStyle", Screen_SetFontStyle),
    SCREEN("GetMaterial", Screen_GetMaterial),
    SCREEN("SetMaterial", Screen_SetMaterial),
    NativeCallBinding::EndMark(),
};

#undef MESH
#undef SCREEN

}  // namespace

// Needed once before scripts use either component; TextBindings::RegisterAll calls it between the
// font's and the generator's registration.
void TextBindings::RegisterComponents() { RegisterNativeCallTable(Calls); }
