// The file-system manager: creation, handler lookup, path resolution and mounting.
#include "files/file_system.h"

#include <unistd.h>

#include "core/memory/labelled_new.h"
#include "core/services/process_service_slots.h"
#include "core/services/slot_install_registry.h"
#include "files/handlers/handler_stack.h"
#include "files/handlers/memory_file_system.h"
#include "files/handlers/native_file_system_handler.h"

namespace {

FileSystem* instance = nullptr;

bool CreateDirectoryRecursiveSlot(const char* path) { return FileSystem::CreateDirectoryRecursive(path); }

// The files library owns FileSystemSlots: filled while the file-system manager lives.
void UninstallFileSystemSlots();
void FindEmptyFileSystemSlots(EmptySlotList& list)
{
    list.Expect(GetFileSystemSlots().CreateDirectoryRecursive, "CreateDirectoryRecursive");
}
const SlotRecordOwner fileSystemSlotsOwner{"FileSystemSlots", "files", &UninstallFileSystemSlots,
                                           &FindEmptyFileSystemSlots};

void InstallFileSystemSlots()
{
    if (RecordSlotInstall(fileSystemSlotsOwner))
        GetFileSystemSlots().CreateDirectoryRecursive = &CreateDirectoryRecursiveSlot;
}

void UninstallFileSystemSlots()
{
    GetFileSystemSlots().CreateDirectoryRecursive = nullptr;
    RecordSlotUninstall(fileSystemSlotsOwner);
}

CoreString ProcessCurrentDirectory()
{
    char buffer[FileEntryPathCapacity];
    // getcwd fails when the directory does not fit the buffer or no longer exists; the root then
    // stands in, so relative paths still have a base.
    return getcwd(buffer, sizeof(buffer)) != nullptr ? CoreString(buffer) : CoreString("/");
}

}  // namespace

CoreString PathToAbsolute(const char* path)
{
    if (!FileSystem::IsCreated())
        return CoreString(path != nullptr ? path : "");
    return FileSystem::Get().ToFullPath(path);
}

FileSystem::FileSystem() : currentDirectory(ProcessCurrentDirectory())
{
    nativeHandler = NewLabelled<NativeFileSystemHandler>(Label54);
    defaultHandler = nativeHandler;
    memoryFileSystem = CreateManagerMemoryFileSystem();
}

FileSystem::~FileSystem()
{
    // The default may be the archive stack, which the next line destroys. The native handler goes
    // last because that stack was mounted over it.
    defaultHandler = nativeHandler;
    DestroyDataArchiveMount(dataArchive);
    DeleteLabelled(memoryFileSystem, Label54);
    DeleteLabelled(nativeHandler, Label54);
}

void FileSystem::Create()
{
    if (instance != nullptr)
        return;
    instance = NewLabelled<FileSystem>(Label54);
    // Filled only once the instance is set, so a call through the slot finds a manager. Destroy
    // goes the opposite way and empties the slot first.
    InstallFileSystemSlots();
}

void FileSystem::Destroy()
{
    UninstallFileSystemSlots();
    DeleteLabelled(instance, Label54);
    instance = nullptr;
}

bool FileSystem::MountDataArchive(const char* prefix, const char* archivePath)
{
    // The leading :: picks the free function; without it the member of the same name would hide
    // it. On failure the default handler is left as it was.
    if (!::MountDataArchive(*nativeHandler, prefix, archivePath, dataArchive))
        return false;
    defaultHandler = dataArchive.stack;
    return true;
}

bool FileSystem::IsCreated() { return instance != nullptr; }
FileSystem& FileSystem::Get() { return *instance; }

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    {
        RWLockReadScope lock(mountLock);
        // Counts down so that the newest mount wins. The test compares before it decrements: a
        // size of 3 visits 2, 1, 0, and an empty list ends at once without using the wrapped
        // index.
        for (uint32_t index = mountList.Size(); index-- > 0;) {
            if (mountList[index]->OwnsPath(path))
                return mountList[index];
        }
    }
    return defaultHandler;
}

bool FileSystem::IsFullPath(const char* path)
{
    {
        RWLockReadScope lock(mountLock);
        for (uint32_t index = mountList.Size(); index-- > 0;) {
            if (mountList[index]->IsFullPath(path))
                return true;
        }
    }
    // The fallback is the native handler rather than defaultHandler, so mounting a data archive
    // does not change which paths count as full.
    return nativeHandler->IsFullPath(path);
}

CoreString FileSystem::ToFullPath(const char* path)
{
    {
        RWLockReadScope lock(mountLock);
        for (uint32_t index = mountList.Size(); index-- > 0;) {
            if (mountList[index]->IsFullPath(path))
                return CoreString(path);
        }
    }
    CoreString full;
    nativeHandler->ToFullPath(full, path);
    return full;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    // One write lock covers both the search and the append, so two threads cannot add the same
    // handler. Unmount relies on this, as it removes a single match.
    RWLockWriteScope lock(mountLock);
    for (FileSystemHandler* mounted : mountList) {
        if (mounted == handler)
            return false;
    }
    return mountList.PushBack(handler);
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    RWLockWriteScope lock(mountLock);
    for (uint32_t index = 0; index < mountList.Size(); ++index) {
        if (mountList[index] != handler)
            continue;
        // Later handlers move down one place instead of the last one filling the gap, because
        // position is priority: removing A from A, B, C leaves B, C, with C still asked first.
        for (uint32_t later = index + 1; later < mountList.Size(); ++later)
            mountList[later - 1] = mountList[later];
        mountList.Resize(mountList.Size() - 1);
        return true;
    }
    return false;
}

bool FileSystem::Enumerate(const char* path, DynamicArray<EnumeratedEntry>& list, bool recursive, uint32_t filter)
{
    FileEntry entry(path);
    return entry.handler != nullptr && entry.handler->Enumerate(entry, list, recursive, 0, filter);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntry entry(path);
    return entry.Delete(recursive);
}

FileSystemHandler* FileSystem::AcquireMemoryFileSystem()
{
    MutexLock lock(memoryFileSystemLock);
    // Only the step from 0 to 1 mounts. The count rises even if Mount refuses, so each acquisition
    // still pairs with one release. Mount takes mountLock inside this mutex; keep that order
    // wherever both are held.
    if (memoryFileSystemUsers++ == 0)
        Mount(memoryFileSystem);
    return memoryFileSystem;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    MutexLock lock(memoryFileSystemLock);
    if (memoryFileSystemUsers == 0)
        return;  // more releases than acquisitions: nothing is held
    // With two users the first release goes from 2 to 1 and leaves the handler mounted; the second
    // reaches 0 and unmounts it.
    if (--memoryFileSystemUsers == 0)
        Unmount(memoryFileSystem);
}

CoreString FileSystem::SetCurrentDirectory(const char* path)
{
    CoreString previous = currentDirectory;
    // Null is stored as an empty directory. The old value was copied beforehand, as this
    // assignment overwrites it.
    currentDirectory = path != nullptr ? path : "";
    return previous;
}
