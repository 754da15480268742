#pragma once
// FieldTreeBuilder: the transfer context that records a class's persistent layout into a
// FieldTree while the class's field-tree routine visits its fields. It lives for one build on
// its caller's stack. Besides names, types, sizes and flags it records where each field lies
// in the object's memory, for the fields whose address falls inside the object's range (or,
// with bit 31, inside the second range: a script behaviour's script-side instance).
//
// Byte sizes never include alignment padding: Align marks the last child 0x4000 and the open
// node 0x8000, and readers treat 0x8000 nodes as variable. A scalar's size is set between
// BeginField and EndField through SetByteSize; current.Node() gives the open node itself (the
// maths value types mark their node's meta flags through it).

#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_block.h"
#include "serialize/field_tree.h"
#include "serialize/transfer_context.h"

class NativeObject;

// Filled by the script bridge at start-up. With the slot empty no object has a second range.
struct FieldTreeScriptSlots {
    // The script-side instance of a script behaviour and its size in bytes; false for any
    // other object and for a behaviour without an instance.
    bool (*ScriptInstanceRange)(NativeObject& object, const void*& start, size_t& size) = nullptr;
};

FieldTreeScriptSlots& GetFieldTreeScriptSlots();

class FieldTreeBuilder : public TransferContext {
public:
    // A build over the object occupying [objectStart, objectStart + objectSize); a null start
    // records no offsets.
    FieldTreeBuilder(FieldTree& tree, uint32_t flags, const void* objectStart, size_t objectSize);

    // The script-side instance of a script behaviour; offsets inside it get bit 31.
    void SetSecondRange(const void* start, size_t size);

    void BeginField(const char* name, const char* typeName, const void* address, uint32_t metaFlags);
    void EndField();
    void EndFieldVariableSize();
    void SetByteSize(int32_t size) { current.Node().byteSize = size; }
    void SetVersion(int32_t version) { current.Node().version = uint16_t(version); }
    void Align();
    // An array node holding its closed 4-byte size child; the caller adds the one data member
    // and closes with EndFieldVariableSize.
    void BeginArray(const char* name, const char* typeName, const void* countAddress, uint32_t metaFlags);

    // ---- Field routines: fixed node sequences -----------------------------------------------
    // Inside an open byte-array field: array {size, data uint8}, aligned.
    void TransferByteArray(const void* countAddress);
    // Inside an open string field: array (meta 0x1) {size, data char}, aligned.
    void TransferString(const void* countAddress);
    // Inside an open string-sequence field: array {size, data string}.
    void TransferStringArray(const void* countAddress, uint32_t metaFlags);
    // A whole typeless-data field: marked as array, {size, data uint8 with metaFlags}, aligned.
    void BeginTypelessData(const char* name, const void* countAddress, uint32_t metaFlags);
    // A string field: the string node and its content, aligned after it.
    template <class String>
    void TransferStringField(String& text, const char* name, uint32_t metaFlags)
    {
        BeginField(name, CommonString::String, &text, metaFlags);
        TransferString(nullptr);
        EndField();
    }

    FieldTree& tree;
    FieldTreeIterator current;  // end before the root is begun and after it is closed
    const uint8_t* objectStart;
    size_t objectSize;
    const uint8_t* secondStart = nullptr;
    size_t secondSize = 0;
    int32_t fieldIndex = 0;

private:
    void RecordOffset(uint32_t position, const void* address);
    void DataMember(const char* typeName, uint32_t metaFlags);
};
