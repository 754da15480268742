/*
 * Keeps one state per display and answers, for the event in progress, which id a control has,
 * which control holds keyboard focus and which events reach it. A display is made current with
 * PushDisplay; LoadSavedSlice and StoreSavedSlice carry its lasting data in and out, and BeginGUI
 * and EndGUI bracket one GUI method. All states share the id counter and the hot control, which
 * live as long as at least one state does. The control-id code also collects the neighbours of the
 * focused control, which CycleKeyboardFocus reads later.
 */
#include "modules/ui/gui/gui_state.h"

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/ui/gui/gui_window.h"

namespace {

constexpr MemoryLabel StateLabel = Label93;
constexpr MemoryLabel TextLabel = Label69;

GUIState* states[GUIDisplayCount] = {};
GUISharedState* sharedState = nullptr;
int32_t displayStack[GUIDisplayStackCapacity] = {};
int32_t displayStackTop = -1;
GUIState::CurrentEventNotice currentEventNotice = nullptr;

bool IsFocusable(int32_t focusType)
{
    return focusType != GUIFocusType::Passive && focusType != GUIFocusType::Native;
}

}  // namespace

// ---- NamedControlMap ------------------------------------------------------------------------------

void NamedControlMap::Set(const CoreString& name, int32_t controlId, int32_t windowId)
{
    // One erase is enough because this step keeps each id under at most one name. After Set("a",
    // 5, -1), a call of Set("b", 5, -1) leaves only "b". The assignment below also replaces the id
    // that the name held before.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->second.controlId == controlId) {
            entries.erase(it);
            break;
        }
    }
    entries[name] = Entry{controlId, windowId};
}

const NamedControlMap::Entry* NamedControlMap::Find(const CoreString& name) const
{
    const auto it = entries.find(name);
    return it != entries.end() ? &it->second : nullptr;
}

const CoreString* NamedControlMap::NameOf(int32_t controlId) const
{
    // The map is keyed by name, so a search by id has to walk it.
    for (const auto& [name, entry] : entries)
        if (entry.controlId == controlId)
            return &name;
    return nullptr;
}

// ---- The states of the displays ------------------------------------------------------------------

GUIState::GUIState(int32_t display) : shared(sharedState), displayIndex(display)
{
    event = NewLabelled<InputEvent>(StateLabel);
    event->Init(display);
}

GUIState::~GUIState()
{
    // Only the call's texts and an owned event are freed. The window manager and the named-control
    // map are lent by the saved slice, so they outlive the state.
    FreeCallTexts();
    if (ownsEvent)
        DeleteLabelled(event, StateLabel);
}

bool GUIState::Create(int32_t display)
{
    // A display that already has a state answers false as well, and its state stays as it is.
    if (!IsGUIDisplay(display) || states[display] != nullptr)
        return false;
    // This has to come before the state is made, because the constructor copies the pointer into
    // its shared field.
    if (sharedState == nullptr)
        sharedState = NewLabelled<GUISharedState>(StateLabel);
    states[display] = NewLabelled<GUIState>(StateLabel, display);
    return true;
}

void GUIState::Destroy(int32_t display)
{
    if (!IsGUIDisplay(display))
        return;
    DeleteLabelled(states[display], StateLabel);
    states[display] = nullptr;
    // Every remaining state still points at the shared state, so it may go only when all the slots
    // are empty.
    for (const GUIState* state : states)
        if (state != nullptr)
            return;
    DeleteLabelled(sharedState, StateLabel);
    sharedState = nullptr;
}

GUIState* GUIState::At(int32_t display)
{
    // Scripts can store any display index in an event: every per-display table has 8 entries.
    if (!IsGUIDisplay(display)) {
        ReportOnce(FormatString("The GUI has no display %d (displays are 0 to %d)", display, GUIDisplayCount - 1)
                       .c_str(),
                   ReportMode::Error, 0);
        return nullptr;
    }
    return states[display];
}

GUIState& GUIState::Current()
{
    // The slot is dereferenced as it is: the current display must have a created state, and
    // PushDisplay checks the index range only.
    return *states[CurrentDisplay()];
}

