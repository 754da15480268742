#pragma once
// Copying an object's complete serialized state into another object of the same class
// through memory: the source is written into a byte array of 256-byte blocks and the
// destination reads it back with the fast stream context. Both halves run with transfer
// flag 0x4000, under which class routines leave out what must not travel between objects
// (a component's owner reference, an entity's components). No file is touched.
//
// Both halves run the objects' NativeObject transfer entry points (after the start-up
// registration of the class transfers, their classes' routines).
//
// Main thread only: the copy calls the destination's PrepareClone and OnLoaded.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class NativeObject;

// Writes the object into the buffer, which is emptied first (an owned allocation is freed)
// and afterwards holds exactly the bytes written. False, with an error report, when the
// store refused the final length or the buffer's size differs from the writer's position.
bool WriteObjectToBuffer(DynamicArray<uint8_t>& buffer, NativeObject& object, uint32_t flags);

// Reads the object from the whole buffer, the object's label on everything it allocates.
// False, with an error report, when the read ran beyond the buffer; the object keeps what
// was read.
bool ReadObjectFromBuffer(NativeObject& object, const DynamicArray<uint8_t>& buffer, uint32_t flags);

// Copies the source's state into the destination, then runs the destination's PrepareClone
// and OnLoaded(InPlace). Refused with an error report, the destination untouched, when the classes
// differ, when the source's fields depend on the object (HasInstanceFieldLayout) and the two
// objects' field trees differ, or when the write into the buffer is incomplete. True when the state was copied and read
// back within the buffer; a read beyond it is reported and the destination keeps what was read.
bool CopySerializedState(NativeObject& source, NativeObject& destination);
