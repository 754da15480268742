#include "modules/ui/bindings/gui_state_bindings.h"

#include <string>

#include "core/services/platform_text_service.h"
#include "math/color.h"
#include "math/rect.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_window.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

GUIState& Current() { return GUIState::Current(); }

GUIText TextOf(ScriptStringArg text)
{
    return text.IsNull() ? GUIText() : GUIText(text.Chars(), size_t(text.Length()));
}
ScriptStringPtr StringOf(const GUIText* text)
{
    if (text == nullptr)
        return nullptr;
    const GUIText terminated(*text);
    return ScriptString::NewFromUtf16(terminated.c_str());
}

void GetColor(ColorRGBAf* out) { *out = Current().color; }
void SetColor(const ColorRGBAf* value) { Current().color = *value; }
void GetBackgroundColor(ColorRGBAf* out) { *out = Current().backgroundColor; }
void SetBackgroundColor(const ColorRGBAf* value) { Current().backgroundColor = *value; }
void GetContentColor(ColorRGBAf* out) { *out = Current().contentColor; }
void SetContentColor(const ColorRGBAf* value) { Current().contentColor = *value; }
bool GetChanged() { return Current().changed != 0; }
void SetChanged(int32_t value) { Current().changed = Binding::ToBool(value) ? 1 : 0; }
bool GetEnabled() { return Current().enabled != 0; }
void SetEnabled(int32_t value) { Current().enabled = Binding::ToBool(value) ? 1 : 0; }
int32_t GetDepth() { return Current().depth; }
void SetDepth(int32_t depth) { Current().depth = depth; }

ScriptStringPtr GetTooltip()
{
    const GUIState& state = Current();
    return StringOf(state.mouseTooltip != nullptr ? state.mouseTooltip : state.keyboardTooltip);
}
ScriptStringPtr GetMouseTooltip() { return StringOf(Current().mouseTooltip); }
void SetTooltip(ScriptStringArg text)
{
    const GUIText tooltip = TextOf(text);
    Current().SetMouseTooltip(tooltip);
    Current().SetKeyboardTooltip(tooltip);
}
// The style only vouches for the call: a released style raises, and is read no further.
void SetMouseTooltipForStyle(ScriptObjectPtr style, ScriptStringArg text)
{
    if (HandleStyle::RecordWord(style) == nullptr)
        ScriptException::ThrowNullReference("%s", HandleStyle::MissingRecordMessage);
    Current().SetMouseTooltip(TextOf(text));
}

float GetScale() { return Current().scale; }
int32_t GetNestingCount() { return Current().nestingCount; }
bool GetMouseUsed() { return Current().mouseUsed != 0; }
void SetMouseUsed(int32_t value) { Current().mouseUsed = Binding::ToBool(value) ? 1 : 0; }
bool GetHasModalWindow() { return GUIWindowManager::HasModalWindow(Current()); }

int32_t GetControlID(int32_t hint, int32_t focusType) { return Current().GetControlID(hint, focusType); }
int32_t GetControlIDWithRect(int32_t hint, int32_t focusType, const Rectf* rect)
{
    return Current().GetControlIDWithRect(hint, focusType, *rect);
}
int32_t GetPermanentControlID() { return GUIState::Shared().nextControlId++; }
int32_t GetHotControl() { return GUIState::Shared().hotControl; }
void SetHotControl(int32_t id) { GUIState::Shared().hotControl = id; }
void ClearHotControl() { GUIState::Shared().hotControl = 0; }
bool IsHotControl(int32_t id) { return GUIState::Shared().hotControl == id; }
int32_t GetKeyboardControl() { return Current().keyboardControl; }
void SetKeyboardControl(int32_t id) { Current().keyboardControl = id; }
void SetNextControlName(ScriptStringArg name) { Current().SetNameOfNextControl(name.ToStdString().c_str()); }
ScriptStringPtr GetNameOfFocusedControl()
{
    const CoreString name = Current().GetNameOfFocusedControl();
    return ScriptString::NewFromUtf8Len(name.data(), int32_t(name.size()));
}
void FocusControl(ScriptStringArg name) { Current().FocusControl(name.ToStdString().c_str()); }

