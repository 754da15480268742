// Engine.Core.Animation.AnimationClip: the clip sampled at one time onto an entity's hierarchy,
// through the entity's controller when it takes the clip, under the clip's own wrap mode.
#include "modules/animation/bindings/hierarchy_sampling_bindings.h"

#include <string>
#include <vector>

#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/hierarchy_sampling.h"
#include "modules/animation/controller/optimised_hierarchy.h"
#include "objects/entity.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_exception.h"

namespace {

// Lets scripts pose an entity's hierarchy from a clip at one time, and strip or restore its
// skeleton transforms. Each call first turns its script objects into native ones, raising when one
// is missing, and then leaves the work to HierarchySampling or OptimisedHierarchy. No state is
// kept here between calls.
void SampleAnimation(ScriptObjectPtr self, ScriptObjectPtr entity, float time)
{
    AnimationClip& clip = Binding::ThisOrThrow<AnimationClip>(self);
    Entity* target = Binding::ObjectOrNull<Entity>(entity);
    if (target == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    HierarchySampling::SampleClipOnHierarchy(*target, clip, time, clip.wrapMode);
}

// A null reference and an entity whose object is gone both arrive here as a null target. The throw
// has to leave the function, because nothing else guards the dereference below.
Entity& EntityOrThrow(ScriptObjectPtr entity)
{
    Entity* target = Binding::ObjectOrNull<Entity>(entity);
    if (target == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    return *target;
}

// Only an entity whose controller has a valid rig and its whole hierarchy changes.
void OptimizeHierarchy(ScriptObjectPtr entity, ScriptArrayPtr exposedPaths)
{
    Entity& target = EntityOrThrow(entity);
    // This vector owns the characters that the pointers in texts refer to. It must stay alive and
    // unchanged until the optimiser returns, since growing it could move short strings and leave
    // the pointers dangling.
    std::vector<std::string> paths;
    AnimationMarshalling::StringArrayToVector(exposedPaths, paths);
    std::vector<const char*> texts;
    texts.reserve(paths.size());
    // The loop variable has to be a reference: a copy would die after each pass and take its
    // characters with it.
    for (const std::string& path : paths)
        texts.push_back(path.c_str());
    OptimisedHierarchy::OptimizeTransformHierarchy(target, texts.data(), static_cast<uint32_t>(texts.size()));
}

void DeoptimizeHierarchy(ScriptObjectPtr entity) { OptimisedHierarchy::DeoptimizeTransformHierarchy(EntityOrThrow(entity)); }

const NativeCallBinding Calls[] = {
    BindNativeCall<&SampleAnimation>("Engine.Core.Animation.AnimationClip::SampleAnimationInternal"),
    BindNativeCall<&OptimizeHierarchy>("Engine.Core.Animation.AnimationController::OptimizeHierarchyInternal"),
    BindNativeCall<&DeoptimizeHierarchy>("Engine.Core.Animation.AnimationController::DeoptimizeHierarchyInternal"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> HierarchySamplingBindings::Calls() { return ::Calls; }

void HierarchySamplingBindings::Register() { RegisterNativeCallTable(Calls()); }
