#include "core/threads/thread.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "core/threads/thread_identity.h"

namespace {

// Platform priority of each level: lowest, below normal, normal, above normal, highest.
constexpr int32_t PlatformPriorityOfLevel[] = {-2, -1, 0, 1, 2};
static_assert(sizeof(PlatformPriorityOfLevel) / sizeof(PlatformPriorityOfLevel[0]) ==
              Thread::HighestPriority + 1);

// Linux threads carry a nice value; one platform priority step is this many nice steps,
// taken relative to the nice value the process started with.
constexpr int NiceStepsPerPriority = 5;
const int processBaseNice = getpriority(PRIO_PROCESS, 0);

}  // namespace

Thread::Thread()
    : handle{},
      threadId(0),
      userData(nullptr),
      procedure(nullptr),
      running(0),
      quitRequested(0),
      priority(NormalPriority),
      tempAllocatorSize(DefaultTempAllocatorSize),
      name(nullptr),
      handleStored(0)
{
}

void Thread::Run(ThreadProcedure body, void* data, size_t stackSize, uint32_t /*processorMask*/)
{
    userData = data;
    procedure = body;
    quitRequested.store(0);
    running.store(1);
    threadId = 0;
    handleStored.store(0);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0) {
        const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
        pthread_attr_setstacksize(&attributes, stackSize < minimum ? minimum : stackSize);
    }
    pthread_t created;
    const int result = pthread_create(&created, &attributes, &Thread::EntryPoint, this);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        running.store(0);
        return;
    }
    handle = created;
    handleStored.store(1);
    handleStored.notify_one();

    std::atomic_ref<uint32_t> identity(threadId);
    identity.wait(0);
}

void* Thread::EntryPoint(void* argument)
{
    Thread& thread = *static_cast<Thread*>(argument);
    const uint32_t identity = GetCurrentThreadIdentity();

    MemoryManager::Get().ThreadInitialize(thread.tempAllocatorSize);
    if (thread.priority != NormalPriority)
        ApplyPriority(identity, thread.priority);
    SetName(identity, thread.name);

    thread.handleStored.wait(0);
    std::atomic_ref<uint32_t> publishedIdentity(thread.threadId);
    publishedIdentity.store(identity);
    publishedIdentity.notify_one();

    void* result = thread.procedure(thread.userData);

    // From here on the owner may rerun or destroy the Thread: touch it no more.
    thread.running.store(0);
    MemoryManager::Get().ThreadCleanup();
    return result;
}

void Thread::SetPriority(int32_t level)
{
    if (level == priority)
        return;
    priority = level;
    if (IsRunning())
        ApplyPriority(threadId, level);
}

void Thread::ApplyPriority(uint32_t threadId, int32_t level)
{
    if (level < LowestPriority || level > HighestPriority)
        return;
    const int nice = processBaseNice - PlatformPriorityOfLevel[level] * NiceStepsPerPriority;
    // Raising a thread above the process's nice value needs a privilege; a refusal is
    // left unreported.
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice);
}

void Thread::RequestQuit() { quitRequested.store(1); }

void Thread::WaitForExit(bool requestQuit)
{
    if (IsRunning() && requestQuit)
        RequestQuit();
    Join();
    running.store(0);
}

void Thread::Join()
{
    const bool joiningItself = threadId != 0 && GetCurrentThreadIdentity() == threadId;
    if (joiningItself) {
        const CoreString message =
            FormatString("Thread '%s' (id %u) cannot wait for itself to end; not waiting", name ? name : "",
                         threadId);
        ReportAt(message.c_str(), ReportMode::Error);
    }
    if (!HasHandle())
        return;
    // pthreads frees a thread only by joining or detaching it. Any other joiner waits for
    // the thread to end, so that when Join returns it has also finished its clean-up; the
    // thread itself detaches instead, as it cannot wait for itself.
    if (joiningItself)
        pthread_detach(handle);
    else
        pthread_join(handle, nullptr);
    handle = pthread_t{};
}

void Thread::SetName(uint32_t threadId, const char* name)
{
    if (name == nullptr)
        return;
    char shortName[MaxNameLength + 1];
    std::strncpy(shortName, name, MaxNameLength);
    shortName[MaxNameLength] = '\0';

    if (threadId == GetCurrentThreadIdentity()) {
        pthread_setname_np(pthread_self(), shortName);
        return;
    }
    // Another thread of this process: the kernel takes its name through procfs.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/comm", threadId);
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return;
    const ssize_t written = write(file, shortName, std::strlen(shortName));
    (void)written;
    close(file);
}
