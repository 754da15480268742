#include "modules/ui/bindings/gui_style_bindings.h"

#include <string>

#include "core/memory/labelled_new.h"
#include "core/services/text_module_interface.h"
#include "graphics/texture/texture.h"
#include "math/color.h"
#include "modules/ui/gui/gui_style_resources.h"
#include "modules/ui/gui_control_style.h"
#include "objects/object_ref.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace {

using GUIStyleBindings::InsetCount;
using GUIStyleBindings::StateCount;

constexpr MemoryLabel StyleLabel = Label93;

GUIControlStyle& StyleOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<GUIControlStyle>(self); }

void CheckIndex(int32_t index, int32_t count, const char* what)
{
    if (index < 0 || index >= count)
        ScriptException::ThrowA("The %s index %d is outside 0..%d", what, index, count - 1);
}
void InitNative(ScriptObjectPtr self) { HandleStyle::Bind(self, NewLabelled<GUIControlStyle>(StyleLabel)); }
void ReleaseNative(ScriptObjectPtr self) { HandleStyle::Release<GUIControlStyle>(self, StyleLabel); }
void CopyNative(ScriptObjectPtr self, ScriptObjectPtr source)
{
    const GUIControlStyle& from = StyleOf(source);
    HandleStyle::Bind(self, NewLabelled<GUIControlStyle>(StyleLabel, from));
}

ScriptStringPtr GetName(ScriptObjectPtr self)
{
    const CoreString& name = StyleOf(self).name;
    return ScriptString::NewFromUtf8Len(name.data(), int32_t(name.size()));
}
void SetName(ScriptObjectPtr self, ScriptStringArg name)
{
    GUIControlStyle& style = StyleOf(self);
    const std::string text = name.IsNull() ? std::string() : name.ToStdString();
    style.name.assign(text.data(), text.size());
}

void* GetStatePointer(ScriptObjectPtr self, int32_t index)
{
    CheckIndex(index, StateCount, "style state");
    return &StyleOf(self).State(index);
}
void SetState(ScriptObjectPtr self, int32_t index, const GUIControlStyleState* state)
{
    CheckIndex(index, StateCount, "style state");
    GUIControlStyle& style = StyleOf(self);
    if (state == nullptr)
        ScriptException::ThrowArgumentNull("state");
    style.State(index) = *state;
}
void* GetInsetPointer(ScriptObjectPtr self, int32_t index)
{
    CheckIndex(index, InsetCount, "edge inset");
    return &StyleOf(self).Inset(index);
}
void SetInset(ScriptObjectPtr self, int32_t index, const EdgeInsets* insets)
{
    CheckIndex(index, InsetCount, "edge inset");
    GUIControlStyle& style = StyleOf(self);
    if (insets == nullptr)
        ScriptException::ThrowArgumentNull("offset");
    style.Inset(index) = *insets;
}

