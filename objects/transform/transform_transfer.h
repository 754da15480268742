#pragma once
// The transfer routines of Transform, templates over the transfer context (the members of
// objects/object_ref_transfer.h, core/containers/value_transfers.h and the float and record
// routines of math/vector_transfer.h); the contexts' entry points include this header and
// instantiate them.
//
// Stored form, after the Component fields:
//   localRotation  Quaternionf: four floats x, y, z, w
//   localPosition  Vector3f
//   localScale     Vector3f
//   children       unless option 0x4000: a sequence (meta flags 65) of references to
//                  Transform
//   parent         unless option 0x4000: a reference to Transform (meta flags 1)
// By name, an absent field keeps its value, and each vector component is found on its own.
// The reads fill the serialized fields and the links and leave the hierarchy alone; a
// reference to an object that is not a Transform reads as null (CheckConsistency drops it).
// A stored child count is checked against the bytes that remain (the children and the parent
// reference after them) before the array is resized: a count that cannot fit is reported and
// fails the read with the array unchanged. The write refreshes the serialized fields from the
// hierarchy first. The remap pass maps every child reference (meta flags 65), then the parent
// (meta flags 1), and stores the results when the context writes back.

#include <initializer_list>

#include "core/containers/value_transfers.h"
#include "math/vector_transfer.h"
#include "objects/entity.h"
#include "objects/object_ref_transfer.h"
#include "objects/transform/transform.h"

namespace TransformTransfer {
inline constexpr const char* LocalRotationField = "localRotation";
inline constexpr const char* LocalPositionField = "localPosition";
inline constexpr const char* LocalScaleField = "localScale";
inline constexpr const char* ChildrenField = "children";
inline constexpr const char* ParentField = "parent";
inline constexpr const char* Vector3Type = "Vector3f";
inline constexpr const char* TransformReferenceType = "ObjectRef<Transform>";
}  // namespace TransformTransfer

template <class StreamRead>
void Transform::ReadLinks(StreamRead& context, bool swapped)
{
    uint32_t count = 0;
    if (swapped)
        context.ReadSwapped32(count);
    else
        context.Read32(count);
    if (!ValueTransferDetail::StoredCountFits(context, uint64_t(count) + 1, ObjectRefTransfer::StreamSize,
                                              "the child list of a transform"))
        return;
    if (!children.ResizeZeroFilled(count, GetMemoryLabel())) {
        context.FailRead();
        return;
    }
    for (uint32_t index = 0; index <= count; ++index) {
        int32_t instanceId = 0;
        if (swapped)
            context.ReadObjectRefSwapped(instanceId);
        else
            context.ReadObjectRef(instanceId);
        Transform* linked = ObjectRefTransfer::ReferencedAs<Transform>(context.ResolveObjectRef(instanceId));
        if (index < count)
            children[index] = linked;
        else
            parent = linked;
    }
}

template <class StreamRead>
void Transform::TransferFieldsRead(StreamRead& context)
{
    Component::TransferFieldsRead(context);
    for (float* component : {&serializedRotation.x, &serializedRotation.y, &serializedRotation.z, &serializedRotation.w})
        VectorTransfer::ReadFloat(context, *component);
    serializedPosition.Read(context);
    serializedScale.Read(context);
    if (!ObjectRefTransfer::LeavesOwnershipOut(context))
        ReadLinks(context, false);
}

template <class StreamRead>
void Transform::TransferFieldsReadSwapped(StreamRead& context)
{
    Component::TransferFieldsReadSwapped(context);
    for (float* component : {&serializedRotation.x, &serializedRotation.y, &serializedRotation.z, &serializedRotation.w})
        VectorTransfer::ReadFloatSwapped(context, *component);
    serializedPosition.ReadSwapped(context);
    serializedScale.ReadSwapped(context);
    if (!ObjectRefTransfer::LeavesOwnershipOut(context))
        ReadLinks(context, true);
}

template <class StreamWrite>
void Transform::TransferFieldsWrite(StreamWrite& context)
{
    SyncSerializedFromHierarchy();
    Component::TransferFieldsWrite(context);
    for (const float component : {serializedRotation.x, serializedRotation.y, serializedRotation.z, serializedRotation.w})
        VectorTransfer::WriteFloat(context, component);
    serializedPosition.Write(context);
    serializedScale.Write(context);
    if (ObjectRefTransfer::LeavesOwnershipOut(context))
        return;
    context.Write32(children.Size());
    for (const Transform* child : children)
        context.WriteObjectRef(InstanceIdOrZero(child));
    context.WriteObjectRef(InstanceIdOrZero(parent));
}

