#pragma once
// The immediate-mode GUI module's start-up and its interface object.
//
// StaticInitialise registers the module's initialise and shut-down callbacks. Initialise, in
// order: creates GUIModuleInterface and publishes it (SetImmediateGuiInterface), fills the
// DisplayPass hook with the repaint and frame hook GuiInputPump with the input pump, makes the
// GUIManager and the states of displays 0 to 7, and gives windows their script calls
// (GUIWindowScriptCalls). Shutdown undoes it in reverse. Main thread.

#include <cstdint>

#include "modules/ui/gui_control_style_operations.h"
#include "platform/script_runtime/script_runtime_handles.h"

class GUIState;
struct BehaviourGUIState;

// The GUI's face to the script bridge: a behaviour's display mask, the link of its list node,
// its GUI method's call, and the style operations.
class GUIModuleInterface final : public GUIControlStyleOperations {
public:
    // The displays the behaviour draws on, from the script side's display-mask method; 1
    // (display 0 only) without that method, for a null object, or when the call fails.
    int32_t BehaviourWordForClass(void* scriptObject) override;
    void RegisterBehaviourNode(void* node) override;
    // (layout mode, second integer, display, the behaviour's control record, its GUI method, its
    // instance id): runs the method; true when the event ended as used.
    bool CallGuiMethod(int32_t layoutMode, int32_t second, int32_t display, void* objectState,
                       const void* methodHandle, int32_t instanceId) override;
    // The GUI script half's style class once the assemblies are loaded; null before.
    ScriptClassRecord* StyleScriptClass() const override;
};

namespace GUIModule {
void StaticInitialise();
void Initialise();
void Shutdown();
}  // namespace GUIModule

namespace GUIScriptCall {
// Runs one behaviour's GUI method on its script object (GUIManager::CallScriptGUI): the GUI
// call's begin, the method, and its end or the script's exception handling.
bool CallScriptGUI(int32_t display, BehaviourGUIState* objectState, int32_t layoutMode, int32_t second,
                   ScriptMethodHandle method, ScriptObjectPtr instance, int32_t instanceId);
}  // namespace GUIScriptCall
