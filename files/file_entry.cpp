/*
 * Binds a path to the handler found for it and forwards operations there. SetPath looks the
 * handler up and lets it attach the entry; Release detaches the entry before its path changes or
 * it is destroyed. Path operations go through handler and GetSize goes through accessor, and the
 * forwarding methods test these for null before each call.
 */
#include "files/file_entry.h"

#include <cstring>

#include "files/file_system.h"
#include "files/file_system_handler.h"

FileEntry::FileEntry(const char* newPath) { SetPath(newPath); }

FileEntry::FileEntry(const FileEntry& other) { CopyFrom(other); }

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    // Without this check, self-assignment would release the handler and then copy the null left
    // behind.
    if (this != &other) {
        Release();
        CopyFrom(other);
    }
    return *this;
}

FileEntry::~FileEntry() { Release(); }

void FileEntry::CopyFrom(const FileEntry& other)
{
    std::memcpy(path, other.path, sizeof(path));
    handler = other.handler;
    accessor = other.accessor;
    // The open-file words belong to the source entry's own use of the handler, so the copy starts
    // without them.
    handleWord = 0;
    openFile = nullptr;
    error = FileEntryErrorNone;
    if (handler != nullptr)
        handler->AttachEntry(*this);
}

void FileEntry::SetPath(const char* newPath)
{
    Release();
    const char* text = newPath != nullptr ? newPath : "";
    // A path of 1039 characters fits; one of 1040 keeps its first 1039 and is refused below.
    const size_t length = std::strlen(text);
    const size_t kept = length < FileEntryPathMaxLength ? length : FileEntryPathMaxLength;
    std::memcpy(path, text, kept);
    path[kept] = '\0';
    for (size_t index = 0; index < kept; ++index) {
        if (path[index] == '\\')
            path[index] = '/';
    }
    // A cut path could name another existing entry than the one asked for: the entry is
    // refused instead, stays without a handler and every operation on it answers false.
    if (length > FileEntryPathMaxLength) {
        error = FileEntryErrorNotSupported;
        return;
    }
    if (!FileSystem::IsCreated())
        return;
    if (FileSystemHandler* found = FileSystem::Get().FindHandler(path))
        found->AttachEntry(*this);
}

// The path is kept, so a released entry still holds its name but no longer reaches a handler.
void FileEntry::Release()
{
    if (handler != nullptr)
        handler->DetachEntry(*this);
    handler = nullptr;
    accessor = nullptr;
}

bool FileEntry::Exists() { return handler != nullptr && handler->Exists(*this); }
bool FileEntry::IsDirectory() { return handler != nullptr && handler->IsDirectory(*this) && handler->Exists(*this); }
uint64_t FileEntry::GetSize() { return accessor != nullptr ? accessor->GetSize(*this) : 0; }
bool FileEntry::CreateFile() { return handler != nullptr && handler->CreateFile(*this); }
bool FileEntry::CreateDirectory() { return handler != nullptr && handler->CreateDirectory(*this); }
bool FileEntry::Delete(bool recursive) { return handler != nullptr && handler->Delete(*this, recursive); }

bool FileEntry::SetAttributes(uint32_t mask, uint32_t value)
{
    return handler != nullptr && handler->SetAttributes(*this, mask, value);
}

bool FileEntry::CheckAccess(int32_t kind) { return handler != nullptr && handler->CheckAccess(*this, kind); }

bool FileEntry::DeleteGuard() { return handler != nullptr && handler->DeleteGuard(*this); }

bool FileEntry::Rename(FileEntry& target)
{
    if (handler == nullptr)
        return false;
    // A target without a handler also ends here, since this entry's handler is known not to be
    // null.
    if (target.handler != handler || target.accessor != accessor) {
        error = FileEntryErrorCrossHandler;
        return false;
    }
    return handler->Rename(*this, target);
}
