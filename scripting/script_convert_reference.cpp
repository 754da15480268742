/*
 * Moves object references between script fields and the transfers by way of instance ids. Writing
 * turns the wrapper in a field into its id and hands that to the stream; reading takes an id from
 * the context, resolves it to a wrapper under the context's flags, and stores that wrapper. Array
 * converters do the same in bulk through a temporary vector of ids, which is filled completely
 * before the managed array is touched. The remap converters run both directions in one call:
 * collect, map, store.
 */
#include "scripting/script_convert_reference.h"

#include <cstring>

#include "core/containers/dynamic_array.h"
#include "core/transfer/transfer_names.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field_run.h"
#include "scripting/script_wrapper.h"
#include "serialize/field_tree_builder.h"
#include "serialize/object_ref_containers.h"
#include "serialize/object_ref_transfer.h"
#include "serialize/object_store.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr const char* What = "a script reference array";

ScriptObjectPtr LoadReference(const char* address)
{
    // Copied bytewise because the field is known only as a char address; this assumes neither its
    // alignment nor its type.
    ScriptObjectPtr value = nullptr;
    std::memcpy(&value, address, sizeof(value));
    return value;
}

// Needs a host with an object; the callers test frame.host.object first.
int32_t FieldInstanceId(const ScriptFieldRunFrame& frame, const FieldInfo& info)
{
    return ScriptReferenceField::InstanceIdOf(LoadReference(frame.host.ValueAddress(info)));
}

// The host object is passed along with the address because the store needs the owner of the
// reference as well as its place. Id 0 resolves to null, so storing it clears the field. Callers
// make sure the host has an object.
void StoreObject(const ScriptFieldRunFrame& frame, const FieldInfo& info, int32_t instanceId)
{
    ScriptObjectPtr object = ScriptReferenceField::ObjectOfInstanceId(instanceId, frame.context->Flags());
    ScriptArrayField::StoreReference(frame.host.object, frame.host.ValueAddress(info), object);
}

// The slot's instance ids: 0 for null elements.
void CollectInstanceIds(const ScriptArraySlot& slot, DynamicArray<ObjectRef>& ids)
{
    // A negative length counts as 0; cast directly, -1 would become 4294967295 elements.
    const uint32_t count = slot.length > 0 ? uint32_t(slot.length) : 0;
    if (!ids.ResizeZeroFilled(count, LabelTempThread))
        return;
    for (uint32_t index = 0; index < ids.Size(); ++index)
        ids[index].instanceId = ScriptReferenceField::InstanceIdOf(ScriptArray::GetRef(slot.array, index));
}

// Makes the array as long as the id list, then fills it in order; if the resize fails, no element
// is stored. The elements are set through slot.array after the resize, so they go into the array
// the slot holds by then.
void StoreScriptObjects(ScriptArraySlot& slot, const ScriptFieldCommand& command, const DynamicArray<ObjectRef>& ids,
                        uint32_t transferFlags)
{
    if (!ScriptArrayField::Resize(slot, command.info.valueClass, ids.Size()))
        return;
    for (uint32_t index = 0; index < ids.Size(); ++index)
        ScriptArray::SetRef(slot.array, index, ScriptReferenceField::ObjectOfInstanceId(ids[index].instanceId, transferFlags));
}

void ReferenceNode(FieldTreeBuilder& builder, const char* name, const std::string& typeName, const void* address,
                   uint32_t metaFlags)
{
    ObjectRefTransfer::TransferFieldTree(builder, name, typeName.c_str(), address, metaFlags);
}

}  // namespace

// ---- Identity -------------------------------------------------------------------------------

std::string ScriptReferenceField::ComposeTypeName(ScriptClassPtr klass)
{
    // A class named Door gives "ObjectRef<$Door>"; a null class gives "ObjectRef<$>".
    std::string name = TypeNamePrefix;
    if (klass != nullptr)
        name += ScriptClass::Name(klass);
    name += '>';
    return name;
}

int32_t ScriptReferenceField::InstanceIdOf(ScriptObjectPtr wrapper)
{
    return wrapper != nullptr ? ScriptWrapper::InstanceId(wrapper) : 0;
}

