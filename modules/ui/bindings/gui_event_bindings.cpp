/*
 * Gives scripts an event object backed by a native InputEvent, along with static calls on the
 * input queue and the GUI's per-display data. InitNative or CopyNative binds a record to the
 * script object, the accessors work directly on it, and ReleaseNative frees it. MakeCurrent gives
 * a display's state the address of that record, not a copy, so later writes through the script
 * object are seen by the state, and the script object has to outlive that use.
 */
#include "modules/ui/bindings/gui_event_bindings.h"

#include <string>

#include "core/memory/labelled_new.h"
#include "modules/ui/gui/gui_manager.h"
#include "modules/ui/gui/gui_state.h"
#include "runtime/input_event_queue.h"
#include "runtime/input_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

// Allocation and release name the same label, so the memory is returned to the account it was
// taken from.
constexpr MemoryLabel EventLabel = Label93;

// The reference is writable and points at the bound record, so the setters below change the event
// in place.
InputEvent& EventOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<InputEvent>(self); }

// The state of the event's display; index-out-of-range for a display the GUI has no state of.
GUIState& StateOfDisplay(const InputEvent& event)
{
    // Tested before the lookup, since scripts may store any integer as the display. With eight
    // displays, 7 passes and 8 raises the exception.
    if (!IsGUIDisplay(event.displayIndex))
        ScriptException::ThrowA("The event's display %d is outside 0..%d", event.displayIndex, GUIDisplayCount - 1);
    GUIState* state = GUIState::At(event.displayIndex);
    // A display within range can still be without a state, so this second test is needed before
    // the pointer is dereferenced.
    if (state == nullptr)
        ScriptException::ThrowD("The GUI has no state of display %d", event.displayIndex);
    return *state;
}

// ---- The event object ---------------------------------------------------------------------------

void InitNative(ScriptObjectPtr self, int32_t display)
{
    // Bind attaches the new record to the script object and answers a reference to it, which Init
    // then prepares for the given display.
    InputEvent& event = HandleStyle::Bind(self, NewLabelled<InputEvent>(EventLabel));
    event.Init(display);
}
// A state that reads the event in place lets go of it first.
void ReleaseNative(ScriptObjectPtr self)
{
    // Reads the stored word directly, because EventOf would throw for an object with no record.
    // The pointer serves to identify the event, and it must be passed on before Release frees the
    // memory.
    GUIState::ForgetEvent(static_cast<const InputEvent*>(HandleStyle::RecordWord(self)));
    HandleStyle::Release<InputEvent>(self, EventLabel);
}
void CopyNative(ScriptObjectPtr self, ScriptObjectPtr source)
{
    // The source is resolved before anything is allocated, so a null source throws without leaving
    // a record behind.
    const InputEvent& from = EventOf(source);
    HandleStyle::Bind(self, NewLabelled<InputEvent>(EventLabel, from));
}

// The stored type exactly as it is, registered as get_rawType. The script's plain type property
// goes to GetFilteredType instead.
int32_t GetType(ScriptObjectPtr self) { return EventOf(self).type; }
void SetType(ScriptObjectPtr self, int32_t type) { EventOf(self).type = type; }
// The answer depends on the state of the event's display as well as on the event, so this read can
// raise the display exceptions of StateOfDisplay.
int32_t GetFilteredType(ScriptObjectPtr self)
{
    const InputEvent& event = EventOf(self);
    return StateOfDisplay(event).FilterEventType(event);
}
// Like GetFilteredType, but the display's state answers for one particular control.
int32_t GetTypeForControl(ScriptObjectPtr self, int32_t controlId)
{
    const InputEvent& event = EventOf(self);
    return StateOfDisplay(event).GetTypeForControl(event, controlId);
}
void GetPointerPosition(ScriptObjectPtr self, Vector2f* out) { *out = EventOf(self).pointerPosition; }
void SetPointerPosition(ScriptObjectPtr self, const Vector2f* value) { EventOf(self).pointerPosition = *value; }
void GetDelta(ScriptObjectPtr self, Vector2f* out) { *out = EventOf(self).delta; }
void SetDelta(ScriptObjectPtr self, const Vector2f* value) { EventOf(self).delta = *value; }
void SetButton(ScriptObjectPtr self, int32_t button) { EventOf(self).button = button; }
int32_t GetModifiers(ScriptObjectPtr self) { return EventOf(self).modifiers; }
void SetModifiers(ScriptObjectPtr self, int32_t modifiers) { EventOf(self).modifiers = modifiers; }
float GetPressure(ScriptObjectPtr self) { return EventOf(self).pressure; }
void SetPressure(ScriptObjectPtr self, float pressure) { EventOf(self).pressure = pressure; }
void SetClickCount(ScriptObjectPtr self, int32_t count) { EventOf(self).clickCount = count; }
int32_t GetKeyCode(ScriptObjectPtr self) { return EventOf(self).keyCode; }
// Keeps only the low 16 bits: 65537 is stored as 1.
void SetKeyCode(ScriptObjectPtr self, int32_t code) { EventOf(self).keyCode = uint16_t(code); }
int32_t GetCharacter(ScriptObjectPtr self) { return EventOf(self).character; }
// One UTF-16 unit, so a character beyond 65535 does not fit in a single event.
void SetCharacter(ScriptObjectPtr self, int32_t character) { EventOf(self).character = char16_t(character); }
int32_t GetDisplayIndex(ScriptObjectPtr self) { return EventOf(self).displayIndex; }
// Accepts any value without a check; a bad index shows up only when a later call needs the
// display's state.
void SetDisplayIndex(ScriptObjectPtr self, int32_t display) { EventOf(self).displayIndex = display; }
ScriptStringPtr GetCommandName(ScriptObjectPtr self)
{
    const CoreString& name = EventOf(self).commandName;
    // The length is passed explicitly and counts bytes of UTF-8, not characters.
    return ScriptString::NewFromUtf8Len(name.data(), int32_t(name.size()));
}
void SetCommandName(ScriptObjectPtr self, ScriptStringArg name)
{
    InputEvent& event = EventOf(self);
    // A null name becomes an empty one, so scripts can clear the command by assigning null.
    const std::string text = name.IsNull() ? std::string() : name.ToStdString();
    event.commandName.assign(text.data(), text.size());
}
// Overwrites the type in the record itself, so a state that reads this event in place sees it as
// used too, and the earlier type is gone.
void Use(ScriptObjectPtr self) { EventOf(self).type = InputEventType::Used; }
// The queue works on the script's existing record, so one event object can be reused to drain the
// whole queue.
bool PopQueued(ScriptObjectPtr self) { return InputEventQueue::Get().PopFront(EventOf(self)); }

