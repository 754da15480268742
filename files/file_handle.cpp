/*
 * Binds one file entry to its accessor and passes reads, writes, seeks and size calls straight to
 * it. Open comes first, since it fills the entry that the other calls work on. The isOpen flag
 * decides only whether Close reaches the accessor; the transfer calls test the accessor pointer
 * instead.
 */
#include "files/file_handle.h"

#include "files/file_system_handler.h"

FileHandle::~FileHandle()
{
    Close();
    entry.Release();
}

bool FileHandle::Open(const FileEntry& source, FileOpenMode mode, uint32_t flags)
{
    // Must run before the entry is replaced, because Close needs the old entry to reach the file
    // still open.
    Close();
    entry = source;
    entry.openFile = nullptr;
    if (entry.accessor == nullptr || !entry.accessor->Open(entry, mode, flags))
        return false;
    isOpen = 1;
    return true;
}

bool FileHandle::OpenPath(const char* path, FileOpenMode mode, uint32_t flags)
{
    const FileEntry source(path);
    return Open(source, mode, flags);
}

bool FileHandle::Read(uint64_t size, void* destination, uint64_t& read)
{
    read = 0;
    return entry.accessor != nullptr && entry.accessor->Read(entry, size, destination, read);
}

bool FileHandle::ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& read)
{
    read = 0;
    return entry.accessor != nullptr && entry.accessor->ReadAt(entry, offset, size, destination, read);
}

bool FileHandle::Write(uint64_t size, const void* source, uint64_t& written)
{
    written = 0;
    return entry.accessor != nullptr && entry.accessor->Write(entry, size, source, written);
}

bool FileHandle::WriteAt(uint64_t offset, uint64_t size, const void* source, uint64_t& written)
{
    written = 0;
    return entry.accessor != nullptr && entry.accessor->WriteAt(entry, offset, size, source, written);
}

bool FileHandle::WriteAll(uint64_t size, const void* source)
{
    uint64_t written = 0;
    // The count is compared as well, so a write that answers true after 60 of 100 bytes is a
    // failure here.
    return Write(size, source, written) && written == size;
}

bool FileHandle::Seek(uint64_t offset, int32_t origin)
{
    return entry.accessor != nullptr && entry.accessor->Seek(entry, offset, origin);
}

uint64_t FileHandle::GetPosition() { return entry.accessor != nullptr ? entry.accessor->GetPosition(entry) : 0; }

bool FileHandle::SetSize(uint64_t size) { return entry.accessor != nullptr && entry.accessor->SetSize(entry, size); }

uint64_t FileHandle::GetSize() { return entry.accessor != nullptr ? entry.accessor->GetSize(entry) : 0; }

bool FileHandle::Close()
{
    if (isOpen == 0)
        return true;
    // Cleared before the accessor is called, so a close that fails is not tried again by the
    // destructor.
    isOpen = 0;
    return entry.accessor != nullptr && entry.accessor->Close(entry);
}
