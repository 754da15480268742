/*
 * Joins the transport's static calls and the configuration objects' calls into one table and
 * queues its registration. The table is not built by the static initialiser, but when the
 * registration callback first asks for it. The class record works alike: its class is registered
 * at once, its transfer routines at module initialisation.
 */
#include "modules/network/bindings/net_bind.h"

#include <array>
#include <utility>

#include "core/startup/module_callbacks.h"
#include "modules/network/bindings/net_bind_records.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// Entry i of the one table: the static calls, then the objects' calls, then end marks.
NativeCallBinding EntryAt(size_t index)
{
    if (index < NetBindTables::TransportEntryCount)
        return NetBindTables::TransportEntries[index];
    // Past the 45 static calls the index counts from the start of the records: 45 becomes 0, 80
    // becomes 35, the last of 36, and 81 to 85 give end marks.
    index -= NetBindTables::TransportEntryCount;
    const std::span<const NativeCallBinding> records = NetBindRecords::Entries();
    return index < records.size() ? records[index] : NativeCallBinding::EndMark();
}

template <size_t... Index>
std::array<NativeCallBinding, sizeof...(Index)> BuildTable(std::index_sequence<Index...>)
{
    return {EntryAt(Index)...};
}

void Nothing() {}

void RegisterCalls() { NetBind::RegisterAll(); }

}  // namespace

namespace NetBind {

std::span<const NativeCallBinding> Entries()
{
    // Built on first use, since the two source tables live in other source files, whose
    // initialisers may run later than this one's. The mark needs a place too, so at most 85
    // entries fit.
    static const std::array<NativeCallBinding, TableCapacity> table = BuildTable(std::make_index_sequence<TableCapacity>{});
    return table;
}

uint32_t RegisterAll() { return RegisterNativeCallTable(Entries()); }

void StaticInitialise()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterCalls);
    callbacks->Register<ModuleList::ModuleInitialise>(&Nothing);
    callbacks->Register<ModuleList::ModuleShutdown>(&Nothing);
}

}  // namespace NetBind

void TransportClassRecord::RegisterClass() { RegisterNativeClass<TransportClassRecord, GlobalManager>("TransportClassRecord"); }

void TransportClassRecord::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<TransportClassRecord>::routines);
}

void TransportClassRecord::StaticInitialise()
{
    // Comes before the null test, so the class is registered even when there are no callbacks.
    RegisterClass();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&Nothing);
    callbacks->Register<ModuleList::ModuleInitialise>(&RegisterTransfers);
    callbacks->Register<ModuleList::ModuleShutdown>(&Nothing);
}
