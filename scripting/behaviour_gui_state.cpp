#include "scripting/behaviour_gui_state.h"

void BehaviourGUIState::Reset()
{
    cycleState = FocusCycleState::Searching;
    first = last = previous = next = NoId;
    hasKeyboardControl = 0;
    cursor = 0;
}

uint32_t BehaviourGUIState::SearchOrAddEntry(int32_t hint, bool focusable, int32_t& nextId)
{
    for (uint32_t index = cursor; index < entries.Size(); ++index) {
        if (entries[index].hint != hint)
            continue;
        cursor = index + 1;
        if (entries[index].id != 0)
            return index;
        break;
    }
    // A miss: this request and every later one of the call get new ids at the end.
    GUIControlIdEntry entry;
    entry.hint = hint;
    entry.id = nextId++;
    entry.focusable = focusable ? 1 : 0;
    entries.PushBack(entry);
    cursor = entries.Size();
    return entries.Size() - 1;
}