bool GUIState::PushDisplay(int32_t display)
{
    if (!IsGUIDisplay(display)) {
        ReportAt(FormatString("The GUI cannot make display %d current", display).c_str(), ReportMode::Error);
        return false;
    }
    // A nested dispatch beyond the stack's depth does not run.
    if (displayStackTop + 1 >= GUIDisplayStackCapacity) {
        ReportAt("GUI dispatches are nested too deeply; the event is not dispatched", ReportMode::Error);
        return false;
    }
    // displayStackTop is the index of the top entry, with -1 for an empty stack. At 127 all 128
    // entries are in use and the check above refuses the next push.
    displayStack[++displayStackTop] = display;
    return true;
}

void GUIState::PopDisplay()
{
    // Pop only after a PushDisplay that answered true; a pop after a refused push would remove the
    // entry of the enclosing dispatch.
    if (displayStackTop >= 0)
        --displayStackTop;
}

int32_t GUIState::CurrentDisplay()
{
    return displayStackTop >= 0 ? displayStack[displayStackTop] : 0;
}

GUISharedState& GUIState::Shared()
{
    return *sharedState;
}

void GUIState::SetCurrentEventNotice(CurrentEventNotice notice)
{
    currentEventNotice = notice;
}

// ---- The event ------------------------------------------------------------------------------------

void GUIState::SetEvent(const InputEvent& source)
{
    // The notice gets the display stored in the source event, not this state's displayIndex. It
    // may replace the event pointer through SetEventPointer, so the copy has to follow it.
    if (currentEventNotice != nullptr)
        currentEventNotice(source.displayIndex);
    *event = source;
}

void GUIState::SetEventPointer(InputEvent* source)
{
    // Without this return, passing the state's own event would free it and then keep the pointer
    // to it.
    if (source == event)
        return;
    if (ownsEvent)
        DeleteLabelled(event, StateLabel);
    event = source;
    ownsEvent = 0;
}

void GUIState::ForgetEvent(const InputEvent* source)
{
    // Several displays may point at the same event, so all states are searched. The copy reads
    // source, which must still be alive here.
    for (GUIState* state : states) {
        if (state == nullptr || state->ownsEvent || state->event != source)
            continue;
        state->event = NewLabelled<InputEvent>(StateLabel, *source);
        state->ownsEvent = 1;
    }
}

// ---- The saved slice --------------------------------------------------------------------------------

void GUIState::LoadSavedSlice(const GUISavedSlice& slice)
{
    // Only pointers are copied for the window manager and the names, so during the dispatch the
    // slice and the state refer to the same objects.
    keyboardControl = slice.keyboardControl;
    keyboardFocusShown = slice.keyboardFocusShown;
    windowManager = slice.windowManager;
    namedControls = slice.namedControls;
}

void GUIState::StoreSavedSlice(GUISavedSlice& slice) const
{
    // The store is needed even if the slice was loaded from the same place: RequestControlID makes
    // the named-control map on first use, and the slice learns of it only here.
    slice.keyboardControl = keyboardControl;
    slice.keyboardFocusShown = keyboardFocusShown;
    slice.windowManager = windowManager;
    slice.namedControls = namedControls;
}

void GUIState::ReleaseWindowHandles()
{
    if (windowManager != nullptr)
        windowManager->ReleaseHandles();
}

// ---- GUI calls ----------------------------------------------------------------------------------------

void GUIState::BeginGUI(BehaviourGUIState* state)
{
    // The drawing settings start afresh for each GUI method, so a colour or a disabled flag left
    // by one does not reach the next. A null record is allowed; control ids then come straight
    // from the shared counter.
    objectState = state;
    color = backgroundColor = contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    enabled = 1;
    changed = 0;
    depth = 1;
    if (objectState != nullptr)
        objectState->Reset();
    ++nestingCount;
}

void GUIState::EndGUI()
{
    // A name that no control took is dropped here, so it cannot attach to a control of the next
    // GUI method. Tooltips go too, so whoever shows them must read them before this call.
    FreeCallTexts();
    --nestingCount;
    objectState = nullptr;
}

void GUIState::FreeCallTexts()
{
    DeleteLabelled(pendingName, StateLabel);
    DeleteLabelled(mouseTooltip, TextLabel);
    DeleteLabelled(keyboardTooltip, TextLabel);
    // The pointers are cleared because this runs at every EndGUI and again in the destructor; a
    // pointer left behind would be freed twice.
    pendingName = nullptr;
    mouseTooltip = nullptr;
    keyboardTooltip = nullptr;
}

