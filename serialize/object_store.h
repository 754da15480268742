#pragma once
// ObjectStore: the single owner of the link between live objects and the object files they
// come from. Every object of a file has a positive even instance id; the store maps it to
// (file index, local id) through its InstanceIdRemapper, opens the file's ObjectFile (with
// its side files) on first use, produces the object through its class factory, reads it,
// and integrates it: enters it in the InstanceIdMap and gives it OnLoaded (AfterRead) through a
// LoadQueue, in the queue's class order.
//
// What it owns: the file table (paths, one FileSlot per file index, each file's reference
// maps), the remapper, the path remaps, the explicit-location set and the loaded-object
// table, which holds the objects produced or read but not yet integrated. There is one store
// per process (Create / Destroy); Destroy also stops the file read thread.
//
// An object passes through: not loaded -> produced (entry, not requested) -> requested
// (entry, being read) -> complete (entry) -> integrated (no entry; in the InstanceIdMap;
// OnLoaded (AfterRead) called). Batch reads (object_store_batches.cpp) leave complete entries that
// wait for IntegrateAllPending, IntegrateOne or LoadByInstanceId.
//
// Threads and locks: the main thread dereferences, integrates and reloads; loader threads
// read batches. Three re-entrant locks, always taken in this order:
//   load lock         opening files, reading objects, the file table and the id maps;
//   integration lock  the loaded-object table;
//   set lock          the explicit-location set (taken inside the load lock);
// and the global object lock innermost, held only for one InstanceIdMap lookup or insertion
// at a time, never around a store lock or a callback. A thread that holds only the
// integration lock never enters the load lock (Integrate does so only because its callers
// hold it already). Object reads run with the load lock held and the integration lock free,
// so the main thread can integrate finished objects (IntegrateOne after TryLockIntegration)
// while a loader thread reads the next. A load asked on the thread that is itself reading an
// object is refused; other threads wait for the load lock.

#include <cstdint>
#include <set>
#include <string_view>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/containers/dense_hash_map.h"
#include "core/containers/dynamic_array.h"
#include "core/hash/integer_hash.h"
#include "core/memory/stl_allocator.h"
#include "objects/create_mode.h"
#include "objects/object_store_slots.h"
#include "serialize/instance_id_remapper.h"
#include "serialize/object_file_records.h"
#include "serialize/object_store_file_table.h"
#include "serialize/object_store_load_progress.h"
#include "serialize/object_store_path_remap_table.h"

class LoadQueue;
class NativeObject;
class ObjectFile;
struct WholeFileBuffer;
struct TypeRecord;

// An object produced or read and not yet integrated. Packed to 4-byte alignment, so that a
// table bucket with its 4-byte key takes 16 bytes: a batch reaches the table's buckets at
// random, and a smaller table takes fewer pages (and page-table misses) for as many entries.
struct __attribute__((packed, aligned(4))) LoadedEntry {
    NativeObject* object; // owned by the object system, not by the entry
    uint8_t complete;     // 1 once its data was read (MarkLoadComplete)
    uint8_t requested;    // 1 when a caller asked for it to be read; 0 when only produced
};
static_assert(sizeof(std::pair<const int32_t, LoadedEntry>) == 16);

// Keyed by instance id; empty key -1, deleted key -2, at least 32 buckets.
using LoadedObjectTable = DenseHashMap<int32_t, LoadedEntry, IntegerHash, Label65>;

class ObjectStore {
public:
    // Side-file names (PathAppend adds them as suffixes of the real path) and the second
    // built-in resource file, beside ObjectFile::BuiltinResourceFileName.
    static constexpr const char* SideFileNames[2] = {"sidedata", "streamdata"};
    static constexpr const char* ExtraResourceFileName = "resources/builtin_extra";
    // Block size of an object file's read cache, in bytes.
    static constexpr uint32_t ReadCacheBlockSize = 7168;

    // ---- Creation and access -----------------------------------------------------------
    // Makes the process store (LabelMemoryManager, alignment 16), registers the stored-type
    // conversions and fills the object model's store slots; a second call answers the first
    // store.
    static ObjectStore* Create();
    static ObjectStore* Get() { return instance; }
    // Destroys the store, empties the slots, then shuts down the file read thread.
    static void Destroy();

    void LockLoad() { loadLock.Lock(); }
    void UnlockLoad() { loadLock.Unlock(); }
    // The asynchronous integration's non-blocking try; on success call IntegrateOne.
    bool TryLockIntegration() { return integrationLock.TryLock(); }
    void LockIntegration() { integrationLock.Lock(); }

