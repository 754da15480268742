#include "runtime/frame_hook_table.h"

namespace {

int32_t Number(FrameHookSlot slot) { return static_cast<int32_t>(slot); }

bool IsDisplaySlot(FrameHookSlot slot)
{
    return slot == FrameHookSlot::DisplayPrepare || slot == FrameHookSlot::DisplayPass;
}

int32_t DisplayIndex(FrameHookSlot slot) { return Number(slot) - Number(FrameHookSlot::DisplayPrepare); }

FrameHookTable table;

}  // namespace

FrameHookTable& FrameHookTable::Get() { return table; }

bool FrameHookTable::SetHook(FrameHookSlot slot, FrameHook hook)
{
    if (Number(slot) < 1 || Number(slot) > SlotCount || IsDisplaySlot(slot))
        return false;
    hooks[Number(slot) - 1] = hook;
    return true;
}

bool FrameHookTable::SetDisplayHook(FrameHookSlot slot, DisplayFrameHook hook)
{
    if (!IsDisplaySlot(slot))
        return false;
    displayHooks[DisplayIndex(slot)] = hook;
    return true;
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
