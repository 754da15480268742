#include "core/threads/job_fence.h"

#include "core/threads/job_group.h"
#include "core/threads/job_queue.h"

bool JobFence::IsDone() const { return group == nullptr || GroupUseDone(group, version); }

void JobFence::Wait() const
{
    // Checked first: the group of a done fence may belong to a queue that no longer exists.
    if (IsDone())
        return;
    group->queue->WaitForGroup(group, version, false);
}

void JobFence::Sync()
{
    Wait();
    group = nullptr;
}
