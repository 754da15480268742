/*
 * Feeds queued input and per-display repaints through the linked behaviours and the GUI windows.
 * DispatchEvent loads the display's saved slice, runs a layout pass to learn each layout client's
 * depth, sorts the clients and hands them to RunInput or RunRepaint, then stores the slice back.
 * Lower depth means nearer the front: input walks the sorted list upwards, painting walks it
 * downwards. The caller and client lists are members that each full dispatch refills, so their
 * contents have no meaning between dispatches.
 */
#include "modules/ui/gui/gui_manager.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "graphics/texture/screen_manager.h"
#include "modules/ui/gui/gui_window.h"
#include "objects/user_permissions.h"
#include "runtime/input_event_queue.h"
#include "runtime/input_manager.h"
#include "runtime/time_manager.h"
#include "scripting/behaviour.h"

namespace {

constexpr MemoryLabel ManagerLabel = Label93;

// Where the pointer goes while the screen reports the cursor away: outside any rect.
constexpr float FarAwayPointer = -100000.0f;
// The screen manager's cursor state that sends the pointer far away.
constexpr int32_t CursorStateAway = 1;
// Keys that move keyboard focus (tab, and its back-tab form).
constexpr uint16_t FocusKeyTab = 9;
constexpr uint16_t FocusKeyBackTab = 25;

// Null before Create and after Destroy; both hook entry points test for that.
GUIManager* manager = nullptr;

// ---- Script behaviours as GUI callers ----------------------------------------------------------------

Behaviour* AsBehaviour(void* owner) { return static_cast<Behaviour*>(static_cast<EnabledComponent*>(owner)); }

// Bit n of the word stands for display n; DispatchEvent tests it against 1 << display.
int32_t BehaviourDisplayMask(void* owner) { return AsBehaviour(owner)->GuiWord(); }
bool BehaviourUsesLayout(void* owner) { return AsBehaviour(owner)->GuiFlag(); }
bool BehaviourCall(void* owner, int32_t layoutMode, int32_t second, int32_t display)
{
    return AsBehaviour(owner)->RunGui(layoutMode, second, display);
}
BehaviourGUIState* BehaviourObjectState(void* owner) { return AsBehaviour(owner)->GetOrCreateGuiState(); }

}  // namespace

GUIBehaviourAccess GUIManager::ScriptBehaviourAccess()
{
    GUIBehaviourAccess access;
    access.displayMask = &BehaviourDisplayMask;
    access.usesLayout = &BehaviourUsesLayout;
    access.call = &BehaviourCall;
    access.objectState = &BehaviourObjectState;
    return access;
}

// ---- The singleton ---------------------------------------------------------------------------------------

GUIManager::GUIManager() : behaviourAccess(ScriptBehaviourAccess())
{
    for (int32_t display = 0; display < GUIDisplayCount; ++display)
        lastEvents[display].Init(0);
}

GUIManager::~GUIManager()
{
    // The nodes are not freed here, so their group pointers are cleared; otherwise they would
    // point into a list that is gone. A null node is a gap left by an unlinked behaviour.
    for (const UpdateGroup::Member& member : behaviours.members)
        if (member.node != nullptr)
            member.node->group = nullptr;
    for (GUISavedSlice& slice : savedSlices) {
        GUIWindowManager::Destroy(slice.windowManager);
        DeleteLabelled(slice.namedControls, ManagerLabel);
        slice = GUISavedSlice();
    }
}

GUIManager* GUIManager::Get()
{
    return manager;
}

void GUIManager::Create()
{
    if (manager == nullptr)
        manager = NewLabelled<GUIManager>(ManagerLabel);
}

void GUIManager::Destroy()
{
    DeleteLabelled(manager, ManagerLabel);
    manager = nullptr;
}

void GUIManager::FrameHook()
{
    if (manager != nullptr)
        manager->ProcessInputEvents();
}

void GUIManager::RepaintDisplay(int32_t display)
{
    if (InputManager* input = InputManager::Get())
        input->guiFlag = 0;
    if (manager != nullptr)
        manager->Repaint(display);
}

// ---- The behaviour list ------------------------------------------------------------------------------------

void GUIManager::LinkBehaviour(UpdateListNode* node)
{
    // Removing first keeps a node that is linked again from having two entries; it moves to the
    // end of the list instead.
    BehaviourUpdateList::Remove(node);
    CloseListGaps();
    node->group = &behaviours;
    node->place = uint32_t(behaviours.members.size());
    behaviours.members.push_back(UpdateGroup::Member{node->owner, node});
}

