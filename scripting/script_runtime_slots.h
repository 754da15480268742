#pragma once
// Fills the application runtime's script slots once the script runtime runs, and empties them
// before it goes away; until then each keeps its landed empty meaning (no scripts run).
//
// Filled here (RuntimeServiceSlots): the current domain, attaching and detaching the
// background-job worker's thread, the garbage collection after a scene change, and the
// start-up methods' method lookup, base class and invocation.
//
// ScriptRuntimeStart and ScriptRuntimeShutdown call these; main thread.

void InstallScriptRuntimeSlots();
void ClearScriptRuntimeSlots();
