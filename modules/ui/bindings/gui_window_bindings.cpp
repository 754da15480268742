#include "modules/ui/bindings/gui_window_bindings.h"

#include "math/rect.h"
#include "modules/ui/bindings/gui_content_conversion.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_window.h"
#include "scripting/bindings/binding_glue.h"

namespace {

GUIState& Current() { return GUIState::Current(); }

// No window has focus under this id.
constexpr int32_t NoWindow = -1;

void Declare(int32_t id, const Rectf* rect, ScriptObjectPtr function, ScriptObjectPtr title, ScriptObjectPtr style,
             ScriptObjectPtr passThrough, bool forceRect, bool modal, Rectf* out)
{
    GUIWindowDeclaration declaration;
    declaration.id = id;
    declaration.rect = *rect;
    declaration.function = function;
    declaration.title = &GUIContentConversion::FromScriptStatic(title);
    declaration.style = style;
    declaration.passThrough = passThrough;
    declaration.forceRect = forceRect;
    declaration.modal = modal;
    *out = GUIWindowManager::DoWindow(Current(), declaration);
}

void DoWindow(int32_t id, const Rectf* rect, ScriptObjectPtr function, ScriptObjectPtr title, ScriptObjectPtr style,
              ScriptObjectPtr passThrough, int32_t forceRect, Rectf* out)
{
    Declare(id, rect, function, title, style, passThrough, Binding::ToBool(forceRect), false, out);
}
// The modal window always takes the rect it is given.
void DoModalWindow(int32_t id, const Rectf* rect, ScriptObjectPtr function, ScriptObjectPtr title,
                   ScriptObjectPtr style, ScriptObjectPtr passThrough, Rectf* out)
{
    Declare(id, rect, function, title, style, passThrough, true, true, out);
}
void DragWindow(const Rectf* rect) { GUIWindowManager::DragWindow(Current(), *rect); }
void BringWindowToFront(int32_t id) { GUIWindowManager::BringToFront(Current(), id); }
void BringWindowToBack(int32_t id) { GUIWindowManager::BringToBack(Current(), id); }
void FocusWindow(int32_t id) { GUIWindowManager::FocusWindow(Current(), id); }
void UnfocusWindow() { GUIWindowManager::FocusWindow(Current(), NoWindow); }
// A script's own window pass runs inside a dispatch that has already reset the clip and handles
// the modal window itself.
void BeginWindows() { GUIWindowManager::BeginWindows(Current(), false, true); }
void EndWindows() { GUIWindowManager::EndWindows(Current(), true); }
void GetWindowRect(int32_t id, Rectf* out) { *out = GUIWindowManager::GetWindowRect(Current(), id); }
void MoveWindow(int32_t id, const Rectf* rect) { GUIWindowManager::MoveWindow(Current(), id, *rect); }
void GetBoundingRect(Rectf* out) { *out = GUIWindowManager::GetBoundingRect(Current()); }

#define WINDOW_ENTRY(name, function) BindNativeCall<&function>("Engine.GUI.GUIWindows::" name)

const NativeCallBinding Calls[] = {
    WINDOW_ENTRY("DragWindowNative", DragWindow),
    WINDOW_ENTRY("BringWindowToFront", BringWindowToFront),
    WINDOW_ENTRY("BringWindowToBack", BringWindowToBack),
    WINDOW_ENTRY("FocusWindow", FocusWindow),
    WINDOW_ENTRY("UnfocusWindow", UnfocusWindow),
    WINDOW_ENTRY("BeginWindows", BeginWindows),
    WINDOW_ENTRY("EndWindows", EndWindows),
    WINDOW_ENTRY("DoWindowNative", DoWindow),
    WINDOW_ENTRY("DoModalWindowNative", DoModalWindow),
    WINDOW_ENTRY("GetWindowRectNative", GetWindowRect),
    WINDOW_ENTRY("MoveWindowNative", MoveWindow),
    WINDOW_ENTRY("GetBoundingRectNative", GetBoundingRect),
    NativeCallBinding::EndMark(),
};

#undef WINDOW_ENTRY

}  // namespace

std::span<const NativeCallBinding> GUIWindowBindings::Entries() { return Calls; }

uint32_t GUIWindowBindings::RegisterAll() { return RegisterNativeCallTable(Calls); }
