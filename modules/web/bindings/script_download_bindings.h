#pragma once
// The script calls of script download handlers (Engine.Networking.DownloadHandlerScript): the
// handler made for a script object, whose overrides of the base class's four methods it calls,
// and the chunk array every delivery reuses. The script object and the chunk array are pinned
// while the handler holds them.
//
// Main thread, the script runtime's; the progress override is called on the thread that asks.

namespace ScriptDownloadBindings {
constexpr const char* ScriptNullMessage = "The script download handler is null or has been released";

void Register();
}  // namespace ScriptDownloadBindings
