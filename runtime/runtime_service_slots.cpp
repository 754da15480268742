/*
 * Keeps each record as a function-local static, built with empty slots on first use and returned
 * by reference, so filling a slot is seen by later callers.
 */
#include "runtime/runtime_service_slots.h"

RuntimeServiceSlots& GetRuntimeServiceSlots()
{
    static RuntimeServiceSlots slots;
    return slots;
}

RuntimeScriptSlots& GetRuntimeScriptSlots()
{
    static RuntimeScriptSlots slots;
    return slots;
}

bool RuntimeHasGraphicsDevice()
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    return slots.HasGraphicsDevice != nullptr && slots.HasGraphicsDevice();
}

bool RuntimeHasLodManager()
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    return slots.HasLodManager != nullptr && slots.HasLodManager();
}
