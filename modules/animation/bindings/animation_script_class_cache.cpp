#include "modules/animation/bindings/animation_script_class_cache.h"

#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace {

AnimationScriptClasses classes;
bool built = false;
bool registered = false;

void Build()
{
    built = true;
    if (!ScriptRuntimeApiInstalled())
        return;
    using Names = AnimationScriptClasses;
    classes.eventClass = ScriptCore::FindEngineClass(Names::EventClassName);
    classes.controllerClass =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, Names::AnimationNamespace, Names::ControllerClassName);
    classes.stateInformationClass = ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName,
                                                                  Names::AnimationNamespace,
                                                                  Names::StateInformationClassName);
    classes.controllerNodeClass =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, Names::PlaybackNamespace, Names::ControllerNodeClassName);
    classes.behaviourBaseClass =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, Names::AnimationNamespace, Names::BehaviourBaseClassName);
    classes.clipInformationClass =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, Names::AnimationNamespace, Names::ClipInformationClassName);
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
    const ScriptClassPtr stateClass = classes.stateClass;
    classes = AnimationScriptClasses{};
    // The legacy states set their class themselves and keep it across a reload.
    classes.stateClass = stateClass;
    built = false;
}

}  // namespace AnimationScriptClassCache
