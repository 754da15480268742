#pragma once
// StoredTypeConversions: the table that lets a by-name read take a field whose stored type
// differs from the type its class now declares (a changed width, signedness or kind)
// without losing the stored value.
//
// When TransferByName::FindField matches a stored field whose type name differs from the
// requested one, it answers -1 with StoredTypeConversions::Find (stored type, requested
// type). The class's field routine calls that function with the member's address and the
// context; with null it leaves the member as it is. Either way it then calls EndField.
//
// A conversion reads the stored value through StoredValueSource, the by-name reader's typed
// reads at the open field's data position, which swap multi-byte values when the stored
// data is in the other byte order (transfer flag 0x200). It writes exactly the requested
// type's width at the destination and returns true. A read outside the object's range is
// the reader's error (zeros, one report); the conversion then writes the converted zero.
//
// Life and threads: RegisterAll fills the table when the object store is created, before
// any load; loading threads then call Find without a lock; Clear empties it after loading
// has stopped, when the object store is destroyed. Register and Clear must not race with
// Find. The map lives under Label37 (the object store's containers) and keeps the
// callers' name texts, which must stay valid until Clear (constant texts).

#include <cstdint>

#include "core/memory/memory_label.h"

// ---- The by-name reader as the conversions see it --------------------------------------
// Each read takes the value of its width at the open field's data position, in this
// machine's byte order (swapped when the stored data is in the other one), and yields
// zeros once the reader is in its error state. TransferByName implements this interface.
class StoredValueSource {
public:
    virtual void ReadU8(uint8_t& out) = 0;
    virtual void ReadU16(uint16_t& out) = 0;
    virtual void ReadU32(uint32_t& out) = 0;
    virtual void ReadU64(uint64_t& out) = 0;

protected:
    ~StoredValueSource() = default;
};

class StoredTypeConversions {
public:
    // Called as conversion (memberAddress, context) with the TransferByName context, which
    // binds to its StoredValueSource base.
    using ConversionFunction = bool (*)(void* destination, StoredValueSource& source);

    // Inserts the entry for (storedType, requestedType), or replaces its function.
    static void Register(const char* storedType, const char* requestedType, ConversionFunction function);
    // The function for the pair, names compared by content; null when none is registered.
    static ConversionFunction Find(const char* storedType, const char* requestedType);
    // Registers the engine's conversions: the integer matrix (no stored int64 row), float
    // and double both ways, int32 to float, and 16- and 32-bit ids to a class reference.
    static void RegisterAll();
    // Empties the table and frees its storage.
    static void Clear();
};
