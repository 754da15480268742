/*
 * Keeps one file open by owning a private copy of its entry and a handle, both made in OpenEntry
 * and freed in Close. Reads and writes share one position, which OpenEntry sets back to 0. Without
 * a handle, reads return 0 bytes and writes answer false.
 */
#include "files/file.h"

#include <atomic>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/threads/sleep.h"
#include "files/file_system.h"

namespace {

// Shared by all File objects, so it is atomic: it can be replaced while another thread is opening
// a file.
std::atomic<FileRetrySleepFunction> retrySleep{&SleepSeconds};

}  // namespace

void SetFileRetrySleepFunction(FileRetrySleepFunction function)
{
    retrySleep.store(function != nullptr ? function : &SleepSeconds);
}

bool File::Open(const char* filePath, FileOpenMode openMode, uint32_t flags)
{
    const FileEntry resolved(PathToAbsolute(filePath).c_str());
    return OpenEntry(resolved, openMode, flags);
}

bool File::OpenEntry(const FileEntry& source, FileOpenMode openMode, uint32_t flags)
{
    Close();
    position = 0;
    entry = NewLabelled<FileEntry>(LabelFileEntries, source);
    handle = NewLabelled<FileHandle>(LabelFileEntries);
    path = source.path;
    // With the retry flag, 5 attempts have 4 sleeps of 0.1 s between them, about 0.4 s of sleeping
    // before giving up.
    const int32_t attempts = (flags & FileOpenFlagRetry) != 0 ? FileOpenAttempts : 1;
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            retrySleep.load()(FileOpenRetrySleepSeconds);
        if (handle->Open(*entry, openMode, flags)) {
            mode = openMode;
            return true;
        }
    }
    Close();
    return false;
}

uint64_t File::ReadAt(uint64_t offset, void* buffer, uint64_t count)
{
    uint64_t read = 0;
    // The handle's own answer is not used: a short or failed read shows in the returned count.
    if (handle != nullptr)
        handle->ReadAt(offset, count, buffer, read);
    position = offset + read;
    return read;
}

uint64_t File::Read(void* buffer, uint64_t count) { return ReadAt(position, buffer, count); }

bool File::Write(const void* buffer, uint64_t count)
{
    uint64_t written = 0;
    const bool ok = handle != nullptr && handle->WriteAt(position, count, buffer, written);
    position += written;
    return ok && written == count;
}

uint64_t File::GetSize() { return entry != nullptr ? entry->GetSize() : 0; }

bool File::CheckAccess(int32_t kind) { return entry != nullptr && entry->CheckAccess(kind); }

bool File::Close()
{
    bool closed = true;
    if (handle != nullptr && !handle->Close()) {
        closed = false;
        ReportAt(FormatString("Could not close the file '%s'", path.c_str()).c_str(), ReportMode::Error);
    }
    // Both objects are freed even after a failed close, so the File can be opened again.
    DeleteLabelled(handle, LabelFileEntries);
    DeleteLabelled(entry, LabelFileEntries);
    handle = nullptr;
    entry = nullptr;
    mode = FileOpenMode::Read;
    return closed;
}

void File::Destroy()
{
    Close();
    path.clear();
}
