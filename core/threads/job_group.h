#pragma once
// Internal to the job system (core/threads/job_*.cpp and its tests); promises nothing to
// other callers. The records behind a JobFence.
//
// A JobGroup's stateWord is a TaggedPointer {node list, version}. A group is pending at an
// even version v with its job list in the pointer; publishing makes it {null, v + 1} and the
// pointer then collects attached nodes (wake-up nodes of waiting threads and job lists of
// groups that depend on this one); completion makes it {null, v + 2} and releases what was
// attached. A main-thread group stays at v until completion. A fence for the use pending at
// v carries v + 2, and the use is done unless the version is v or v + 1.
//
// count: bits 0-30 the jobs not yet finished (plus 1 while a combine function waits), bit
// 31 set while a queue entry (a holder in the pending or main-thread queue, or a batch not
// yet kicked) still refers to the group. Whoever brings count to exactly 0 recycles the
// group's holder; a queue side that does so waits until completion has written the version.

#include <atomic>
#include <cstdint>

#include "core/threads/job_fence.h"
#include "core/threads/lock_free_queue.h"
#include "core/threads/tagged_pointer.h"

class JobQueue;

// Every job function is kept as this type and cast back to its real type before the call.
using JobAnyFunction = void (*)();

enum class JobGroupMode : uint32_t {
    Queued = 0,
    Immediate = 1,
    MainThread = 4,
};

constexpr uint32_t JobCountQueuedBit = 0x80000000u;
constexpr uint32_t JobCountMask = 0x7FFFFFFFu;
// The decrement of a job taken straight from a queue entry: -0x7FFFFFFF, which clears bit 31
// and counts the job in one subtraction.
constexpr uint32_t JobDecrementFromQueue = 0x80000001u;
constexpr uint32_t JobIndexedBit = 0x80000000u;

struct JobNode {
    JobNode* next;  // group list, ready stack, attached list or free list
    JobAnyFunction function;
    void* userData;
    uint32_t indexWord;  // bit 31: indexed job, bits 0-30 its index
    JobGroup* group;
};

// Holders are what the pending queue, the main-thread queue and the holder free list chain:
// queue nodes whose first payload word is the group they carry. A queue pop hands back a
// different node carrying the payload, so a group's holder changes as it passes a queue.
using JobGroupHolder = LockFreeQueueNode;

inline JobGroup* GroupOfHolder(const JobGroupHolder* holder) { return static_cast<JobGroup*>(holder->payload[0]); }

class JobGroup {
public:
    TaggedPointer stateWord;
    std::atomic<uint32_t> count{0};
    JobNode* tail = nullptr;
    JobFunction combine = nullptr;
    void* combineData = nullptr;
    JobGroupHolder* holder = nullptr;
    JobGroup* dependency = nullptr;
    uint32_t dependencyVersion = 0;
    std::atomic<JobGroupMode> mode{JobGroupMode::Queued};
    // The queue whose ready stack and counters the group's jobs use; a thread waiting on a
    // fence helps that queue.
    JobQueue* queue = nullptr;
};

// Whether the use of a group that a fence of fenceVersion names is done: its version has
// moved past v + 1 (v = fenceVersion - 2, the version it was pending at).
inline bool GroupUseDone(const JobGroup* group, uint32_t fenceVersion)
{
    // Both halves: the completing exchange changes the word as one unit, and a waiter that
    // sees it done then reads what the group's jobs wrote. ThreadSanitizer files a 16-byte
    // exchange under the pointer half, so the pointer's acquiring read is what it sees.
    const uint32_t version = group->stateWord.Get().tag;
    return version + 2 != fenceVersion && version + 1 != fenceVersion;
}
