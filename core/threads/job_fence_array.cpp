/*
 * Keeps the fences of several parallel-fors in one block and ends their use in one of two ways:
 * Reset waits for them and frees the block, or ScheduleCombined passes the block to a job that
 * does both. A holder needs a Reset to a positive capacity before it takes parallel-fors. Once
 * combined, its array pointer is null and its combined fence alone stands for the work.
 */
#include "core/threads/job_fence_array.h"

#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "core/threads/job_queue.h"

namespace {

void WaitForEveryFence(JobFenceArray& array)
{
    JobFence* fences = array.Fences();
    for (int32_t index = 0; index < array.count; ++index)
        fences[index].Sync();
}

// The combined job: waits for the array's fences (helping meanwhile) and frees it.
void WaitForEveryFenceAndFree(void* data)
{
    auto* array = static_cast<JobFenceArray*>(data);
    WaitForEveryFence(*array);
    MemFree(array, LabelTempShared);
}

}  // namespace

void JobFenceArray::Reset(JobFenceArrayHolder& holder, int32_t capacity)
{
    holder.combined.Sync();
    if (holder.array != nullptr) {
        WaitForEveryFence(*holder.array);
        MemFree(holder.array, LabelTempShared);
        holder.array = nullptr;
    }
    if (capacity <= 0)
        return;
    // The fences sit right behind the 16-byte header. They start out empty because scheduling
    // synchronises an out fence that still holds a group, and raw memory would look like one.
    void* block = MemAlloc(sizeof(JobFenceArray) + sizeof(JobFence) * size_t(capacity), alignof(JobFenceArray),
                           LabelTempShared, 0);
    auto* array = new (block) JobFenceArray{capacity, 0, 0};
    for (int32_t index = 0; index < capacity; ++index)
        new (&array->Fences()[index]) JobFence();
    holder.array = array;
}

void JobFenceArray::AddForEach(JobFenceArrayHolder& holder, JobForEachFunction function, void* userData,
                               int32_t count, const JobFence& dependencyFence, JobFunction combine, uint32_t flags)
{
    JobFenceArray* array = holder.array;
    if (array == nullptr || array->count >= array->capacity) {
        ReportAt(FormatString("JobFenceArray::AddForEach: no room for another fence (capacity %d); the jobs "
                              "are waited for at once",
                              array != nullptr ? array->capacity : 0)
                     .c_str(),
                 ReportMode::Error);
        JobFence fence;
        JobQueue::Get()->ScheduleJobForEachWithDependency(fence, function, userData, count, dependencyFence, combine,
                                                          flags);
        fence.Sync();
        return;
    }
    JobQueue::Get()->ScheduleJobForEachWithDependency(array->Fences()[array->count], function, userData, count,
                                                      dependencyFence, combine, flags);
    // A parallel-for of count 0 leaves an empty fence and still uses up a slot.
    ++array->count;
}

void JobFenceArray::ScheduleCombined(JobFenceArrayHolder& holder, uint32_t flags)
{
    JobFenceArray* array = holder.array;
    if (array == nullptr)
        return;
    array->combined = 1;
    const JobFence first = array->count > 0 ? array->Fences()[0] : JobFence{};
    // Cleared before scheduling: the job may run at once on another thread and free the array.
    holder.array = nullptr;
    JobQueue::Get()->ScheduleJob(holder.combined, &WaitForEveryFenceAndFree, array, first, flags);
}
