/*
 * Looks up the module's script classes by name and keeps them in one heap block that callers read
 * by reference. A constant table ties each field to its names, and Build walks it when no block is
 * held and a script runtime is installed. Get registers Build and Drop with the shared class
 * caches on its first call, then builds on demand, and answers with a constant all-null set when
 * there is nothing to build from. The block pointer and the registration flag are plain globals
 * without a lock, which is why Get asserts the main thread. A reference from Get must not be kept
 * across Drop, which frees the block.
 */
#include "modules/animation/bindings/animation_script_class_cache.h"

#include <cassert>

#include "core/memory/labelled_new.h"
#include "core/threads/thread_identity.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace {

using Classes = AnimationScriptClasses;

// One row of the lookup table. The pointer to member lets a single loop fill every field, and
// required chooses the lookup that reports a missing class.
struct EntryName {
    ScriptClassPtr Classes::*field;
    const char* nameSpace;
    const char* name;
    bool required;
};

// The row order gives Entry its index: row 7 is clipNodeClass. Leaving a row out still compiles,
// but the last row would then hold a null member pointer that Build would write through.
constexpr EntryName Entries[Classes::EntryCount] = {
    {&Classes::eventClass, Classes::AnimationNamespace, Classes::EventClassName, true},
    {&Classes::stateClass, Classes::AnimationNamespace, Classes::StateClassName, false},
    {&Classes::controllerClass, Classes::AnimationNamespace, Classes::ControllerClassName, false},
    {&Classes::clipInformationClass, Classes::AnimationNamespace, Classes::ClipInformationClassName, false},
    {&Classes::parameterClass, Classes::AnimationNamespace, Classes::ParameterClassName, false},
    {&Classes::stateInformationClass, Classes::AnimationNamespace, Classes::StateInformationClassName, true},
    {&Classes::humanBoneClass, Classes::AnimationNamespace, Classes::HumanBoneClassName, true},
    {&Classes::clipNodeClass, Classes::PlaybackNamespace, Classes::ClipNodeClassName, false},
    {&Classes::layerMixerNodeClass, Classes::PlaybackNamespace, Classes::LayerMixerNodeClassName, false},
    {&Classes::mixerNodeClass, Classes::PlaybackNamespace, Classes::MixerNodeClassName, false},
    {&Classes::motionOffsetNodeClass, Classes::PlaybackNamespace, Classes::MotionOffsetNodeClassName, false},
    {&Classes::animationNodeClass, Classes::PlaybackNamespace, Classes::AnimationNodeClassName, false},
    {&Classes::controllerNodeClass, Classes::PlaybackNamespace, Classes::ControllerNodeClassName, false},
    {&Classes::handleClass, Classes::PlaybackNamespace, Classes::HandleClassName, true},
    {&Classes::behaviourBaseClass, Classes::AnimationNamespace, Classes::BehaviourBaseClassName, true},
    {&Classes::skeletonBoneClass, Classes::AnimationNamespace, Classes::SkeletonBoneClassName, true},
};

// Before start-up records the main thread there is nothing to compare with.
[[maybe_unused]] bool OnMainThread() { return GetMainThreadIdentity() == 0 || CurrentThreadIsMainThread(); }

// What Get answers without a runtime: every entry null.
const Classes none{};
Classes* cache = nullptr;
// Stays true after Drop, so the callbacks are registered once however often the block is rebuilt.
bool registered = false;

void Build()
{
    // An existing block makes this a no-op, so both Get and the class caches may call it. Without
    // a runtime no block is made, and the next call tries again.
    if (cache != nullptr || !ScriptRuntimeApiInstalled())
        return;
    // A class that is not found stays null until Drop, because a held block is never filled a
    // second time.
    cache = NewLabelled<Classes>(MemoryLabel::Label76);
    for (const EntryName& entry : Entries) {
        cache->*entry.field = entry.required
                                  ? ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, entry.nameSpace, entry.name)
                                  : ScriptCore::FindClass(ScriptCore::CoreAssemblyName, entry.nameSpace, entry.name);
    }
}

}  // namespace

namespace AnimationScriptClassCache {

const AnimationScriptClasses& Get()
{
    assert(OnMainThread() && "the animation script classes are kept by the main thread");
    if (!registered) {
        registered = true;
        ScriptClassCache::Register(&Build, &AnimationScriptClassCache::Drop);
    }
    // Building here too means a Get after a Drop finds its classes without waiting for the
    // registered build to run.
    Build();
    return cache != nullptr ? *cache : none;
}

ScriptClassPtr Entry(const AnimationScriptClasses& classes, uint32_t index)
{
    // Index 15 is the last row and 16 gives null. The test comes before the table is read.
    return index < Classes::EntryCount ? classes.*Entries[index].field : nullptr;
}

void Drop()
{
    if (cache == nullptr)
        return;
    DeleteLabelled(cache, MemoryLabel::Label76);
    // Clearing the pointer is what lets Build run again and makes a second Drop do nothing.
    cache = nullptr;
}

bool IsBuilt() { return cache != nullptr; }

}  // namespace AnimationScriptClassCache
