/*
 * Keeps a flat list of class record and routines pairs. Register creates the list on first use and
 * points NativeObject's hook at FindForObject, which hands the object's record to Find; Clear
 * undoes both.
 */
#include "serialize/class_transfer_table.h"

#include "core/containers/dynamic_array.h"
#include "core/containers/lazy_global.h"

namespace {

struct Entry {
    const TypeRecord* record;
    const NativeObject::TransferRoutines* routines;
};

struct Table {
    DynamicArray<Entry> entries{Label37};
};

constinit LazyGlobal<Table> table{nullptr, Label37, alignof(Table)};

const NativeObject::TransferRoutines* FindForObject(const NativeObject& object)
{
    return ClassTransferTable::Find(object.GetTypeRecord());
}

}  // namespace

void ClassTransferTable::Register(const TypeRecord& record, const NativeObject::TransferRoutines& routines)
{
    table.EnsureCreated();
    // Without a table the hook stays as it was and this registration is dropped.
    if (table.object == nullptr)
        return;
    NativeObject::transferRoutinesFor = &FindForObject;
    for (Entry& entry : table.object->entries) {
        // Records match by address; replacing in place keeps one entry per record.
        if (entry.record == &record) {
            entry.routines = &routines;
            return;
        }
    }
    table.object->entries.PushBack(Entry{&record, &routines});
}

const NativeObject::TransferRoutines* ClassTransferTable::Find(const TypeRecord* record)
{
    if (table.object == nullptr)
        return nullptr;
    // Class chains are a few levels deep and the table holds a few dozen classes.
    for (; record != nullptr; record = record->base) {
        // The whole list is scanned per class level before moving to the base, so a derived class
        // wins wherever its entry sits.
        for (const Entry& entry : table.object->entries) {
            if (entry.record == record)
                return entry.routines;
        }
    }
    return nullptr;
}

void ClassTransferTable::Clear()
{
    NativeObject::transferRoutinesFor = nullptr;
    table.Destroy();
}
