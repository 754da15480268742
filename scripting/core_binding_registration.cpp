/*
 * Holds the ordered list of core binding registrations and the routine through which a binding
 * file hands its native calls to the script runtime. Running a function from the list, such as
 * UnsupportedFeatureBindings::Register, passes that file's own table to RegisterNativeCallTable,
 * which binds names to addresses until the end mark. The two kinds of table end differently: the
 * list's closing null is cut off by the count, while a call table's end mark is met during the
 * walk.
 */
#include "scripting/core_binding_registration.h"

#include "scripting/bindings/async_operation_object.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/native_backed_bindings.h"
#include "scripting/script_api.h"
#include "scripting/script_coroutine.h"

namespace {

// One entry per core binding file, in the order the files register, then the null end mark
// (an array may not be empty).
constexpr CoreBindingRegistration Registrations[] = {
    // The coroutine object's finaliser.
    &ScriptCoroutine::RegisterNativeCalls,
    // The records of the curve, gradient and edge insets classes.
    &NativeBackedBindings::RegisterNativeCalls,
    &ComponentBindings::Register,
    &EntityBindings::Register,
    &EntityStaticBindings::Register,
    &LayerNameBindings::Register,
    &PreferencesBindings::Register,
    &InputBindings::Register,
    &SceneHandleBindings::Register,
    &SceneBindings::Register,
    &SceneManagerBindings::Register,
    &ScriptBehaviourBindings::Register,
    &ResourcesBindings::Register,
    &AsyncOperationObject::Register,
    &RandomBindings::Register,
    &RandomRotationBindings::Register,
    &MathBindings::Register,
    &QuaternionBindings::Register,
    &AnimationCurveBindings::Register,
    &TransformBindings::Register,
    &TimeBindings::Register,
    &ObjectBindings::Register,
    &ApplicationBindings::Register,
    &ApplicationInfoBindings::Register,
    &SortingLayerBindings::Register,
    &SphericalHarmonicsL2Bindings::Register,
    &SplashScreenBindings::Register,
    &TextAssetBindings::Register,
    &AsyncOperationBindings::Register,
    &AssetArchiveStaticBindings::Register,
    &AssetArchiveBindings::Register,
    &AssetArchiveRequestBindings::Register,
    &ArchiveManifestBindings::Register,
    &FileCacheBindings::Register,
    &DebugLogBindings::Register,
    &ColorParseBindings::Register,
    &ScriptDataObjectBindings::Register,
    &EnabledComponentBindings::Register,
    &MemoryStatsBindings::Register,
    &ParameterObjectBindings::Register,
    &UnsupportedFeatureBindings::Register,
    &ExternalServiceBindings::Register,
    &ExternalObjectBindings::Register,
    &PlatformCallBindings::Register,
    nullptr,
};
// Leaves out the closing null, so every pointer in the span can be called without a test. With no
// bindings listed, the null alone would give 1 - 1 = 0.
constexpr size_t RegistrationCount = sizeof(Registrations) / sizeof(Registrations[0]) - 1;

}  // namespace

std::span<const CoreBindingRegistration> CoreBindingRegistrationTable()
{
    return std::span<const CoreBindingRegistration>(Registrations, RegistrationCount);
}

uint32_t RegisterNativeCallTable(std::span<const NativeCallBinding> calls)
{
    uint32_t count = 0;
    for (const NativeCallBinding& call : calls) {
        // Records after the end mark are not registered. The unsupported-feature table has five
        // records, four of them named, so the loop stops at the fifth and the answer is 4.
        if (call.Name() == nullptr)
            break;
        // The flag was set when the record was made: true from BindQuickNativeCall, false from
        // BindNativeCall.
        if (call.Quick())
            ScriptApi::RegisterQuickInternalCall(call.Name(), call.Function());
        else
            ScriptApi::RegisterInternalCall(call.Name(), call.Function());
        ++count;
    }
    return count;
}