    // ---- The load road (object_store_load.cpp) ----------------------------------------
    // Loads and integrates one object; null when the id is not mapped, the file or object
    // is missing, production fails, or the request comes from inside a read on this thread.
    NativeObject* LoadByInstanceId(int32_t instanceId);
    // Produces and reads one object without integrating it.
    NativeObject* LoadObjectNow(int32_t instanceId);
    // The entry of the id, producing the object from the file when it has none; null when
    // production fails.
    LoadedEntry* GetOrCreateEntry(ObjectFile& file, int32_t fileIndex, int64_t localId, int32_t instanceId,
                                  bool requested);
    NativeObject* ProduceFromFile(ObjectFile& file, int32_t fileIndex, int64_t localId, int32_t instanceId,
                                  CreateMode mode);
    // AfterRead on the entry's object, and the entry becomes complete.
    void MarkLoadComplete(int32_t instanceId);
    // The live object of the id, else its entry's object, else one produced unread from its
    // file and left in the table as not requested.
    NativeObject* ProduceObjectForId(int32_t instanceId);
    NativeObject* FindLoadedObject(int32_t instanceId);
    NativeObject* FindCompletedObject(int32_t instanceId);
    // Reads an existing object again from its file, in place, then OnLoaded (AfterRead).
    bool ReloadObject(NativeObject& object);

    // ---- Integration (object_store_integration.cpp) ------------------------------------
    // Integrates the whole table, in further passes for objects loaded by OnLoaded calls.
    // Holds the load lock (callers normally hold it already) and the integration lock
    // throughout.
    void Integrate();
    // The integration lock must be held on entry; it is left once before returning, and
    // OnLoaded runs outside it. Null when the id has no complete entry.
    NativeObject* IntegrateOne(int32_t instanceId);
    // One pass over every entry, without reading produced entries first.
    void IntegrateAllPending();
    // Moves the entries of the ids (complete or not) into the caller's queue.
    void TakeLoadedObjects(const int32_t* ids, uint32_t count, LoadQueue& queue);
    void CollectPendingIds(InstanceIdSet& out);
    // Hands the id of every object waiting for integration to the sink, bucket by bucket in
    // LoadQueue order (each bucket by increasing instance id); the objects keep waiting. The
    // sink runs outside the integration lock.
    using PendingIdSink = void (*)(int32_t instanceId, void* userData);
    void QueuePendingIntegrations(PendingIdSink sink, void* userData);
    // Sets to 0 every id that has an entry or whose object is live.
    void SkipKnownIds(int32_t* ids, uint32_t count);

    // ---- Batches (object_store_batches.cpp) --------------------------------------------
    void LoadObjects(const int32_t* ids, uint32_t count, LoadProgress& progress);
    // count -1: every listed object of the file (localIds and ids are then ignored).
    // 0 after reading, 1 when the path has no file index or its file does not open.
    int32_t LoadFileObjects(std::string_view path, int64_t* localIds, int32_t* ids, int32_t count, bool fast,
                            LoadProgress& progress);
    int32_t LoadFile(std::string_view path);
    void LoadProducedEntries();
    void SetCancelRequested(bool value) { cancelRequested = value ? 1 : 0; }
    bool CancelRequested() const { return cancelRequested != 0; }
    void SetProduceReferenced(bool value) { produceReferenced = value ? 1 : 0; }

    // ---- Identity and queries (object_store_queries.cpp) --------------------------------
    int32_t InstanceIdOf(std::string_view path, int64_t localId);
    bool HasObject(int32_t instanceId);
    // Whether ReloadObject can read the object again: the id maps to a file that is open and
    // still holds the object's entry (not marked deleted).
    bool CanReload(int32_t instanceId);
    const TypeRecord* TypeRecordOf(std::string_view path, int64_t localId);
    const TypeRecord* TypeRecordOfId(int32_t instanceId);
    void TypeRecordsOfIds(const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& out);
    // Also appends the remapper's location of each id (file index -1 when unmapped).
    void TypeRecordsAndReferencesOfIds(const int32_t* ids, uint32_t count, DynamicArray<const TypeRecord*>& outTypes,
                                       DynamicArray<ObjectLocation>& outLocations);
    // Drops the id's file identity (the object was destroyed, or must lose it); with
    // markDeleted the local id is never loaded from its file again while the slot keeps its
    // list.
    void ForgetObject(int32_t instanceId, bool markDeleted);

