#pragma once
// ObjectTransferOperations: how the whole-object operations of this library (copies through
// memory, dependency walks) reach an object's transfer routines. The default runs the
// NativeObject virtual entry points; a caller whose classes keep their routines as templates
// passes a record that dispatches to the instantiations it holds. The record is plain data
// and must outlive the operation it is passed to.

class NativeObject;
class RemapTransfer;
class StreamReadTransfer;
class StreamWriteTransfer;

struct ObjectTransferOperations {
    void (*Write)(NativeObject& object, StreamWriteTransfer& context);
    void (*Read)(NativeObject& object, StreamReadTransfer& context);
    void (*Remap)(NativeObject& object, RemapTransfer& context);
};

// NativeObject::TransferWrite, TransferRead and TransferRemap.
const ObjectTransferOperations& VirtualObjectTransfers();
