#pragma once
// Transfers of the containers that hold object references: DynamicArrays of references,
// the entry record {first value, second value, reference}, and multimaps from text to an
// entry record or to a reference. Templates over the transfer context, with the members that
// core/transfer/value_transfers.h and serialize/object_ref_transfer.h list.
//
// Stream forms (little-endian in native data; the swapped reads serve the other order):
//   reference array  u32 count, then 12 bytes per reference
//   entry record     i32 first value, i32 second value, the reference; nothing between
//   entry map        u32 count, then per entry in key order: the key as a string, alignment
//                    to 4, the entry record
// Maps keep equal keys in the order they were read. Stored counts are checked against the
// bytes that remain before anything is resized.

#include <cstdint>
#include <map>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/transfer/value_transfers.h"
#include "core/memory/stl_allocator.h"
#include "objects/object_ref.h"
#include "serialize/object_ref_transfer.h"

namespace ObjectRefContainerNames {
// The type of a reference to an object of any class.
inline constexpr const char* ObjectRefType = "ObjectRef<Object>";
inline constexpr const char* EntryRecordType = "EntryRecord";
inline constexpr const char* PreloadIndexField = "preloadIndex";
inline constexpr const char* PreloadCountField = "preloadCount";
inline constexpr const char* AssetField = "asset";
}  // namespace ObjectRefContainerNames

// ---- DynamicArray of references ----------------------------------------------------------
namespace ObjectRefArray {

inline constexpr const char* DefaultWhat = "a reference array";

// Reads with the count in the data's own byte order (swapped for the other order). what names
// the container in the reports; an array without a buffer takes label. Added slots are zero
// before their references are read.
template <class Reader>
void ReadWithLabel(Reader& reader, DynamicArray<ObjectRef>& array, bool swapped, const char* what, MemoryLabel label)
{
    uint32_t count = 0;
    if (swapped)
        reader.ReadSwapped32(count);
    else
        reader.Read32(count);
    if (!ValueTransferDetail::StoredCountFits(reader, count, ObjectRefTransfer::StreamSize, what))
        return;
    if (!array.ResizeZeroFilled(count, label)) {
        reader.FailRead();
        return;
    }
    for (ObjectRef& reference : array) {
        if (swapped)
            reader.ReadObjectRefSwapped(reference.instanceId);
        else
            reader.ReadObjectRef(reference.instanceId);
    }
}

// The array takes the context's label when it has no buffer.
template <class Reader>
void TransferRead(Reader& reader, DynamicArray<ObjectRef>& array)
{
    ReadWithLabel(reader, array, false, DefaultWhat, reader.Label());
}

template <class Writer>
void TransferWrite(Writer& writer, const DynamicArray<ObjectRef>& array)
{
    writer.Write32(array.Size());
    for (const ObjectRef& reference : array)
        writer.WriteObjectRef(reference.instanceId);
}

// The array node of a found field: the generic array and one reference element.
template <class Builder>
void TransferFieldTree(Builder& builder, DynamicArray<ObjectRef>& array)
{
    (void)array;
    int32_t count = 0;
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &count, 0);
    ObjectRef element{};
    ObjectRefTransfer::TransferFieldTree(builder, TransferName::ElementField, ObjectRefContainerNames::ObjectRefType,
                                         &element, 0);
    builder.EndFieldVariableSize();
}

// Inside a found field: a missing array node leaves the array unchanged; an element the
// stored data lacks keeps its value (0 in added slots). what and label as for ReadWithLabel.
template <class ByName>
void ByNameWithLabel(ByName& context, DynamicArray<ObjectRef>& array, const char* what, MemoryLabel label)
{
    int32_t count = static_cast<int32_t>(array.Size());
    if (!context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count))
        return;
    const bool fits = ValueTransferDetail::StoredSignedCountFits(context, count, ObjectRefTransfer::StreamSize, what);
    if (fits && !array.ResizeZeroFilled(static_cast<uint32_t>(count), label))
        context.FailRead();
    else if (fits) {
        context.SetElementIndex(0);
        for (ObjectRef& reference : array)
            context.ReadObjectRefField(reference.instanceId, TransferName::ElementField,
                                       ObjectRefContainerNames::ObjectRefType);
    }
    context.EndArray();
}

