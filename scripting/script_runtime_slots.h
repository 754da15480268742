#pragma once
// Fills the application runtime's script slots once the script runtime runs, and empties them
// before it goes away; until then each keeps its landed empty meaning (no scripts run).
//
// The scripting library owns RuntimeScriptSlots and fills all of it: the current domain,
// attaching and detaching the background-job worker's thread, the garbage collection after a
// scene change, the three scene listeners (the scene event methods of the core class record),
// the start-up methods' lookups and their invocation, and the per-frame core script method
// (ScriptSupportFrameMethod), run while the build configuration's per-frame script flag is
// set, its exceptions dropped.
//
// ScriptRuntimeStart and ScriptRuntimeShutdown call these; main thread.

#include <cstdint>

// The per-frame core script method, found in the core script assembly after every load.
namespace ScriptSupportFrameMethod {
inline constexpr const char* NameSpace = "Engine.Core";
inline constexpr const char* ClassName = "ScriptSupport";
inline constexpr const char* MethodName = "FrameUpdate";
// The build configuration flag (1 to 14) that switches the call on.
inline constexpr int32_t BuildConfigurationFlag = 13;
}  // namespace ScriptSupportFrameMethod

void InstallScriptRuntimeSlots();
void UninstallScriptRuntimeSlots();
