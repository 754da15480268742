#pragma once
// The script bridge services that the object model calls upward, beside the handle slots
// the core already declares (ScriptBridgeSlots in core/service_slots.h: NewPinnedHandle,
// FreeHandle). The scripting library fills the record at start-up; tests fill it with fakes.
// Without a script runtime no object has a wrapper.

struct ScriptBridgeObjectSlots {
    // Clears the wrapper's pointer to its native object.
    void (*DetachWrapper)(void* wrapper) = nullptr;
    // Script exceptions; in the bridge neither returns. Empty: nothing is raised.
    // The script argument exception for a null argument, naming the parameter.
    void (*ThrowArgumentNull)(const char* parameterName) = nullptr;
    // A script exception with the message (ScriptException::ThrowViaCore).
    void (*ThrowViaCore)(const char* message) = nullptr;
};

ScriptBridgeObjectSlots& GetScriptBridgeObjectSlots();
