#pragma once
// PreloadData (persistent id 150, base NamedObject): what must be loaded before a piece of
// content can be used. Start-up reads it as object 1 of the second start-up file and loads
// its assets in one batch (LoadRemainingGlobalManagers); the scene loader reads it as object
// 1 of a scene's data file.
//
// Serialized form, after the name: `assets`, a sequence of object references (u32 count,
// then 12 bytes per reference), then `dependencies`, the archive entries the content depends
// on (u32 count, then each name as a u32 byte count and its bytes, aligned to 4). The assets
// are a DynamicArray under Label68; the names interned strings in a vector of the plain
// allocation path. The scene loader expands the names through the archive asset manager; the
// start-up load does not. The reference remap visits the assets only.
//
// A stored count is checked against the bytes that remain before the list is resized; a
// count that cannot fit is reported and fails the read with the list unchanged. Every
// transfer context runs the one field list, through RegisterRuntimeClassTransfers.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/text/string_utilities.h"
#include "core/transfer/value_transfers.h"
#include "core/memory/memory_label.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"

class PreloadData : public NamedObject {
public:
    static constexpr int32_t PersistentId = 150;
    static constexpr const char* AssetsFieldName = "assets";
    static constexpr const char* DependencyNamesFieldName = "dependencies";
    using NameList = InternedStringVector::Vector;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    PreloadData(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    // Resizes out to the number of assets and copies their instance ids into it, in order.
    // False when out could not grow (it is then left as it was).
    bool CollectAssets(DynamicArray<int32_t>& out) const;

    DynamicArray<ObjectRef>& Assets() { return assets; }
    const DynamicArray<ObjectRef>& Assets() const { return assets; }
    NameList& DependencyNames() { return dependencyNames; }
    const NameList& DependencyNames() const { return dependencyNames; }

    // ---- Stored fields -----------------------------------------------------------------------
    // By name an absent list, or one stored with another type, stays as it is.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.RefArray(AssetsFieldName, assets, AssetsWhat, Label68);
        visitor.StringArray(DependencyNamesFieldName, storedNames, DependencyNamesWhat);
    }
    // The names are kept interned; the list reads and writes them as plain texts. A read
    // without the field leaves no name.
    void BeforeRead() { storedNames.clear(); }
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        StoreNames();
    }

private:
    // How the reports name the lists.
    static constexpr const char* AssetsWhat = "the assets of a preload list";
    static constexpr const char* DependencyNamesWhat = "the dependency names of a preload list";

    // Keeps its own label whatever the label of the context that reads it.
    DynamicArray<ObjectRef> assets{Label68};
    NameList dependencyNames;
    // The names' stored form, between a read's fields and AfterFieldsRead, and for a write.
    CoreStringVector storedNames;

    void StoreNames();
};

