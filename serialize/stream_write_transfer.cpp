/*
 * Writes object references as fixed 12-byte records, either as a plain instance id or as a file
 * index and local id looked up through the instance id map.
 */
#include "serialize/stream_write_transfer.h"

#include "objects/instance_id_map.h"
#include "objects/object_ref.h"
#include "serialize/transfer_flags.h"

void StreamWriteTransfer::WriteObjectRef(int32_t instanceId) { TransferObjectRefWrite(*this, instanceId); }

void TransferObjectRefWrite(StreamWriteTransfer& transfer, int32_t instanceId)
{
    if (!transfer.HasFlag(TransferFlags::FileReferences)) {
        transfer.Write32(static_cast<uint32_t>(instanceId));
        // Fills the local id's place, so both forms advance the stream equally and a reader can
        // always take 4 and then 8 bytes.
        transfer.Write64(0);
        return;
    }
    const FileReference reference = FileReferenceForWrite(instanceId);
    transfer.Write32(static_cast<uint32_t>(reference.fileIndex));
    transfer.Write64(static_cast<uint64_t>(reference.localId));
}

FileReference FileReferenceForWrite(int32_t instanceId)
{
    FileReference reference{0, 0};
    if (instanceId == 0)
        return reference;
    const InstanceIdMap* map = InstanceIdMap::Get();
    const NativeObject* object = map != nullptr ? map->Find(instanceId) : nullptr;
    if (object != nullptr)
        ObjectRef::ToFileReference(object, reference);
    return reference;
}
