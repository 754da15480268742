#pragma once
// PreloadData (persistent id 150, base NamedObject): what must be loaded before a piece of
// content can be used. Start-up reads it as object 1 of the second start-up file and loads
// its assets in one batch (LoadRemainingGlobalManagers); the scene loader reads it as object
// 1 of a scene's data file.
//
// Serialized form, after the name: `assets`, a sequence of object references (u32 count,
// then 12 bytes per reference). The list is a DynamicArray under label 68. The archive entry
// names the scene loader expands come with the archive asset manager's loading.
//
// A stored count is checked against the bytes that remain before the list is resized; a
// count that cannot fit is reported and fails the read with the list unchanged. Every
// transfer context runs the one field list, through RegisterRuntimeClassTransfers.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"

class PreloadData : public NamedObject {
public:
    static constexpr int32_t PersistentId = 150;
    static constexpr const char* AssetsFieldName = "assets";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    PreloadData(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    // Resizes out to the number of assets and copies their instance ids into it, in order.
    // False when out could not grow (it is then left as it was).
    bool CollectAssets(DynamicArray<int32_t>& out) const;

    DynamicArray<ObjectRef>& Assets() { return assets; }
    const DynamicArray<ObjectRef>& Assets() const { return assets; }

    // ---- Stored fields -----------------------------------------------------------------------
    // By name an absent list, or one stored with another type, stays as it is.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.RefArray(AssetsFieldName, assets, AssetsWhat, AssetsLabel);
    }

private:
    // How the reports name the list.
    static constexpr const char* AssetsWhat = "the assets of a preload list";
    // The list's own label, which it keeps whatever the label of the context that reads it.
    static constexpr MemoryLabel AssetsLabel = LabelTempArray;

    DynamicArray<ObjectRef> assets{AssetsLabel};
};

