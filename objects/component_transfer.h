#pragma once
// The transfer routines of Component, templates over the transfer context (the members of
// objects/object_ref_transfer.h). One field: unless option 0x4000, `entity`, the reference
// to the owning entity with meta flags 65. The stream reads resolve it; the remap pass maps
// the id and, when the context writes back, resolves it again. A reference to an object
// that is not an Entity reads as null.

#include "objects/component.h"
#include "objects/entity.h"
#include "objects/object_ref_transfer.h"

template <class FieldTree>
void Component::TransferFieldsFieldTree(FieldTree& context)
{
    if (!ObjectRefTransfer::LeavesOwnershipOut(context))
        ObjectRefTransfer::TransferFieldTree(context, EntityFieldName, EntityReferenceType, &entity,
                                             EntityFieldMetaFlags);
}

template <class StreamRead>
void Component::TransferFieldsRead(StreamRead& context)
{
    if (ObjectRefTransfer::LeavesOwnershipOut(context))
        return;
    int32_t instanceId = 0;
    context.ReadObjectRef(instanceId);
    entity = ObjectRefTransfer::ReferencedAs<Entity>(context.ResolveObjectRef(instanceId));
}

template <class StreamRead>
void Component::TransferFieldsReadSwapped(StreamRead& context)
{
    if (ObjectRefTransfer::LeavesOwnershipOut(context))
        return;
    int32_t instanceId = 0;
    context.ReadObjectRefSwapped(instanceId);
    entity = ObjectRefTransfer::ReferencedAs<Entity>(context.ResolveObjectRef(instanceId));
}

template <class StreamWrite>
void Component::TransferFieldsWrite(StreamWrite& context)
{
    if (!ObjectRefTransfer::LeavesOwnershipOut(context))
        context.WriteObjectRef(InstanceIdOrZero(entity));
}

// Absent: the owner stays.
template <class ByName>
void Component::TransferFieldsByName(ByName& context)
{
    if (ObjectRefTransfer::LeavesOwnershipOut(context))
        return;
    int32_t instanceId = InstanceIdOrZero(entity);
    if (context.ReadObjectRefField(instanceId, EntityFieldName, EntityReferenceType))
        entity = ObjectRefTransfer::ReferencedAs<Entity>(context.ResolveObjectRef(instanceId));
}

template <class Remap>
void Component::TransferFieldsRemap(Remap& context)
{
    if (ObjectRefTransfer::LeavesOwnershipOut(context))
        return;
    int32_t instanceId = InstanceIdOrZero(entity);
    context.RemapObjectRef(instanceId, EntityFieldMetaFlags);
    if (context.WritesBack())
        entity = ObjectRefTransfer::ReferencedAs<Entity>(context.ResolveObjectRef(instanceId));
}
