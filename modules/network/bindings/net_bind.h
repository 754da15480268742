#pragma once
// NetBind: the network transport's native calls for scripts (Engine.Networking.NetworkTransport and
// its configuration classes), registered from one table when the script runtime starts, and
// the transport's class record (class 292), a global manager with no stored field.
//
// Every call that takes a host id goes through the global transport and raises the
// null-reference exception before NetTransport::Init. The configuration objects are
// handle-style: the word of a connection configuration, a topology, a global configuration or
// an option record holds its native record, made by its create call and freed by its destroy
// call; a call on a destroyed or missing one raises the null-reference exception with the
// fixed message.
//
// Byte arrays are checked before the transport sees them: a length or size below 0 or above
// the array's length raises the argument exception. Socket addresses come in the script
// runtime's form (family 2 IPv4, 23 IPv6, port big-endian) and go down as the system's.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "objects/manager_object.h"
#include "scripting/core_binding_registration.h"

namespace NetBind {

// The table, its end mark included; it has room for TableCapacity entries with the mark.
constexpr uint32_t TableCapacity = 86;
std::span<const NativeCallBinding> Entries();
uint32_t RegisterAll();
// The registration callback of the binding module's static initialiser.
void StaticInitialise();

// The process-wide counter that NextId and ReserveId raise.
int32_t CounterValue();
void SetCounterValue(int32_t value);

// The option record the not-supported connect call takes: four integers and a float.
struct OptionRecord {
    int32_t values[4] = {};
    float factor = 0.0f;
};
static_assert(sizeof(OptionRecord) == 20);

}  // namespace NetBind

// Class 292: the transport's global manager. It stores nothing; its class record only gives
// the transport a place among the persistent classes.
class TransportClassRecord : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 292;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    // The class module's static initialiser: the class, then empty module callbacks.
    static void StaticInitialise();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TransportClassRecord(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

    template <class Visitor>
    void Fields(Visitor&)
    {
    }
};
