#pragma once
// FileReadThread: the one process-wide worker that reads file data away from the caller's
// thread. Callers fill a FileReadRequest they own, Submit it and later Wait for it. The
// thread keeps up to FileReadCachedFiles files open, least recently used out, so that
// repeated reads of the same few files do not reopen them; a close request releases the
// thread's handle of a path before the file is deleted or rewritten.
//
// Threads and locks: any thread may Submit, Wait and CloseFile; only the file read thread
// touches the open-file cache. One mutex guards the pending list and every request's state
// and waiting fields; it is never held during file input or output (a batch is swapped out
// under it). The thread completes the requests of a batch in submission order, and signals
// a request's event only when its waiting flag is set.
//
// Life: Create at core start-up, Destroy at the object store's teardown. Requests still
// pending at Destroy are completed as failed (2) and their waiters woken.

#include <cstdint>

#include "core/base/auto_reset_event.h"
#include "core/base/mutex.h"
#include "core/base/semaphore.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/threads/thread.h"
#include "files/file.h"

// Values of FileReadRequest::state.
constexpr uint32_t FileReadStateDone = 0;
constexpr uint32_t FileReadStateQueued = 1;  // queued or running
constexpr uint32_t FileReadStateFailed = 2;
constexpr uint32_t FileReadStateIdle = 3;  // set by the caller

// Values of FileReadRequest::kind.
constexpr uint32_t FileReadKindRead = 0;
constexpr uint32_t FileReadKindClose = 1;     // close the cached file of path
constexpr uint32_t FileReadKindCloseAll = 2;  // close every cached file

// One read or close, owned by the caller, which keeps it alive while it is queued.
struct FileReadRequest {
    CoreString path;
    uint32_t reserved0 = 0;
    void* buffer = nullptr;  // destination of a read
    uint32_t size = 0;       // bytes to read
    uint32_t offset = 0;     // file offset of the read
    uint32_t state = FileReadStateIdle;
    uint32_t kind = FileReadKindRead;
    uint32_t reserved1 = 0;
    uint8_t waiting = 0;            // set while a thread blocks on the request
    AutoResetEvent* event = nullptr;  // created unsignalled by the request's owner
};

constexpr uint32_t FileReadCachedFiles = 5;

class FileReadThread {
public:
    // Creates the process instance and starts its thread; a second call does nothing.
    static void Create();
    // Stops the thread, completes what is still pending as failed, closes the cached
    // files and deletes the instance.
    static void Destroy();
    static bool IsCreated();
    // The instance; IsCreated must hold.
    static FileReadThread& Get();

    // Queues the request (state becomes 1). A request that is queued already is refused.
    void Submit(FileReadRequest& request);
    // Returns at once unless the request is queued; otherwise blocks until the thread
    // completes it.
    void Wait(FileReadRequest& request);
    // Closes the thread's cached file of the path (if any) and returns when that is done.
    void CloseFile(const char* path);
    // The request's state read under the mutex.
    uint32_t StateOf(const FileReadRequest& request);
    // The path the cache slot holds, empty when it holds none (diagnostics and tests;
    // only meaningful while no request is being worked on).
    CoreString CachedPath(uint32_t slot);

    FileReadThread();
    ~FileReadThread();
    FileReadThread(const FileReadThread&) = delete;
    FileReadThread& operator=(const FileReadThread&) = delete;

private:
    static void* ThreadProcedure(void* self);
    // Takes one count of the wake semaphore.
    void WaitForWork();
    // Moves the pending requests, in submission order, to the end of into.
    void TakePending(DynamicArray<FileReadRequest*>& into);
    void RunBatch(DynamicArray<FileReadRequest*>& batch);
    void Complete(FileReadRequest& request, uint32_t state);
    // The cached open file of the path, opening it in the least recently used slot when
    // needed; null (with an error report naming the path) when it cannot be opened.
    File* CachedFile(const CoreString& path);
    void CloseSlot(uint32_t slot);

    DynamicArray<FileReadRequest*> pending;
    Mutex mutex;  // guards pending and every request's state and waiting
    Thread thread;
    Semaphore wake;  // released once per submitted request and once to stop

    File files[FileReadCachedFiles];
    CoreString paths[FileReadCachedFiles];
    uint32_t stamps[FileReadCachedFiles] = {};
    uint32_t useCounter = 0;
};