int32_t GetImagePosition(ScriptObjectPtr self) { return StyleOf(self).imagePosition; }
void SetImagePosition(ScriptObjectPtr self, int32_t value) { StyleOf(self).imagePosition = value; }
int32_t GetAlignment(ScriptObjectPtr self) { return StyleOf(self).alignment; }
void SetAlignment(ScriptObjectPtr self, int32_t value) { StyleOf(self).alignment = value; }
bool GetWordWrap(ScriptObjectPtr self) { return StyleOf(self).wordWrap != 0; }
void SetWordWrap(ScriptObjectPtr self, int32_t value) { StyleOf(self).wordWrap = Binding::ToBool(value) ? 1 : 0; }
bool GetRichText(ScriptObjectPtr self) { return StyleOf(self).richText != 0; }
void SetRichText(ScriptObjectPtr self, int32_t value) { StyleOf(self).richText = Binding::ToBool(value) ? 1 : 0; }
int32_t GetClipping(ScriptObjectPtr self) { return StyleOf(self).clipping; }
void SetClipping(ScriptObjectPtr self, int32_t value) { StyleOf(self).clipping = value; }
void GetContentOffset(ScriptObjectPtr self, Vector2f* out) { *out = StyleOf(self).contentOffset; }
void SetContentOffset(ScriptObjectPtr self, const Vector2f* value) { StyleOf(self).contentOffset = *value; }
void GetClipOffset(ScriptObjectPtr self, Vector2f* out) { *out = StyleOf(self).clipOffset; }
void SetClipOffset(ScriptObjectPtr self, const Vector2f* value) { StyleOf(self).clipOffset = *value; }
float GetFixedWidth(ScriptObjectPtr self) { return StyleOf(self).fixedWidth; }
void SetFixedWidth(ScriptObjectPtr self, float value) { StyleOf(self).fixedWidth = value; }
float GetFixedHeight(ScriptObjectPtr self) { return StyleOf(self).fixedHeight; }
void SetFixedHeight(ScriptObjectPtr self, float value) { StyleOf(self).fixedHeight = value; }
bool GetStretchWidth(ScriptObjectPtr self) { return StyleOf(self).stretchWidth != 0; }
void SetStretchWidth(ScriptObjectPtr self, int32_t value) { StyleOf(self).stretchWidth = Binding::ToBool(value) ? 1 : 0; }
bool GetStretchHeight(ScriptObjectPtr self) { return StyleOf(self).stretchHeight != 0; }
void SetStretchHeight(ScriptObjectPtr self, int32_t value)
{
    StyleOf(self).stretchHeight = Binding::ToBool(value) ? 1 : 0;
}
// The font's script object; null for none or a font that is gone.
ScriptObjectPtr GetFont(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ObjectRef::Dereference(StyleOf(self).font.instanceId));
}
// Only a live font is kept; anything else (null included) leaves the style without one.
void SetFont(ScriptObjectPtr self, ScriptObjectPtr font)
{
    GUIControlStyle& style = StyleOf(self);
    NativeObject* object = ScriptWrapper::NativeObjectOf(font);
    TextModuleInterface* text = GUIStyleResources::Text();
    const bool isFont = object != nullptr && text != nullptr && text->ResolveFont(object->GetInstanceId()) != nullptr;
    style.font.instanceId = isFont ? object->GetInstanceId() : 0;
}
int32_t GetFontSize(ScriptObjectPtr self) { return StyleOf(self).fontSize; }
void SetFontSize(ScriptObjectPtr self, int32_t value) { StyleOf(self).fontSize = value; }
int32_t GetFontStyle(ScriptObjectPtr self) { return StyleOf(self).fontStyle; }
void SetFontStyle(ScriptObjectPtr self, int32_t value) { StyleOf(self).fontStyle = value; }

// ---- The standalone style state -------------------------------------------------------------------

GUIControlStyleState& StateOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<GUIControlStyleState>(self); }

void InitState(ScriptObjectPtr self) { HandleStyle::Bind(self, NewLabelled<GUIControlStyleState>(StyleLabel)); }
void ReleaseState(ScriptObjectPtr self) { HandleStyle::Release<GUIControlStyleState>(self, StyleLabel); }
// The texture's script object; null for none or a texture that is gone.
ScriptObjectPtr GetBackground(ScriptObjectPtr self)
{
    return Binding::WrapperOf(GUIStyleResources::TextureOf(StateOf(self).background.instanceId));
}
// Only a live texture is kept; anything else (null included) leaves the state without one.
void SetBackground(ScriptObjectPtr self, ScriptObjectPtr texture)
{
    GUIControlStyleState& state = StateOf(self);
    NativeObject* object = ScriptWrapper::NativeObjectOf(texture);
    state.background.instanceId =
        object != nullptr && GUIStyleResources::TextureOf(object->GetInstanceId()) != nullptr ? object->GetInstanceId() : 0;
}
void GetTextColor(ScriptObjectPtr self, ColorRGBAf* out) { *out = StateOf(self).textColor; }
void SetTextColor(ScriptObjectPtr self, const ColorRGBAf* value) { StateOf(self).textColor = *value; }

