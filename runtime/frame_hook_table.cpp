#include "runtime/frame_hook_table.h"

namespace {

bool IsDisplaySlot(int32_t slot)
{
    return slot == FrameHookTable::DisplayPrepareSlot || slot == FrameHookTable::DisplayPassSlot;
}

FrameHookTable table;

}  // namespace

FrameHookTable& FrameHookTable::Get() { return table; }

bool FrameHookTable::SetHook(int32_t slot, FrameHook hook)
{
    if (slot < 1 || slot > SlotCount || IsDisplaySlot(slot))
        return false;
    hooks[slot - 1] = hook;
    return true;
}

bool FrameHookTable::SetDisplayHook(int32_t slot, DisplayFrameHook hook)
{
    if (!IsDisplaySlot(slot))
        return false;
    displayHooks[slot - DisplayPrepareSlot] = hook;
    return true;
}

FrameHook FrameHookTable::GetHook(int32_t slot) const
{
    return slot >= 1 && slot <= SlotCount ? hooks[slot - 1] : nullptr;
}

DisplayFrameHook FrameHookTable::GetDisplayHook(int32_t slot) const
{
    return IsDisplaySlot(slot) ? displayHooks[slot - DisplayPrepareSlot] : nullptr;
}

void CallDisplayPrepareHook(int32_t displayIndex)
{
    if (DisplayFrameHook hook = table.GetDisplayHook(FrameHookTable::DisplayPrepareSlot))
        hook(displayIndex);
}

void CallDisplayPassHook(int32_t displayIndex)
{
    if (DisplayFrameHook hook = table.GetDisplayHook(FrameHookTable::DisplayPassSlot))
        hook(displayIndex);
}
