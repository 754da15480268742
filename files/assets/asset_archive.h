#pragma once
// AssetArchive (persistent id 142, base NamedObject): the persistent object that describes
// one loaded block archive of assets: the named assets it holds, the objects each of them
// needs loaded with it (its range of the preload table), the archives it depends on, and
// whether it holds scenes instead of assets. The archive's objects are known to the object
// store by instance id and read on demand; the operations here turn a request (the main
// asset, the assets of a name and a script type, the names, the scene paths) into live
// objects, dependencies first.
//
// Lookups: besides `entries` (path -> entry, in byte order of the paths) the archive keeps
// the entries by file name and by file name without extension, and two id maps keyed by
// the asset id of each entry: `entryById` (that entry, held in `entries`) and
// `storedTypeById` (the class the object's file records for it, asked of the object store
// without loading it). RebuildLookups refreshes all four; the id maps change only there.
//
// Threads: the loading operations run on the main thread (the object store locks for
// itself). The id-map lookups take no lock of their own: the archive manager calls
// GetPreloadIds under its reader lock, and the maps change only while the archive indexes
// its entries, before it is registered.
//
// Stored data: the preload ranges come from files, so a range is clipped to the table and
// reported where it runs outside it.

#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dense_hash_map.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/interned_string.h"
#include "core/text/string_utilities.h"
#include "core/transfer/field_list.h"
#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "core/hash/integer_hash.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"

class ArchiveFileSystem;

// One asset of the archive: its range of the preload table and its object. Stored as a
// record of TypeName: the two 32-bit ints, then the reference.
struct AssetArchiveEntry {
    static constexpr const char* TypeName = "AssetArchiveEntry";
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + FieldList::ReferenceStreamSize;
    static constexpr const char* PreloadIndexField = "preloadIndex";
    static constexpr const char* PreloadCountField = "preloadCount";
    static constexpr const char* AssetField = "asset";
    static constexpr const char* AssetReferenceType = "ObjectRef<Object>";

    int32_t preloadIndex = 0;  // first reference of the range in preloadTable
    int32_t preloadCount = 0;  // references in the range; 0 (or less, in bad data) for none
    ObjectRef asset;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32(PreloadIndexField, preloadIndex);
        visitor.Int32(PreloadCountField, preloadCount);
        visitor.Ref(AssetField, AssetReferenceType, asset);
    }
};

// The mode of AssetArchive::LoadIds. A load of assets runs ScriptAssetsOnly before it
// resolves the requested ids and Everything after.
enum class ArchiveLoadMode : int32_t {
    Everything = 0,
    ScriptAssetsOnly = 1,
};

class AssetArchive : public NamedObject {
public:
    static constexpr int32_t PersistentId = 142;
    // The 7-bit handlingFlags group of every archive asset (bits 13, 15, 16, 17 and 18).
    static constexpr uint32_t ArchiveHandlingFlags = 61;

    // Stored form. Version 1 kept (path, reference) pairs and a plain main reference, without
    // preload ranges; version 2 had no usable compatibility word.
    static constexpr int32_t ClassVersion = 3;
    static constexpr int32_t PairListVersion = 1;
    static constexpr int32_t IncompatibleVersion = 2;
    static constexpr const char* PreloadTableField = "preloadTable";
    static constexpr const char* EntriesField = "entries";
    static constexpr const char* MainEntryField = "mainEntry";
    static constexpr const char* CompatibilityField = "compatibility";
    static constexpr const char* ArchiveNameField = "archiveName";
    static constexpr const char* DependenciesField = "dependencies";
    static constexpr const char* IsSceneArchiveField = "isSceneArchive";

    // Keys are paths compared as bytes; equal keys keep their insertion order. Tree nodes
    // come from the plain allocation path (LabelNewDelete).
    using EntryMap = std::multimap<CoreString, AssetArchiveEntry, std::less<>,
                                   StlAllocator<std::pair<const CoreString, AssetArchiveEntry>, LabelNewDelete>>;
    // A run of (key, entry) pairs of one of the three entry maps.
    using EntryRange = std::pair<EntryMap::const_iterator, EntryMap::const_iterator>;
    using NameList = InternedStringVector::Vector;
    // Texts handed to callers (asset names, scene paths).
    using TextList = std::vector<CoreString, StlAllocator<CoreString, Label66>>;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AssetArchive(MemoryLabel label, CreateMode mode);
    ~AssetArchive() override;

