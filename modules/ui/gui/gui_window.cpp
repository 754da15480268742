/*
 * Keeps GUI windows between events, picks the one window an input event goes to, and runs its
 * contents. A dispatch calls BeginWindows, then lets the clients declare windows through DoWindow,
 * then calls EndWindows, and RepaintModalWindow paints the modal window last. Hit tests and
 * painting rely on the array being sorted front to back, so changes of order only set a depth and
 * the sort follows before the next walk. Contents run through OnGUI, which sets current, the field
 * DragWindow needs and DoWindow refuses. Handles taken by a declaration outlive a layout event, so
 * BeginWindows can run a window in the next event before it is declared again.
 */
#include "modules/ui/gui/gui_window.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "scripting/script_api.h"

namespace {

constexpr MemoryLabel WindowLabel = Label93;
// The empty bounding-rect accumulator: every rect's origin is below it and its far edge above.
constexpr float BoundsStart = 1.0e9f;

// Shared by the managers of all displays. OnGUI tests each pointer, so either call may be left
// null.
GUIWindowCalls windowCalls;

// The one drag under way: where the pointer grabbed the window, and the window's size.
Vector2f dragOffset;
// The size is taken once at the press, so a drag moves the window without taking up a size change
// made meanwhile.
Vector2f dragSize;

// m (p, 0, 1) without the projective divide.
Vector2f TransformNoDivide(const Matrix4x4f& m, const Vector2f& p)
{
    // Column 3 holds the translation. Column 2 is left out because z is 0.
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

void ReportWindowError(const char* message)
{
    ReportAt(message, ReportMode::Error);
}

void ReplaceHandle(ScriptGCHandle& handle, ScriptObjectPtr object)
{
    // The old handle is freed before the new one is taken, so a window declared again in event
    // after event holds at most one handle per object. A null object leaves the handle invalid,
    // which ReleaseHandles skips.
    if (handle != InvalidScriptGCHandle)
        ScriptGCHandles::Free(handle);
    handle = object != nullptr ? ScriptGCHandles::NewPinned(object) : InvalidScriptGCHandle;
}

// What BeginWindows and EndWindows put back after running windows.
struct SavedLook {
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;

    explicit SavedLook(const GUIState& state)
        : matrix(state.clipStack.GetMatrix()),
          color(state.color),
          backgroundColor(state.backgroundColor),
          contentColor(state.contentColor),
          enabled(state.enabled)
    {
    }
    void Restore(GUIState& state) const
    {
        // The matrix goes back together with the event, since setting it also changes the event's
        // pointer position; WindowUnderPointer depends on that same effect.
        state.clipStack.SetMatrix(state.Event(), matrix);
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
    }
};

}  // namespace

void GUIWindow::ReleaseHandles()
{
    // Each handle is set to invalid once freed, so releasing twice does no harm. EndWindows and
    // RepaintModalWindow can both do so in one dispatch.
    for (ScriptGCHandle* handle : {&function, &passThrough, &style}) {
        if (*handle != InvalidScriptGCHandle)
            ScriptGCHandles::Free(*handle);
        *handle = InvalidScriptGCHandle;
    }
}

void GUIWindowManager::SetCalls(const GUIWindowCalls& calls)
{
    windowCalls = calls;
}

// ---- Life of the manager ------------------------------------------------------------------------------

void GUIWindowManager::Destroy(GUIWindowManager* manager)
{
    if (manager == nullptr)
        return;
    // GUIWindow has no destructor that frees its script handles, so they must go before the
    // windows are deleted. The modal window is deleted separately because the array does not hold
    // it.
    manager->ReleaseHandles();
    for (GUIWindow* window : manager->windows)
        DeleteLabelled(window, WindowLabel);
    DeleteLabelled(manager->modal, WindowLabel);
    DeleteLabelled(manager, WindowLabel);
}

void GUIWindowManager::ReleaseHandles()
{
    for (GUIWindow* window : windows)
        window->ReleaseHandles();
    if (modal != nullptr)
        modal->ReleaseHandles();
}

// The modal window is looked at last, and only its own id finds it. A null result means that no
// window with this id is alive.
GUIWindow* GUIWindowManager::FindWindow(int32_t id)
{
    for (GUIWindow* window : windows)
        if (window->id == id)
            return window;
    return modal != nullptr && modal->id == id ? modal : nullptr;
}

// Stable, so windows of equal depth keep their array order. Example: windows at depths 0 and 1 are
// joined by a new one at -1; it sorts first, and the three are renumbered 0, 1, 2. Renumbering
// leaves -1 free for the next window that has to come to the front.
void GUIWindowManager::SortWindows()
{
    std::stable_sort(windows.begin(), windows.end(),
                     [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (uint32_t index = 0; index < windows.Size(); ++index)
        windows[index]->depth = int32_t(index);
    needsSort = 0;
}

// Closes the gap by moving later windows down one place, so a caller walking the array must go
// from the end to the start. The sort is requested because the remaining depths now have a hole.
void GUIWindowManager::DropWindow(uint32_t index)
{
    GUIWindow* window = windows[index];
    window->ReleaseHandles();
    DeleteLabelled(window, WindowLabel);
    for (uint32_t later = index + 1; later < windows.Size(); ++later)
        windows[later - 1] = windows[later];
    windows.Resize(windows.Size() - 1);
    needsSort = 1;
}

// Returns the first hit, which is the front-most window only while the array is sorted. The modal
// window is tried before the others.
GUIWindow* GUIWindowManager::WindowUnderPointer(GUIState& state)
{
    if (modal != nullptr && GUIRectContains(modal->rect, state.Event().pointerPosition))
        return modal;
    for (GUIWindow* window : windows) {
        // The pointer is converted on a copy, so the real event keeps its position. The clip stack
        // does keep the last matrix tried; BeginWindows and EndWindows put the caller's back
        // through SavedLook.
        InputEvent probe = state.Event();
        state.clipStack.SetMatrix(probe, window->matrix);
        if (GUIRectContains(window->rect, probe.pointerPosition))
            return window;
    }
    return nullptr;
}

// ---- Declaration ------------------------------------------------------------------------------------------

Rectf GUIWindowManager::DoWindow(GUIState& state, const GUIWindowDeclaration& declaration)
{
    // The manager is made only here, which is why the other static methods accept a state without
    // one.
    if (state.windowManager == nullptr)
        state.windowManager = NewLabelled<GUIWindowManager>(WindowLabel);
    GUIWindowManager& manager = *state.windowManager;
    // current is set only while OnGUI runs a window. Refusing a declaration then also keeps the
    // array from growing or shifting while EndWindows walks it.
    if (manager.current != nullptr) {
        ReportWindowError("A GUI window cannot be declared inside a window function");
        return Rectf();
    }
    // The id alone identifies a window, so two declarations with the same id in one event share a
    // window and the later one overwrites the earlier.
    GUIWindow* window = manager.FindWindow(declaration.id);

    if (window == nullptr) {
        // A refused new modal window is never created, and the caller gets its own rect back. An
        // existing window refused below stays an ordinary window and the rest of its declaration
        // still applies.
        if (declaration.modal && manager.modal != nullptr) {
            ReportWindowError("Only one GUI window can be modal at a time");
            return declaration.rect;
        }
        window = NewLabelled<GUIWindow>(WindowLabel);
        window->id = declaration.id;
        if (declaration.modal) {
            manager.modal = window;
        } else {
            manager.windows.PushBack(window);
            manager.needsSort = 1;
        }
    } else if (declaration.modal && window != manager.modal) {
        // An existing window turns modal by moving its pointer out of the array. The object itself
        // stays, and with it the control state in objectState.
        if (manager.modal == nullptr) {
            uint32_t index = 0;
            // Needs no bounds check: FindWindow returned this window and it is not the modal one,
            // so it must be in the array.
            while (manager.windows[index] != window)
                ++index;
            for (uint32_t later = index + 1; later < manager.windows.Size(); ++later)
                manager.windows[later - 1] = manager.windows[later];
            manager.windows.Resize(manager.windows.Size() - 1);
            manager.modal = window;
            manager.needsSort = 1;
        } else {
            ReportWindowError("Only one GUI window can be modal at a time");
        }
    }

    // A drag or move beats the declared rect for one declaration only. The caller has to store the
    // returned rect and declare it next time, or the window jumps back to the old place.
    if (window->moved)
        window->moved = 0;
    else
        window->rect = declaration.rect;
    if (declaration.title != nullptr)
        window->title = *declaration.title;
    ReplaceHandle(window->function, declaration.function);
    ReplaceHandle(window->passThrough, declaration.passThrough);
    ReplaceHandle(window->style, declaration.style);
    window->hasFunction = declaration.function != nullptr ? 1 : 0;
    window->used = 1;
    // The look in force at the declaration is stored because the contents run later, when the
    // state may hold other colours or another matrix. OnGUI puts these values back first.
    window->enabled = state.enabled != 0 ? 1 : 0;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clipStack.GetMatrix();
    window->forceRect = declaration.forceRect ? 1 : 0;
    return window->rect;
}

// ---- Running a window -------------------------------------------------------------------------------------

void GUIWindowManager::OnGUI(GUIWindow& window, GUIState& state)
{
    GUIWindowManager& manager = *state.windowManager;
    InputEvent& event = state.Event();
    // Colours, enabled flag and matrix are not restored here. BeginWindows and EndWindows do that
    // once, after all their windows have run.
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled;
    state.clipStack.SetMatrix(event, window.matrix);
    manager.current = &window;

    const bool repaint = event.type == InputEventType::Repaint;
    // Tested after the window's matrix is set and before its clip is pushed, since rect is
    // expressed in the space outside that clip.
    const bool pointerInside = GUIRectContains(window.rect, event.pointerPosition);
    if (repaint && pointerInside)
        state.mouseUsed = 1;
    const int32_t savedFocusShown = state.keyboardFocusShown;
    const bool focused = manager.focusedId == window.id;
    // The background shows focus only if the window is focused and focus was being shown already.
    // For the contents, the flag is set again below from the window's focus alone.
    state.keyboardFocusShown = focused && savedFocusShown != 0 ? 1 : 0;
    if (repaint && windowCalls.drawBackground != nullptr)
        windowCalls.drawBackground(window, state, pointerInside, focused);

    state.clipStack.Push(event, window.rect, 0.0f, 0.0f, Vector2f(), false);
    // The contents get the window's own control record, so the surrounding object's record and
    // window id are saved here and put back after EndGUI.
    BehaviourGUIState* savedObjectState = state.objectState;
    const int32_t savedWindowId = state.currentWindowId;
    state.BeginGUI(&window.objectState);
    state.currentWindowId = window.id;
    state.keyboardFocusShown = focused ? 1 : 0;
    if (windowCalls.callFunction != nullptr)
        windowCalls.callFunction(window, state);
    state.EndGUI();
    state.objectState = savedObjectState;
    state.currentWindowId = savedWindowId;
    state.clipStack.Pop(event);
    // Cleared as soon as the contents are done, so a later DragWindow or DoWindow call is not
    // taken as coming from inside this window.
    manager.current = nullptr;
    state.keyboardFocusShown = savedFocusShown;
}

// ---- The dispatcher's passes ------------------------------------------------------------------------------

void GUIWindowManager::BeginWindows(GUIState& state, bool resetClip, bool noModal)
{
    GUIWindowManager* manager = state.windowManager;
    if (manager == nullptr)
        return;
    InputEvent& event = state.Event();
    // Taken before the clip stack is reset, so that the caller's matrix is the one restored.
    const SavedLook saved(state);
    if (resetClip)
        state.clipStack.Reset(event);
    // Windows declared or reordered since the last sort must be in place before the pointer is
    // tested against them.
    if (manager->needsSort)
        manager->SortWindows();

    GUIWindow* modalWindow = noModal ? nullptr : manager->modal;
    GUIWindow* target = nullptr;
    switch (event.type) {
    case InputEventType::PointerPress:
        // Focus is dropped first, so a press outside all windows leaves none focused. A window
        // that is hit gets depth -1, below the 0 of the current front window, and is sorted to the
        // front at once.
        manager->focusedId = -1;
        target = modalWindow != nullptr ? modalWindow : manager->WindowUnderPointer(state);
        if (target != nullptr) {
            target->depth = -1;
            manager->focusedId = target->id;
            manager->SortWindows();
        }
        break;
    case InputEventType::PointerRelease:
    case InputEventType::PointerMove:
    case InputEventType::PointerDrag:
        // While a control holds the pointer, the event goes to the focused window, not the one
        // underneath. A drag therefore goes on when the pointer leaves its window.
        if (modalWindow != nullptr)
            target = modalWindow;
        else if (state.shared->hotControl == 0)
            target = manager->WindowUnderPointer(state);
        else
            target = manager->FindWindow(manager->focusedId);
        break;
    case InputEventType::Scroll:
    case InputEventType::DragUpdate:
    case InputEventType::DragPerform:
    case InputEventType::DragExit:
        target = modalWindow != nullptr ? modalWindow : manager->WindowUnderPointer(state);
        break;
    case InputEventType::Repaint:
        // Windows paint after the clients; here only the clients' hover is decided.
        state.shared->hoverAllowed =
            modalWindow != nullptr || manager->WindowUnderPointer(state) != nullptr ? 0 : 1;
        break;
    case InputEventType::Layout:
        // Starts the layout's roll call: DoWindow sets used again, and EndWindows drops the
        // windows still at 0. The modal window takes part only when noModal is false, in both
        // passes.
        for (GUIWindow* window : manager->windows)
            window->used = 0;
        if (!noModal && manager->modal != nullptr)
            manager->modal->used = 0;
        break;
    default:
        // Other events, such as keys, go to the window with keyboard focus, or to the modal window
        // if there is one.
        target = modalWindow != nullptr ? modalWindow : manager->FindWindow(manager->focusedId);
        break;
    }

    if (target != nullptr && target->hasFunction)
        OnGUI(*target, state);
    if (modalWindow != nullptr) {
        // Nothing behind the modal window reacts to the pointer.
        const int32_t type = event.type;
        // The type is read after the modal window ran, so an event it marked Used stays Used.
        // Releases, moves and drags are let through while a control is hot, so the control that
        // holds the pointer can still finish.
        if (type == InputEventType::PointerPress || type == InputEventType::Scroll)
            event.type = InputEventType::Ignore;
        else if ((type == InputEventType::PointerRelease || type == InputEventType::PointerMove ||
                  type == InputEventType::PointerDrag) &&
                 state.shared->hotControl == 0)
            event.type = InputEventType::Ignore;
    }
    saved.Restore(state);
    if (resetClip)
        state.clipStack.EndEvent(event);
}

void GUIWindowManager::EndWindows(GUIState& state, bool noModal)
{
    GUIWindowManager* manager = state.windowManager;
    if (manager == nullptr)
        return;
    InputEvent& event = state.Event();
    const SavedLook saved(state);
    GUIWindow* modalWindow = noModal ? nullptr : manager->modal;

    if (event.type == InputEventType::Repaint) {
        GUIWindow* front = modalWindow != nullptr ? modalWindow : manager->WindowUnderPointer(state);
        // Painted from the last index to 0, so the front-most window lands on top: three windows
        // run as 2, 1, 0. Only the window under the pointer may show hover, and none of these may
        // while a modal window is active.
        for (uint32_t walked = 0; walked < manager->windows.Size(); ++walked) {
            GUIWindow* window = manager->windows[manager->windows.Size() - 1 - walked];
            state.shared->hoverAllowed = window == front && modalWindow == nullptr ? 1 : 0;
            OnGUI(*window, state);
        }
        // With an active modal window hover stays off until RepaintModalWindow turns it on again.
        state.shared->hoverAllowed = noModal || manager->modal == nullptr ? 1 : 0;
    } else if (event.type == InputEventType::Layout) {
        bool focusKept = false;
        // Walked backwards because DropWindow shifts later windows down. Dropping index 1 of 3
        // moves window 2 to index 1, and that one has already been checked.
        for (uint32_t walked = manager->windows.Size(); walked > 0; --walked) {
            const uint32_t index = walked - 1;
            if (!manager->windows[index]->used)
                manager->DropWindow(index);
            else if (manager->windows[index]->id == manager->focusedId)
                focusKept = true;
        }
        if (!noModal && manager->modal != nullptr && !manager->modal->used) {
            manager->modal->ReleaseHandles();
            DeleteLabelled(manager->modal, WindowLabel);
            manager->modal = nullptr;
        }
        if (!focusKept)
            manager->focusedId = -1;
        // Sorting comes after the drops and before any contents run, so the layout sees only live
        // windows, in their final order.
        if (manager->needsSort)
            manager->SortWindows();
        if (!noModal && manager->modal != nullptr)
            OnGUI(*manager->modal, state);
        for (uint32_t index = 0; index < manager->windows.Size(); ++index)
            OnGUI(*manager->windows[index], state);
    }
    saved.Restore(state);
    // Handles are kept after a layout event for the next BeginWindows, and kept for an active
    // modal window because RepaintModalWindow still has to run it and then releases them.
    if (event.type != InputEventType::Layout && (noModal || manager->modal == nullptr))
        manager->ReleaseHandles();
}

// Must come after EndWindows, so that the modal window covers what was painted there. It also does
// the release that EndWindows put off.
void GUIWindowManager::RepaintModalWindow(GUIState& state)
{
    GUIWindowManager* manager = state.windowManager;
    if (manager == nullptr)
        return;
    const int32_t type = state.Event().type;
    if (type == InputEventType::Repaint) {
        state.shared->hoverAllowed = 1;
        if (manager->modal != nullptr)
            OnGUI(*manager->modal, state);
    }
    if (type != InputEventType::Layout)
        manager->ReleaseHandles();
}

// ---- Focus, order and place ---------------------------------------------------------------------------------

void GUIWindowManager::DragWindow(GUIState& state, const Rectf& dragRect)
{
    GUIWindowManager* manager = state.windowManager;
    if (manager == nullptr || manager->current == nullptr) {
        ReportWindowError("A GUI window can only be dragged from inside its window function");
        return;
    }
    GUIWindow& window = *manager->current;
    InputEvent& event = state.Event();
    const int32_t id = state.GetControlID(0, GUIFocusType::Native);
    const Vector2f absolute = state.clipStack.AbsolutePointer();
    switch (state.GetTypeForControl(event, id)) {
    case InputEventType::PointerPress:
        if (GUIRectContains(dragRect, event.pointerPosition)) {
            state.shared->hotControl = id;
            event.type = InputEventType::Used;
            // Corner and pointer are compared in absolute space. Example with a matrix that scales
            // by 2: a window at (100, 50) has its corner at (200, 100), so a press at (220, 120)
            // stores the offset (20, 20).
            const Vector2f corner = TransformNoDivide(window.matrix, Vector2f(window.rect.x, window.rect.y));
            dragOffset = Vector2f(absolute.x - corner.x, absolute.y - corner.y);
            dragSize = Vector2f(window.rect.width, window.rect.height);
        }
        break;
    case InputEventType::PointerRelease:
        if (state.shared->hotControl == id) {
            state.shared->hotControl = 0;
            event.type = InputEventType::Used;
        }
        break;
    case InputEventType::PointerDrag:
        if (state.shared->hotControl == id) {
            // The inverse matrix leads back to the window's space. Continuing the example, a drag
            // to (260, 140) less the offset gives (240, 120), and the window moves to (120, 60).
            Matrix4x4f inverse;
            Matrix4x4f::InvertFull(window.matrix, inverse);
            const Vector2f position =
                TransformNoDivide(inverse, Vector2f(absolute.x - dragOffset.x, absolute.y - dragOffset.y));
            window.rect = Rectf(position.x, position.y, dragSize.x, dragSize.y);
            window.moved = 1;
            event.type = InputEventType::Used;
        }
        break;
    default:
        break;
    }
}

void GUIWindowManager::FocusWindow(GUIState& state, int32_t id)
{
    GUIWindowManager* manager = state.windowManager;
    if (manager == nullptr)
        return;
    // While a modal window exists, focus can go to no other id.
    if (manager->modal != nullptr && manager->modal->id != id)
        return;
    manager->focusedId = id;
}

void GUIWindowManager::BringToFront(GUIState& state, int32_t id)
{
    GUIWindowManager* manager = state.windowManager;
    if (manager == nullptr)
        return;
    // Starts from the lowest depth in use, so calls made before the next sort add up: the first
    // window gets -1, a second one -2 and ends up in front of it. The modal window is not in the
    // array and is not affected.
    int32_t lowest = 0;
    GUIWindow* target = nullptr;
    for (GUIWindow* window : manager->windows) {
        lowest = std::min(lowest, window->depth);
        if (window->id == id)
            target = window;
    }
    if (target != nullptr) {
        target->depth = lowest - 1;
        manager->needsSort = 1;
    }
}

void GUIWindowManager::BringToBack(GUIState& state, int32_t id)
{
    GUIWindowManager* manager = state.windowManager;
    if (manager == nullptr)
        return;
    // The mirror of BringToFront: with depths 0, 1, 2 the target gets 3, and the next sort
    // renumbers it to 2.
    int32_t highest = 0;
    GUIWindow* target = nullptr;
    for (GUIWindow* window : manager->windows) {
        highest = std::max(highest, window->depth);
        if (window->id == id)
            target = window;
    }
    if (target != nullptr) {
        target->depth = highest + 1;
        manager->needsSort = 1;
    }
}

void GUIWindowManager::MoveWindow(GUIState& state, int32_t id, const Rectf& rect)
{
    GUIWindow* window = state.windowManager != nullptr ? state.windowManager->FindWindow(id) : nullptr;
    // A move to the same rect does not set moved, so the next declaration's rect still applies.
    if (window != nullptr && !(window->rect == rect)) {
        window->rect = rect;
        window->moved = 1;
    }
}

Rectf GUIWindowManager::GetWindowRect(GUIState& state, int32_t id)
{
    const GUIWindow* window = state.windowManager != nullptr ? state.windowManager->FindWindow(id) : nullptr;
    return window != nullptr ? window->rect : Rectf();
}

Rectf GUIWindowManager::GetBoundingRect(GUIState& state)
{
    GUIWindowManager* manager = state.windowManager;
    if (manager == nullptr)
        return Rectf();
    // Works on the rects as declared, without the windows' matrices. Example: (10, 10, 100, 50)
    // and (50, 40, 100, 100) reach to 150 and 140, which gives (10, 10, 140, 130).
    float left = BoundsStart, top = BoundsStart, right = -BoundsStart, bottom = -BoundsStart;
    auto Add = [&](const GUIWindow* window) {
        left = std::min(left, window->rect.x);
        top = std::min(top, window->rect.y);
        right = std::max(right, window->rect.x + window->rect.width);
        bottom = std::max(bottom, window->rect.y + window->rect.height);
    };
    for (const GUIWindow* window : manager->windows)
        Add(window);
    if (manager->modal != nullptr)
        Add(manager->modal);
    return Rectf(left, top, right - left, bottom - top);
}

// ---- Queries --------------------------------------------------------------------------------------------------

bool GUIWindowManager::HasModalWindow(const GUIState& state)
{
    return state.windowManager != nullptr && state.windowManager->modal != nullptr;
}

GUIWindow* GUIWindowManager::FocusedWindow(GUIState& state)
{
    GUIWindowManager* manager = state.windowManager;
    return manager != nullptr && manager->focusedId != -1 ? manager->FindWindow(manager->focusedId) : nullptr;
}

BehaviourGUIState* GUIWindowManager::FocusedWindowState(GUIState& state)
{
    GUIWindow* window = FocusedWindow(state);
    // Points into the window itself, so it must not be kept past a layout event that may drop the
    // window.
    return window != nullptr ? &window->objectState : nullptr;
}