void GUIManager::CloseListGaps()
{
    // While a dispatch walks the list by index, moving members would make it skip some, so the
    // gaps stay until the walk is over.
    if (behaviours.cleared == 0 || behaviours.running)
        return;
    // Packs the list in place and keeps its order. With members A, gap, C, A keeps place 0, C
    // moves to place 1 and the size falls from 3 to 2.
    uint32_t kept = 0;
    for (const UpdateGroup::Member& member : behaviours.members) {
        if (member.node == nullptr)
            continue;
        // The node's place has to follow its member, as it is the node's index in this list.
        member.node->place = kept;
        behaviours.members[kept++] = member;
    }
    behaviours.members.resize(kept);
    behaviours.cleared = 0;
}

// ---- Per-display values ------------------------------------------------------------------------------------

float GUIManager::GetLastInputTime(int32_t display) const
{
    return IsGUIDisplay(display) ? lastInputTime[display] : 0.0f;
}

void GUIManager::SetDisplayFlag(int32_t display, uint8_t value)
{
    if (IsGUIDisplay(display))
        displayFlags[display] = value;
}

uint8_t GUIManager::GetDisplayFlag(int32_t display) const
{
    return IsGUIDisplay(display) ? displayFlags[display] : 0;
}

// ---- The input pump and the repaint ------------------------------------------------------------------------

void GUIManager::ProcessInputEvents()
{
    InputEventQueue& queue = InputEventQueue::Get();
    // Taken before the dispatch loop, which erases used events: Repaint later starts from these
    // copies. A display with no new event keeps its earlier one.
    for (int32_t display = 0; display < GUIDisplayCount; ++display)
        if (const InputEvent* newest = queue.NewestForDisplay(display))
            lastEvents[display] = *newest;

    const TimeManager* time = TimeManager::Get();
    usedIndices.Resize(0);
    for (uint32_t index = 0; index < queue.Count(); ++index) {
        // The dispatch works on a copy, so a used event is remembered by its index and erased
        // after the loop, while the indices still match the queue.
        InputEvent event = *queue.At(index);
        if (event.type == InputEventType::PointerMove)
            continue;
        const bool marksInput = event.type == InputEventType::PointerPress ||
                                event.type == InputEventType::PointerRelease ||
                                event.type == InputEventType::KeyPress;
        if (marksInput && IsGUIDisplay(event.displayIndex) && time != nullptr)
            lastInputTime[event.displayIndex] = float(time->GetRealTime());
        DispatchEvent(event, true);
        if (event.type == InputEventType::Used)
            usedIndices.PushBack(index);
    }
    // Highest index first, so the earlier indices stay valid.
    for (uint32_t i = usedIndices.Size(); i > 0; --i)
        queue.EraseAt(usedIndices[i - 1]);
}

void GUIManager::Repaint(int32_t display)
{
    if (!IsGUIDisplay(display))
        return;
    // A copy, so that the stored event keeps its own type. The display is set as well, because an
    // entry that has had no input yet still holds what Init(0) gave it.
    InputEvent event = lastEvents[display];
    event.type = InputEventType::Repaint;
    event.displayIndex = display;
    DispatchEvent(event, false);
}

// ---- Dispatch ----------------------------------------------------------------------------------------------------

