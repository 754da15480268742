#pragma once
// ResourcePathIndex (persistent id 147, global manager slot 12): finds assets by the resource
// path chosen when the content was built. It holds the paths (lower case) with the object
// each names, in path order with equal paths in stored order, and for each indexed asset the
// objects it depends on, sorted by the asset's instance id after every read so that a record
// is found by binary search. Dependency lists may form cycles; both walks end on them.
//
// Stored form, in stream order: the path container (u32 count; per element the path as a
// string aligned to 4, then the object reference), then the dependency records (u32 count;
// per record the asset's reference and its dependency references). Read once with the global
// managers and never changed at run time. Stored counts are bounded by the bytes that remain.
// Main thread.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"

struct ResourcePathEntry {
    static constexpr const char* TypeName = "pair";
    static constexpr int32_t Version = 0;
    // An empty path and a reference.
    static constexpr uint32_t MinimumStreamSize = 16;

    CoreString path;
    ObjectRef object;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("first", path);
        visitor.Ref("second", "PPtr<Object>", object);
    }
};

struct ResourceDependencyRecord {
    static constexpr const char* TypeName = "ResourceDependencies";
    static constexpr int32_t Version = 0;
    // The asset's reference and an empty list.
    static constexpr uint32_t MinimumStreamSize = 16;

    ObjectRef asset;
    DynamicArray<ObjectRef> dependencies{Label51};

    ResourceDependencyRecord() = default;
    ResourceDependencyRecord(ResourceDependencyRecord&&) noexcept = default;
    ResourceDependencyRecord& operator=(ResourceDependencyRecord&&) noexcept = default;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("asset", "PPtr<Object>", asset);
        visitor.RefArray("dependencies", dependencies, "the dependencies of a resource", Label51);
    }
};

class ResourcePathIndex : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 147;
    static constexpr int32_t GlobalManagerSlot = 12;
    static constexpr int32_t ScriptAssetClassId = 115;

    using Entries = std::vector<ResourcePathEntry, StlAllocator<ResourcePathEntry, Label51>>;
    using Records = std::vector<ResourceDependencyRecord, StlAllocator<ResourceDependencyRecord, Label51>>;
    using Range = std::pair<Entries::const_iterator, Entries::const_iterator>;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ResourcePathIndex(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

    // The index in slot 12; null when the global managers file holds none.
    static ResourcePathIndex* Get();

    // The elements whose path equals the query with A to Z lowered (other bytes unchanged).
    Range FindByPath(std::string_view path) const;
    Range GetAll() const { return {entries.begin(), entries.end()}; }
    // Appends the id and, depth first in stored order, every id reachable through the records,
    // each once.
    void CollectDependencies(int32_t instanceId, DynamicArray<int32_t>& out) const;
    // Loads everything reachable from the object through the records (not the object itself),
    // script assets in a first pass before everything else.
    void LoadDependencies(int32_t instanceId) const;
    // The record of an asset, or null.
    const ResourceDependencyRecord* FindRecord(int32_t instanceId) const;

    // Fills the index from plain data (content tools and tests): the entries are put in path
    // order and the records in id order, as a read leaves them.
    void Assign(Entries newEntries, Records newRecords);
    const Entries& GetEntries() const { return entries; }
    const Records& GetRecords() const { return records; }

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("container", entries, 0, EntriesWhat);
        visitor.Sequence("dependencies", records, 0, RecordsWhat);
    }
    void BeforeRead();
    void AfterFieldsRead() { SortAfterRead(); }

private:
    static constexpr const char* EntriesWhat = "the paths of the resource index";
    static constexpr const char* RecordsWhat = "the dependency records of the resource index";

    void SortAfterRead();
    using VisitedIds = std::vector<int32_t, StlAllocator<int32_t, LabelNewDelete>>;
    // Visited ids are kept sorted.
    void LoadDependencyClosure(int32_t instanceId, bool scriptAssetsOnly, VisitedIds& visited) const;

    Entries entries;
    Records records;
};

// Whether the object of the id is exactly of the script asset class, in memory or as stored.
bool IsScriptAssetInstanceId(int32_t instanceId);
