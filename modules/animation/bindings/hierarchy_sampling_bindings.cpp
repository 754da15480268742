// Engine.Core.Animation.AnimationClip: the clip sampled at one time onto an entity's hierarchy,
// through the entity's controller when it takes the clip, under the clip's own wrap mode.
#include "modules/animation/bindings/hierarchy_sampling_bindings.h"

#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/hierarchy_sampling.h"
#include "objects/entity.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_exception.h"

namespace {

void SampleAnimation(ScriptObjectPtr self, ScriptObjectPtr entity, float time)
{
    AnimationClip& clip = Binding::ThisOrThrow<AnimationClip>(self);
    Entity* target = Binding::ObjectOrNull<Entity>(entity);
    if (target == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    HierarchySampling::SampleClipOnHierarchy(*target, clip, time, clip.wrapMode);
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&SampleAnimation>("Engine.Core.Animation.AnimationClip::SampleAnimationInternal"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> HierarchySamplingBindings::Calls() { return ::Calls; }

void HierarchySamplingBindings::Register() { RegisterNativeCallTable(Calls()); }
