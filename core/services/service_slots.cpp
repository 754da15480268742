#include "core/services/service_slots.h"

#include <atomic>

namespace {
ProjectSettingsSlots projectSettingsSlots;
ScriptBridgeSlots scriptBridgeSlots;
std::atomic<NativeStackTraceFunction> nativeStackTrace{nullptr};
}  // namespace

ProjectSettingsSlots& GetProjectSettingsSlots() { return projectSettingsSlots; }
ScriptBridgeSlots& GetScriptBridgeSlots() { return scriptBridgeSlots; }

void SetNativeStackTraceFunction(NativeStackTraceFunction function) { nativeStackTrace.store(function); }
NativeStackTraceFunction GetNativeStackTraceFunction() { return nativeStackTrace.load(); }
