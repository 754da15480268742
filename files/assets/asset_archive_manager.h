#pragma once
// AssetArchiveManager: the process-wide registry of loaded asset archives. It answers which
// registered archive has a name (so that an archive's dependency list can be followed), and
// which objects must be loaded with a set of requested objects, in which order: the
// dependency collection over the archives' preload ranges and their dependency archives,
// then the load order by stored class and file position.
//
// It also knows which registered scene archive holds a scene and where that scene's file
// lies, and keeps the set of pending archive asset load operations, whose ids the collection
// of unused objects keeps alive.
//
// Lifetime: one instance, made by Create at start-up and destroyed by Destroy at shut-down;
// Create fills the object model's archive-manager slot (the archives' preload lists and the
// pending operations' ids), Destroy empties it. Archives enter at Register and leave at
// Unregister, operations at AddPendingOperation and RemovePendingOperation; the manager owns
// neither.
//
// Locks: every piece of state is guarded by one RWLock. Register, Unregister and the pending
// set's changes take it for writing; the collections, the scene lookups and
// FindArchiveForAsset (unless its caller holds the lock) take it for reading. Inside it the
// instance-id map is consulted under the global object lock, taken once per list of newly
// reached ids. Callers on any thread may use the manager.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/base/rw_lock.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/interned_string.h"
#include "core/memory/stl_allocator.h"
#include "files/assets/archive_pending_operation.h"
#include "files/assets/asset_archive.h"

class AssetArchiveManager {
public:
    using DependencyNames = AssetArchive::NameList;
    // The persistent id of the script asset class, whose objects load in a group of their own.
    static constexpr int32_t ScriptAssetClassId = 115;

    // Makes the instance (LabelCoreRecords, alignment 16) and fills the archive-manager slot; a
    // second call keeps the first instance.
    static void Create();
    // Empties the slot and destroys the instance; the registered archives stay as they are.
    static void Destroy();
    // The instance; null outside Create .. Destroy.
    static AssetArchiveManager* Get() { return instance; }

    // An asset archive enters under its name, replacing an archive registered under the same
    // name; a scene archive is not listed by name but enters its scene paths and scene names.
    // A scene path another archive holds already stays with that one (a warning names both),
    // and the second archive's scene name is not added. Null: nothing.
    void Register(AssetArchive* archive);
    // An asset archive's name leaves the registry, whichever archive it refers to; a scene
    // path or name leaves only when it maps to this archive. Null: nothing.
    void Unregister(AssetArchive* archive);
    // The archive registered under the name; null when none.
    AssetArchive* FindByName(const char* name);

    // Replaces ids with the requested ids and everything their preload ranges reach, through
    // the archive and the named archives, then sorts them for loading; scriptAssetsOnly keeps
    // only the script assets. archive and dependencyNames may be null.
    void CollectAndSort(AssetArchive* archive, const DependencyNames* dependencyNames, DynamicArray<int32_t>& ids,
                        bool scriptAssetsOnly, bool lockHeld);
    // Appends the instance ids of the preload tables of the registered archives, scene
    // archives included.
    void CollectHeldObjects(DynamicArray<int32_t>& out);
    // CollectAndSort for the loaded asset archive with the instance id and its own
    // dependencies, under one reader lock. An id that names no loaded asset archive gives one
    // warning and leaves ids as they were.
    void CollectForArchive(int32_t archiveId, DynamicArray<int32_t>& ids, bool scriptAssetsOnly);

    // ---- Pending operations -------------------------------------------------------------------
    // Null: nothing. An operation is added once.
    void AddPendingOperation(ArchivePendingOperation* operation);
    void RemovePendingOperation(ArchivePendingOperation* operation);
    // Appends, in ascending order and once each, the ids of both lists of every pending
    // operation whose loading is done.
    void CollectPendingOperationIds(DynamicArray<int32_t>& ids);

    // ---- Scenes -------------------------------------------------------------------------------
    // The caller holds the reader lock, or no writer runs: the scene archive of a name (no '/': its file name without
    // extension, then the first of that archive's keys whose file name without extension
    // equals it, ignoring ASCII case) or of a path (completed with the build's scene folder
    // prefix and scene suffix when it lacks them). Null when none holds it.
    AssetArchive* FindSceneArchive(std::string_view nameOrPath, CoreString& scenePath);
    // The scene's path in its archive and the file that holds it (the archive's mount folder
    // joined with SceneFileNamePrefix and the scene's file name without extension). False
    // when no loaded scene archive with a known directory holds the scene.
    bool GetSceneFilePath(std::string_view nameOrPath, CoreString& scenePath, CoreString& filePath);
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

    AssetArchiveManager();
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

    // Texts hash as h = h * 33 ^ c from 5381 (bytes as signed chars, 32 bits).
    struct SceneTextHash {
        size_t operator()(const CoreString& text) const;
    };
    // The 64-bit address times 1419247029; the table folds it to its bucket mask.
    struct OperationHash {
        size_t operator()(const ArchivePendingOperation* operation) const
        {
            return static_cast<size_t>(reinterpret_cast<uintptr_t>(operation) * 1419247029ull);
        }
    };
    using SceneMap = DenseHashMap<CoreString, AssetArchive*, SceneTextHash, Label54>;
    using PendingSet = DenseHashMap<ArchivePendingOperation*, uint8_t, OperationHash, LabelNewDelete>;
    using ArchiveList = std::vector<AssetArchive*, StlAllocator<AssetArchive*, LabelNewDelete>>;

    static AssetArchiveManager* instance;

    NamedArchives archivesByName;  // sorted by name, names unique
    ArchiveList sceneArchives;     // registered scene archives, in registration order
    SceneMap scenePaths;           // full scene path -> archive
    SceneMap sceneNames;           // scene file name without extension -> archive
    PendingSet pendingOperations;
    // Operations in the set, read without the lock to skip an empty set.
    std::atomic<uint32_t> pendingCount{0};
    RWLock lock;
};

// The files library's fill of AssetArchiveManagerSlots (the object model's view of the
// manager): Create installs it, Destroy uninstalls it.
void InstallAssetArchiveManagerSlots();
void UninstallAssetArchiveManagerSlots();
