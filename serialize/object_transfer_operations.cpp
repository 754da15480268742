#include "serialize/object_transfer_operations.h"

#include "objects/native_object.h"

namespace {

void WriteThroughVirtual(NativeObject& object, StreamWriteTransfer& context) { object.TransferWrite(context); }
void ReadThroughVirtual(NativeObject& object, StreamReadTransfer& context) { object.TransferRead(context); }
void RemapThroughVirtual(NativeObject& object, RemapTransfer& context) { object.TransferRemap(context); }

constexpr ObjectTransferOperations Virtual{&WriteThroughVirtual, &ReadThroughVirtual, &RemapThroughVirtual};

}  // namespace

const ObjectTransferOperations& VirtualObjectTransfers() { return Virtual; }
