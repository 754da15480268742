#include "scripting/script_thread.h"

#include "core/base/mutex.h"
#include "core/threads/thread_identity.h"
#include "scripting/script_api.h"

namespace {

struct AttachTable {
    Mutex lock;
    ScriptThread::Entry entries[ScriptThread::EntryCount];
};

// Constructed on first use: worker threads may attach before any static order is settled.
AttachTable& Table()
{
    static AttachTable table;
    return table;
}

thread_local void* threadSlot = nullptr;
// Mirrors whether the calling thread holds an entry, so that a check needs no lock: the log
// forwarder asks from inside the log, which the table's lock holders may be calling.
thread_local bool threadAttached = false;

}  // namespace

namespace ScriptThread {

uint32_t Attach(ScriptDomainPtr domain)
{
    const uint32_t self = GetCurrentThreadIdentity();
    AttachTable& table = Table();
    MutexLock hold(table.lock);
    Entry* free = nullptr;
    for (Entry& entry : table.entries) {
        if (entry.threadId == self) {
            ++entry.attachCount;
            threadAttached = true;
            return self;
        }
        if (entry.threadId == 0 && free == nullptr)
            free = &entry;
    }
    if (free == nullptr)
        return 0;
    free->threadId = self;
    free->runtimeThread = ScriptApi::AttachThread(domain);
    free->attachCount = 1;
    threadAttached = true;
    return self;
}

bool Detach()
{
    const uint32_t self = GetCurrentThreadIdentity();
    AttachTable& table = Table();
    MutexLock hold(table.lock);
    for (Entry& entry : table.entries) {
        if (entry.threadId != self)
            continue;
        if (--entry.attachCount == 0) {
            ScriptApi::DetachThread(entry.runtimeThread);
            entry = Entry{};
            threadAttached = false;
        }
        return true;
    }
    return false;
}

bool IsCurrentThreadAttached()
{
    return threadAttached;
}

Entry EntryAt(int32_t index)
{
    if (index < 0 || index >= EntryCount)
        return Entry{};
    AttachTable& table = Table();
    MutexLock hold(table.lock);
    return table.entries[index];
}

}  // namespace ScriptThread

namespace ScriptThreadSlot {

void* Get()
{
    return threadSlot;
}

void Set(void* value)
{
    threadSlot = value;
}

}  // namespace ScriptThreadSlot
