/*
 * Lets scripts draw controls and measure styled text against the current GUI state. A call that
 * takes both a style and a content resolves the style first, then converts the content into a
 * shared static record, then passes both to the native GUI code. That record is overwritten by the
 * next conversion, so nothing here holds on to it after the call. The remaining calls set drawing
 * defaults or hand native materials and the built-in object back as script wrappers.
 */
#include "modules/ui/bindings/gui_control_bindings.h"

#include <string>

#include "core/services/text_module_interface.h"
#include "graphics/materials/material.h"
#include "math/color.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "modules/ui/bindings/gui_content_conversion.h"
#include "modules/ui/gui/gui_builtin_object.h"
#include "modules/ui/gui/gui_clip_stack.h"
#include "modules/ui/gui/gui_controls.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_drawing.h"
#include "modules/ui/gui/gui_style_materials.h"
#include "modules/ui/gui/gui_style_resources.h"
#include "modules/ui/gui/gui_style_text.h"
#include "modules/ui/gui_control_style.h"
#include "objects/native_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace {

using GUIContentConversion::FromScriptStatic;

GUIState& Current() { return GUIState::Current(); }
// Throws instead of returning when the style has no record, so callers use the reference without a
// check of their own.
const GUIControlStyle& StyleOf(ScriptObjectPtr style) { return HandleStyle::RecordOrThrow<GUIControlStyle>(style); }

