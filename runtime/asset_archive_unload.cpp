#include "runtime/asset_archive_unload.h"

#include <limits.h>
#include <stdlib.h>

#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/archive/archive_file_system.h"
#include "files/archive/archive_mount_point.h"
#include "files/assets/archive_files.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "files/file_system.h"
#include "files/handlers/memory_file_system.h"
#include "files/local_cache/file_cache.h"
#include "objects/instance_id_map.h"
#include "runtime/archive_operation.h"
#include "serialize/instance_id_remapper.h"
#include "serialize/object_store.h"

void DestroyFileObjects(std::string_view path, int32_t skipInstanceId)
{
    ObjectStore* store = ObjectStore::Get();
    if (store == nullptr)
        return;
    InstanceIdSet ids;
    store->CollectLiveObjectsOfFile(path, ids);
    {
        // One lock for the whole pass: the deletion thread and script wrapper creation wait
        // until every object of the file is gone. Ids are looked up again, since destroying one
        // object may destroy others of the file.
        ObjectLockScope lock;
        const InstanceIdMap* map = InstanceIdMap::Get();
        for (const int32_t id : ids) {
            if (id == skipInstanceId || map == nullptr)
                continue;
            if (NativeObject* object = map->Find(id))
                NativeObject::DestroyInsideLock(object);
        }
    }
    store->ForgetFileIds(path);
}

namespace {

// The real path (links followed); empty when it does not resolve.
CoreString RealPath(const CoreString& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? CoreString(buffer) : CoreString();
}

bool LiesBelow(std::string_view path, std::string_view root)
{
    return !root.empty() && path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

}  // namespace

bool IsDeletableArchivePath(std::string_view path)
{
    if (path.starts_with(MemoryFileSystemPrefix))
        return PathHasOnlyPlainSegments(path.substr(std::string_view(MemoryFileSystemPrefix).size()));
    const CoreString temp = FileCache::GetCachePath(FileCache::TempFolderName, false);
    if (!LiesBelow(path, temp) || !FileCache::IsInsideRoot(path))
        return false;
    // The folder is on disk: a link inside the temporary folder must not lead the recursive
    // delete elsewhere. A folder that is gone already resolves to nothing and is not deleted.
    const CoreString realFolder = RealPath(CoreString(path));
    return LiesBelow(realFolder, RealPath(temp));
}

void UnloadAssetArchive(AssetArchive& archive, bool destroyObjects)
{
    if (AssetArchiveManager* manager = AssetArchiveManager::Get())
        manager->Unregister(&archive);
    ArchiveFileSystem* storage = archive.DetachStorage();
    if (storage == nullptr) {
        ReportAt(FormatString("The asset archive '%s' cannot be unloaded: it holds no archive", archive.GetName())
                     .c_str(),
                 ReportMode::Error, archive.GetInstanceId());
        return;
    }
    const std::vector<CoreString> files = ArchiveOperation::SerializedFilePaths(*storage);
    const CoreString backingPath = archive.BackingPath();
    const bool inCache = archive.BackingPathInCache();
    const int32_t archiveId = archive.GetInstanceId();

    ObjectStore* store = ObjectStore::Get();
    for (const CoreString& path : files) {
        if (destroyObjects)
            DestroyFileObjects(path, archiveId);
        else if (store != nullptr)
            store->ForgetFileIds(path);
    }
    NativeObject::Destroy(&archive);
    UnloadFiles(files);
    ArchiveMountPoint::Get().Unregister(storage);
    storage->Release();

    if (backingPath.empty())
        return;
    if (inCache) {
        FileCache::Get().UnlockEntry(backingPath);
        return;
    }
    if (IsDeletableArchivePath(backingPath))
        FileSystem::DeleteRecursive(backingPath.c_str());
    else if (FileSystem::Exists(backingPath.c_str()))
        ReportAt(FormatString("The folder '%s' of an unloaded archive lies outside the memory file system and the "
                              "cache's temporary folder; it is not deleted",
                              backingPath.c_str())
                     .c_str(),
                 ReportMode::Error);
    if (backingPath.starts_with(MemoryFileSystemPrefix))
        FileSystem::Get().ReleaseMemoryFileSystem();
}