    // ---- Contents --------------------------------------------------------------------------
    // The serialized fields; whoever changes entries or the preload table calls
    // RebuildLookups before the archive is used.
    DynamicArray<ObjectRef>& PreloadTable() { return preloadTable; }
    const DynamicArray<ObjectRef>& PreloadTable() const { return preloadTable; }
    EntryMap& Entries() { return entries; }
    const EntryMap& Entries() const { return entries; }
    AssetArchiveEntry& MainEntry() { return mainEntry; }
    const AssetArchiveEntry& MainEntry() const { return mainEntry; }
    const InternedString& ArchiveName() const { return archiveName; }
    void SetArchiveName(const char* name) { archiveName.Assign(name, Label66); }
    NameList& Dependencies() { return dependencies; }
    const NameList& Dependencies() const { return dependencies; }
    bool IsSceneArchive() const { return isSceneArchive != 0; }
    void SetSceneArchive(bool value) { isSceneArchive = value ? 1 : 0; }
    // 0: this runtime must not use the archive. A constructed archive holds 1.
    uint32_t Compatibility() const { return compatibility; }
    void SetCompatibility(uint32_t value) { compatibility = value; }
    // Clears error; true for a non-zero compatibility word, otherwise false with error naming
    // the archive path.
    bool CheckCompatible(std::string_view path, CoreString& error) const;

    // The folder or file on disk behind the archive (a file-cache entry or a temporary
    // folder); empty when the archive was read from its source file in place. InCache: the
    // path is a cache entry, released to the cache on unload rather than deleted.
    const CoreString& BackingPath() const { return backingPath; }
    bool BackingPathInCache() const { return backingPathInCache; }
    void SetBackingPath(std::string_view path, bool inCache)
    {
        backingPath.assign(path.data(), path.size());
        backingPathInCache = inCache;
    }

    // The mounted archive, a counted reference: AttachStorage takes over the caller's
    // reference, DetachStorage hands it back (null when none) to the unloading code, which
    // releases it.
    void AttachStorage(ArchiveFileSystem* fileSystem) { storage = fileSystem; }
    ArchiveFileSystem* DetachStorage() { return std::exchange(storage, nullptr); }
    ArchiveFileSystem* Storage() const { return storage; }

    // ---- Lookups ---------------------------------------------------------------------------
    // Refills the two name maps and the two id maps from entries; where one asset is listed
    // under several paths, the entry of the smallest key wins in the id maps. Asks the object
    // store for every stored class in one call (all null without a store).
    void RebuildLookups();
    // The entries of a path or name: '\' becomes '/' and ASCII capitals become small; the
    // full path first; a text with '/' that is no key gives an empty range; otherwise the
    // entries of that file name without extension, else those of that file name.
    EntryRange FindByPath(std::string_view path) const;
    EntryRange AllEntries() const { return {entries.begin(), entries.end()}; }
    // Appends the preload ids of the entry whose asset has the id, in table order, and
    // answers true (also for an empty range); false, with out untouched, for an id that is
    // no entry's asset.
    bool GetPreloadIds(int32_t instanceId, DynamicArray<int32_t>& out) const;
    // The class the object's file records for an entry's asset; null when the id is no
    // entry's asset or the store knows none.
    const TypeRecord* ClassRecordOf(int32_t instanceId) const;

    // ---- Loading ---------------------------------------------------------------------------
    // Appends the main entry's preload ids and answers the main asset's id (0 and nothing
    // appended when the archive has no main asset).
    int32_t CollectMainAssetPreloads(DynamicArray<int32_t>& out) const;
    // The entries of the range whose stored class's script class is the type or derives from
    // it, or is a script behaviour (those are filtered by their own script class once
    // loaded): their asset ids into matching, their preload ids into preloads (which
    // feed both load passes). firstOnly stops at the first match. Entries without a
    // stored class are skipped; a null type matches nothing but script behaviours.
    void ResolveRequest(EntryRange range, void* type, bool firstOnly, DynamicArray<int32_t>& preloads,
                        DynamicArray<int32_t>& matching) const;
    // The archive manager expands the ids with their dependencies (all of them, or only the
    // script assets); then every id whose object is not live is loaded. The list is
    // consumed. Without an archive manager the ids load unexpanded.
    void LoadIds(ArchiveLoadMode mode, DynamicArray<int32_t>&& ids);
    // The main asset, loaded with its dependencies when it is not live; null when it
    // cannot be loaded.
    NativeObject* GetMainAsset();
    // Loads the matching assets of the range in two passes around resolving them (mode 1
    // before, mode 0 after) and appends those whose script wrapper's class is the type or
    // derives from it, in the order of the matching entries.
    void LoadAssets(EntryRange range, void* type, DynamicArray<NativeObject*>& out, bool firstOnly);
    // The first asset of the name's entries matching the type; null when none.
    NativeObject* LoadAsset(std::string_view name, void* type);
    // The matching assets of the name's entries, or of all entries for an empty name.
    void LoadAllAssets(std::string_view name, void* type, DynamicArray<NativeObject*>& out);