ScriptObjectPtr ScriptReferenceField::ObjectOfInstanceId(int32_t instanceId, uint32_t transferFlags)
{
    if (instanceId == 0)
        return nullptr;
    if (!HasTransferFlag(transferFlags, TransferFlags::ObjectFileReadMode1))
        return ScriptObject::WrapperOfInstanceId(instanceId);
    // Nothing may load here: a live object under the global object lock, else one the store
    // holds for integration (under its integration lock, never the load lock).
    NativeObject* native = nullptr;
    {
        // The inner braces release the object lock before the store is asked and before a wrapper
        // is created, so it is not held while the store takes its own lock.
        ObjectLockScope lock;
        if (const InstanceIdMap* map = InstanceIdMap::Get())
            native = map->Find(instanceId);
    }
    if (native == nullptr) {
        if (ObjectStore* store = ObjectStore::Get())
            native = store->FindLoadedObject(instanceId);
    }
    return native != nullptr ? ScriptObject::GetOrCreateWrapper(native) : nullptr;
}

// ---- Single fields --------------------------------------------------------------------------

void ReferenceFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // The tree can be built without an instance: the node is still added, with a null address.
    const void* address = frame.host.object != nullptr ? frame.host.ValueAddress(command.info) : nullptr;
    ReferenceNode(*static_cast<FieldTreeBuilder*>(frame.context), command.info.name,
                  ScriptReferenceField::ComposeTypeName(command.info.typeClass), address, command.info.metaFlags);
}

void ReferenceWrite(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // Without an object, id 0 is still written, since leaving the reference out would shift all
    // that follows it in the stream.
    const int32_t instanceId = frame.host.object != nullptr ? FieldInstanceId(frame, command.info) : 0;
    TransferObjectRefWrite(*static_cast<StreamWriteTransfer*>(frame.context), instanceId);
}

void ReferenceRead(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    int32_t instanceId = 0;
    // Read before the host is tested, so the stream moves past the reference even when there is no
    // object to store it in.
    TransferObjectRefRead(*static_cast<StreamReadTransfer*>(frame.context), instanceId);
    if (frame.host.object != nullptr)
        StoreObject(frame, command.info, instanceId);
}

void ReferenceReadSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    int32_t instanceId = 0;
    TransferObjectRef(*static_cast<StreamReadTransfer*>(frame.context), instanceId);
    if (frame.host.object != nullptr)
        StoreObject(frame, command.info, instanceId);
}

void ReferenceReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& context = *static_cast<TransferByName*>(frame.context);
    int32_t instanceId = 0;
    // When the read reports failure, or the context is not done afterwards, the field keeps the
    // reference it had.
    if (!context.ReadObjectRefField(instanceId, command.info.name, ObjectRefContainerNames::ObjectRefType))
        return;
    if (context.IsDone() && frame.host.object != nullptr)
        StoreObject(frame, command.info, instanceId);
}

void ReferenceRemap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    if (frame.host.object == nullptr)
        return;
    auto& remap = *static_cast<RemapTransfer*>(frame.context);
    const int32_t original = FieldInstanceId(frame, command.info);
    // The functor works on a copy, so the original id is still at hand for a pass that does not
    // write back. With original 120 and answer 340, the field gets the wrapper of 340 when the
    // pass writes back and that of 120 otherwise. The store happens in both cases, so without
    // write-back a wrapper with id 0 is replaced by null.
    int32_t mapped = original;
    remap.RemapObjectRef(mapped, command.info.metaFlags);
    StoreObject(frame, command.info, remap.WritesBack() ? mapped : original);
}

// ---- Arrays and lists -----------------------------------------------------------------------

void ReferenceArrayFieldTree(ScriptArraySlot&, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& builder = *static_cast<FieldTreeBuilder*>(frame.context);
    const void* address = frame.host.object != nullptr ? frame.host.ValueAddress(command.info) : nullptr;
    // Three levels: the field, its array node, and one element node that stands for all elements.
    // Only the outer node carries the address and meta flags. The two End calls close the array
    // node first, then the field.
    builder.BeginField(command.info.name, TransferName::SequenceType, address, command.info.metaFlags);
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, nullptr, 0);
    ReferenceNode(builder, TransferName::ElementField, ScriptReferenceField::ComposeTypeName(command.info.valueClass),
                  nullptr, 0);
    builder.EndFieldVariableSize();
    builder.EndField();
}