// ---- Static calls ---------------------------------------------------------------------------------

int32_t GetQueuedEventCount() { return int32_t(InputEventQueue::Get().Count()); }
// The script keeps the event: the display's state reads it in place until another is made current.
void MakeCurrent(ScriptObjectPtr event)
{
    InputEvent& record = EventOf(event);
    // The state is chosen by the display index the event has now; changing the index later does
    // not move the event to another state. The state keeps this address, which is why
    // ReleaseNative has it forget the event.
    StateOfDisplay(record).SetEventPointer(&record);
}
bool GetInputGUIFlag()
{
    const InputManager* input = InputManager::Get();
    // Without an input manager the flag reads as false.
    return input != nullptr && input->guiFlag != 0;
}
void SetInputGUIFlag(int32_t value)
{
    // Any true value is stored as 1, and without an input manager the write is dropped.
    if (InputManager* input = InputManager::Get())
        input->guiFlag = Binding::ToBool(value) ? 1 : 0;
}
float GetLastInputTime()
{
    const GUIManager* manager = GUIManager::Get();
    // Answers 0 while there is no GUI manager; otherwise the time belongs to the current display,
    // not to that of an event.
    return manager != nullptr ? manager->GetLastInputTime(GUIState::CurrentDisplay()) : 0.0f;
}
// Passes on the low eight bits as a number and does not reduce them to 0 or 1, unlike
// SetInputGUIFlag: a 2 arrives as 2.
void SetDisplayFlag(int32_t value)
{
    if (GUIManager* manager = GUIManager::Get())
        manager->SetDisplayFlag(GUIState::CurrentDisplay(), uint8_t(value));
}

#define EVENT_ENTRY(name, function) BindNativeCall<&function>("Engine.GUI.GUIEvent::" name)

// Properties use the get_ and set_ prefixes that script accessors compile to. The end mark has to
// stay last, so new entries go above it.
const NativeCallBinding Calls[] = {
    EVENT_ENTRY("InitNative", InitNative),
    EVENT_ENTRY("ReleaseNative", ReleaseNative),
    EVENT_ENTRY("CopyNative", CopyNative),
    EVENT_ENTRY("get_rawType", GetType),
    EVENT_ENTRY("set_rawType", SetType),
    EVENT_ENTRY("get_type", GetFilteredType),
    EVENT_ENTRY("GetTypeForControl", GetTypeForControl),
    EVENT_ENTRY("GetPointerPosition", GetPointerPosition),
    EVENT_ENTRY("SetPointerPosition", SetPointerPosition),
    EVENT_ENTRY("GetDelta", GetDelta),
    EVENT_ENTRY("SetDelta", SetDelta),
    EVENT_ENTRY("set_button", SetButton),
    EVENT_ENTRY("get_modifiers", GetModifiers),
    EVENT_ENTRY("set_modifiers", SetModifiers),
    EVENT_ENTRY("get_pressure", GetPressure),
    EVENT_ENTRY("set_pressure", SetPressure),
    EVENT_ENTRY("set_clickCount", SetClickCount),
    EVENT_ENTRY("get_keyCode", GetKeyCode),
    EVENT_ENTRY("set_keyCode", SetKeyCode),
    EVENT_ENTRY("get_character", GetCharacter),
    EVENT_ENTRY("set_character", SetCharacter),
    EVENT_ENTRY("get_displayIndex", GetDisplayIndex),
    EVENT_ENTRY("set_displayIndex", SetDisplayIndex),
    EVENT_ENTRY("get_commandName", GetCommandName),
    EVENT_ENTRY("set_commandName", SetCommandName),
    EVENT_ENTRY("Use", Use),
    EVENT_ENTRY("PopEvent", PopQueued),
    EVENT_ENTRY("GetEventCount", GetQueuedEventCount),
    EVENT_ENTRY("MakeCurrent", MakeCurrent),
    EVENT_ENTRY("get_inputGUIFlag", GetInputGUIFlag),
    EVENT_ENTRY("set_inputGUIFlag", SetInputGUIFlag),
    EVENT_ENTRY("GetLastInputTime", GetLastInputTime),
    EVENT_ENTRY("SetDisplayFlag", SetDisplayFlag),
    NativeCallBinding::EndMark(),
};

#undef EVENT_ENTRY

}  // namespace

std::span<const NativeCallBinding> GUIEventBindings::Entries() { return Calls; }

uint32_t GUIEventBindings::RegisterAll() { return RegisterNativeCallTable(Calls); }