// ---- Control ids --------------------------------------------------------------------------------------

int32_t GUIState::RequestControlID(int32_t hint, int32_t focusType)
{
    // Without a record there is nothing to remember the hint in, so every request gets a new id.
    // This return and the next leave a pending name untouched.
    if (objectState == nullptr)
        return shared->nextControlId++;
    if (event->type == InputEventType::Used)
        return -1;
    const bool focusable = IsFocusable(focusType);
    const uint32_t index = objectState->FindOrAddEntry(hint, focusable, shared->nextControlId);
    const int32_t id = objectState->entries[index].id;

    // Notes the focused control's neighbours for CycleKeyboardFocus. With focusable controls 10,
    // 11, 12 and 13 and the keyboard on 11, a record still searching gets first 10 and previous
    // 10, is Found at 11, gets next 12, and ends with last 13. Disabled controls are left out, so
    // the focus skips them.
    if (event->type == InputEventType::KeyPress && enabled == 1 && focusable) {
        BehaviourGUIState& record = *objectState;
        if (record.cycleState == FocusCycleState::Searching) {
            if (record.first == BehaviourGUIState::NoId)
                record.first = id;
            if (id == keyboardControl) {
                record.cycleState = FocusCycleState::Found;
                record.hasKeyboardControl = 1;
            } else {
                record.previous = id;
            }
        } else if (record.cycleState == FocusCycleState::Found) {
            record.next = id;
            record.cycleState = FocusCycleState::FoundAfter;
        }
        record.last = id;
    }

    // A native control leaves the name pending for the next control that can take it.
    if (focusType != GUIFocusType::Native && pendingName != nullptr) {
        if (namedControls == nullptr)
            namedControls = NewLabelled<NamedControlMap>(StateLabel);
        namedControls->Set(*pendingName, id, currentWindowId);
        DeleteLabelled(pendingName, StateLabel);
        pendingName = nullptr;
    }
    return id;
}

int32_t GUIState::GetControlIDWithRect(int32_t hint, int32_t focusType, const Rectf& rect)
{
    const int32_t id = GetControlID(hint, focusType);
    // A used event took no entry, so the one before the cursor could belong to another control and
    // its rect would be overwritten. A layout event stores no rect either.
    if (objectState == nullptr || event->type == InputEventType::Layout || event->type == InputEventType::Used ||
        !IsFocusable(focusType) || objectState->cursor == 0)
        return id;
    // The cursor stands just past the entry that the id came from, hence the minus one.
    objectState->entries[objectState->cursor - 1].rect = rect;
    return id;
}

// ---- Named controls and keyboard focus --------------------------------------------------------------------

void GUIState::SetNameOfNextControl(const char* name)
{
    DeleteLabelled(pendingName, StateLabel);
    // A null name becomes an empty string, which still counts as a pending name. A name set
    // earlier and not yet taken is replaced.
    pendingName = NewLabelled<CoreString>(StateLabel, name != nullptr ? name : "");
}

void GUIState::FocusControl(const char* name)
{
    // An unknown or null name is not ignored: it clears the keyboard control (0) and passes window
    // -1 on to FocusWindow.
    const NamedControlMap::Entry* entry =
        namedControls != nullptr && name != nullptr ? namedControls->Find(CoreString(name)) : nullptr;
    keyboardControl = entry != nullptr ? entry->controlId : 0;
    GUIWindowManager::FocusWindow(*this, entry != nullptr ? entry->windowId : -1);
}

CoreString GUIState::GetNameOfFocusedControl() const
{
    if (namedControls == nullptr)
        return CoreString();
    const CoreString* name = namedControls->NameOf(keyboardControl);
    return name != nullptr ? *name : CoreString();
}

