#pragma once
// Thread: the wrapper every engine worker and service thread runs in (job workers, the
// object deletion thread, the background worker, file and network threads...).
//
// Lifecycle: constructed, configured by its owner (priority, tempAllocatorSize and name
// are written directly before Run), run once, asked to quit and joined by its owner
// (WaitForExit), and then it may be run again. `quitRequested` is the only stop signal:
// the body polls it. `running` tells the owner whether the body is still executing.
//
// Threads: one owner thread calls Run, SetPriority, WaitForExit and Join; the body reads
// quitRequested. `running` and `quitRequested` are single bytes written by one side and
// read by the other; every write is sequentially consistent (a full barrier).
//
// Linux: pthreads; threadId is the kernel thread id (gettid), never the pthread_t.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// The thread's body; its result is the thread's exit value.
using ThreadProcedure = void* (*)(void* userData);

class Thread {
public:
    static constexpr int32_t LowestPriority = 0;
    static constexpr int32_t NormalPriority = 2;  // the platform default: never applied at start
    static constexpr int32_t HighestPriority = 4;
    static constexpr uint32_t DefaultTempAllocatorSize = 0x10000;  // bytes
    static constexpr size_t MaxNameLength = 15;  // characters the kernel keeps of a name

    Thread();  // handle, threadId, userData, procedure, flags and name zero; priority 2; 64 KB
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new thread with the given stack size in bytes (0 = the platform
    // default; sizes below the platform minimum are raised to it). processorMask is
    // accepted and not used. Returns once threadId is filled. When the platform refuses
    // to create the thread, nothing runs, `running` is back to 0 and `handle` stays null.
    void Run(ThreadProcedure procedure, void* userData, size_t stackSize, uint32_t processorMask);

    // Stores level (0 to 4); applies it at once while the body runs, else at the next
    // start (level 2 is the platform default and is not applied at start). Setting the
    // current level does nothing. A change the platform refuses is not reported.
    void SetPriority(int32_t level);

    void RequestQuit();
    // With requestQuit, asks a running body to quit first; then joins and clears running.
    void WaitForExit(bool requestQuit);
    // Waits for a running body to end and releases the handle. Called on the thread
    // itself it reports an error (mode 1), does not wait, and still releases the handle.
    void Join();

    bool IsRunning() const { return running.load() != 0; }
    bool IsQuitRequested() const { return quitRequested.load() != 0; }

    // Names a thread for debuggers and system tools: the first 15 characters of name.
    // A null name does nothing; a failure is swallowed.
    static void SetName(uint32_t threadId, const char* name);

    pthread_t handle;                      // zero while no thread exists
    uint32_t threadId;                     // kernel thread id, filled before Run returns
    void* userData;
    ThreadProcedure procedure;
    std::atomic<uint8_t> running;          // 1 from Run until the body returned or was joined
    std::atomic<uint8_t> quitRequested;
    int32_t priority;                      // 0 to 4
    uint32_t tempAllocatorSize;            // bytes of the thread's temporary allocator
    const char* name;                      // may be null; the owner keeps the text alive

private:
    static void* EntryPoint(void* argument);
    static void ApplyPriority(uint32_t threadId, int32_t level);

    bool HasHandle() const { return handle != pthread_t{}; }

    // Start handshake: Run sets it once `handle` is stored, so that the body never sees
    // the handle unset (a body may join itself).
    std::atomic<uint32_t> handleStored;
};
