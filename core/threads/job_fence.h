#pragma once
// JobFence: the handle of a scheduled job group, two words {group, version}. The empty fence
// (null group) is always done. A fence handed out for a group's use carries that use's
// completion version; groups are recycled and their versions only grow, so a fence stays
// done once its use completed, whatever the group does afterwards. Copying a fence copies
// both words.

#include <cstdint>

class JobGroup;

// A plain job, and an indexed job of a parallel-for (index 0 to count - 1).
using JobFunction = void (*)(void* userData);
using JobForEachFunction = void (*)(void* userData, uint32_t index);

struct JobFence {
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool IsDone() const;
    // Waits for the group, the calling thread running queued jobs meanwhile, then clears the
    // group word. Wait does the same and keeps the fence.
    void Sync();
    void Wait() const;
    // Clears the group word: the fence becomes empty without waiting.
    void ZeroWord() { group = nullptr; }
};
