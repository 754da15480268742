#pragma once
// FrameHookTable: the 108 frame hook slots, numbered 1 to 108, all empty until installed.
// FrameLoop::RunFrame calls the 98 main slots (1 to 87 and 89 to 99) in its fixed order; the
// secondary slots 88 and 100 to 108 are called only from inside the default hooks. Slots 104
// and 105 are the per-display hooks, which take the display index; every other hook takes
// nothing. A hook's result, if any, is ignored. An empty slot is skipped.
//
// The core fills the table with its default hooks during start-up and modules fill their
// own slots from their initialise callbacks, clearing them again at shut-down when they need
// to; the table is never cleared as a whole. Main thread only.

#include <cstdint>

using FrameHook = void (*)();
using DisplayFrameHook = void (*)(int32_t displayIndex);

class FrameHookTable {
public:
    static constexpr int32_t SlotCount = 108;
    static constexpr int32_t DisplayPrepareSlot = 104;  // before a display's draw steps
    static constexpr int32_t DisplayPassSlot = 105;     // once per display pass (per eye)

    static FrameHookTable& Get();

    // Fills (or, with null, empties) a slot of 1 to 108 other than the per-display slots.
    // False, with nothing changed, for any other slot number.
    bool SetHook(int32_t slot, FrameHook hook);
    // Fills or empties slot 104 or 105. False for any other slot.
    bool SetDisplayHook(int32_t slot, DisplayFrameHook hook);

    // The hook in a slot; null when it is empty, a per-display slot or out of range.
    FrameHook GetHook(int32_t slot) const;
    DisplayFrameHook GetDisplayHook(int32_t slot) const;

    // Calls the slot's hook when there is one. The slot must be 1 to 108.
    void Call(int32_t slot) const
    {
        if (FrameHook hook = hooks[slot - 1])
            hook();
    }

private:
    // Index slot - 1; the per-display entries stay null here and live in displayHooks.
    FrameHook hooks[SlotCount] = {};
    DisplayFrameHook displayHooks[2] = {};
};

// The two entry points for outside code: forward a display index to slot 104 or 105; each
// does nothing while its slot is empty.
void CallDisplayPrepareHook(int32_t displayIndex);
void CallDisplayPassHook(int32_t displayIndex);
