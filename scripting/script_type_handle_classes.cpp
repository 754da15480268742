// The classes of type handles, remembered per thread: a script passes the same type to a call
// again and again, and asking the runtime each time enters its collector-unsafe region. The
// entries of a thread are forgotten as soon as it finds that the classes were dropped since it
// filled them, so no handle outlives the classes it named.

#include "scripting/script_type_handle_classes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"

namespace {

// Raised each time the classes are dropped.
std::atomic<uint32_t> classGeneration{1};

struct HandleClass {
    const void* handle = nullptr;
    ScriptClassPtr klass = nullptr;
};

// Direct-mapped: a few types in turn each keep a slot of their own.
constexpr size_t SlotCount = 16;
// Type records are 8-byte aligned, so the low bits say nothing.
constexpr int32_t AlignmentBits = 3;

struct HandleClasses {
    uint32_t generation = 0;
    HandleClass slots[SlotCount];
};

thread_local HandleClasses remembered;

}  // namespace

ScriptClassPtr ScriptClass::FromTypeHandle(const void* handle)
{
    if (handle == nullptr)
        return nullptr;
    const uint32_t generation = classGeneration.load(std::memory_order_acquire);
    if (remembered.generation != generation)
        remembered = HandleClasses{generation, {}};
    HandleClass& slot = remembered.slots[(reinterpret_cast<uintptr_t>(handle) >> AlignmentBits) % SlotCount];
    if (slot.handle != handle)
        slot = HandleClass{handle, GetScriptRuntimeApi().ClassFromType(static_cast<ScriptTypePtr>(const_cast<void*>(handle)))};
    return slot.klass;
}

void ForgetTypeHandleClasses() { classGeneration.fetch_add(1, std::memory_order_acq_rel); }
