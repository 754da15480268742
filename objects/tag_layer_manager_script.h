#pragma once
// The script-facing tag lookup and the script exceptions it raises. The script bridge fills
// ScriptExceptionSlots at start-up, beside the string slots of ScriptBridgeSlots
// (core/service_slots.h); in the bridge neither raise returns. Without a script runtime there
// are no script strings, and with the slots empty nothing is raised.

#include <cstdint>

struct ScriptExceptionSlots {
    // The script argument exception for a null argument, naming the parameter.
    void (*ThrowArgumentNull)(const char* parameterName) = nullptr;
    // A script exception with the message (ScriptException::ThrowViaCore).
    void (*ThrowViaCore)(const char* message) = nullptr;
};
ScriptExceptionSlots& GetScriptExceptionSlots();

// The tag index of a script string's text (TagLayerManager::TagFromName on the manager of
// slot 2). A null string raises the argument exception; a tag that is not defined (or no
// manager) raises a script exception naming the tag. Where a raise returns, the answer is -1.
int32_t TagIndexFromScriptString(void* scriptString);