int32_t GUIState::CycleKeyboardFocus(BehaviourGUIState* const* list, uint32_t count, bool forward)
{
    if (count == 0)
        return 0;
    // The holder is the first record that met the focused control in the last key press; -1 when
    // none did.
    int32_t holder = -1;
    for (uint32_t index = 0; index < count; ++index) {
        if (list[index]->hasKeyboardControl) {
            holder = int32_t(index);
            break;
        }
    }
    const int32_t n = int32_t(count);
    if (forward) {
        if (holder >= 0 && list[holder]->next != BehaviourGUIState::NoId)
            return list[holder]->next;
        // The holder had no later control, so the search goes on with the first control of the
        // following records and wraps round. With 3 records and holder 1 it visits 2, 0 and 1, so
        // a lone record cycles back to its own first control.
        const int32_t start = holder >= 0 ? (holder + 1) % n : 0;
        for (int32_t visit = 0; visit < n; ++visit)
            if (const int32_t first = list[(start + visit) % n]->first; first != BehaviourGUIState::NoId)
                return first;
        return 0;
    }
    if (holder >= 0 && list[holder]->previous != BehaviourGUIState::NoId)
        return list[holder]->previous;
    // The mirror of the forward search, taking each record's last control. With 3 records and
    // holder 1 it visits 0, 2 and 1; without a holder it goes 2, 1, 0.
    const int32_t end = holder >= 0 ? holder : 0;
    int32_t index = holder >= 0 ? (holder - 1 + n) % n : n - 1;
    for (int32_t visit = 0; visit < n; ++visit) {
        if (const int32_t last = list[index]->last; last != BehaviourGUIState::NoId)
            return last;
        if (index == end)
            break;
        index = (index - 1 + n) % n;
    }
    return 0;
}

void GUIState::SetKeyboardFocusByCycle(BehaviourGUIState* const* list, uint32_t count, bool forward)
{
    // When no record met a focusable control the answer is 0, which clears the keyboard focus.
    keyboardControl = CycleKeyboardFocus(list, count, forward);
}

// ---- Event filters ---------------------------------------------------------------------------------------

int32_t GUIState::FilterEventType(const InputEvent& source) const
{
    const int32_t type = source.type;
    // A disabled GUI still has to lay out and repaint; all other types except Used become Ignore.
    if (enabled == 0) {
        const bool passes =
            type == InputEventType::Repaint || type == InputEventType::Layout || type == InputEventType::Used;
        return passes ? type : InputEventType::Ignore;
    }
    if (clipStack.PointerInside())
        return type;
    // Outside the clip only these types are hidden. A PointerDrag, a Scroll or a key event passes,
    // so a control can go on following a drag that left its clip area.
    const bool pointerButton = type == InputEventType::PointerPress || type == InputEventType::PointerRelease ||
                               type == InputEventType::DragUpdate || type == InputEventType::DragPerform ||
                               type == InputEventType::ContextClick;
    return pointerButton ? InputEventType::Ignore : type;
}

int32_t GUIState::GetTypeForControl(const InputEvent& source, int32_t controlId) const
{
    const int32_t hot = shared->hotControl;
    if (hot == 0)
        return FilterEventType(source);
    // The comparisons rely on the numeric order of InputEventType. Types above Scroll pass
    // unchanged, even when the GUI is disabled. Types up to PointerDrag need the pointer inside
    // the clip or this control to be hot; those between the two also reach the keyboard control.
    // With hot control 5, keyboard control 7 and the pointer outside, a Scroll reaches 5 and 7,
    // while 8 gets Ignore.
    const int32_t type = source.type;
    if (type > InputEventType::Scroll)
        return type;
    const bool reaches = clipStack.PointerInside() || hot == controlId;
    if (type <= InputEventType::PointerDrag)
        return enabled != 0 && reaches ? type : InputEventType::Ignore;
    return enabled != 0 && (reaches || keyboardControl == controlId) ? type : InputEventType::Ignore;
}

// ---- Tooltips ---------------------------------------------------------------------------------------------

void GUIState::SetMouseTooltip(const GUIText& text)
{
    // The last control that sets a tooltip within a GUI call wins. The state keeps its own copy
    // until FreeCallTexts.
    DeleteLabelled(mouseTooltip, TextLabel);
    mouseTooltip = NewLabelled<GUIText>(TextLabel, text);
}

void GUIState::SetKeyboardTooltip(const GUIText& text)
{
    DeleteLabelled(keyboardTooltip, TextLabel);
    keyboardTooltip = NewLabelled<GUIText>(TextLabel, text);
}
