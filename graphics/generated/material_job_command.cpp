/*
 * Drains one command buffer on the calling thread; queued falls only after a command returns, so
 * counters that command raises leave no idle gap.
 */
#include "graphics/generated/material_job_command.h"

void RunMaterialJobCommands(MaterialJobCommandBuffer& buffer, MaterialJobCommandRunner run, void* userData,
                            std::atomic<int32_t>& queued)
{
    const uint32_t count = buffer.Size();
    for (uint32_t index = 0; index < count; ++index) {
        run(userData, buffer[index]);
        queued.fetch_sub(1);
    }
    if (count < MaterialJobCommandReuseLimit)
        buffer.Resize(0);
    else
        buffer.ClearAndFree();
}
