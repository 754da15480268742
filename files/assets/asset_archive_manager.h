#pragma once
// AssetArchiveManager: the process-wide registry of loaded asset archives. It answers which
// registered archive has a name (so that an archive's dependency list can be followed), and
// which objects must be loaded with a set of requested objects, in which order: the
// dependency collection over the archives' preload ranges and their dependency archives,
// then the load order by stored class and file position.
//
// Lifetime: one instance, made by Create at start-up and destroyed by Destroy at shut-down;
// Create fills the object model's archive-manager slot (CollectHeldObjects), Destroy empties
// it. Archives enter at Register and leave at Unregister; the manager does not own them.
//
// Locks: every piece of state is guarded by one RWLock. Register and Unregister take it for
// writing; the collections and FindArchiveForAsset (unless its caller holds the lock) take it
// for reading. Inside it the instance-id map is consulted under the global object lock, taken
// per id. Callers on any thread may use the manager.

#include <cstdint>
#include <vector>

#include "core/base/rw_lock.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/interned_string.h"
#include "core/memory/stl_allocator.h"
#include "files/assets/asset_archive.h"

class AssetArchiveManager {
public:
    using DependencyNames = AssetArchive::NameList;
    // The persistent id of the script asset class, whose objects load in a group of their own.
    static constexpr int32_t ScriptAssetClassId = 115;

    // Makes the instance (label 5, alignment 16) and fills the archive-manager slot; a
    // second call keeps the first instance.
    static void Create();
    // Empties the slot and destroys the instance; the registered archives stay as they are.
    static void Destroy();
    // The instance; null outside Create .. Destroy.
    static AssetArchiveManager* Get() { return instance; }

    // An asset archive enters under its name, replacing an archive registered under the same
    // name; a scene archive is not listed by name. Null: nothing.
    void Register(AssetArchive* archive);
    // An asset archive's name leaves the registry, whichever archive it refers to. Null:
    // nothing.
    void Unregister(AssetArchive* archive);
    // The archive registered under the name; null when none.
    AssetArchive* FindByName(const char* name);

    // Replaces ids with the requested ids and everything their preload ranges reach, through
    // the archive and the named archives, then sorts them for loading; scriptAssetsOnly keeps
    // only the script assets. archive and dependencyNames may be null.
    void CollectAndSort(AssetArchive* archive, const DependencyNames* dependencyNames, DynamicArray<int32_t>& ids,
                        bool scriptAssetsOnly, bool lockHeld);
    // Appends the instance ids of the preload tables of the registered archives.
    void CollectHeldObjects(DynamicArray<int32_t>& out);

    // ---- Steps of the collection -------------------------------------------------------------
    // The archive holding id as an entry's asset, tried first in archive, then in the named
    // archives in order; its preload ids are appended to found. Null when none holds it.
    AssetArchive* FindArchiveForAsset(int32_t id, AssetArchive* archive, const DependencyNames* dependencyNames,
                                      DynamicArray<int32_t>& found, bool lockHeld);
    // ids becomes every id reached, in ascending order (the requested ids included, loaded or
    // not). Ids whose objects are live do not expand.
    void CollectDependencies(AssetArchive* archive, const DependencyNames* dependencyNames, DynamicArray<int32_t>& ids,
                             bool lockHeld);
    // Orders ids by group (script assets first), then by file index and local id, as the
    // object store reports them; an id in no file sorts with file index -1.
    static void SortForLoading(DynamicArray<int32_t>& ids, bool scriptAssetsOnly);

    AssetArchiveManager() = default;
    AssetArchiveManager(const AssetArchiveManager&) = delete;
    AssetArchiveManager& operator=(const AssetArchiveManager&) = delete;

private:
    struct NamedArchive {
        InternedString name;
        AssetArchive* archive;
    };
    using NamedArchives = std::vector<NamedArchive, StlAllocator<NamedArchive, LabelNewDelete>>;

    // The first pair whose name is not below the text (byte order of NUL-terminated texts).
    NamedArchives::iterator LowerBound(const char* name);
    AssetArchive* FindByNameLocked(const char* name);

    static AssetArchiveManager* instance;

    NamedArchives archivesByName;  // sorted by name, names unique
    RWLock lock;
};
