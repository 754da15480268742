#include "runtime/asset_archive_unload.h"

#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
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
    for (const int32_t id : ids) {
        if (id == skipInstanceId)
            continue;
        NativeObject* object = nullptr;
        {
            ObjectLockScope lock;
            const InstanceIdMap* map = InstanceIdMap::Get();
            object = map != nullptr ? map->Find(id) : nullptr;
        }
        if (object != nullptr)
            NativeObject::Destroy(object);
    }
}

bool IsDeletableArchivePath(std::string_view path)
{
    if (path.starts_with(MemoryFileSystemPrefix))
        return path.size() > std::string_view(MemoryFileSystemPrefix).size();
    const CoreString temp = FileCache::GetCachePath(FileCache::TempFolderName, false);
    return !temp.empty() && path.size() > temp.size() + 1 && path.starts_with(temp) && path[temp.size()] == '/' &&
           FileCache::IsInsideRoot(path);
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
    if (backingPath.starts_with(MemoryFileSystemPrefix))
        FileSystem::Get().ReleaseMemoryFileSystem();
}
