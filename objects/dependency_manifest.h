#pragma once
// DependencyManifest (persistent id 290, base NamedObject): a named asset listing entries by
// a 32-bit index, each with a name, a 16-byte hash and the entries it depends on, plus a list
// of marked entries. It answers name-based queries; results are sorted byte-wise.
//
// Serialized after the name, in order: entryNames (index -> name), markedEntries (indices),
// entryInfo (index -> hash and dependencies). Both maps are kept sorted by index: the reads
// sort them again, since stored data is taken as it comes. The transfer routines are in
// objects/dependency_manifest_transfer.h.
//
// The read-only queries (GetHash, GetDirectDependencies, GetAllDependencies, GetMarkedNames)
// never insert: an index without a name reads as the empty name and one without info as an
// empty info. Only GetOrAddInfo and GetOrAddName insert.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/interned_string.h"
#include "core/containers/sorted_map.h"
#include "core/hash/hash128.h"
#include "core/memory/stl_allocator.h"
#include "objects/named_object.h"

class DependencyManifest : public NamedObject {
public:
    static constexpr int32_t PersistentId = 290;
    static constexpr uint32_t InitialHandlingFlags = 61;

    static constexpr const char* EntryNamesFieldName = "entryNames";
    static constexpr const char* MarkedEntriesFieldName = "markedEntries";
    static constexpr const char* EntryInfoFieldName = "entryInfo";
    static constexpr const char* EntryInfoType = "EntryInfo";
    static constexpr const char* HashFieldName = "hash";
    static constexpr const char* DependenciesFieldName = "dependencies";

    using IndexList = std::vector<int32_t, StlAllocator<int32_t, LabelNewDelete>>;
    using NameList = std::vector<CoreString, StlAllocator<CoreString, LabelNewDelete>>;

    struct EntryInfo {
        Hash128 hash{};
        IndexList dependencies;
    };

    using EntryNames = SortedMap<int32_t, InternedString>;
    using EntryInfos = SortedMap<int32_t, EntryInfo>;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    DependencyManifest(MemoryLabel label, CreateMode mode);

    // ---- Queries ----------------------------------------------------------------------------
    // The index of the entry called name (ASCII letters lowered, '\' turned into '/', then
    // compared byte for byte with the stored names in index order), or -1.
    int32_t FindIndex(const char* name) const;
    // The entry's hash; for an unknown name one warning (mode 0x200) and the zero hash.
    Hash128 GetHash(const char* name) const;
    // The names of the entry's dependencies, sorted; empty for an unknown name.
    void GetDirectDependencies(const char* name, NameList& out) const;
    // The names of every entry reachable through dependencies, the entry itself excluded,
    // sorted; empty for an unknown name.
    void GetAllDependencies(const char* name, NameList& out) const;
    void GetAllNames(NameList& out) const;
    void GetMarkedNames(NameList& out) const;

    // ---- Adding -----------------------------------------------------------------------------
    // The entry's info or name, inserted empty at its sorted position first when missing.
    EntryInfo& GetOrAddInfo(int32_t index);
    const char* GetOrAddName(int32_t index);

    EntryNames entryNames;
    IndexList markedEntries;
    EntryInfos entryInfo;

    // ---- Transfer routines (objects/dependency_manifest_transfer.h) ------------------------
    template <class FieldTree>
    void TransferFieldsFieldTree(FieldTree& context);
    template <class StreamRead>
    void TransferFieldsRead(StreamRead& context);
    template <class StreamRead>
    void TransferFieldsReadSwapped(StreamRead& context);
    template <class StreamWrite>
    void TransferFieldsWrite(StreamWrite& context);
    template <class ByName>
    void TransferFieldsByName(ByName& context);

private:
    // The stored name of the index, or the empty text; never inserts.
    const char* NameOf(int32_t index) const;
    const EntryInfo* InfoOf(int32_t index) const;
    // Restores index order after a read (stable: equal indices keep their stored order).
    void SortAfterRead();
};