// A platform that answers 0 gets a rate of 0, never a division by it.
float GetPlatformRate()
{
    const uint32_t query = PlatformText::Get().rate();
    return query != 0 ? GUIStateBindings::RateDividend / float(query) : 0.0f;
}
ScriptStringPtr GetPlatformText()
{
    const std::string text = PlatformText::Get().getText();
    return ScriptString::NewFromUtf8Len(text.data(), int32_t(text.size()));
}
void SetPlatformText(ScriptStringArg text) { PlatformText::Get().setText(text.ToStdString()); }

#define STATE_ENTRY(name, function) BindNativeCall<&function>("Engine.GUI.GUIState::" name)

const NativeCallBinding StateCalls[] = {
    STATE_ENTRY("GetColor", GetColor),
    STATE_ENTRY("SetColor", SetColor),
    STATE_ENTRY("GetBackgroundColor", GetBackgroundColor),
    STATE_ENTRY("SetBackgroundColor", SetBackgroundColor),
    STATE_ENTRY("GetContentColor", GetContentColor),
    STATE_ENTRY("SetContentColor", SetContentColor),
    STATE_ENTRY("get_changed", GetChanged),
    STATE_ENTRY("set_changed", SetChanged),
    STATE_ENTRY("get_enabled", GetEnabled),
    STATE_ENTRY("set_enabled", SetEnabled),
    STATE_ENTRY("get_depth", GetDepth),
    STATE_ENTRY("set_depth", SetDepth),
    STATE_ENTRY("get_tooltip", GetTooltip),
    STATE_ENTRY("get_mouseTooltip", GetMouseTooltip),
    STATE_ENTRY("SetTooltip", SetTooltip),
    STATE_ENTRY("SetMouseTooltipForStyle", SetMouseTooltipForStyle),
    STATE_ENTRY("get_scale", GetScale),
    STATE_ENTRY("get_nestingCount", GetNestingCount),
    STATE_ENTRY("get_mouseUsed", GetMouseUsed),
    STATE_ENTRY("set_mouseUsed", SetMouseUsed),
    STATE_ENTRY("get_hasModalWindow", GetHasModalWindow),
    STATE_ENTRY("GetControlID", GetControlID),
    STATE_ENTRY("GetControlIDWithRect", GetControlIDWithRect),
    STATE_ENTRY("GetPermanentControlID", GetPermanentControlID),
    STATE_ENTRY("get_hotControl", GetHotControl),
    STATE_ENTRY("set_hotControl", SetHotControl),
    STATE_ENTRY("ClearHotControl", ClearHotControl),
    STATE_ENTRY("IsHotControl", IsHotControl),
    STATE_ENTRY("get_keyboardControl", GetKeyboardControl),
    STATE_ENTRY("set_keyboardControl", SetKeyboardControl),
    STATE_ENTRY("SetNextControlName", SetNextControlName),
    STATE_ENTRY("GetNameOfFocusedControl", GetNameOfFocusedControl),
    STATE_ENTRY("FocusControl", FocusControl),
    NativeCallBinding::EndMark(),
};

#undef STATE_ENTRY

#define PLATFORM_ENTRY(name, function) BindNativeCall<&function>("Engine.GUI.GUIPlatform::" name)

const NativeCallBinding PlatformCalls[] = {
    PLATFORM_ENTRY("get_rate", GetPlatformRate),
    PLATFORM_ENTRY("get_text", GetPlatformText),
    PLATFORM_ENTRY("set_text", SetPlatformText),
    NativeCallBinding::EndMark(),
};

#undef PLATFORM_ENTRY

}  // namespace

std::span<const NativeCallBinding> GUIStateBindings::StateEntries() { return StateCalls; }
std::span<const NativeCallBinding> GUIStateBindings::PlatformEntries() { return PlatformCalls; }

uint32_t GUIStateBindings::RegisterAll() { return RegisterNativeCallTable(StateCalls) + RegisterNativeCallTable(PlatformCalls); }
