/*
 * Looks up the script event class on the first Get, which also registers Build and Drop once with
 * the shared class caches, and hands it out together with the state class set from outside.
 */
#include "modules/animation/legacy/animation_script_class_cache.h"

#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace {

AnimationScriptClasses classes;
bool built = false;
bool registered = false;

void Build()
{
    classes.eventClass = ScriptRuntimeApiInstalled() ? ScriptCore::FindEngineClass(AnimationScriptClasses::EventClassName)
                                                     : nullptr;
    // Set even if the lookup gave null, so a missing class is not searched for again until Drop.
    built = true;
}

}  // namespace

namespace AnimationScriptClassCache {

const AnimationScriptClasses& Get()
{
    if (!registered) {
        registered = true;
        ScriptClassCache::Register(&Build, &AnimationScriptClassCache::Drop);
    }
    if (!built)
        Build();
    return classes;
}

void SetStateClass(ScriptClassPtr klass) { classes.stateClass = klass; }

void Drop()
{
    // The state class is left in place, since Build could not restore it.
    classes.eventClass = nullptr;
    built = false;
}

}  // namespace AnimationScriptClassCache