void ReferenceArrayWrite(ScriptArraySlot& slot, const ScriptFieldCommand&, ScriptFieldRunFrame& frame)
{
    DynamicArray<ObjectRef> ids(LabelTempThread);
    CollectInstanceIds(slot, ids);
    ObjectRefArray::TransferWrite(*static_cast<StreamWriteTransfer*>(frame.context), ids);
}

void ReferenceArrayRead(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& reader = *static_cast<StreamReadTransfer*>(frame.context);
    DynamicArray<ObjectRef> ids(LabelTempThread);
    // The bool selects byte swapping: false here, true in ReferenceArrayReadSwapped.
    ObjectRefArray::ReadWithLabel(reader, ids, false, What, LabelTempThread);
    StoreScriptObjects(slot, command, ids, reader.Flags());
}

void ReferenceArrayReadSwapped(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& reader = *static_cast<StreamReadTransfer*>(frame.context);
    DynamicArray<ObjectRef> ids(LabelTempThread);
    ObjectRefArray::ReadWithLabel(reader, ids, true, What, LabelTempThread);
    StoreScriptObjects(slot, command, ids, reader.Flags());
}

void ReferenceArrayReadByName(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& context = *static_cast<TransferByName*>(frame.context);
    // If the field is not found, the array stays as it is and EndField must not be called, as no
    // field was entered.
    if (context.FindField(command.info.name, TransferName::SequenceType, nullptr, true) <= 0)
        return;
    DynamicArray<ObjectRef> ids(LabelTempThread);
    ObjectRefArray::ByNameWithLabel(context, ids, What, LabelTempThread);
    // Closes the field found above before the outcome is tested, so the context leaves it whether
    // or not the ids are stored.
    context.EndField();
    if (context.IsDone())
        StoreScriptObjects(slot, command, ids, context.Flags());
}

void ReferenceArrayRemap(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& remap = *static_cast<RemapTransfer*>(frame.context);
    DynamicArray<ObjectRef> ids(LabelTempThread);
    CollectInstanceIds(slot, ids);
    // The flags are pushed once around the whole loop, whereas ReferenceRemap passes them with its
    // single id. The pop below tests the same condition, which keeps the two balanced.
    if (command.info.metaFlags != 0)
        remap.PushFlags(command.info.metaFlags);
    // Null elements are handed over too, as id 0. Iterating by reference lets a mapped id replace
    // the old one in the vector; without write-back the collected ids are stored again.
    for (ObjectRef& id : ids) {
        int32_t mapped = id.instanceId;
        remap.TransferObjectRef(mapped);
        if (remap.WritesBack())
            id.instanceId = mapped;
    }
    if (command.info.metaFlags != 0)
        remap.PopFlags();
    StoreScriptObjects(slot, command, ids, remap.Flags());
}

// Each function casts frame.context to the transfer class of its kind without a check, so one
// assigned to the wrong member would misread the context. Unlike the scalar sets, this one fills
// remap, because references carry ids that have to be mapped.
ScriptFieldConverterSet ReferenceFieldConverters()
{
    ScriptFieldConverterSet set;
    set.fieldTree = &ReferenceFieldTree;
    set.write = &ReferenceWrite;
    set.readNative = &ReferenceRead;
    set.readSwapped = &ReferenceReadSwapped;
    set.readByName = &ReferenceReadByName;
    set.remap = &ReferenceRemap;
    return set;
}

ScriptElementConverterSet ReferenceElementConverters()
{
    ScriptElementConverterSet set;
    set.fieldTree = &ReferenceArrayFieldTree;
    set.write = &ReferenceArrayWrite;
    set.readNative = &ReferenceArrayRead;
    set.readSwapped = &ReferenceArrayReadSwapped;
    set.readByName = &ReferenceArrayReadByName;
    set.remap = &ReferenceArrayRemap;
    return set;
}
