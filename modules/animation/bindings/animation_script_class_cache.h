#pragma once
// The animation module's script classes, looked up once by name in the engine's core assembly
// after an assembly load: the script event value class, the controller's class, the state
// information value class (required: a missing one is reported), the controller node's class,
// the state-machine behaviours' base class and the clip information value class; and the state
// class of the wrappers the legacy states hand out (set by the state side, null until then).
// Built on first use after an assembly load and dropped with the other class caches before the
// next (scripting/script_class_cache.h).
//
// Main thread.

#include "platform/script_runtime/script_runtime_api.h"

struct AnimationScriptClasses {
    static constexpr const char* EventClassName = "AnimationEvent";
    // The namespaces of the module's classes: the animation values and components, and the
    // playback handles.
    static constexpr const char* AnimationNamespace = "Engine.Core.Animation";
    static constexpr const char* PlaybackNamespace = "Engine.Core.Playback";
    static constexpr const char* ControllerClassName = "AnimationController";
    static constexpr const char* StateInformationClassName = "AnimationStateInformation";
    static constexpr const char* ControllerNodeClassName = "ControllerPlaybackNode";
    static constexpr const char* BehaviourBaseClassName = "StateMachineBehaviour";
    static constexpr const char* ClipInformationClassName = "AnimationClipInformation";

    ScriptClassPtr eventClass = nullptr;
    ScriptClassPtr stateClass = nullptr;
    ScriptClassPtr controllerClass = nullptr;
    ScriptClassPtr stateInformationClass = nullptr;
    ScriptClassPtr controllerNodeClass = nullptr;
    ScriptClassPtr behaviourBaseClass = nullptr;
    ScriptClassPtr clipInformationClass = nullptr;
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
