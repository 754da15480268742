#include "serialize/remap_transfer.h"

RemapTransfer::RemapTransfer(uint32_t flags, bool writeBack)
    : TransferContext(flags, 0, Label0), flagStack(Label68), writeBack(writeBack)
{
    flagStack.Reserve(ReservedFlagEntries);
    flagStack.PushBack(0);
}

void RemapTransfer::PushFlags(uint32_t newMetaFlags)
{
    metaFlags |= newMetaFlags;
    flagStack.PushBack(metaFlags);
}

void RemapTransfer::PopFlags()
{
    if (flagStack.Size() > 1)
        flagStack.Resize(flagStack.Size() - 1);
    metaFlags = flagStack[flagStack.Size() - 1];
}

void RemapTransfer::TransferObjectRef(int32_t& instanceId)
{
    if (functor == nullptr)
        return;
    const int32_t mapped = functor->Remap(instanceId, metaFlags);
    if (writeBack)
        instanceId = mapped;
}

void RemapTransfer::RemapObjectRef(int32_t& instanceId, uint32_t fieldMetaFlags)
{
    if (fieldMetaFlags == 0) {
        TransferObjectRef(instanceId);
        return;
    }
    PushFlags(fieldMetaFlags);
    TransferObjectRef(instanceId);
    PopFlags();
}
