#pragma once
// Object references in the transfer contexts: the contract a context offers for them, the
// field-tree form they share, and the type check that turns a read reference into a pointer of
// the expected class. The visitors of serialize/field_visitors/ turn the Ref, RefArray and
// RefSequence kinds of a field list into these calls.
//
// In memory a reference field is the referenced object's pointer (or its instance id); in a
// stream it is always 12 bytes (FieldList::ReferenceStreamSize), a 32-bit file index and a
// 64-bit local id, in file form when the context's flag 0x1 is set (converted through the
// object store) and otherwise the instance id in the first word and 8 zero bytes. The
// conversions are the context's. Beside the members that core/transfer/value_transfers.h
// lists, the visitors call:
//
// Every context
//   Flags () -> uint32_t                       the TransferFlags of the run (0x4000: copying
//                                              between objects, leave the owner references out)
// Field-tree builder
//   SetVersion (int32_t)                       the current node's version
//   Align ()                                   the stream is aligned to 4 here
// Stream read, native and byte-swapped
//   Read16 (uint16_t&), ReadSwapped16 (uint16_t&)
//   ReadObjectRef (int32_t& instanceId)        12 bytes into an instance id (file form
//   ReadObjectRefSwapped (int32_t& instanceId)   resolved under flag 0x1)
//   ResolveObjectRef (int32_t instanceId) -> NativeObject*
//                                              the object a read reference stands for, with the
//                                              read's deferral (ObjectRef::ResolveForRead)
// Stream write
//   Write16 (uint16_t), WriteObjectRef (int32_t instanceId)
// Read by name
//   ReadU16 (uint16_t&)                        at the open field, swapped under flag 0x200
//   ReadObjectRefField (int32_t& instanceId, name, typeName) -> bool
//                                              finds the reference field (ignoring its type),
//                                              reads both members by name, closes it; false,
//                                              with the id unchanged, when it is absent
//   VersionAtMost (int32_t) -> bool      the version of the stored node being read
//   ResolveObjectRef (int32_t instanceId) -> NativeObject*
// Reference remap
//   RemapObjectRef (int32_t& instanceId, uint32_t metaFlags)
//                                              maps the id through the context's callback
//   WritesBack () -> bool                      whether the mapped id is to be stored back
//   ResolveObjectRef (int32_t instanceId) -> NativeObject*

#include <cstdint>

#include "core/containers/common_string_block.h"
#include "core/transfer/field_list.h"
#include "objects/native_object.h"

namespace ObjectRefTransfer {

// Stream bytes of one reference.
constexpr uint32_t StreamSize = FieldList::ReferenceStreamSize;
// Meta flags of the two members of every reference.
constexpr uint32_t MemberMetaFlags = 1;

// A node of the reference's type holding the file index (signed 32-bit, 4 bytes) and the
// local id (signed 64-bit, 8 bytes).
template <class Builder>
void TransferFieldTree(Builder& builder, const char* name, const char* typeName, const void* address,
                       uint32_t metaFlags)
{
    builder.BeginField(name, typeName, address, metaFlags);
    builder.BeginField(CommonString::FileIndex, CommonString::Int32, address, MemberMetaFlags);
    builder.SetByteSize(4);
    builder.EndField();
    builder.BeginField(CommonString::LocalId, CommonString::Int64, address, MemberMetaFlags);
    builder.SetByteSize(8);
    builder.EndField();
    builder.EndField();
}

// The object as a T, or null when it is null or of another class: data from files may name
// any object where a reference of one class is expected.
template <class T>
T* ReferencedAs(NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(object) : nullptr;
}

}  // namespace ObjectRefTransfer