template <class Remap>
void Transform::TransferFieldsRemap(Remap& context)
{
    Component::TransferFieldsRemap(context);
    if (ObjectRefTransfer::LeavesOwnershipOut(context))
        return;
    for (uint32_t index = 0; index < children.Size(); ++index) {
        int32_t instanceId = InstanceIdOrZero(children[index]);
        context.RemapObjectRef(instanceId, ChildrenFieldMetaFlags);
        if (context.WritesBack())
            children[index] = ObjectRefTransfer::ReferencedAs<Transform>(context.ResolveObjectRef(instanceId));
    }
    int32_t instanceId = InstanceIdOrZero(parent);
    context.RemapObjectRef(instanceId, ParentFieldMetaFlags);
    if (context.WritesBack())
        parent = ObjectRefTransfer::ReferencedAs<Transform>(context.ResolveObjectRef(instanceId));
}

template <class FieldTree>
void Transform::TransferFieldsFieldTree(FieldTree& context)
{
    Component::TransferFieldsFieldTree(context);
    VectorTransfer::QuaternionFieldTree(context, TransformTransfer::LocalRotationField, serializedRotation);
    VectorTransfer::RecordFieldTree(context, TransformTransfer::LocalPositionField, TransformTransfer::Vector3Type,
                                    serializedPosition);
    VectorTransfer::RecordFieldTree(context, TransformTransfer::LocalScaleField, TransformTransfer::Vector3Type,
                                    serializedScale);
    if (ObjectRefTransfer::LeavesOwnershipOut(context))
        return;
    context.BeginField(TransformTransfer::ChildrenField, TransferName::SequenceType, &children,
                       ChildrenFieldMetaFlags);
    int32_t count = 0;
    context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &count, 0);
    Transform* element = nullptr;
    ObjectRefTransfer::TransferFieldTree(context, TransferName::ElementField, TransformTransfer::TransformReferenceType,
                                         &element, 0);
    context.EndFieldVariableSize();
    context.EndField();
    ObjectRefTransfer::TransferFieldTree(context, TransformTransfer::ParentField,
                                         TransformTransfer::TransformReferenceType, &parent, ParentFieldMetaFlags);
}

// Absent: the children stay. Stored with another type: nothing converts a child list, so it
// stays as well. A negative stored count, or one whose references cannot fit in what remains,
// is reported and fails the read with the list unchanged.
template <class ByName>
void Transform::ReadLinksByName(ByName& context)
{
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found =
        context.FindField(TransformTransfer::ChildrenField, TransferName::SequenceType, &conversion, false);
    if (found != 0) {
        int32_t count = 0;
        if (found > 0 && context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
            bool ready = ValueTransferDetail::StoredSignedCountFits(context, count, ObjectRefTransfer::StreamSize,
                                                                    "the child list of a transform");
            if (ready && !children.ResizeZeroFilled(uint32_t(count), GetMemoryLabel())) {
                context.FailRead();
                ready = false;
            }
            if (ready) {
                context.SetElementIndex(0);
                for (uint32_t index = 0; index < uint32_t(count); ++index) {
                    int32_t instanceId = 0;
                    context.ReadObjectRefField(instanceId, TransferName::ElementField,
                                               TransformTransfer::TransformReferenceType);
                    children[index] = ObjectRefTransfer::ReferencedAs<Transform>(context.ResolveObjectRef(instanceId));
                }
            }
            context.EndArray();
        }
        context.EndField();
    }
    int32_t parentId = InstanceIdOrZero(parent);
    if (context.ReadObjectRefField(parentId, TransformTransfer::ParentField, TransformTransfer::TransformReferenceType))
        parent = ObjectRefTransfer::ReferencedAs<Transform>(context.ResolveObjectRef(parentId));
}

template <class ByName>
void Transform::TransferFieldsByName(ByName& context)
{
    Component::TransferFieldsByName(context);
    VectorTransfer::QuaternionByName(context, TransformTransfer::LocalRotationField, serializedRotation);
    VectorTransfer::RecordByName(context, TransformTransfer::LocalPositionField, TransformTransfer::Vector3Type,
                                 serializedPosition);
    VectorTransfer::RecordByName(context, TransformTransfer::LocalScaleField, TransformTransfer::Vector3Type,
                                 serializedScale);
    if (!ObjectRefTransfer::LeavesOwnershipOut(context))
        ReadLinksByName(context);
}
