#pragma once
// DependencyManifest (persistent id 290, base NamedObject): a named asset listing entries by
// a 32-bit index, each with a name, a 16-byte hash and the entries it depends on, plus a list
// of marked entries. It answers name-based queries; results are sorted byte-wise.
//
// Serialized after the name, in order (DependencyManifest::Fields):
//   entryNames     map: u32 count, per pair the i32 index and the name (string, aligned)
//   markedEntries  u32 count and the i32 indices
//   entryInfo      map: u32 count, per entry the i32 index, the 16 hash bytes, the u32
//                  dependency count and the i32 dependencies
// Data of the other byte order swaps every count, index and dependency; the hash bytes travel
// unchanged. Every count is checked against the bytes that remain before anything is resized.
// By name, a missing field keeps its member. Both maps are kept sorted by index: every read
// sorts them again (AfterFieldsRead), since stored data is taken as it comes.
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
#include "core/transfer/field_list.h"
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

    // Stored as a record of EntryInfoType: the hash, then the dependencies.
    struct EntryInfo {
        static constexpr const char* TypeName = EntryInfoType;
        // The hash and the dependency count.
        static constexpr uint32_t MinimumStreamSize = 16 + 4;

        Hash128 hash{};
        IndexList dependencies;

        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.Value(HashFieldName, hash, FieldList::ValueForm<Hash128Value>{});
            visitor.Int32Array(DependenciesFieldName, dependencies);
        }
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

    // ---- Stored fields ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Map(EntryNamesFieldName, entryNames, FieldList::PairForm<Int32Value, InternedStringValue>{});
        visitor.Int32Array(MarkedEntriesFieldName, markedEntries);
        visitor.Map(EntryInfoFieldName, entryInfo,
                    FieldList::PairForm<Int32Value, FieldList::RecordElement<EntryInfo>>{});
    }
    void AfterFieldsRead()
    {
        NamedObject::AfterFieldsRead();
        SortAfterRead();
    }

private:
    // The stored name of the index, or the empty text; never inserts.
    const char* NameOf(int32_t index) const;
    const EntryInfo* InfoOf(int32_t index) const;
    // Restores index order after a read (stable: equal indices keep their stored order).
    void SortAfterRead();
};
