#pragma once
// Unloading an asset archive: the archive leaves the manager, the objects of its serialized
// files are destroyed (or forget their ids), the asset archive object goes, its files are
// closed in the object store, the mounted archive is unmounted and released, and its backing
// folder goes back to the file cache (a cache entry) or is deleted (a temporary folder, and
// only when it lies inside the memory file system or the cache's temporary folder).

#include <string_view>

class AssetArchive;

// Destroys every live object of the file, except the one with skipInstanceId.
void DestroyFileObjects(std::string_view path, int32_t skipInstanceId = 0);

// Without storage: an error naming the archive, and nothing else happens (the archive is
// still unregistered first).
void UnloadAssetArchive(AssetArchive& archive, bool destroyObjects);

// Whether a temporary archive path may be deleted: it lies inside the memory file system's
// folder or the cache's temporary folder.
bool IsDeletableArchivePath(std::string_view path);
