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
// count that cannot fit is reported and fails the read with the list unchanged. The routines
// are templates over the transfer context, instantiated by RegisterRuntimeClassTransfers.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/containers/value_transfers.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"
#include "serialize/object_ref_containers.h"
#include "serialize/object_ref_transfer.h"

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

    // ---- Transfer routines ------------------------------------------------------------------
    template <class FieldTree>
    void TransferFieldsFieldTree(FieldTree& context)
    {
        TransferNameFieldTree(context);
        context.BeginField(AssetsFieldName, TransferName::SequenceType, &assets, 0);
        ObjectRefArray::TransferFieldTree(context, assets);
        context.EndField();
    }
    template <class StreamRead>
    void TransferFieldsRead(StreamRead& context)
    {
        TransferNameRead(context);
        ObjectRefArray::ReadWithLabel(context, assets, false, AssetsWhat, LabelTempArray);
    }
    template <class StreamRead>
    void TransferFieldsReadSwapped(StreamRead& context)
    {
        TransferNameReadSwapped(context);
        ObjectRefArray::ReadWithLabel(context, assets, true, AssetsWhat, LabelTempArray);
    }
    template <class StreamWrite>
    void TransferFieldsWrite(StreamWrite& context)
    {
        TransferNameWrite(context);
        ObjectRefArray::TransferWrite(context, assets);
    }
    // Absent, or stored with another type: the list stays.
    template <class ByName>
    void TransferFieldsByName(ByName& context);
    template <class Remap>
    void TransferFieldsRemap(Remap& context)
    {
        context.TransferObjectRefArray(assets);
    }

private:
    // How the reports name the list.
    static constexpr const char* AssetsWhat = "the assets of a preload list";


    DynamicArray<ObjectRef> assets{LabelTempArray};
};

template <class ByName>
void PreloadData::TransferFieldsByName(ByName& context)
{
    TransferNameByName(context);
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found = context.FindField(AssetsFieldName, TransferName::SequenceType, &conversion, false);
    if (found == 0)
        return;
    if (found > 0)
        ObjectRefArray::ByNameWithLabel(context, assets, AssetsWhat, LabelTempArray);
    context.EndField();
}