#define STATE_ENTRY(name, function) BindNativeCall<&function>("Engine.GUI.GUIStyleState::" name)

const NativeCallBinding StateCalls[] = {
    STATE_ENTRY("InitNative", InitState),
    STATE_ENTRY("ReleaseNative", ReleaseState),
    STATE_ENTRY("get_background", GetBackground),
    STATE_ENTRY("GetBackgroundInternal", GetBackground),
    STATE_ENTRY("set_background", SetBackground),
    STATE_ENTRY("GetTextColor", GetTextColor),
    STATE_ENTRY("SetTextColor", SetTextColor),
    NativeCallBinding::EndMark(),
};

#undef STATE_ENTRY

#define STYLE_ENTRY(name, function) BindNativeCall<&function>("Engine.GUI.GUIStyle::" name)

const NativeCallBinding Calls[] = {
    STYLE_ENTRY("InitNative", InitNative),
    STYLE_ENTRY("ReleaseNative", ReleaseNative),
    STYLE_ENTRY("CopyNative", CopyNative),
    STYLE_ENTRY("get_name", GetName),
    STYLE_ENTRY("set_name", SetName),
    STYLE_ENTRY("GetStatePointer", GetStatePointer),
    STYLE_ENTRY("SetStateNative", SetState),
    STYLE_ENTRY("GetOffsetPointer", GetInsetPointer),
    STYLE_ENTRY("SetOffsetNative", SetInset),
    STYLE_ENTRY("get_imagePosition", GetImagePosition),
    STYLE_ENTRY("set_imagePosition", SetImagePosition),
    STYLE_ENTRY("get_alignment", GetAlignment),
    STYLE_ENTRY("set_alignment", SetAlignment),
    STYLE_ENTRY("get_wordWrap", GetWordWrap),
    STYLE_ENTRY("set_wordWrap", SetWordWrap),
    STYLE_ENTRY("get_richText", GetRichText),
    STYLE_ENTRY("set_richText", SetRichText),
    STYLE_ENTRY("get_clipping", GetClipping),
    STYLE_ENTRY("set_clipping", SetClipping),
    STYLE_ENTRY("GetContentOffset", GetContentOffset),
    STYLE_ENTRY("SetContentOffset", SetContentOffset),
    STYLE_ENTRY("GetClipOffset", GetClipOffset),
    STYLE_ENTRY("SetClipOffset", SetClipOffset),
    STYLE_ENTRY("get_fixedWidth", GetFixedWidth),
    STYLE_ENTRY("set_fixedWidth", SetFixedWidth),
    STYLE_ENTRY("get_fixedHeight", GetFixedHeight),
    STYLE_ENTRY("set_fixedHeight", SetFixedHeight),
    STYLE_ENTRY("get_stretchWidth", GetStretchWidth),
    STYLE_ENTRY("set_stretchWidth", SetStretchWidth),
    STYLE_ENTRY("get_stretchHeight", GetStretchHeight),
    STYLE_ENTRY("set_stretchHeight", SetStretchHeight),
    STYLE_ENTRY("get_font", GetFont),
    STYLE_ENTRY("GetFontInternal", GetFont),
    STYLE_ENTRY("set_font", SetFont),
    STYLE_ENTRY("get_fontSize", GetFontSize),
    STYLE_ENTRY("set_fontSize", SetFontSize),
    STYLE_ENTRY("get_fontStyle", GetFontStyle),
    STYLE_ENTRY("set_fontStyle", SetFontStyle),
    NativeCallBinding::EndMark(),
};

#undef STYLE_ENTRY

}  // namespace

std::span<const NativeCallBinding> GUIStyleBindings::Entries() { return Calls; }
std::span<const NativeCallBinding> GUIStyleBindings::StateEntries() { return StateCalls; }

uint32_t GUIStyleBindings::RegisterAll() { return RegisterNativeCallTable(Calls) + RegisterNativeCallTable(StateCalls); }