    // ---- Files (object_store_files.cpp) ------------------------------------------------
    int32_t FileIndexForReference(const ExternalReference& reference, bool create);
    int32_t FileIndexForPath(std::string_view path, bool create);
    CoreString PathForFileIndex(int32_t index) const;
    ExternalReference ReferenceForFileIndex(int32_t index) const;
    // The slot with its file opened on first use when possible; null for an unknown index.
    // Callers hold the load lock.
    FileSlot* FileForIndex(int32_t index);
    ObjectFile* FileHoldingObject(int32_t index, int64_t localId);
    ObjectFile* FileForPath(std::string_view path);
    bool OpenFileAt(std::string_view path, std::string_view realPath, uint32_t flags, uint32_t start, int64_t length);
    bool IsFileOpen(std::string_view path);
    bool IsOpenedAtLocation(std::string_view path);
    void CloseFile(std::string_view path, bool freeDeletedList);
    void CloseUnusedFiles();
    void ListObjectsOfFile(std::string_view path, DynamicArray<int64_t>& outLocalIds);
    void ListObjectsAndTypesOfFile(std::string_view path, DynamicArray<int64_t>& outLocalIds,
                                   DynamicArray<const TypeRecord*>& outTypes);
    CoreString DescribeFileError(std::string_view path);
    bool ForgetFileIds(std::string_view path);
    void CollectLiveObjectsOfFile(std::string_view path, InstanceIdSet& out);
    void SetPathRemap(std::string_view path, std::string_view replacement);
    CoreString RemapPath(std::string_view path) const;
    // The path prefix of the mounted archives, under which referenced files may be opened
    // (the archive mount point sets it); empty: none.
    void SetArchivePathPrefix(std::string_view prefix);

    // ---- References (object_store_files.cpp) -------------------------------------------
    int32_t ReferenceToInstanceId(int32_t fileIndex, const FileReference& reference);
    // The same for the file being read.
    int32_t ResolveReadReference(const FileReference& reference);
    // {0, 0} while no file is written.
    FileReference InstanceIdToReference(int32_t instanceId);
    // Set by a writer of object files for the duration of its write; -1 otherwise.
    void SetWritingFileIndex(int32_t index) { writingFileIndex = index; }

    // ---- Inspection --------------------------------------------------------------------
    int32_t ReadingFileIndex() const { return readingFileIndex; }
    InstanceIdRemapper& Remapper() { return remapper; }
    ObjectStoreFileTable& Files() { return files; }
    uint32_t LoadedCount();

    ObjectStore();
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

private:
    using PathSet = std::set<CoreString, std::less<>, StlAllocator<CoreString, Label37>>;

    // The file holding the mapped object of instanceId, with its location; null when the id
    // has no location or its file does not hold it. Load lock held.
    ObjectFile* LocateObject(int32_t instanceId, ObjectLocation& location);
    // The object of instanceId produced (persistent), read from its file and marked complete;
    // null when it cannot be located or produced. Load lock held.
    NativeObject* ReadMappedObject(int32_t instanceId);
    // Reads one object of an open file with readingFileIndex set around the read.
    void ReadInto(ObjectFile& file, int32_t fileIndex, int64_t localId, bool markPersistent, NativeObject& object);
    // Adds every entry's object to the queue (reserved for them) and clears the table back
    // to its minimum size; integration lock held.
    void CollectLoadedObjects(LoadQueue& queue);
    void ClearLoadedTable();
    // The file of an index opened with its external references registered; the slot's open
    // result keeps the result. False when it did not open.
    bool OpenSlotFile(int32_t index, std::string_view realPath, WholeFileBuffer* const* sideFiles, uint32_t flags,
                      uint32_t start, int64_t length);
    // Gives the store's script-behaviour production its script.
    void ResolveScript(NativeObject& behaviour, int32_t fileIndex, const ScriptReference& scriptReference);
    void CloseIndex(int32_t index, bool freeDeletedList);
    // GetOrCreateEntry and MarkLoadComplete with the integration lock already held.
    LoadedEntry* GetOrCreateEntryLocked(ObjectFile& file, int32_t fileIndex, int64_t localId, int32_t instanceId,
                                        bool requested);
    void MarkLoadCompleteLocked(int32_t instanceId);

    static ObjectStore* instance;

    ObjectStoreFileTable files;
    InstanceIdRemapper remapper;
    PathRemapTable pathRemaps;
    int32_t readingFileIndex = -1;
    int32_t writingFileIndex = -1;
    PathSet explicitLocations;
    Mutex loadLock;
    Mutex integrationLock;
    Mutex setLock;
    uint8_t produceReferenced = 0;
    LoadedObjectTable loaded;
    // Set whenever an entry that is not requested may be in the table (entries are made only
    // by GetOrCreateEntryLocked); cleared by a pass of LoadProducedEntries that finds none,
    // so that batches without such entries skip the walk over the whole table. Guarded by
    // the integration lock.
    bool unrequestedEntriesMayExist = false;
    uint8_t cancelRequested = 0;
    CoreString archivePathPrefix;
};
