// The settings' tuning values, callback flag and display options as static script calls, and
// the ignore-collision test of a collider pair. Without settings a getter answers zero and a
// setter does nothing.

#include "math/color.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Tuning = Physics2DSettings::Tuning;

// The tuning value is a template argument, so each one gets a function of its own whose address
// can stand in the call table, and no index from a script has to be checked.
template <Tuning which>
float GetTuning()
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    return settings != nullptr ? settings->GetTuningValue(which) : 0.0f;
}
template <Tuning which>
void SetTuning(float value)
{
    // The settings clamp the value and refresh the engine tuning at once, so a script may read
    // back another number than it wrote.
    if (Physics2DSettings* settings = Physics2DSettings::Get())
        settings->SetTuningValue(which, value);
}

// The four display flags and colours by index; the settings keep only the low two bits of it.
int32_t GetDisplayFlag(int32_t index)
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    // The index wraps instead of failing: 5 reads flag 1 and -1 reads flag 3.
    return settings != nullptr && settings->GetDisplayFlag(index) ? 1 : 0;
}
void SetDisplayFlag(int32_t index, int32_t on)
{
    if (Physics2DSettings* settings = Physics2DSettings::Get())
        settings->SetDisplayFlag(index, Binding::ToBool(on));
}
void GetDisplayColor(int32_t index, ColorRGBAf* result)
{
    // The result is written in both cases, so the caller's colour is set even without settings; it
    // is then fully transparent black.
    const Physics2DSettings* settings = Physics2DSettings::Get();
    *result = settings != nullptr ? settings->GetDisplayColor(index) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}
void SetDisplayColor(int32_t index, const ColorRGBAf* value)
{
    if (Physics2DSettings* settings = Physics2DSettings::Get())
        settings->SetDisplayColor(index, *value);
}

float GetDisplayScalar()
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    return settings != nullptr ? settings->GetDisplayScalar() : 0.0f;
}
void SetDisplayScalar(float value)
{
    // A script that sets 0 reads back the default scalar, not 0, because the settings replace
    // values below their floor.
    if (Physics2DSettings* settings = Physics2DSettings::Get())
        settings->SetDisplayScalar(value);
}

int32_t GetStopCallbacksOnPairChange()
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    return settings != nullptr && settings->GetStopCallbacksOnPairChange() ? 1 : 0;
}
void SetStopCallbacksOnPairChange(int32_t on)
{
    if (Physics2DSettings* settings = Physics2DSettings::Get())
        settings->SetStopCallbacksOnPairChange(Binding::ToBool(on));
}

// Asks the world about this pair of colliders, not the settings about their layers. An argument
// that yields no collider is passed on as null, and without a world the answer is 0.
int32_t GetIgnoreCollision(ScriptObjectPtr a, ScriptObjectPtr b)
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    return world != nullptr &&
                   world->GetIgnoreCollision(Binding::ObjectOrNull<Collider2D>(a), Binding::ObjectOrNull<Collider2D>(b))
               ? 1
               : 0;
}

// Adjacent literals join into the full call name, so "GetDisplayFlag" becomes
// "Engine.Core.Physics2D::GetDisplayFlag". The member argument must therefore be a string literal.
#define SETTINGS_CALL(member, function) BindNativeCall<&function>("Engine.Core.Physics2D::" member)
// One token gives both the call names and the enumerator: SleepDelay makes GetSleepDelay and
// SetSleepDelay on Tuning::SleepDelay. Renaming an enumerator thus renames the calls that scripts
// bind to.
#define TUNING_CALLS(name)                                                \
    SETTINGS_CALL("Get" #name, GetTuning<Tuning::name>),                  \
    SETTINGS_CALL("Set" #name, SetTuning<Tuning::name>)

// The end mark closes the table, so new calls go before it.
const NativeCallBinding Calls[] = {
    TUNING_CALLS(RestitutionVelocityThreshold),
    TUNING_CALLS(LinearCorrectionLimit),
    TUNING_CALLS(AngularCorrectionLimit),
    TUNING_CALLS(TranslationLimitPerStep),
    TUNING_CALLS(RotationLimitPerStep),
    TUNING_CALLS(PolygonSkinRadius),
    TUNING_CALLS(PositionCorrectionRate),
    TUNING_CALLS(ToiCorrectionRate),
    TUNING_CALLS(SleepDelay),
    TUNING_CALLS(LinearSleepSpeed),
    TUNING_CALLS(AngularSleepSpeed),
    SETTINGS_CALL("GetStopCallbacksOnPairChange", GetStopCallbacksOnPairChange),
    SETTINGS_CALL("SetStopCallbacksOnPairChange", SetStopCallbacksOnPairChange),
    SETTINGS_CALL("GetDisplayScalar", GetDisplayScalar),
    SETTINGS_CALL("SetDisplayScalar", SetDisplayScalar),
    SETTINGS_CALL("GetDisplayFlag", GetDisplayFlag),
    SETTINGS_CALL("SetDisplayFlag", SetDisplayFlag),
    SETTINGS_CALL("GetDisplayColor", GetDisplayColor),
    SETTINGS_CALL("SetDisplayColor", SetDisplayColor),
    SETTINGS_CALL("GetIgnoreCollision", GetIgnoreCollision),
    NativeCallBinding::EndMark(),
};

#undef TUNING_CALLS
#undef SETTINGS_CALL

}  // namespace

// The table is local to this source file, so registration has to go through this member.
void Physics2DBindings::RegisterSettings() { RegisterNativeCallTable(Calls); }
