#pragma once
// Thread support of the script bridge: attaching worker threads to the script runtime through a
// small table, and one pointer-sized slot per thread.
//
// The attach table has four entries {thread id (0 = free), the runtime's thread handle, attach
// count}, guarded by one core Mutex. Attach and Detach are called from worker threads (the
// background-job worker, audio streaming threads); nothing else is locked while the table's
// lock is held except the runtime's own attach and detach.
//
// A thread holds at most one entry: Attach looks for the calling thread's entry across the
// whole table before it claims a free one (a scan that stopped at the first free entry would
// give a thread a second entry and a second runtime attach once an earlier entry was freed).
//
// A caller whose Attach answered 0 (the table is full) must not run script code on that
// thread.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

namespace ScriptThread {
constexpr int32_t EntryCount = 4;

struct Entry {
    uint32_t threadId = 0;  // gettid(); 0 = free
    ScriptThreadPtr runtimeThread = nullptr;
    int32_t attachCount = 0;
};

// Attaches the calling thread to the domain unless it holds an entry already (then only its
// count grows). Returns the thread id, or 0 when all four entries belong to other threads.
uint32_t Attach(ScriptDomainPtr domain);
// Undoes one Attach of the calling thread; the last one detaches it from the runtime and frees
// the entry. False when the thread holds no entry.
bool Detach();

// Whether the calling thread holds an entry; takes no lock.
bool IsCurrentThreadAttached();

// A copy of an entry, for inspection; index outside the table: a free entry.
Entry EntryAt(int32_t index);
}  // namespace ScriptThread

// The calling thread's slot. The load queue saves and clears it around its load-completion
// calls and restores it after.
namespace ScriptThreadSlot {
void* Get();
void Set(void* value);
}  // namespace ScriptThreadSlot
