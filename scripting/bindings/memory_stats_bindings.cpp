// Engine.Core.Profiling.MemoryStats (static): the memory manager's totals in bytes, 64-bit, and
// the size of the calling thread's temporary allocator.

#include <cstdint>

#include "core/memory/memory_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/memory_stats_source.h"
#include "scripting/core_binding_registration.h"

namespace {

// Script calls read their figures through a table of function pointers, so the figures can be
// replaced without touching the bindings. ManagerSource fills the table from the memory manager,
// GetMemoryStatsSource keeps it as one shared instance, and each bound function fetches that
// instance anew and calls one pointer in it. The pointers are called without a null test, so a
// replacement source must fill each one that a script may reach.
MemoryStatsSource ManagerSource()
{
    MemoryStatsSource source;
    // The lambdas capture nothing, which lets them convert to plain function pointers; the manager
    // is asked for at each call, not when the source is built.
    source.totalUsed = [] { return MemoryManager::Get().TotalUsed(); };
    source.totalReserved = [] { return MemoryManager::Get().TotalReserved(); };
    source.totalUnusedReserved = [] { return MemoryManager::Get().TotalUnusedReserved(); };
    source.tempAllocatorSize = [] { return MemoryManager::Get().TempAllocatorSize(); };
    source.setTempAllocatorSize = [](uint32_t bytes) { return MemoryManager::Get().SetTempAllocatorSize(bytes); };
    return source;
}

// The bool answer widens to the runtime's 32-bit word: 1 for accepted, 0 for refused.
int32_t SetTempAllocatorSize(uint32_t bytes) { return GetMemoryStatsSource().setTempAllocatorSize(bytes); }
uint32_t GetTempAllocatorSize() { return GetMemoryStatsSource().tempAllocatorSize(); }
uint64_t GetTotalAllocatedMemory() { return GetMemoryStatsSource().totalUsed(); }
uint64_t GetTotalUnusedReservedMemory() { return GetMemoryStatsSource().totalUnusedReserved(); }
uint64_t GetTotalReservedMemory() { return GetMemoryStatsSource().totalReserved(); }

// #function supplies the script-side method name, so renaming a C++ function here also changes the
// name it is bound under.
#define MEMORY_CALL(function) BindNativeCall<&function>("Engine.Core.Profiling.MemoryStats::" #function)

const NativeCallBinding Calls[] = {
    MEMORY_CALL(SetTempAllocatorSize),
    MEMORY_CALL(GetTempAllocatorSize),
    MEMORY_CALL(GetTotalAllocatedMemory),
    MEMORY_CALL(GetTotalUnusedReservedMemory),
    MEMORY_CALL(GetTotalReservedMemory),
    NativeCallBinding::EndMark(),
};

#undef MEMORY_CALL

}  // namespace

MemoryStatsSource& GetMemoryStatsSource()
{
    // Built once, on the first call. Callers get a reference, so assigning through it changes what
    // the next script call reads.
    static MemoryStatsSource source = ManagerSource();
    return source;
}

void MemoryStatsBindings::Register() { RegisterNativeCallTable(Calls); }
