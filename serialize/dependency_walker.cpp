/*
 * Walks depth first by mutual recursion: Visit runs an object's remap routine with this walker as
 * functor, and Remap calls Visit for owned references.
 */
#include "serialize/dependency_walker.h"

#include "objects/native_object.h"
#include "serialize/field_meta_flags.h"

void DependencyWalker::Collect(NativeObject* object, InstanceIdSet& set)
{
    if (object == nullptr)
        return;
    DependencyWalker walker(set);
    walker.Visit(object->GetInstanceId());
}

int32_t DependencyWalker::Remap(int32_t instanceId, uint32_t metaFlags)
{
    if ((metaFlags & MetaBits(FieldMetaFlags::OwnedReference)) != 0)
        Visit(instanceId);
    return instanceId;
}

void DependencyWalker::Visit(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    if (object == nullptr)
        return;
    // Inserting before descending ends cycles: if 5 owns 7 and 7 owns 5, the second visit to 5
    // stops here.
    if (!set.insert(instanceId).second)
        return;
    RemapTransfer transfer(0, false);
    transfer.SetFunctor(this);
    object->TransferRemap(transfer);
}
