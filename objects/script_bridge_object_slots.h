#pragma once
// The script bridge services that the object model calls upward, beside the handle slots
// the core already declares (ScriptBridgeSlots in core/service_slots.h: NewPinnedHandle,
// FreeHandle). The scripting library fills the record at start-up; tests fill it with fakes.
// Without a script runtime no object has a wrapper.

#include <cstdint>

struct TypeRecord;

struct ScriptBridgeObjectSlots {
    // Clears the wrapper's pointer to its native object.
    void (*DetachWrapper)(void* wrapper) = nullptr;
    // Script exceptions; in the bridge neither returns. Empty: nothing is raised.
    // The script argument exception for a null argument, naming the parameter.
    void (*ThrowArgumentNull)(const char* parameterName) = nullptr;
    // A script exception with the message (ScriptException::ThrowViaCore).
    void (*ThrowViaCore)(const char* message) = nullptr;

    // ---- Class load settings and the script thread slot (the load queue) ----------------
    // The bucket override of the record's class in the bridge's ClassLoadSettings: 0 to 13,
    // or 14 for none. Empty: 14 for every class. Neither slot is passed a null record.
    int32_t (*BucketOverride)(const TypeRecord* record) = nullptr;
    // The execution order of the object of the id: its script's for a class derived from
    // ScriptBehaviour (0 when it has none), else its class's default. Empty: 0.
    int32_t (*ExecutionOrderOf)(int32_t instanceId, const TypeRecord* record) = nullptr;
    // The calling thread's ScriptThreadSlot value, read and replaced. Empty: the slot holds
    // no value.
    void* (*GetScriptThreadSlot)() = nullptr;
    void (*SetScriptThreadSlot)(void* value) = nullptr;
};

ScriptBridgeObjectSlots& GetScriptBridgeObjectSlots();
