/*
 * Turns a clip index into the clip to play, letting the controller's overrides replace the table's
 * entry.
 */
#include "modules/animation/binding/controller_override.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/runtime/state_machine_frame.h"

AnimationClip* StateMachine::Detail::ResolveClip(const StateMachineInput& input, uint32_t clipIndex)
{
    if (input.clips == nullptr || clipIndex >= input.clipData.count)
        return nullptr;
    AnimationClip* clip = input.clips[clipIndex];
    if (clip == nullptr)
        return nullptr;
    const int32_t id = clip->GetInstanceId();
    // Replacement is a single step: with pairs A to B and B to C, clip A gives B.
    for (uint32_t index = 0; index < input.clipOverrides.count; ++index) {
        const ClipOverridePair& pair = input.clipOverrides.pairs[index];
        if (pair.baseClip.instanceId != id)
            continue;
        // An override that no longer resolves to a clip does not end the search; a later pair for
        // the same clip may still apply.
        NativeObject* replacement = pair.overrideClip.Dereference();
        if (replacement != nullptr && replacement->IsDerivedFrom(AnimationClip::typeRecord))
            return static_cast<AnimationClip*>(replacement);
    }
    return clip;
}