template <class ByName>
void TransferByName(ByName& context, DynamicArray<ObjectRef>& array)
{
    ByNameWithLabel(context, array, DefaultWhat, context.Label());
}

}  // namespace ObjectRefArray

// ---- Entry record ---------------------------------------------------------------------------
struct EntryRecord {
    int32_t preloadIndex = 0;
    int32_t preloadCount = 0;
    ObjectRef asset;

    static constexpr uint32_t StreamSize = 4 + 4 + ObjectRefTransfer::StreamSize;

    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        Int32Value::TransferFieldTree(builder, preloadIndex, ObjectRefContainerNames::PreloadIndexField, 0);
        Int32Value::TransferFieldTree(builder, preloadCount, ObjectRefContainerNames::PreloadCountField, 0);
        ObjectRefTransfer::TransferFieldTree(builder, ObjectRefContainerNames::AssetField,
                                             ObjectRefContainerNames::ObjectRefType, &asset, 0);
    }
    template <class Reader>
    void TransferRead(Reader& reader)
    {
        Int32Value::TransferRead(reader, preloadIndex);
        Int32Value::TransferRead(reader, preloadCount);
        reader.ReadObjectRef(asset.instanceId);
    }
    // Both values and the reference swapped.
    template <class Reader>
    void TransferReadSwapped(Reader& reader)
    {
        Int32Value::TransferReadSwapped(reader, preloadIndex);
        Int32Value::TransferReadSwapped(reader, preloadCount);
        reader.ReadObjectRefSwapped(asset.instanceId);
    }
    template <class Writer>
    void TransferWrite(Writer& writer) const
    {
        Int32Value::TransferWrite(writer, preloadIndex);
        Int32Value::TransferWrite(writer, preloadCount);
        writer.WriteObjectRef(asset.instanceId);
    }
    // Each field found, read or converted on its own; an absent one keeps its value.
    template <class ByName>
    void TransferByName(ByName& context)
    {
        ValueTransferDetail::ReadFieldByName<Int32Value>(context, preloadIndex,
                                                         ObjectRefContainerNames::PreloadIndexField);
        ValueTransferDetail::ReadFieldByName<Int32Value>(context, preloadCount,
                                                         ObjectRefContainerNames::PreloadCountField);
        context.ReadObjectRefField(asset.instanceId, ObjectRefContainerNames::AssetField,
                                   ObjectRefContainerNames::ObjectRefType);
    }
};

// ---- Maps with text keys ----------------------------------------------------------------
using EntryMap = std::multimap<CoreString, EntryRecord, std::less<>,
                               StlAllocator<std::pair<const CoreString, EntryRecord>, LabelNewDelete>>;
using RefMap = std::multimap<CoreString, ObjectRef, std::less<>,
                             StlAllocator<std::pair<const CoreString, ObjectRef>, LabelNewDelete>>;

namespace TextKeyedMapDetail {

// The pair's key as the field of the first pair field name.
template <class ByName>
void ReadKey(ByName& context, CoreString& key)
{
    ValueTransferDetail::ReadFieldByName<StringValue>(context, key, TransferName::PairFirst);
}

// The entry record as the field of the second pair field name (found ignoring its type).
struct EntryRecordValue {
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return ObjectRefContainerNames::EntryRecordType; }
    template <class ByName>
    static void ReadFound(ByName& context, EntryRecord& record)
    {
        record.TransferByName(context);
    }
};

}  // namespace TextKeyedMapDetail

