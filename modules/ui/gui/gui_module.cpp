/*
 * Connects the GUI to module start-up, the frame hooks and the script side. StaticInitialise
 * registers the start and stop callbacks; Initialise then makes the interface, the manager and a
 * state for each display, and Shutdown takes them down. When a GUI method is due, CallGuiMethod
 * finds the behaviour by instance id and CallScriptGUI runs the method between the native and
 * script begin and end steps. Script methods that are not available are skipped or replaced by a
 * default.
 */
#include "modules/ui/gui/gui_module.h"

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "modules/ui/gui/gui_manager.h"
#include "modules/ui/gui/gui_script_classes.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_window_script_calls.h"
#include "objects/instance_id_map.h"
#include "objects/object_ref.h"
#include "runtime/frame_hook_table.h"
#include "scripting/behaviour.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"

namespace {

constexpr MemoryLabel InterfaceLabel = Label93;
// Shutdown clears the hooks by this text, so it has to be the same one they were filled with.
constexpr const char* HookFiller = "immediate-mode GUI";
// The text the display-mask method is asked with.
constexpr const char* DisplayMaskQuery = "OnGUI";
// Bit 0 alone, the fallback when a script gives no usable mask.
constexpr int32_t DisplayZeroOnly = 1;

// Also serves as the mark that the module is initialised: Initialise and Shutdown both test it.
GUIModuleInterface* moduleInterface = nullptr;

void NotifyCurrentEvent(int32_t display)
{
    const GUIScriptClasses* classes = GUIScriptClasses::Get();
    if (classes == nullptr || classes->currentEventNotice.IsEmpty())
        return;
    ScriptInvocation invocation(classes->currentEventNotice);
    invocation.PushInt(display);
    ScriptObjectPtr exception = nullptr;
    // An exception from the notice is caught in the local and dropped, so it does not disturb
    // setting the event.
    invocation.Invoke(&exception);
}

}  // namespace

// ---- The interface ----------------------------------------------------------------------------------

int32_t GUIModuleInterface::BehaviourWordForClass(void* scriptObject)
{
    const GUIScriptClasses* classes = GUIScriptClasses::Get();
    if (classes == nullptr || classes->displayMask.IsEmpty() || scriptObject == nullptr)
        return DisplayZeroOnly;
    ScriptInvocation invocation(classes->displayMask);
    invocation.PushObject(static_cast<ScriptObjectPtr>(scriptObject));
    invocation.PushString(DisplayMaskQuery);
    ScriptObjectPtr exception = nullptr;
    const int32_t mask = invocation.InvokeInt(&exception);
    // An exception, a bad invocation or the answer -1 falls back to display 0. Other answers pass
    // through: 5 means displays 0 and 2.
    return exception == nullptr && !invocation.IsBad() && mask != -1 ? mask : DisplayZeroOnly;
}

ScriptClassRecord* GUIModuleInterface::StyleScriptClass() const
{
    const GUIScriptClasses* classes = GUIScriptClasses::Get();
    return classes != nullptr && classes->styleClass != nullptr ? classes->styleClass
                                                                : GUIControlStyleOperations::StyleScriptClass();
}

void GUIModuleInterface::RegisterBehaviourNode(void* node)
{
    // With no manager the node stays unlinked and the behaviour gets no GUI events.
    if (GUIManager* manager = GUIManager::Get())
        manager->LinkBehaviour(static_cast<UpdateListNode*>(node));
}

bool GUIModuleInterface::CallGuiMethod(int32_t layoutMode, int32_t second, int32_t display, void* objectState,
                                       const void* methodHandle, int32_t instanceId)
{
    // The behaviour is looked up afresh by its id, so an id that no longer leads to one ends in
    // false instead of a call.
    Behaviour* behaviour = Behaviour::Cast(ObjectRef::Dereference(instanceId));
    if (behaviour == nullptr || methodHandle == nullptr)
        return false;
    return GUIScriptCall::CallScriptGUI(display, static_cast<BehaviourGUIState*>(objectState), layoutMode, second,
                                        *static_cast<const ScriptMethodHandle*>(methodHandle), behaviour->Instance(),
                                        instanceId);
}

// ---- The script GUI call ----------------------------------------------------------------------------------

