#pragma once
// ArchiveMountPoint: the file-system handler that owns ArchiveMountPrefix, the path prefix
// under which the files of loaded block archives are reached. It is mounted into the
// FileSystem while at least one archive is registered (or the name table holds a
// redirection). It strips the prefix from the paths it is asked about, looks them up
// first in its ArchiveNameTable (redirections) and otherwise hands the entry to its
// MountedArchiveRegistry, or, with no registry yet, to the native handler.
//
// One instance, created on first use (label 54) and destroyed at shut-down. Registration
// and unregistration happen on the main thread; lookups come from any thread (the name
// table and the registry lock for themselves).

#include <string_view>

#include "core/containers/core_string.h"
#include "files/archive/archive_name_table.h"
#include "files/file_system_handler.h"

class ArchiveFileSystem;
class MountedArchiveRegistry;

constexpr const char* ArchiveMountPrefix = "archive:/";

class ArchiveMountPoint final : public FileSystemHandler {
public:
    static ArchiveMountPoint& Get();
    static void DestroyInstance();

    ArchiveMountPoint();
    ~ArchiveMountPoint() override;

    // Mounts the handler when needed, creates the registry on first use and adds the
    // archive; the registry's answer.
    bool Register(ArchiveFileSystem* archive);
    // Removes the archive; the last one out unmounts the handler (unless the name table
    // still redirects paths).
    void Unregister(ArchiveFileSystem* archive);

    // The path after the prefix with every leading '/' and '\' skipped.
    static std::string_view RelativePath(const char* path);

    bool OwnsPath(const char* path) override;
    void ToFullPath(CoreString& out, const char* path) override;
    // A path that starts with the prefix is full.
    bool IsFullPath(const char* path) override;
    // Redirects through the name table, else binds the entry to the registry.
    void AttachEntry(FileEntry& entry) override;
    void GetName(CoreString& out) override;

    ArchiveNameTable& NameTable() { return nameTable; }
    MountedArchiveRegistry* Registry() { return registry; }
    bool IsMounted() const { return mounted; }

private:
    void UnmountWhenUnused();

    ArchiveNameTable nameTable;
    MountedArchiveRegistry* registry = nullptr;
    CoreString prefix{ArchiveMountPrefix};
    bool mounted = false;
};
