#pragma once
// ClassTransferTable: the transfer routines of each class, entered by class record and
// answered to NativeObject's transfer entry points (NativeObject::transferRoutinesFor). The
// object model's classes keep their routines as templates over the contexts of this library;
// ClassTransferRoutines<T> instantiates them over the real contexts, and the start-up
// registration (RegisterClassTransfers, serialize/class_transfer_registration.h) enters them.
//
// An object runs the routines of its own class, or of the nearest base class that has some;
// an object of a class without any transfers nothing.
//
// Life and threads: filled during start-up, before any load, and read afterwards from the
// loading threads without a lock; Clear (shut-down) must not race with a transfer. The table
// lives under Label37 and keeps pointers to the callers' records and routines, which must be
// static.

#include "objects/native_object.h"

namespace ClassTransferTable {

// Enters (or replaces) the routines of the class; installs the table behind the entry points.
void Register(const TypeRecord& record, const NativeObject::TransferRoutines& routines);
// The routines of the record's class or of its nearest registered base; null when none.
const NativeObject::TransferRoutines* Find(const TypeRecord* record);
// Empties the table and detaches it from the entry points.
void Clear();

}  // namespace ClassTransferTable