bool GUIScriptCall::CallScriptGUI(int32_t display, BehaviourGUIState* objectState, int32_t layoutMode, int32_t second,
                                  ScriptMethodHandle method, ScriptObjectPtr instance, int32_t instanceId)
{
    GUIState* state = GUIState::At(display);
    if (state == nullptr || instance == nullptr)
        return false;
    const GUIScriptClasses* classes = GUIScriptClasses::Get();
    // The clip stack starts anew for each GUI method, based on the current event, before the begin
    // steps can use it.
    state->clipStack.Reset(state->Event());
    state->BeginGUI(objectState);
    if (classes != nullptr && !classes->beginGUI.IsEmpty()) {
        ScriptInvocation begin(classes->beginGUI);
        begin.PushInt(second);
        begin.PushInt(instanceId);
        begin.PushInt(layoutMode);
        ScriptObjectPtr ignored = nullptr;
        begin.Invoke(&ignored);
    }

    ScriptInvocation call;
    call.InitWithTarget(instance, method);
    call.context = instanceId;
    // Logging is left to the end of this function, because the script's exception handler may
    // claim the exception first.
    call.logExceptions = false;
    ScriptObjectPtr exception = nullptr;
    call.Invoke(&exception);

    // The script end method runs just after a normal return. The native EndGUI runs on both paths,
    // so that it pairs with BeginGUI above.
    if (exception == nullptr) {
        if (classes != nullptr && !classes->endGUI.IsEmpty()) {
            ScriptInvocation end(classes->endGUI);
            end.PushInt(layoutMode);
            ScriptObjectPtr ignored = nullptr;
            end.Invoke(&ignored);
        }
        state->EndGUI();
        state->clipStack.EndEvent(state->Event());
        return state->Event().type == InputEventType::Used;
    }

    bool handled = false;
    if (classes != nullptr && !classes->exceptionHandler.IsEmpty()) {
        ScriptInvocation handler(classes->exceptionHandler);
        handler.PushObject(exception);
        ScriptObjectPtr ignored = nullptr;
        handled = handler.InvokeBool(&ignored);
    }
    // A method cut short may have left clips pushed, so the stack is cleared here rather than
    // ended as on the normal path.
    state->clipStack.Clear();
    state->EndGUI();
    // A claimed exception counts as an early end of the method, so an event used before it was
    // thrown is still reported as used.
    if (handled)
        return state->Event().type == InputEventType::Used;
    // The answer is false even if the method had used the event, but RunInput also looks at the
    // event's type and so still notices the use.
    ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), instanceId, nullptr);
    return false;
}

// ---- Start-up -----------------------------------------------------------------------------------------------

void GUIModule::StaticInitialise()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
    ScriptClassCache::Register(&GUIScriptClasses::Build, &GUIScriptClasses::Drop);
}

void GUIModule::Initialise()
{
    // A second call changes nothing, so the objects and hooks are set up once.
    if (moduleInterface != nullptr)
        return;
    moduleInterface = NewLabelled<GUIModuleInterface>(InterfaceLabel);
    SetImmediateGuiInterface(moduleInterface);
    FrameHookTable& hooks = FrameHookTable::Get();
    // The hooks may be filled before the manager exists, as both entry points do nothing to a null
    // manager.
    hooks.FillDisplayHook(FrameHookSlot::DisplayPass, &GUIManager::RepaintDisplay, HookFiller);
    hooks.FillHook(FrameHookSlot::GuiInputPump, &GUIManager::FrameHook, HookFiller);
    GUIManager::Create();
    for (int32_t display = 0; display < GUIDisplayCount; ++display)
        GUIState::Create(display);
    GUIState::SetCurrentEventNotice(&NotifyCurrentEvent);
    GUIWindowManager::SetCalls(GUIWindowScriptCalls::Calls());
}

void GUIModule::Shutdown()
{
    if (moduleInterface == nullptr)
        return;
    // The script calls and the notice are taken back first, so that they are no longer set while
    // the manager and the states are destroyed.
    GUIWindowManager::SetCalls(GUIWindowCalls());
    GUIState::SetCurrentEventNotice(nullptr);
    GUIManager::Destroy();
    for (int32_t display = 0; display < GUIDisplayCount; ++display)
        GUIState::Destroy(display);
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    GUIScriptClasses::Drop();
    // Another interface may have been installed since; it is left in place, and just this module's
    // own is withdrawn before being deleted.
    if (GetImmediateGuiInterface() == moduleInterface)
        SetImmediateGuiInterface(nullptr);
    DeleteLabelled(moduleInterface, InterfaceLabel);
    // Null again, so a later Initialise can start over.
    moduleInterface = nullptr;
}