void GUIManager::DispatchEvent(InputEvent& event, bool isInput)
{
    const int32_t display = event.displayIndex;
    // Scripts can store any display index in an event; every per-display table has 8 entries.
    if (!IsGUIDisplay(display)) {
        ReportOnce(FormatString("A GUI event names display %d, which does not exist; it is not dispatched", display)
                       .c_str(),
                   ReportMode::Error, 0);
        return;
    }
    GUIState* statePointer = GUIState::At(display);
    if (statePointer == nullptr)
        return;
    GUIState& state = *statePointer;
    state.SetEvent(event);
    if (!GUIState::PushDisplay(display))
        return;
    GUISavedSlice& slice = savedSlices[display];
    // From here on, each way out has to store the slice, release the window handles and pop the
    // display, as the early return below also does.
    state.LoadSavedSlice(slice);
    state.scale = 1.0f;

    CloseListGaps();
    // An open permission request keeps the dispatch going even with an empty behaviour list, and
    // further down it keeps the behaviours from being called.
    const bool permissionPending = UserPermissions::GetState().requestedMask != 0;
    if (behaviours.members.empty() && !permissionPending) {
        state.StoreSavedSlice(slice);
        state.ReleaseWindowHandles();
        lastEventUsed = 0;
        GUIState::PopDisplay();
        return;
    }

    InputEvent& stateEvent = state.Event();
    if (const ScreenManager* screen = ScreenManager::Get(); screen != nullptr && screen->GetCursorState() == CursorStateAway)
        stateEvent.pointerPosition = Vector2f(FarAwayPointer, FarAwayPointer);
    // Kept because the layout pass overwrites the type and a control can turn it into Used.
    const int32_t rememberedType = stateEvent.type;
    // 0 means no focus key, 1 forward and -1 backward. Shift decides the direction for both key
    // codes.
    int32_t focusDirection = 0;
    if (rememberedType == InputEventType::KeyPress &&
        (stateEvent.keyCode == FocusKeyTab || stateEvent.keyCode == FocusKeyBackTab))
        focusDirection = (stateEvent.modifiers & InputModifierShift) != 0 ? -1 : 1;

    // The callers: behaviours without the uses-layout flag run at once, once per event.
    callers.Resize(0);
    bool usedEarly = false;
    // Display 3, for example, gives 1 << 3 = 8, so a behaviour with display mask 9 runs on
    // displays 0 and 3.
    const int32_t mask = 1 << display;
    if (!permissionPending) {
        behaviours.running = true;
        // A behaviour can link or unlink others while it runs. The size is therefore read again on
        // each turn, members are reached by index because a push can move the storage, and entries
        // with a null node are skipped.
        for (size_t index = 0; index < behaviours.members.size(); ++index) {
            void* owner = behaviours.members[index].owner;
            if (behaviours.members[index].node == nullptr || (behaviourAccess.displayMask(owner) & mask) == 0)
                continue;
            // Layout users are just collected here, as they need a layout pass before the real
            // event. They are collected even after an early use, while the remaining behaviours
            // without layout are then passed over.
            if (behaviourAccess.usesLayout(owner))
                callers.PushBack(Caller{owner, behaviourAccess.call, behaviourAccess.objectState});
            else if (!usedEarly)
                usedEarly = behaviourAccess.call(owner, 0, 0, display);
        }
        behaviours.running = false;
    } else {
        // The permission prompt's entity exists while its request is open; it has no GUI method
        // of its own here, so no behaviour takes the event meanwhile.
        UserPermissions::GetPromptComponent();
    }

    const bool hasModal = GUIWindowManager::HasModalWindow(state);
    clients.Resize(0);

    if (!callers.Empty()) {
        // The callers first see the event as Layout, whatever its real type, so that layout and
        // depth are known before input or painting.
        stateEvent.type = InputEventType::Layout;
        GUIWindowManager::BeginWindows(state, true, !hasModal);
        for (const Caller& caller : callers) {
            if (caller.userData == nullptr)
                continue;
            // The call comes before the depth is read, so a depth set by the GUI method counts in
            // the sort.
            caller.call(caller.userData, 1, 0, display);
            clients.PushBack(GUIClient{GUIState::At(display)->depth, caller.userData, caller.call, caller.objectState});
        }
        state.clipStack.Reset(stateEvent);
        GUIWindowManager::EndWindows(state, !hasModal);
        state.clipStack.EndEvent(stateEvent);
        // The stable sort keeps callers of equal depth in list order: depths 0, -1, 0 become -1,
        // then the first 0, then the second.
        std::stable_sort(clients.begin(), clients.end(),
                         [](const GUIClient& a, const GUIClient& b) { return a.depth < b.depth; });
        // Without this the real pass would run as a second layout.
        stateEvent.type = rememberedType;
    }

    if (isInput)
        RunInput(state, hasModal, usedEarly, rememberedType, display);
    else
        RunRepaint(state, hasModal, display);

    const bool used = stateEvent.type == InputEventType::Used || usedEarly;
    // Focus moves on if nobody used the key, so a control that takes tab for itself keeps it.
    if (focusDirection != 0 && !used && !clients.Empty())
        CycleFocus(state, focusDirection);

    state.StoreSavedSlice(slice);
    state.ReleaseWindowHandles();
    lastEventUsed = state.mouseUsed != 0 ? 1 : 0;
    if (lastEventUsed && guiUsedNotice != nullptr)
        guiUsedNotice();

    // The caller's event gets the final type; ProcessInputEvents reads it to decide whether to
    // erase the event from the queue.
    event.type = usedEarly ? InputEventType::Used : stateEvent.type;
    callers.Resize(0);
    GUIState::PopDisplay();
}