namespace EntryPair {

template <class Builder>
void TransferFieldTree(Builder& builder, std::pair<CoreString, EntryRecord>& pair, const char* name,
                       uint32_t metaFlags)
{
    builder.BeginField(name, TransferName::PairType, &pair, metaFlags);
    builder.TransferStringField(pair.first, TransferName::PairFirst, 0);
    builder.BeginField(TransferName::PairSecond, ObjectRefContainerNames::EntryRecordType, &pair.second, 0);
    pair.second.TransferFieldTree(builder);
    builder.EndField();
    builder.EndField();
}

// A field the stored pair lacks keeps its value.
template <class ByName>
void TransferByName(ByName& context, std::pair<CoreString, EntryRecord>& pair)
{
    TextKeyedMapDetail::ReadKey(context, pair.first);
    ValueTransferDetail::ReadFieldByName<TextKeyedMapDetail::EntryRecordValue>(context, pair.second,
                                                                               TransferName::PairSecond);
}

}  // namespace EntryPair

namespace EntryMapTransfer {

template <class Builder>
void TransferFieldTree(Builder& builder, const EntryMap& map, uint32_t metaFlags)
{
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &map, metaFlags);
    std::pair<CoreString, EntryRecord> scratch;
    EntryPair::TransferFieldTree(builder, scratch, TransferName::ElementField, 0);
    builder.EndFieldVariableSize();
}

template <class Writer>
void TransferWrite(Writer& writer, const EntryMap& map)
{
    writer.Write32(static_cast<uint32_t>(map.size()));
    for (const auto& [key, record] : map) {
        writer.TransferString(key);
        writer.Align();
        record.TransferWrite(writer);
    }
}

// Every entry's reference in key order, under the meta flags; the mapped id is stored back
// when the context writes results back.
template <class Remap>
void TransferRemap(Remap& context, EntryMap& map, uint32_t metaFlags)
{
    for (auto& entry : map) {
        int32_t instanceId = entry.second.asset.instanceId;
        context.RemapObjectRef(instanceId, metaFlags);
        if (context.WritesBack())
            entry.second.asset.instanceId = instanceId;
    }
}

}  // namespace EntryMapTransfer

namespace RefPair {

template <class Builder>
void TransferFieldTree(Builder& builder, std::pair<CoreString, ObjectRef>& pair, const char* name,
                       uint32_t metaFlags)
{
    builder.BeginField(name, TransferName::PairType, &pair, metaFlags);
    builder.TransferStringField(pair.first, TransferName::PairFirst, 0);
    ObjectRefTransfer::TransferFieldTree(builder, TransferName::PairSecond, ObjectRefContainerNames::ObjectRefType,
                                         &pair.second, 0);
    builder.EndField();
}

template <class ByName>
void TransferByName(ByName& context, std::pair<CoreString, ObjectRef>& pair)
{
    TextKeyedMapDetail::ReadKey(context, pair.first);
    context.ReadObjectRefField(pair.second.instanceId, TransferName::PairSecond,
                               ObjectRefContainerNames::ObjectRefType);
}

}  // namespace RefPair

namespace RefMapTransfer {

// A missing array node leaves the map unchanged; a found one replaces its content with the
// stored pairs, equal keys in their stored order.
template <class ByName>
void TransferByName(ByName& context, RefMap& map)
{
    int32_t count = static_cast<int32_t>(map.size());
    if (!context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count))
        return;
    // The smallest stored pair: an empty key's count and a reference.
    constexpr uint32_t MinimumPairSize = 4 + ObjectRefTransfer::StreamSize;
    if (ValueTransferDetail::StoredSignedCountFits(context, count, MinimumPairSize, "a reference map")) {
        map.clear();
        context.SetElementIndex(0);
        for (int32_t index = 0; index < count; ++index) {
            std::pair<CoreString, ObjectRef> pair;
            if (context.FindField(TransferName::ElementField, TransferName::PairType, nullptr, true) == 0)
                continue;
            RefPair::TransferByName(context, pair);
            context.EndField();
            map.emplace(std::move(pair));
        }
    }
    context.EndArray();
}

}  // namespace RefMapTransfer
