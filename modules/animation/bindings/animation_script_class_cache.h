#pragma once
// The animation module's sixteen script classes, looked up once by name in the engine's core
// assembly: entries 0-6, 14 and 15 in the animation namespace, 7-13 in the playback namespace,
// in the order of the fields below. The required ones (0, 5, 6, 13, 14, 15) are reported when
// missing; any entry may be null (a missing class, or no script runtime installed).
//
// The cache is one block (label 76) made on first use after an assembly load: its build and
// drop are registered with the class caches (scripting/script_class_cache.h), so it is looked
// up again after the assemblies reload and freed when they drop.
//
// Main thread: Get asserts it.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"

struct AnimationScriptClasses {
    static constexpr uint32_t EntryCount = 16;
    // The namespaces of the module's classes: the animation values and components, and the
    // playback handles.
    static constexpr const char* AnimationNamespace = "Engine.Core.Animation";
    static constexpr const char* PlaybackNamespace = "Engine.Core.Playback";

    static constexpr const char* EventClassName = "AnimationEvent";
    static constexpr const char* StateClassName = "AnimationState";
    static constexpr const char* ControllerClassName = "AnimationController";
    static constexpr const char* ClipInformationClassName = "AnimationClipInformation";
    static constexpr const char* ParameterClassName = "AnimationParameter";
    static constexpr const char* StateInformationClassName = "AnimationStateInformation";
    static constexpr const char* HumanBoneClassName = "HumanBone";
    static constexpr const char* ClipNodeClassName = "ClipPlaybackNode";
    static constexpr const char* LayerMixerNodeClassName = "LayerMixerPlaybackNode";
    static constexpr const char* MixerNodeClassName = "MixerPlaybackNode";
    static constexpr const char* MotionOffsetNodeClassName = "MotionOffsetPlaybackNode";
    static constexpr const char* AnimationNodeClassName = "AnimationPlaybackNode";
    static constexpr const char* ControllerNodeClassName = "ControllerPlaybackNode";
    static constexpr const char* HandleClassName = "PlaybackHandle";
    static constexpr const char* BehaviourBaseClassName = "StateMachineBehaviour";
    static constexpr const char* SkeletonBoneClassName = "SkeletonBone";

    ScriptClassPtr eventClass = nullptr;
    ScriptClassPtr stateClass = nullptr;
    ScriptClassPtr controllerClass = nullptr;
    ScriptClassPtr clipInformationClass = nullptr;
    ScriptClassPtr parameterClass = nullptr;
    ScriptClassPtr stateInformationClass = nullptr;
    ScriptClassPtr humanBoneClass = nullptr;
    ScriptClassPtr clipNodeClass = nullptr;
    ScriptClassPtr layerMixerNodeClass = nullptr;
    ScriptClassPtr mixerNodeClass = nullptr;
    ScriptClassPtr motionOffsetNodeClass = nullptr;
    ScriptClassPtr animationNodeClass = nullptr;
    ScriptClassPtr controllerNodeClass = nullptr;
    ScriptClassPtr handleClass = nullptr;
    ScriptClassPtr behaviourBaseClass = nullptr;
    ScriptClassPtr skeletonBoneClass = nullptr;
};

namespace AnimationScriptClassCache {
// The classes of the loaded assemblies, built when there is no cache block yet.
const AnimationScriptClasses& Get();
// Entry index (0-15) of the classes, in the order above; null past the last.
ScriptClassPtr Entry(const AnimationScriptClasses& classes, uint32_t index);
// Frees the block (the class caches' drop); the next Get looks the classes up again.
void Drop();
// Whether a cache block is held (for the tests of its life).
bool IsBuilt();
}  // namespace AnimationScriptClassCache
