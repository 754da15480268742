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
#include "core/log/format_string.h"
#include "core/log/report.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"
#include "objects/object_ref_transfer.h"

class PreloadData : public NamedObject {
public:
    static constexpr int32_t PersistentId = 150;
    static constexpr const char* AssetsFieldName = "assets";
    static constexpr const char* AssetReferenceType = "ObjectRef<Object>";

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
        int32_t count = 0;
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &count, 0);
        ObjectRef element{};
        ObjectRefTransfer::TransferFieldTree(context, TransferName::ElementField, AssetReferenceType, &element, 0);
        context.EndFieldVariableSize();
        context.EndField();
    }
    template <class StreamRead>
    void TransferFieldsRead(StreamRead& context)
    {
        TransferNameRead(context);
        ReadAssets(context, false);
    }
    template <class StreamRead>
    void TransferFieldsReadSwapped(StreamRead& context)
    {
        TransferNameReadSwapped(context);
        ReadAssets(context, true);
    }
    template <class StreamWrite>
    void TransferFieldsWrite(StreamWrite& context)
    {
        TransferNameWrite(context);
        context.Write32(assets.Size());
        for (const ObjectRef& reference : assets)
            context.WriteObjectRef(reference.instanceId);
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
    template <class StreamRead>
    void ReadAssets(StreamRead& context, bool swapped);

    DynamicArray<ObjectRef> assets{LabelTempArray};
};

template <class StreamRead>
void PreloadData::ReadAssets(StreamRead& context, bool swapped)
{
    uint32_t count = 0;
    if (swapped)
        context.ReadSwapped32(count);
    else
        context.Read32(count);
    if (!ValueTransferDetail::StoredCountFits(context, count, ObjectRefTransfer::StreamSize, "the assets of a preload list"))
        return;
    if (!assets.ResizeZeroFilled(count, LabelTempArray)) {
        context.FailRead();
        return;
    }
    for (ObjectRef& reference : assets) {
        if (swapped)
            context.ReadObjectRefSwapped(reference.instanceId);
        else
            context.ReadObjectRef(reference.instanceId);
    }
}

template <class ByName>
void PreloadData::TransferFieldsByName(ByName& context)
{
    TransferNameByName(context);
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found = context.FindField(AssetsFieldName, TransferName::SequenceType, &conversion, false);
    if (found == 0)
        return;
    int32_t count = 0;
    if (found < 0 || !context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
        context.EndField();
        return;
    }
    bool ready = true;
    if (count < 0) {
        ReportAt(FormatString("Reading the assets of a preload list: the stored count %d is negative", count).c_str(),
                 ReportMode::Error);
        context.FailRead();
        ready = false;
    }
    ready = ready && ValueTransferDetail::StoredCountFits(context, static_cast<uint32_t>(count),
                                                          ObjectRefTransfer::StreamSize, "the assets of a preload list");
    if (ready && !assets.ResizeZeroFilled(static_cast<uint32_t>(count), LabelTempArray)) {
        context.FailRead();
        ready = false;
    }
    if (ready) {
        context.SetElementIndex(0);
        for (ObjectRef& reference : assets) {
            reference.instanceId = 0;
            context.ReadObjectRefField(reference.instanceId, TransferName::ElementField, AssetReferenceType);
        }
    }
    context.EndArray();
    context.EndField();
}
