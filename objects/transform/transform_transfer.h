#pragma once
// The stream transfer routines of Transform, templates over the transfer context (the members
// of objects/object_ref_transfer.h and the float routines of math/vector_transfer.h); the
// contexts' entry points include this header and instantiate them.
//
// Stored form, after the Component fields:
//   local rotation  four floats x, y, z, w
//   local position  Vector3f
//   local scale     Vector3f
//   children        unless option 0x4000: a count, then that many references to Transform
//   parent          unless option 0x4000: a reference to Transform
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
#include "objects/component_transfer.h"
#include "objects/object_ref_transfer.h"
#include "objects/transform/transform.h"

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
