#pragma once
// GUIState: what a GUI method sees as "the GUI" while one event runs on one display: the event,
// the colours and enabled flag its controls draw with, the hot and keyboard controls, control
// ids that stay stable from event to event, named controls, tooltips and the clip stack.
//
// Ownership: one state per display (8), made at module initialise and freed at shut-down, and one
// GUISharedState for all of them (the id counter, the hot control). The keyboard control, the
// named-control map, the keyboard-focus-shown flag and the window manager persist per display in
// the dispatcher's saved slice and are lent to the state for the length of one dispatch.
// The current display is the top of a 128-entry stack of display indices (nested dispatches).
// Main thread only, no locks.

#include <cstdint>
#include <map>
#include <string>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "math/color.h"
#include "math/rect.h"
#include "modules/ui/gui/gui_clip_stack.h"
#include "runtime/input_event.h"
#include "scripting/behaviour_gui_state.h"

class GUIWindowManager;

inline constexpr int32_t GUIDisplayCount = 8;
inline constexpr bool IsGUIDisplay(int32_t display) { return display >= 0 && display < GUIDisplayCount; }
inline constexpr int32_t GUIDisplayStackCapacity = 128;

// How a control takes keyboard focus. Every value other than these two is focusable.
namespace GUIFocusType {
constexpr int32_t Passive = 0;      // never focused
constexpr int32_t Focusable = 1;
constexpr int32_t Native = 2;       // never focused and never takes a pending name
}  // namespace GUIFocusType

// Tooltips and other GUI texts, in UTF-16 code units (label 69).
using GUIText = std::basic_string<char16_t, std::char_traits<char16_t>, StlAllocator<char16_t, Label69>>;

struct GUISharedState {
    int32_t nextControlId = 1;
    int32_t hotControl = 0;    // 0: none
    uint8_t hoverAllowed = 1;  // cleared while the pointer is over a window or a modal one is open
};

// Control names to {control id, window id (-1 outside windows)}, in name order.
class NamedControlMap {
public:
    struct Entry {
        int32_t controlId;
        int32_t windowId;
    };
    // Erases whatever name held the id, then maps the name to it.
    void Set(const CoreString& name, int32_t controlId, int32_t windowId);
    const Entry* Find(const CoreString& name) const;
    // The first name (in name order) mapped to the id; null when none.
    const CoreString* NameOf(int32_t controlId) const;

private:
    std::map<CoreString, Entry, std::less<>, StlAllocator<std::pair<const CoreString, Entry>, Label93>> entries;
};

// What a display keeps between events (lent to its state during a dispatch).
struct GUISavedSlice {
    int32_t keyboardControl = 0;
    int32_t keyboardFocusShown = 1;
    GUIWindowManager* windowManager = nullptr;
    NamedControlMap* namedControls = nullptr;
};

class GUIState {
public:
    // ---- The states of the displays ---------------------------------------------------------
    // The first creation also makes the shared state {1, 0, 1}. False for a display outside 0..7.
    static bool Create(int32_t display);
    // The last destruction also frees the shared state.
    static void Destroy(int32_t display);
    // The state of a display; null (and one report) for a display outside 0..7 or not created.
    static GUIState* At(int32_t display);
    // The state of the display on the top of the display stack (display 0 when it is empty).
    static GUIState& Current();
    // False, with an error report and nothing pushed, for a display outside 0..7 or a full stack.
    static bool PushDisplay(int32_t display);
    static void PopDisplay();
    static int32_t CurrentDisplay();
    static GUISharedState& Shared();

    // The script side's notice that a state takes a new event (display index); set by the
    // module once its script classes are known.
    using CurrentEventNotice = void (*)(int32_t display);
    static void SetCurrentEventNotice(CurrentEventNotice notice);

    // ---- The event ----------------------------------------------------------------------------
    // Tells the script side first (which may point the state at its own event), then copies the
    // event into the event the state reads: its own, or the script's it points at.
    void SetEvent(const InputEvent& source);
    // Points the state at another event (a script's); the owned one is freed.
    void SetEventPointer(InputEvent* source);
    // Before a script's event is freed: every state that points at it takes an owned copy.
    static void ForgetEvent(const InputEvent* source);
    InputEvent& Event() { return *event; }
    const InputEvent& Event() const { return *event; }

    // ---- The saved slice ------------------------------------------------------------------------
    void LoadSavedSlice(const GUISavedSlice& slice);
    void StoreSavedSlice(GUISavedSlice& slice) const;
    // Frees the script handles of the lent window manager's windows.
    void ReleaseWindowHandles();

    // ---- GUI calls ------------------------------------------------------------------------------
    void BeginGUI(BehaviourGUIState* objectState);
    void EndGUI();

    // ---- Control ids ----------------------------------------------------------------------------
    // A fresh id without an object state; -1 in a used event; else the id the hint had in the
    // previous events of this GUI method (see BehaviourGUIState).
    int32_t GetControlID(int32_t hint, int32_t focusType)
    {
        // The common request, from a stable GUI method outside key events and with no name
        // pending, is answered here at the entry cursor; every other goes the whole way.
        if (objectState != nullptr && pendingName == nullptr && event->type != InputEventType::Used &&
            event->type != InputEventType::KeyPress) {
            if (const int32_t id = objectState->TakeIdAtCursor(hint); id != 0)
                return id;
        }
        return RequestControlID(hint, focusType);
    }
    int32_t GetControlIDWithRect(int32_t hint, int32_t focusType, const Rectf& rect);

    // ---- Named controls and keyboard focus -------------------------------------------------------
    void SetNameOfNextControl(const char* name);
    void FocusControl(const char* name);
    CoreString GetNameOfFocusedControl() const;
    // The id that gets keyboard focus when it moves one control on (or back) over the records
    // of list, in order; 0 when no record met a focusable control.
    static int32_t CycleKeyboardFocus(BehaviourGUIState* const* list, uint32_t count, bool forward);
    void SetKeyboardFocusByCycle(BehaviourGUIState* const* list, uint32_t count, bool forward);

    // ---- Event filters --------------------------------------------------------------------------
    int32_t FilterEventType(const InputEvent& source) const;
    int32_t GetTypeForControl(const InputEvent& source, int32_t controlId) const;

    // ---- Tooltips -------------------------------------------------------------------------------
    void SetMouseTooltip(const GUIText& text);
    void SetKeyboardTooltip(const GUIText& text);

    // ---- Fields -------------------------------------------------------------------------------
    int32_t keyboardControl = 0;
    NamedControlMap* namedControls = nullptr;
    GUIWindowManager* windowManager = nullptr;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t keyboardFocusShown = 1;
    CoreString* pendingName = nullptr;
    GUIText* mouseTooltip = nullptr;
    GUIText* keyboardTooltip = nullptr;
    BehaviourGUIState* objectState = nullptr;
    GUIClipStack clipStack;
    int32_t mouseUsed = 0;
    GUISharedState* shared = nullptr;
    int32_t displayIndex = 0;
    int32_t nestingCount = 0;
    float scale = 1.0f;
    // The window id that names registered while a window function runs; -1 outside.
    int32_t currentWindowId = -1;

    explicit GUIState(int32_t display);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

private:
    void FreeCallTexts();
    // GetControlID's whole way: a search or a new entry, the key event's focus bookkeeping and
    // the pending name.
    int32_t RequestControlID(int32_t hint, int32_t focusType);

    InputEvent* event = nullptr;
    uint8_t ownsEvent = 1;
};
