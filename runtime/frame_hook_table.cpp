/*
 * Stores the hook of each slot together with the name of the filler that holds it. The Set calls
 * overwrite a slot and drop its filler name, while the Fill calls first ask RefusesFill and then
 * record the name. ClearHooksOf later finds a filler's slots by that name, so a hook and its name
 * must change together.
 */
#include "runtime/frame_hook_table.h"

#include <cstdio>
#include <cstring>

#include "core/containers/core_string.h"
#include "core/log/report.h"

namespace {

int32_t Number(FrameHookSlot slot) { return static_cast<int32_t>(slot); }

bool IsDisplaySlot(FrameHookSlot slot)
{
    return slot == FrameHookSlot::DisplayPrepare || slot == FrameHookSlot::DisplayPass;
}

// DisplayPrepare (104) gives 0 and DisplayPass (105) gives 1.
int32_t DisplayIndex(FrameHookSlot slot) { return Number(slot) - Number(FrameHookSlot::DisplayPrepare); }

FrameHookTable table;

}  // namespace

FrameHookTable& FrameHookTable::Get() { return table; }

bool FrameHookTable::SetHook(FrameHookSlot slot, FrameHook hook)
{
    // Display slots are turned away so that their entries in hooks stay null; Call and GetHook
    // index that array without testing for them.
    if (Number(slot) < 1 || Number(slot) > SlotCount || IsDisplaySlot(slot))
        return false;
    hooks[Number(slot) - 1] = hook;
    // Without this, ClearHooksOf for the previous filler would also remove the new hook.
    fillers[Number(slot) - 1] = nullptr;
    return true;
}

bool FrameHookTable::SetDisplayHook(FrameHookSlot slot, DisplayFrameHook hook)
{
    if (!IsDisplaySlot(slot))
        return false;
    displayHooks[DisplayIndex(slot)] = hook;
    fillers[Number(slot) - 1] = nullptr;
    return true;
}

bool FrameHookTable::RefusesFill(FrameHookSlot slot, const char* filler) const
{
    const char* holder = GetFiller(slot);
    // Names are compared by text, not by pointer, so a filler may refill its own slot from another
    // copy of the same string.
    if (holder == nullptr || std::strcmp(holder, filler) == 0)
        return false;
    // Room for the longest int32_t text, 11 characters with the sign, and the terminator.
    char number[12];
    std::snprintf(number, sizeof(number), "%d", Number(slot));
    CoreString message = "Frame hook slot ";
    message += number;
    message += " is held by ";
    message += holder;
    message += "; the fill by ";
    message += filler;
    message += " is refused";
    ReportAt(message.c_str(), ReportMode::Error | ReportMode::NoStackTrace);
    return true;
}

bool FrameHookTable::FillHook(FrameHookSlot slot, FrameHook hook, const char* filler)
{
    // RefusesFill comes last, so a slot value that is not accepted returns false without a report.
    if (Number(slot) < 1 || Number(slot) > SlotCount || IsDisplaySlot(slot) || RefusesFill(slot, filler))
        return false;
    hooks[Number(slot) - 1] = hook;
    // Filling with null gives the slot up: the name goes too, and another filler can then take it.
    fillers[Number(slot) - 1] = hook != nullptr ? filler : nullptr;
    return true;
}

bool FrameHookTable::FillDisplayHook(FrameHookSlot slot, DisplayFrameHook hook, const char* filler)
{
    if (!IsDisplaySlot(slot) || RefusesFill(slot, filler))
        return false;
    displayHooks[DisplayIndex(slot)] = hook;
    fillers[Number(slot) - 1] = hook != nullptr ? filler : nullptr;
    return true;
}

void FrameHookTable::ClearHooksOf(const char* filler)
{
    for (int32_t number = 1; number <= SlotCount; ++number) {
        const char* holder = fillers[number - 1];
        // Slots with no filler name, such as those set through SetHook, are passed over.
        if (holder == nullptr || std::strcmp(holder, filler) != 0)
            continue;
        const FrameHookSlot slot = FrameHookSlot(number);
        if (IsDisplaySlot(slot))
            displayHooks[DisplayIndex(slot)] = nullptr;
        else
            hooks[number - 1] = nullptr;
        fillers[number - 1] = nullptr;
    }
}

const char* FrameHookTable::GetFiller(FrameHookSlot slot) const
{
    return Number(slot) >= 1 && Number(slot) <= SlotCount ? fillers[Number(slot) - 1] : nullptr;
}

FrameHook FrameHookTable::GetHook(FrameHookSlot slot) const
{
    return Number(slot) >= 1 && Number(slot) <= SlotCount ? hooks[Number(slot) - 1] : nullptr;
}

DisplayFrameHook FrameHookTable::GetDisplayHook(FrameHookSlot slot) const
{
    return IsDisplaySlot(slot) ? displayHooks[DisplayIndex(slot)] : nullptr;
}

void CallDisplayPrepareHook(int32_t displayIndex)
{
    if (DisplayFrameHook hook = table.GetDisplayHook(FrameHookSlot::DisplayPrepare))
        hook(displayIndex);
}

void CallDisplayPassHook(int32_t displayIndex)
{
    if (DisplayFrameHook hook = table.GetDisplayHook(FrameHookSlot::DisplayPass))
        hook(displayIndex);
}
