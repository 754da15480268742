#pragma once
// Services that the core calls upward: the application runtime's project settings, the
// script bridge and the native stack trace. The higher library fills these records at
// start-up; while a slot is empty the core behaves as without the service (no project
// settings yet, no script runtime, empty native traces). Tests fill them with fakes.

#include <cstdint>

#include "core/containers/core_string.h"

// Project settings manager (global manager slot 0), seen through what the core reads.
struct ProjectSettingsSlots {
    bool (*Exists)() = nullptr;              // the settings are loaded
    bool (*WantsLogFile)() = nullptr;        // the flag that asks for the log to go to a file
    const char* (*FirstText)() = nullptr;    // the two texts ApplicationInfo copies
    const char* (*SecondText)() = nullptr;
};
ProjectSettingsSlots& GetProjectSettingsSlots();

using ScriptGCHandle = uint32_t;
constexpr ScriptGCHandle InvalidScriptGCHandle = 0xFFFFFFFFu;

// Script bridge services: script objects are opaque pointers owned by the script runtime.
struct ScriptBridgeSlots {
    ScriptGCHandle (*NewPinnedHandle)(void* scriptObject) = nullptr;
    void (*FreeHandle)(ScriptGCHandle handle) = nullptr;
    void* (*HandleTarget)(ScriptGCHandle handle) = nullptr;
    // Calls a delegate of signature (text, integer, text); answers the exception object or null.
    void* (*InvokeTextIntTextDelegate)(void* delegate, const char* first, int32_t value,
                                       const char* second) = nullptr;
    void (*LogException)(void* exception, int32_t contextInstanceId) = nullptr;
    // New script string from zero-terminated UTF-16 text.
    void* (*NewString)(const char16_t* text) = nullptr;
    // Characters and length (UTF-16 units) of a script string, read in place.
    const char16_t* (*StringChars)(void* scriptString, uint32_t* length) = nullptr;
};
ScriptBridgeSlots& GetScriptBridgeSlots();

// Native call stack of the calling thread as text; skipFrames drops the innermost frames.
// The scripting library fills it (NativeStackTrace::Install); empty, traces stay empty.
using NativeStackTraceFunction = void (*)(CoreString& out, int32_t skipFrames);
void SetNativeStackTraceFunction(NativeStackTraceFunction function);
NativeStackTraceFunction GetNativeStackTraceFunction();