    // ---- Names -----------------------------------------------------------------------------
    // An asset archive's entry paths in key order, a path equal to the one appended last
    // skipped; nothing for a scene archive.
    void GetAssetNames(TextList& out) const;
    // A scene archive's scene paths in key order; nothing for an asset archive.
    void GetScenePaths(TextList& out) const;
    // True when the storage is attached; otherwise false with the error text naming the path.
    // The text is cleared first.
    bool IsLoaded(std::string_view path, CoreString& error) const;

    // ---- Stored fields -----------------------------------------------------------------------
    // One (path, entry) pair of the stored entries.
    struct StoredEntry {
        static constexpr const char* TypeName = TransferName::PairType;
        static constexpr uint32_t MinimumStreamSize = 4 + AssetArchiveEntry::MinimumStreamSize;
        CoreString path;
        AssetArchiveEntry entry;
        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.String(TransferName::PairFirst, path);
            visitor.Record(TransferName::PairSecond, entry);
        }
    };
    // A pair of version-1 data: the path and the asset alone.
    struct StoredPathReference {
        static constexpr const char* TypeName = TransferName::PairType;
        static constexpr uint32_t MinimumStreamSize = 4 + FieldList::ReferenceStreamSize;
        CoreString path;
        ObjectRef asset;
        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.String(TransferName::PairFirst, path);
            visitor.Ref(TransferName::PairSecond, AssetArchiveEntry::AssetReferenceType, asset);
        }
    };

    // The entries and the dependency names run through their stored form, which the list
    // takes from the state first in every pass (so that a field missing by name keeps its
    // value, and a remap sees the current references); the reads, the remap and the write
    // put it back and rebuild the lookups, and the field-tree build rebuilds them too.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        NamedObject::Fields(visitor);
        TakeStoredForm();
        // Only the read by name knows a stored version; it starts from an unusable archive.
        const bool byName = visitor.StoredVersionAtMost(std::numeric_limits<int32_t>::max());
        if (byName)
            compatibility = 0;
        if (visitor.StoredVersionAtMost(PairListVersion)) {
            readPairList = true;
            visitor.Sequence(EntriesField, storedPairList, 0, EntriesWhat);
            visitor.Ref(MainEntryField, AssetArchiveEntry::AssetReferenceType, storedMainReference);
            return;
        }
        visitor.RefArray(PreloadTableField, preloadTable, PreloadTableWhat, Label68);
        visitor.Sequence(EntriesField, storedEntries, 0, EntriesWhat);
        visitor.Record(MainEntryField, mainEntry);
        if (!visitor.StoredVersionEquals(IncompatibleVersion))
            visitor.UInt32(CompatibilityField, compatibility);
        visitor.String(ArchiveNameField, storedArchiveName);
        visitor.StringArray(DependenciesField, storedDependencies, DependenciesWhat);
        visitor.Bool(IsSceneArchiveField, isSceneArchive);
        visitor.Align();
    }
    void AfterFieldsRead();
    void AfterEveryRemap();

private:
    static constexpr const char* EntriesWhat = "the entries of an asset archive";
    static constexpr const char* PreloadTableWhat = "the preload table of an asset archive";
    static constexpr const char* DependenciesWhat = "the dependency names of an asset archive";

    // Copies the state into the stored form and rebuilds the lookups.
    void TakeStoredForm();
    // Puts a read or remapped stored form back into the state and rebuilds the lookups.
    void ApplyStoredForm();

    // Keyed by asset instance id; empty key 0, deleted key -1.
    using EntryByIdMap = DenseHashMap<int32_t, const AssetArchiveEntry*, IntegerHash, Label65>;
    using TypeByIdMap = DenseHashMap<int32_t, const TypeRecord*, IntegerHash, Label65>;

    // Appends the part of the entry's range that lies inside the preload table; a range that
    // runs outside it is reported.
    void AppendRange(const AssetArchiveEntry& entry, DynamicArray<int32_t>& out) const;

    // Serialized.
    DynamicArray<ObjectRef> preloadTable{Label68};
    EntryMap entries;
    AssetArchiveEntry mainEntry;
    InternedString archiveName;
    NameList dependencies;
    uint8_t isSceneArchive = 0;
    uint32_t compatibility = 1;

    // The stored form between the list's start and the hook that applies it.
    std::vector<StoredEntry, StlAllocator<StoredEntry, Label66>> storedEntries;
    std::vector<StoredPathReference, StlAllocator<StoredPathReference, Label66>> storedPairList;
    ObjectRef storedMainReference;
    bool readPairList = false;
    CoreString storedArchiveName;
    CoreStringVector storedDependencies;

    // Runtime only.
    EntryMap entriesByName;      // key: file name without extension
    EntryMap entriesByFileName;  // key: file name
    EntryByIdMap entryById;
    TypeByIdMap storedTypeById;
    ArchiveFileSystem* storage = nullptr;
    CoreString backingPath;
    bool backingPathInCache = false;
};
