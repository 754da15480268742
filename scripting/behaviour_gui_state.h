#pragma once
// BehaviourGUIState: the control bookkeeping of one GUI method (a script behaviour's, or a GUI
// window's): the ids its controls were given, in request order, and the keyboard-focus
// cycling state of the current key event. The script bridge creates a behaviour's record on
// its first GUI call; the GUI module only works on it.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/rect.h"

struct GUIControlIdEntry {
    int32_t hint = 0;
    int32_t id = 0;
    uint8_t focusable = 0;
    Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};  // stored by the rect variant of the id request
};

// Where the current key event's walk stands relative to the keyboard control.
enum class FocusCycleState : int32_t {
    Searching = 1,     // the keyboard control not met yet
    Found = 2,         // met it
    FoundAfter = 3,    // met the focusable control after it
};

struct BehaviourGUIState {
    static constexpr int32_t NoId = -1;

    FocusCycleState cycleState = FocusCycleState::Searching;
    int32_t first = NoId;     // first and last focusable ids met in the current key event
    int32_t last = NoId;
    int32_t previous = NoId;  // the focusable id met just before the keyboard control
    int32_t next = NoId;      // and the one just after it
    uint8_t hasKeyboardControl = 0;
    DynamicArray<GUIControlIdEntry> entries{Label68};
    uint32_t cursor = 0;  // index of the next entry to search from

    // The start of a GUI call: the walk begins again; the entries stay.
    void Reset();
    // The id of the entry at the cursor when it answers the hint, the cursor moved past it; 0
    // (nothing moved) when it does not.
    int32_t TakeIdAtCursor(int32_t hint) { return AnswersAtCursor(hint) ? entries[cursor++].id : 0; }
    // The index of the entry that answers the hint from the cursor on, the entry appended
    // with a new id from nextId (incremented) when none does. The cursor moves past it.
    uint32_t FindOrAddEntry(int32_t hint, bool focusable, int32_t& nextId)
    {
        // Stable GUI methods ask for the hint at the cursor: answered here without a call.
        if (AnswersAtCursor(hint))
            return cursor++;
        return SearchOrAddEntry(hint, focusable, nextId);
    }

private:
    bool AnswersAtCursor(int32_t hint) const
    {
        return cursor < entries.Size() && entries[cursor].hint == hint && entries[cursor].id != 0;
    }
    uint32_t SearchOrAddEntry(int32_t hint, bool focusable, int32_t& nextId);
};
