#pragma once
// The transfer routines of Entity, templates over the transfer context; the contexts' entry
// points include this header and instantiate them. The context members they call are those
// of core/containers/value_transfers.h, objects/named_object.h (strings) and
// objects/object_ref_transfer.h (flags, versions, 16-bit values, references).
//
// Stored form, class version 5, in order:
//   components    unless option 0x4000: a sequence (meta flags 65) of ComponentPair records
//                 holding one field, `component`, the reference; only the references are
//                 stored and the class indices are recomputed
//   layer         int32
//   name          string, then Align
//   tag           uint16
//   isActiveSelf  one byte, then Align
// By name, versions up to 4 stored the list as pairs {first: class id, second: reference};
// the ids are dropped. A persistent entity stored at version 3 or less reads as active-self.
//
// A stored component count is checked against the bytes that remain before the list is
// resized: a count that cannot fit is reported and fails the read with the list unchanged.
// A reference to an object that is not a Component reads as null, which CheckConsistency
// then drops.

#include <cstring>

#include "core/containers/core_string.h"
#include "core/containers/value_transfers.h"
#include "objects/entity.h"
#include "objects/object_ref_transfer.h"

namespace EntityTransferDetail {

constexpr int32_t LastPairListVersion = 4;
constexpr int32_t LastInactivePersistentVersion = 3;
// Stream bytes of one stored {class id, reference} pair.
constexpr uint32_t PairStreamSize = 4 + ObjectRefTransfer::StreamSize;

// The 16-bit tag as a field read by name.
struct UInt16Value {
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return CommonString::UInt16; }
    template <class ByName>
    static void ReadFound(ByName& context, uint16_t& value)
    {
        context.ReadU16(value);
    }
};

}  // namespace EntityTransferDetail

template <class FieldTree>
void Entity::TransferFieldsFieldTree(FieldTree& context)
{
    context.SetVersion(ClassVersion);
    if (!ObjectRefTransfer::LeavesOwnershipOut(context)) {
        context.BeginField(ComponentsFieldName, TransferName::SequenceType, &components, ComponentsFieldMetaFlags);
        int32_t count = 0;
        context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &count, 0);
        ComponentPair element{};
        context.BeginField(TransferName::ElementField, ComponentPairType, &element, 0);
        ObjectRefTransfer::TransferFieldTree(context, ComponentFieldName, ComponentReferenceType, &element.component,
                                             0);
        context.EndField();
        context.EndFieldVariableSize();
        context.EndField();
    }
    Int32Value::TransferFieldTree(context, layer, LayerFieldName, 0);
    context.TransferStringField(name, NameFieldName, 0);
    context.BeginField(TagFieldName, CommonString::UInt16, &tag, 0);
    context.SetByteSize(2);
    context.EndField();
    OneByteMember::TransferFieldTree(context, isActiveSelf, IsActiveSelfFieldName, TransferName::BooleanType);
    context.Align();
}

template <class StreamRead>
void Entity::ReadComponentList(StreamRead& context, bool swapped)
{
    uint32_t count = 0;
    if (swapped)
        context.ReadSwapped32(count);
    else
        context.Read32(count);
    if (!ValueTransferDetail::StoredCountFits(context, count, ObjectRefTransfer::StreamSize,
                                              "the component list of an entity"))
        return;
    if (!components.ResizeZeroFilled(count, context.Label())) {
        context.FailRead();
        return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        int32_t instanceId = 0;
        if (swapped)
            context.ReadObjectRefSwapped(instanceId);
        else
            context.ReadObjectRef(instanceId);
        StoreReadComponent(index, context.ResolveObjectRef(instanceId));
    }
}

template <class StreamRead>
void Entity::TransferFieldsRead(StreamRead& context)
{
    if (!ObjectRefTransfer::LeavesOwnershipOut(context))
        ReadComponentList(context, false);
    Int32Value::TransferRead(context, layer);
    TempString text;
    context.TransferString(text);
    context.Align();
    name.Assign(text.c_str(), LabelString);
    context.Read16(tag);
    OneByteMember::TransferRead(context, isActiveSelf);
    context.Align();
}

