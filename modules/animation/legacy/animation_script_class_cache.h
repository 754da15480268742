#pragma once
// The animation module's script classes: the script event value class, found by name among
// the engine's classes, and the state class of the wrappers the legacy states hand out (set by
// the state side, null until then). Built on first use after an assembly load and dropped
// with the other class caches before the next (scripting/script_class_cache.h).
//
// Main thread.

#include "platform/script_runtime/script_runtime_api.h"

struct AnimationScriptClasses {
    static constexpr const char* EventClassName = "AnimationEvent";

    ScriptClassPtr eventClass = nullptr;
    ScriptClassPtr stateClass = nullptr;
};

namespace AnimationScriptClassCache {
// The classes of the loaded assemblies; null entries when a class is missing or no script
// runtime is installed.
const AnimationScriptClasses& Get();
// For the state side: the class of its wrappers.
void SetStateClass(ScriptClassPtr klass);
// Forgets the classes (the class caches' drop); the next Get looks them up again.
void Drop();
}  // namespace AnimationScriptClassCache
