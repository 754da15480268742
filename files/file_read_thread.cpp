#include "files/file_read_thread.h"

#include <semaphore.h>

#include "core/base/cpu_relax.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "files/file_memory_labels.h"
#include "files/file_system_handler.h"

namespace {

FileReadThread* instance = nullptr;

constexpr const char* FileReadThreadName = "File Read";
constexpr uint32_t BatchReserve = 16;
// Wait spins this many pause instructions (some tens of microseconds) before it sleeps,
// looking at the request's state every WaitSpinCheckInterval of them.
constexpr uint32_t WaitSpinCount = 4096;
constexpr uint32_t WaitSpinCheckInterval = 64;

}  // namespace

void FileReadThread::Create()
{
    if (instance != nullptr)
        return;
    instance = NewLabelled<FileReadThread>(LabelFileSystem);
}

void FileReadThread::Destroy()
{
    DeleteLabelled(instance, LabelFileSystem);
    instance = nullptr;
}

bool FileReadThread::IsCreated() { return instance != nullptr; }
FileReadThread& FileReadThread::Get() { return *instance; }

FileReadThread::FileReadThread() : pending(LabelTempArray)
{
    pending.Reserve(BatchReserve);
    thread.name = FileReadThreadName;
    thread.Run(&FileReadThread::ThreadProcedure, this, 0, 0);
}

FileReadThread::~FileReadThread()
{
    thread.RequestQuit();
    wake.Release();
    thread.WaitForExit(true);
    // Every request left pending is completed, or its waiter would block for ever.
    DynamicArray<FileReadRequest*> left(LabelFileSystem);
    TakePending(left);
    for (FileReadRequest* request : left)
        Complete(*request, FileReadStateFailed);
    for (uint32_t slot = 0; slot < FileReadCachedFiles; ++slot)
        CloseSlot(slot);
}

void FileReadThread::Submit(FileReadRequest& request)
{
    {
        MutexLock lock(mutex);
        if (request.state == FileReadStateQueued)
            return;  // queued twice it would be completed twice
        request.state = FileReadStateQueued;
        pending.PushBack(&request);
    }
    wake.Release();
}

void FileReadThread::Wait(FileReadRequest& request)
{
    // A read of one block usually completes within microseconds: a short spin saves the
    // sleep and wake-up of the event in the common case of a read-ahead about to land.
    for (uint32_t spin = 0; spin < WaitSpinCount; ++spin) {
        if (spin % WaitSpinCheckInterval == 0 && StateOf(request) != FileReadStateQueued)
            return;
        CpuRelax();
    }
    {
        MutexLock lock(mutex);
        if (request.state != FileReadStateQueued)
            return;
        request.waiting = 1;
    }
    request.event->Wait();
    // The thread is done with the request once it signalled: the flag is cleared without
    // the mutex, so a waiter woken by Destroy never touches the instance again.
    request.waiting = 0;
}

void FileReadThread::CloseFile(const char* path)
{
    AutoResetEvent event;
    FileReadRequest request;
    request.path = path != nullptr ? path : "";
    request.kind = FileReadKindClose;
    request.event = &event;
    Submit(request);
    Wait(request);
}

uint32_t FileReadThread::StateOf(const FileReadRequest& request)
{
    MutexLock lock(mutex);
    return request.state;
}

CoreString FileReadThread::CachedPath(uint32_t slot)
{
    return slot < FileReadCachedFiles ? paths[slot] : CoreString();
}

void* FileReadThread::ThreadProcedure(void* self)
{
    auto& reader = *static_cast<FileReadThread*>(self);
    DynamicArray<FileReadRequest*> batch(LabelFileSystem);
    batch.Reserve(BatchReserve);
    while (!reader.thread.IsQuitRequested()) {
        reader.WaitForWork();
        reader.TakePending(batch);
        reader.RunBatch(batch);
        batch.Resize(0);
    }
    return nullptr;
}

void FileReadThread::TakePending(DynamicArray<FileReadRequest*>& into)
{
    MutexLock lock(mutex);
    for (FileReadRequest* request : pending)
        into.PushBack(request);
    pending.Resize(0);
}

void FileReadThread::WaitForWork()
{
    // A cursor reading ahead submits its next block soon after the last one completed: a
    // short spin catches it without the sleep and wake-up of a blocking wait.
    for (uint32_t spin = 0; spin < WaitSpinCount; ++spin) {
        if (spin % WaitSpinCheckInterval == 0 && sem_trywait(wake.Handle()) == 0)
            return;
        CpuRelax();
    }
    WaitForEventAlertable(wake);
}

void FileReadThread::RunBatch(DynamicArray<FileReadRequest*>& batch)
{
    for (FileReadRequest* request : batch) {
        switch (request->kind) {
        case FileReadKindClose:
            for (uint32_t slot = 0; slot < FileReadCachedFiles; ++slot) {
                if (paths[slot] == request->path)
                    CloseSlot(slot);
            }
            Complete(*request, FileReadStateDone);
            break;
        case FileReadKindCloseAll:
            for (uint32_t slot = 0; slot < FileReadCachedFiles; ++slot)
                CloseSlot(slot);
            Complete(*request, FileReadStateDone);
            break;
        default: {
            File* file = CachedFile(request->path);
            const bool full = file != nullptr &&
                              file->ReadAt(request->offset, request->buffer, request->size) == request->size;
            Complete(*request, full ? FileReadStateDone : FileReadStateFailed);
            break;
        }
        }
    }
}

void FileReadThread::Complete(FileReadRequest& request, uint32_t state)
{
    MutexLock lock(mutex);
    request.state = state;
    if (request.waiting != 0)
        request.event->Signal();
}

File* FileReadThread::CachedFile(const CoreString& path)
{
    ++useCounter;
    uint32_t oldest = 0;
    for (uint32_t slot = 0; slot < FileReadCachedFiles; ++slot) {
        // Empty slots carry no path; an empty request path never matches one.
        if (!paths[slot].empty() && paths[slot] == path) {
            stamps[slot] = useCounter;
            return &files[slot];
        }
        if (stamps[slot] < stamps[oldest])
            oldest = slot;
    }
    CloseSlot(oldest);
    if (!files[oldest].Open(path.c_str(), FileOpenMode::Read, 0)) {
        ReportAt(FormatString("The file read thread could not open the file '%s'", path.c_str()).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    stamps[oldest] = useCounter;
    paths[oldest] = path;
    return &files[oldest];
}

void FileReadThread::CloseSlot(uint32_t slot)
{
    files[slot].Close();
    paths[slot].clear();
    stamps[slot] = 0;
}
