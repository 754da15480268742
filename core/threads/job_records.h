#pragma once
// Internal to the job system (core/threads/job_*.cpp and its tests); promises nothing to
// other callers. The process-wide job records shared by every JobQueue.
//
// Every job node, group holder and group is allocated once under LabelJobs, registered in a
// process-wide list of allocations, and from then on recycled through two lock-free free
// lists: nothing is freed while any queue lives. FreeAll, called by DestroyMainJobQueue, frees
// every record ever made, wherever it was left (free lists, the queues' dummies, jobs a
// stopping queue dropped), once no queue lives: every queue is counted from its construction
// to its destruction, and while one still lives (a service's queue that outlives the main
// one) the free waits for the last of them.

#include "core/base/semaphore.h"
#include "core/threads/job_group.h"

namespace JobRecords {

// Creates the free lists and the allocation list unless they exist. Safe from any thread.
void EnsureCreated();
// Frees every record and the lists now when no queue lives, else when the last one is
// destroyed; nothing may use a record afterwards.
void FreeAll();
// Bracket a queue's life, from before it takes its first record to after its workers left.
void QueueCreated();
void QueueDestroyed();

JobNode* AllocateNode();
void RecycleNode(JobNode* node);
// A holder carrying a group (both made together the first time).
JobGroupHolder* AllocateHolder();
void RecycleHolder(JobGroupHolder* holder);
// A holder without a group: the first dummy of a job queue's pending or main-thread queue.
JobGroupHolder* AllocateQueueDummy();

// The calling thread's wake-up semaphore, which it attaches to a group it sleeps on; made
// on first use (LabelJobs) and kept in a thread-local slot.
Semaphore& ThreadWakeSemaphore();
// Frees the calling thread's wake-up semaphore, if it has one.
void FreeThreadWakeSemaphore();

}  // namespace JobRecords