template <class StreamRead>
void Entity::TransferFieldsReadSwapped(StreamRead& context)
{
    if (!ObjectRefTransfer::LeavesOwnershipOut(context))
        ReadComponentList(context, true);
    Int32Value::TransferReadSwapped(context, layer);
    TempString text;
    context.TransferStringSwapped(text);
    context.Align();
    name.Assign(text.c_str(), LabelString);
    context.ReadSwapped16(tag);
    OneByteMember::TransferReadSwapped(context, isActiveSelf);
    context.Align();
}

template <class StreamWrite>
void Entity::TransferFieldsWrite(StreamWrite& context)
{
    if (!ObjectRefTransfer::LeavesOwnershipOut(context)) {
        context.Write32(components.Size());
        for (const ComponentPair& pair : components)
            context.WriteObjectRef(InstanceIdOrZero(pair.component));
    }
    Int32Value::TransferWrite(context, layer);
    const CoreString text(name.Data());
    context.TransferString(text);
    context.Align();
    context.Write16(tag);
    OneByteMember::TransferWrite(context, isActiveSelf);
    context.Align();
}

// Absent: the list stays. Stored with another type: nothing converts a component list, so it
// stays as well.
template <class ByName>
void Entity::ReadComponentListByName(ByName& context)
{
    const bool storedAsPairs = context.VersionAtMost(EntityTransferDetail::LastPairListVersion);
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found = context.FindField(ComponentsFieldName, TransferName::SequenceType, &conversion, false);
    if (found == 0)
        return;
    int32_t count = 0;
    if (found < 0 || !context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
        context.EndField();
        return;
    }
    const uint32_t elementSize = storedAsPairs ? EntityTransferDetail::PairStreamSize : ObjectRefTransfer::StreamSize;
    bool ready =
        ValueTransferDetail::StoredSignedCountFits(context, count, elementSize, "the component list of an entity");
    if (ready && !components.ResizeZeroFilled(static_cast<uint32_t>(count), context.Label())) {
        context.FailRead();
        ready = false;
    }
    if (ready) {
        context.SetElementIndex(0);
        for (uint32_t index = 0; index < static_cast<uint32_t>(count); ++index) {
            int32_t instanceId = 0;
            const char* elementType = storedAsPairs ? TransferName::PairType : ComponentPairType;
            if (context.FindField(TransferName::ElementField, elementType, nullptr, true) != 0) {
                context.ReadObjectRefField(instanceId, storedAsPairs ? TransferName::PairSecond : ComponentFieldName,
                                           ComponentReferenceType);
                context.EndField();
            }
            StoreReadComponent(index, context.ResolveObjectRef(instanceId));
        }
    }
    context.EndArray();
    context.EndField();
}

template <class ByName>
void Entity::TransferFieldsByName(ByName& context)
{
    if (!ObjectRefTransfer::LeavesOwnershipOut(context))
        ReadComponentListByName(context);
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, layer, LayerFieldName);
    TempString text(name.Data());
    context.TransferStringField(text, NameFieldName);
    if (std::strcmp(text.c_str(), name.Data()) != 0)
        name.Assign(text.c_str(), LabelString);
    ValueTransferDetail::ReadFieldByName<EntityTransferDetail::UInt16Value>(context, tag, TagFieldName);
    OneByteMember::TransferByName(context, isActiveSelf, IsActiveSelfFieldName, TransferName::BooleanType);
    if (context.VersionAtMost(EntityTransferDetail::LastInactivePersistentVersion) && IsPersistent())
        isActiveSelf = 1;
}

template <class Remap>
void Entity::TransferFieldsRemap(Remap& context)
{
    if (ObjectRefTransfer::LeavesOwnershipOut(context))
        return;
    for (uint32_t index = 0; index < components.Size(); ++index) {
        int32_t instanceId = InstanceIdOrZero(components[index].component);
        context.RemapObjectRef(instanceId, ComponentsFieldMetaFlags);
        if (context.WritesBack())
            StoreReadComponent(index, context.ResolveObjectRef(instanceId));
    }
}
