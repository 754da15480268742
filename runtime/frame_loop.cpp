#include "runtime/frame_loop.h"

#include <cstdint>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/time_manager.h"

namespace {

// A plain byte against re-entry from a hook (directly or through a script), not a lock.
bool frameInProgress = false;

void CallRange(const FrameHookTable& table, int32_t first, int32_t last)
{
    for (int32_t slot = first; slot <= last; ++slot)
        table.Call(slot);
}

}  // namespace

void FrameLoop::RunFrame()
{
    if (frameInProgress) {
        ReportAt("The frame loop was entered again while a frame is running; the call is ignored", ReportMode::Error);
        return;
    }
    frameInProgress = true;
    SetFrameActiveFlag(GetGlobalFlag());

    const FrameHookTable& table = FrameHookTable::Get();
    table.Call(1);
    table.Call(2);
    table.Call(4);
    table.Call(3);
    CallRange(table, 5, 32);

    // The manager is looked up before every test: a fixed-step hook may destroy it.
    for (TimeManager* time = TimeManager::Get(); time != nullptr && time->StepFixed(); time = TimeManager::Get())
        CallRange(table, 33, 43);

    CallRange(table, 44, 64);
    table.Call(68);
    table.Call(69);
    CallRange(table, 65, 67);
    CallRange(table, 70, 87);
    table.Call(99);
    CallRange(table, 89, 98);

    frameInProgress = false;
}
