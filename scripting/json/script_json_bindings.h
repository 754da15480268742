#pragma once
// The script calls of Engine.Core.ScriptJson: ToJson, FromJson and FromJsonOverwrite, each a
// native call into the ScriptJson entry point of the same purpose with caller flags 0, so that
// object references are written and read as instance ids. An entry point's error text becomes
// an argument exception carrying it, and the script then receives nothing: no object, no
// change. A missing text, type or target is an argument-null exception.
//
// Registered by the JSON module's native-binding callback. Threads: the calling script thread.

namespace ScriptJsonBindings {
constexpr const char* ToJsonName = "Engine.Core.ScriptJson::ToJson";
constexpr const char* FromJsonName = "Engine.Core.ScriptJson::FromJson";
constexpr const char* FromJsonOverwriteName = "Engine.Core.ScriptJson::FromJsonOverwrite";

// Registers the three calls with the script runtime.
void RegisterNativeCalls();
}  // namespace ScriptJsonBindings