void DoLabel(const Rectf* rect, ScriptObjectPtr content, ScriptObjectPtr style)
{
    // Resolving the style in its own statement fixes the order. C++ leaves the order of argument
    // evaluation open, so inside the call below the content could be converted first, and a null
    // content would report its warning before the style's exception. The other functions here that
    // take a content follow the same pattern.
    const GUIControlStyle& resolved = StyleOf(style);
    GUIControls::DoLabel(Current(), *rect, FromScriptStatic(content), resolved);
}
bool DoButton(const Rectf* rect, ScriptObjectPtr content, ScriptObjectPtr style)
{
    const GUIControlStyle& resolved = StyleOf(style);
    return GUIControls::DoButton(Current(), *rect, FromScriptStatic(content), resolved);
}
// Unlike the label and the button, the toggle takes its control id from the script, along with the
// current value. Script booleans arrive as 32-bit integers and pass through ToBool.
bool DoToggle(const Rectf* rect, int32_t id, int32_t value, ScriptObjectPtr content, ScriptObjectPtr style)
{
    const GUIControlStyle& resolved = StyleOf(style);
    return GUIControls::Toggle(Current(), *rect, id, Binding::ToBool(value), FromScriptStatic(content), resolved);
}
// The caller decides all four state flags itself, and no control id is involved. They are passed
// on in the order hover, active, on, focus; since all are plain booleans, the compiler would not
// notice a swap.
void Draw(ScriptObjectPtr style, const Rectf* rect, ScriptObjectPtr content, int32_t hover, int32_t active, int32_t on,
          int32_t focus)
{
    const GUIControlStyle& resolved = StyleOf(style);
    GUIStyleDrawing::Draw(Current(), resolved, *rect, FromScriptStatic(content), Binding::ToBool(hover),
                          Binding::ToBool(active), Binding::ToBool(on), Binding::ToBool(focus));
}
// Takes a control id in place of the hover, active and focus flags of Draw; only the on flag still
// comes from the script.
void DrawForControl(ScriptObjectPtr style, const Rectf* rect, ScriptObjectPtr content, int32_t id, int32_t on)
{
    const GUIControlStyle& resolved = StyleOf(style);
    GUIStyleDrawing::DrawForControl(Current(), resolved, *rect, FromScriptStatic(content), id, Binding::ToBool(on));
}
// A label drawn while the caller's own content is still in use: the second static record.
void DrawPrefixLabel(ScriptObjectPtr style, const Rectf* rect, ScriptObjectPtr content, int32_t id, int32_t on)
{
    const GUIControlStyle& resolved = StyleOf(style);
    GUIStyleDrawing::DrawForControl(Current(), resolved, *rect, FromScriptStatic(content, 1), id,
                                    Binding::ToBool(on));
}
// The index is handed on as it came, with no range check at this level. The colour is passed by
// pointer and copied or read only within the call.
void DrawCursor(ScriptObjectPtr style, const Rectf* rect, ScriptObjectPtr content, int32_t index,
                const ColorRGBAf* colour)
{
    const GUIControlStyle& resolved = StyleOf(style);
    GUIStyleDrawing::DrawCursor(Current(), resolved, *rect, FromScriptStatic(content), index, *colour);
}
// Five of the integers are flags and go through ToBool, while cursor and selection are text
// positions and must keep their values: a cursor of 5 has to arrive as 5, not as true.
void DrawWithTextSelection(ScriptObjectPtr style, const Rectf* rect, ScriptObjectPtr content, int32_t hover,
                           int32_t active, int32_t on, int32_t focus, int32_t underline, int32_t cursor,
                           int32_t selection, const ColorRGBAf* cursorColour, const ColorRGBAf* selectionColour)
{
    const GUIControlStyle& resolved = StyleOf(style);
    GUIStyleDrawing::DrawWithTextSelection(Current(), resolved, *rect, FromScriptStatic(content), Binding::ToBool(hover),
                                           Binding::ToBool(active), Binding::ToBool(on), Binding::ToBool(focus),
                                           Binding::ToBool(underline), cursor, selection, *cursorColour,
                                           *selectionColour);
}
// Goes from a string index to a point; GetCursorStringIndex goes the other way, from a point to an
// index. Both need the same style, rect and content to agree with each other.
void GetCursorPixelPosition(ScriptObjectPtr style, const Rectf* rect, ScriptObjectPtr content, int32_t index,
                            Vector2f* out)
{
    const GUIControlStyle& resolved = StyleOf(style);
    *out = GUIStyleText::GetCursorPixelPosition(Current(), resolved, *rect, FromScriptStatic(content), index);
}
int32_t GetCursorStringIndex(ScriptObjectPtr style, const Rectf* rect, ScriptObjectPtr content, const Vector2f* point)
{
    const GUIControlStyle& resolved = StyleOf(style);
    return GUIStyleText::GetCursorStringIndex(Current(), resolved, *rect, FromScriptStatic(content), *point);
}
void CalcSize(ScriptObjectPtr style, ScriptObjectPtr content, Vector2f* out)
{
    // The native result is a value and is written to the caller's storage only after the
    // calculation returns, so a throwing style leaves that storage untouched.
    const GUIControlStyle& resolved = StyleOf(style);
    *out = GUIStyleText::CalcSize(Current(), resolved, FromScriptStatic(content));
}
// The limits arrive as one vector and are split: x limits the width and y the height.
void CalcSizeWithConstraints(ScriptObjectPtr style, ScriptObjectPtr content, const Vector2f* limits, Vector2f* out)
{
    const GUIControlStyle& resolved = StyleOf(style);
    *out = GUIStyleText::CalcSizeWithConstraints(Current(), resolved, FromScriptStatic(content), limits->x, limits->y);
}
float CalcHeight(ScriptObjectPtr style, ScriptObjectPtr content, float width)
{
    const GUIControlStyle& resolved = StyleOf(style);
    return GUIStyleText::CalcHeight(Current(), resolved, FromScriptStatic(content), width);
}
void CalcMinMaxWidth(ScriptObjectPtr style, ScriptObjectPtr content, float* minimum, float* maximum)
{
    const GUIControlStyle& resolved = StyleOf(style);
    // Both widths come from a single calculation, so the pair written below always belongs to the
    // same content and style.
    const GUIStyleText::WidthRange range = GUIStyleText::CalcMinMaxWidth(Current(), resolved, FromScriptStatic(content));
    *minimum = range.minimum;
    *maximum = range.maximum;
}
// Depends on the style alone, so neither a content nor the current state is involved.
float GetLineHeight(ScriptObjectPtr style) { return GUIStyleText::GetLineHeight(StyleOf(style)); }
int32_t CountCharactersThatFit(ScriptObjectPtr style, ScriptStringArg text, float width)
{
    // Resolved before the text is looked at, so a bad style raises its exception even when the
    // text is null.
    const GUIControlStyle& resolved = StyleOf(style);
    if (text.IsNull())
        return 0;
    // The view points straight at the script string's UTF-16 characters without a copy, and its
    // length is explicit, so no terminating zero is needed.
    return GUIStyleText::CountCharactersThatFit(resolved, std::u16string_view(text.Chars(), size_t(text.Length())),
                                                width);
}
// Only a live font becomes the default; anything else (null included) clears it.
void SetDefaultFont(ScriptObjectPtr font)
{
    // A script object may be null or may wrap something already destroyed, so the native object is
    // fetched first and tested below before its id is read.
    NativeObject* object = ScriptWrapper::NativeObjectOf(font);
    TextModuleInterface* text = GUIStyleResources::Text();
    // The order of the tests matters: each one guards the pointer the next one uses. Without a
    // text module no font can be resolved, so the default is cleared in that case too.
    const bool isFont = object != nullptr && text != nullptr && text->ResolveFont(object->GetInstanceId()) != nullptr;
    // Only the instance id is stored, with 0 standing for no default font.
    GUIStyleResources::SetDefaultFont(isFont ? object->GetInstanceId() : 0);
}
// Both sides set replace every image's size on the image-left path; a zero side turns that off.
void SetIconSize(const Vector2f* size) { GUIStyleResources::SetIconSize(*size); }
// The material stays a native object; scripts receive its wrapper.
ScriptObjectPtr GetTextureMaterial() { return Binding::WrapperOf(GUIStyleMaterials::Texture()); }
ScriptObjectPtr GetScriptTextureMaterial() { return Binding::WrapperOf(GUIStyleMaterials::ScriptTexture()); }
void EnsureClipTexture() { GUIClipTexture::Ensure(); }
// The same script object on every call; null while the built-in resource is missing.
ScriptObjectPtr GetBuiltinObject() { return Binding::WrapperOf(GUIBuiltinObject::Get()); }
ScriptObjectPtr GetBuiltinObjectAt(int32_t index)
{
    // Count itself is already out of range, which is why the message prints Count - 1 as the upper
    // end.
    if (index < 0 || index >= GUIBuiltinObject::Count)
        ScriptException::ThrowA("The built-in GUI object index %d is outside 0..%d", index, GUIBuiltinObject::Count - 1);
    return Binding::WrapperOf(GUIBuiltinObject::Get());
}

