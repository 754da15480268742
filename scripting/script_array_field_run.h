#pragma once
// The run-time half of array and list field access: the field opened for one adapter call, its
// slot, the store-back, and the four adapters that are the command functions of every array or
// list field whatever its element kind. The adapter calls the command's element converter with
// the slot; a reading element converter puts a new array into the slot when the stored count
// differs from the slot's length (ScriptArrayField::Resize), and the adapter stores the slot
// back into the field.
//
// A list field holds a core-library generic list: its element array is the list's items field
// and its count the list's count field, both found through the runtime's field lookup. A null
// list field is served by a new constructed list that reaches the field only by a store-back.
//
// Every store of a managed reference (the array into its field, the count's list into the
// script object's field) goes through the runtime's write barrier. Threads: any thread
// attached to the runtime; the opened field lives on the caller's stack.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_array_field.h"
#include "scripting/script_field_command.h"
#include "scripting/script_field_converters.h"

class StreamReadTransfer;

// One array or list field opened on one host for one adapter call.
struct ScriptArrayFieldRun {
    ScriptArrayFieldAccess access;
    ScriptFieldHost owner;          // the run's host, whose field holds the array or the list
    const FieldInfo* info = nullptr;
    ScriptObjectPtr list = nullptr;  // the list object of a list field (perhaps a new one)
    ScriptFieldPtr countField = nullptr;
    bool listIsNew = false;
};

namespace ScriptArrayField {
// The count field of the core library's generic list.
constexpr const char* ListCountFieldName = "_size";

// Opens the field for one run. A host without object opens nothing and answers false; so does
// a list class without its items or count field.
bool OpenForRun(const ScriptFieldHost& host, const FieldInfo& info, ScriptArrayFieldRun& run);
// The array and its length (the list's count for a list); no array gives length -1.
ScriptArraySlot Get(const ScriptArrayFieldRun& run);
// The slot's array into the array field; for a list also its length into the count field and
// the list into the script object's field.
void StoreBack(const ScriptArrayFieldRun& run, const ScriptArraySlot& slot);

// For a reading element converter: a new array of count elements of the element class in the
// slot when count differs from the slot's length; else the slot keeps its array. False when the
// runtime refused the array (the slot is then left as it was).
bool Resize(ScriptArraySlot& slot, ScriptClassPtr elementClass, uint32_t count);
// An empty array of the element class, for writers and remap passes over a field with none.
ScriptArraySlot EmptySlot(ScriptClassPtr elementClass);

// The stored element count of an array in a stream, in the stream's byte order. The count comes
// from the file: one the data left cannot hold at minimumBytes per element is reported by the
// reader and read as 0, before any array is made.
uint32_t ReadStoredCount(StreamReadTransfer& reader, bool swapped, uint32_t minimumBytes);

// A managed reference stored into a field or element that lies inside owner, through the
// runtime's write barrier.
void StoreReference(void* owner, void* address, ScriptObjectPtr value);

// ---- Adapters: the command functions of array and list fields -------------------------------
// One adapter call: the opened field, its slot before and after the element converter.
struct ScriptElementRun {
    ScriptFieldRunFrame& frame;
    ScriptArrayFieldRun field;
    ScriptArraySlot before;
    ScriptArraySlot slot;
};
using StorePredicate = bool (*)(const ScriptElementRun& run);
// Opens the field, gets its slot (an empty array when it has none and emptyWhenNone is set),
// calls the command's element converter and stores the slot back when the field opened, the slot
// holds an array and storeWhen agrees.
void RunElements(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame, bool emptyWhenNone,
                 StorePredicate storeWhen);

void FieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void Write(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
// Native and byte-swapped reads: the slot is always stored back, so a read leaves an array in
// the field (and a list object in a list field).
void Read(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
// As Read, storing back only when the stored tree held the field.
void ReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
void Remap(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame);
// The set of the four for ScriptFieldConverters::SetArrayAdapters (JSON kinds excluded: the JSON
// layer registers its own).
ScriptFieldConverterSet Adapters();
}  // namespace ScriptArrayField
