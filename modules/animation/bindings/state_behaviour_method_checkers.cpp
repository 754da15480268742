/*
 * Swaps signature checkers into the class info slots of the behaviour messages and can undo the
 * swap. Install saves each slot's checker and name before overwriting them, and Remove writes the
 * saved pairs back. The checkers pick the expected signature from the method's parameter count and
 * leave the comparison to ScriptMethod::CheckParameters. The saved slots and the installed flag
 * are shared without a lock.
 */
#include "modules/animation/bindings/state_behaviour_method_checkers.h"

#include "modules/animation/bindings/animation_script_class_cache.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

namespace StateBehaviourMethodCheckers {

namespace {

struct KeptSlot {
    ScriptClassInfo::SlotChecker checker = nullptr;
    const char* name = nullptr;
};
KeptSlot kept[SlotCount];
bool installed = false;

// Null while there is no script core; the lookup is made afresh on each check, so nothing is kept
// from an earlier core.
ScriptClassPtr IntegerClass()
{
    const ScriptCore* core = ScriptCore::Get();
    return core != nullptr ? core->CommonClasses().Int32() : nullptr;
}

}  // namespace

ScriptMethodHandle CheckStateMessageMethod(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                           const NativeObject* owner)
{
    // A class without this message has an empty handle, which must be returned before its
    // parameters are counted.
    if (method.method == nullptr)
        return method;
    const AnimationScriptClasses& classes = AnimationScriptClassCache::Get();
    switch (ScriptMethod::ParameterCount(method.method)) {
    case 3:
        return ScriptMethod::CheckParameters(method, klass, owner, classes.controllerClass,
                                             classes.stateInformationClass, IntegerClass());
    case 4:
        return ScriptMethod::CheckParameters(method, klass, owner, classes.controllerClass,
                                             classes.stateInformationClass, IntegerClass(),
                                             classes.controllerNodeClass);
    default:
        return method;
    }
}

ScriptMethodHandle CheckStateMachineMessageMethod(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                                  const NativeObject* owner)
{
    if (method.method == nullptr)
        return method;
    const AnimationScriptClasses& classes = AnimationScriptClassCache::Get();
    switch (ScriptMethod::ParameterCount(method.method)) {
    case 2:
        return ScriptMethod::CheckParameters(method, klass, owner, classes.controllerClass, IntegerClass());
    case 3:
        return ScriptMethod::CheckParameters(method, klass, owner, classes.controllerClass, IntegerClass(),
                                             classes.controllerNodeClass);
    default:
        return method;
    }
}

void Install()
{
    // A second pass would save this file's own checkers as the earlier ones, and Remove could then
    // no longer restore the originals.
    if (installed)
        return;
    installed = true;
    for (int32_t i = 0; i < SlotCount; ++i) {
        const int32_t slot = FirstStateSlot + i;
        ScriptClassInfo::GetSlot(slot, kept[i].checker, kept[i].name);
        // Index 4 gives slot 26, still a state message; index 5 gives slot 27, the first
        // state-machine message.
        ScriptClassInfo::SetSlot(slot, slot < FirstStateMachineSlot ? &CheckStateMessageMethod
                                                                    : &CheckStateMachineMessageMethod,
                                 MethodNames[i]);
    }
}

void Remove()
{
    if (!installed)
        return;
    installed = false;
    for (int32_t i = 0; i < SlotCount; ++i)
        ScriptClassInfo::SetSlot(FirstStateSlot + i, kept[i].checker, kept[i].name);
}

}  // namespace StateBehaviourMethodCheckers