// Taking the function as a template argument lets the glue be generated from its signature, so a
// changed parameter list here must be matched by the script's declaration.
#define DRAW_ENTRY(name, function) BindNativeCall<&function>("Engine.GUI.GUIDraw::" name)

// The script names are the contract and need not equal the function names: Draw is registered as
// DrawNative and SetIconSize as SetIconSizeNative. Renaming a function is harmless, renaming a
// string is not.
const NativeCallBinding Calls[] = {
    DRAW_ENTRY("DoLabel", DoLabel),
    DRAW_ENTRY("DoButton", DoButton),
    DRAW_ENTRY("DoToggle", DoToggle),
    DRAW_ENTRY("DrawNative", Draw),
    DRAW_ENTRY("DrawForControlNative", DrawForControl),
    DRAW_ENTRY("DrawPrefixLabelNative", DrawPrefixLabel),
    DRAW_ENTRY("DrawCursorNative", DrawCursor),
    DRAW_ENTRY("DrawWithTextSelectionNative", DrawWithTextSelection),
    DRAW_ENTRY("GetCursorPixelPositionNative", GetCursorPixelPosition),
    DRAW_ENTRY("GetCursorStringIndexNative", GetCursorStringIndex),
    DRAW_ENTRY("CalcSizeNative", CalcSize),
    DRAW_ENTRY("CalcSizeWithConstraintsNative", CalcSizeWithConstraints),
    DRAW_ENTRY("CalcHeight", CalcHeight),
    DRAW_ENTRY("CalcMinMaxWidth", CalcMinMaxWidth),
    DRAW_ENTRY("GetLineHeight", GetLineHeight),
    DRAW_ENTRY("CountCharactersThatFit", CountCharactersThatFit),
    DRAW_ENTRY("SetDefaultFont", SetDefaultFont),
    DRAW_ENTRY("SetIconSizeNative", SetIconSize),
    DRAW_ENTRY("GetTextureMaterial", GetTextureMaterial),
    DRAW_ENTRY("GetScriptTextureMaterial", GetScriptTextureMaterial),
    DRAW_ENTRY("EnsureClipTexture", EnsureClipTexture),
    DRAW_ENTRY("GetBuiltinObject", GetBuiltinObject),
    DRAW_ENTRY("GetBuiltinObjectAt", GetBuiltinObjectAt),
    NativeCallBinding::EndMark(),
};

#undef DRAW_ENTRY

}  // namespace

// The returned span covers the static array itself, so it stays valid for as long as the program
// runs.
std::span<const NativeCallBinding> GUIControlBindings::Entries() { return Calls; }

uint32_t GUIControlBindings::RegisterAll() { return RegisterNativeCallTable(Calls); }