// Offers the event to the clients from the lowest depth up and stops at the first use. An event
// already used by a behaviour without layout reaches no client, but still gets the bookkeeping at
// the end.
void GUIManager::RunInput(GUIState& state, bool hasModal, bool usedEarly, int32_t rememberedType, int32_t display)
{
    InputEvent& stateEvent = state.Event();
    // The mark carries over from the previous dispatch, so a used press still counts during the
    // events after it, until a repaint or a dispatch with nothing to run clears it.
    state.mouseUsed = lastEventUsed;
    bool used = usedEarly;
    bool windowsHandled = false;
    for (uint32_t index = 0; index < clients.Size() && !used; ++index) {
        const GUIClient& client = clients[index];
        const bool last = index + 1 == clients.Size();
        bool windowsNow = false;
        // The windows get one turn per event. With depths -1, 0, 2, 5 and no modal window they
        // join the client of depth 2; with -1 and 0 they join the last one, 0. A modal window
        // moves the turn to the first client.
        if (!windowsHandled && (hasModal || last || client.depth > 0)) {
            GUIWindowManager::BeginWindows(state, true, !hasModal);
            windowsHandled = windowsNow = true;
        }
        // Either sign counts as use: the call's answer or the type left in the event.
        used = client.call(client.userData, 1, 0, display) || stateEvent.type == InputEventType::Used;
        if (windowsNow)
            GUIWindowManager::EndWindows(state, !hasModal);
    }
    // A press that nobody used takes keyboard focus away from the control that had it.
    if (rememberedType == InputEventType::PointerPress && !used)
        state.keyboardControl = 0;
    if (rememberedType == InputEventType::PointerPress || rememberedType == InputEventType::PointerRelease)
        state.mouseUsed |= used ? 1 : 0;
    if (used)
        stateEvent.type = InputEventType::Used;
}

// Paints from the highest depth down, so that the client that gets input first is painted over the
// others. The windows are begun once before the walk and finished at their place within it.
void GUIManager::RunRepaint(GUIState& state, bool hasModal, int32_t display)
{
    InputEvent& stateEvent = state.Event();
    state.mouseUsed = 0;
    lastEventUsed = 0;
    GUIWindowManager::BeginWindows(state, true, !hasModal);
    bool windowsDrawn = false;
    for (uint32_t walked = 0; walked < clients.Size(); ++walked) {
        const uint32_t index = clients.Size() - 1 - walked;
        const bool last = index == 0;
        // Mirrors the order in RunInput. Depths -1, 0, 2, 5 paint as 5, 2, windows, 0, -1. Testing
        // last first also keeps index - 1 from wrapping below zero.
        const bool drawWindowsAfter = !windowsDrawn && (last || clients[index - 1].depth <= 0);
        windowsDrawn = windowsDrawn || drawWindowsAfter;
        clients[index].call(clients[index].userData, 1, 0, display);
        if (drawWindowsAfter) {
            // The client just called may have left its own clips, so the windows start from a
            // reset stack.
            state.clipStack.Reset(stateEvent);
            GUIWindowManager::EndWindows(state, !hasModal);
            state.clipStack.EndEvent(stateEvent);
        }
    }
    // Painted after all clients and other windows, so the modal window ends up on top.
    if (hasModal) {
        state.clipStack.Reset(stateEvent);
        GUIWindowManager::RepaintModalWindow(state);
        state.clipStack.EndEvent(stateEvent);
    }
}

// Builds the list of control records that focus moves through. A focused window confines the cycle
// to its own controls; otherwise the records of all clients join in depth order, without those
// that are null.
void GUIManager::CycleFocus(GUIState& state, int32_t direction)
{
    DynamicArray<BehaviourGUIState*> list{Label68};
    if (BehaviourGUIState* focused = GUIWindowManager::FocusedWindowState(state)) {
        list.PushBack(focused);
    } else {
        for (const GUIClient& client : clients)
            if (BehaviourGUIState* record = client.objectState(client.userData))
                list.PushBack(record);
    }
    if (!list.Empty())
        state.SetKeyboardFocusByCycle(list.Data(), list.Size(), direction > 0);
}
