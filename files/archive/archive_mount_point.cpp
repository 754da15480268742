/*
 * Steers file entries under the archive prefix to whatever serves them and keeps the handler
 * mounted only as long as it is needed. Register mounts before it adds; Unregister, and a Register
 * that the registry refuses, end in UnmountWhenUnused, which weighs the name table and the
 * registry together. AttachEntry may rewrite the entry's path before it picks a handler, so the
 * handlers after it see the redirected path.
 */
#include "files/archive/archive_mount_point.h"

#include "core/memory/labelled_new.h"
#include "core/text/path_utilities.h"
#include "files/archive/archive_registry.h"
#include "files/file_system.h"
#include "files/handlers/memory_file_handler_utilities.h"
#include "files/handlers/native_file_system_handler.h"

namespace {

ArchiveMountPoint* instance = nullptr;

}  // namespace

ArchiveMountPoint& ArchiveMountPoint::Get()
{
    if (instance == nullptr)
        instance = NewLabelled<ArchiveMountPoint>(LabelFileSystem);
    return *instance;
}

void ArchiveMountPoint::DestroyInstance()
{
    DeleteLabelled(instance, LabelFileSystem);
    instance = nullptr;
}

ArchiveMountPoint::ArchiveMountPoint() = default;

ArchiveMountPoint::~ArchiveMountPoint()
{
    // The unmount comes before the registry is deleted, so the FileSystem no longer routes entries
    // here while the registry goes. At shut-down the FileSystem itself may be gone already, hence
    // the check.
    if (mounted && FileSystem::IsCreated())
        FileSystem::Get().Unmount(this);
    DeleteLabelled(registry, LabelFileSystem);
}

bool ArchiveMountPoint::Register(ArchiveFileSystem* archive)
{
    if (!mounted && FileSystem::IsCreated())
        mounted = FileSystem::Get().Mount(this);
    if (registry == nullptr)
        registry = NewLabelled<MountedArchiveRegistry>(LabelFileSystem, ArchiveMountPrefix);
    const bool added = registry->AddArchive(archive);
    if (!added)
        UnmountWhenUnused();
    return added;
}

void ArchiveMountPoint::Unregister(ArchiveFileSystem* archive)
{
    if (registry != nullptr)
        registry->RemoveArchive(archive);
    UnmountWhenUnused();
}

// A single live redirection keeps the handler mounted even with no archive left.
void ArchiveMountPoint::UnmountWhenUnused()
{
    if (!mounted || nameTable.LiveCount() != 0 || (registry != nullptr && registry->HasArchives()))
        return;
    if (FileSystem::IsCreated())
        FileSystem::Get().Unmount(this);
    mounted = false;
}

// The result is a view into path, so it lasts only as long as those characters do. "archive:/\a/b"
// gives "a/b"; a path without the prefix loses just its leading slashes.
std::string_view ArchiveMountPoint::RelativePath(const char* path)
{
    std::string_view relative(path);
    const std::string_view prefixText(ArchiveMountPrefix);
    if (relative.substr(0, prefixText.size()) == prefixText)
        relative.remove_prefix(prefixText.size());
    while (!relative.empty() && (relative.front() == '/' || relative.front() == '\\'))
        relative.remove_prefix(1);
    return relative;
}

bool ArchiveMountPoint::OwnsPath(const char* path) { return PrefixMatches(prefix, path); }

bool ArchiveMountPoint::IsFullPath(const char* path) { return PrefixMatches(prefix, path); }

void ArchiveMountPoint::ToFullPath(CoreString& out, const char* path)
{
    out = IsFullPath(path) ? CoreString(path) : PathJoin(prefix, path);
}

void ArchiveMountPoint::GetName(CoreString& out) { out = "ArchiveMountPoint"; }

void ArchiveMountPoint::AttachEntry(FileEntry& entry)
{
    CoreString redirected;
    // The key is a view into entry.path. Lookup copies the value into redirected, so the path may
    // be overwritten on the next line.
    if (nameTable.Lookup(RelativePath(entry.path), redirected)) {
        CopyPath(entry.path, redirected);
        FileSystemHandler* target = FileSystem::IsCreated() ? FileSystem::Get().FindHandler(entry.path) : nullptr;
        // A redirection into the prefix itself is served by the registry: redirections
        // never chain, so a cycle in the table cannot recurse.
        if (target != nullptr && target != this) {
            target->AttachEntry(entry);
            return;
        }
    }
    if (registry != nullptr)
        registry->AttachEntry(entry);
    else if (FileSystem::IsCreated())
        FileSystem::Get().Native().AttachEntry(entry);
}
