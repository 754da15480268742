// Engine.Core.Animation.AnimationClip: time range, frame rate, curves, bounds, the legacy flag
// and the events.
#include "modules/animation/bindings/clip_bindings.h"

#include <vector>

#include "core/log/report.h"
#include "math/aabb.h"
#include "modules/animation/bindings/animation_marshalling.h"
#include "math/curves/animation_curve.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_event_dispatch.h"
#include "objects/load_mode.h"
#include "objects/script_class_slots.h"
#include "objects/type_record.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_asset.h"
#include "scripting/script_core.h"
#include "scripting/script_native_type.h"
#include "scripting/script_wrapper.h"

namespace {

// Each call on an existing clip starts here, so an object that does not resolve to a clip stops
// the call before anything else is done.
AnimationClip& ClipOrThrow(ScriptObjectPtr self) { return Binding::ThisOrThrow<AnimationClip>(self); }

// The script's `new AnimationClip()`: a clip (label 50, with an instance id) reset, bound to the
// calling script object, then told it was made by code.
void Construct(ScriptObjectPtr self)
{
    NativeObject* object = ProduceObject(&AnimationClip::typeRecord, 0, Label50, CreateMode::Normal);
    if (object == nullptr)
        ScriptException::ThrowD("The animation clip could not be made");
    // The order matters: the clip is reset before the script object is bound to it, so the script
    // never holds an unreset clip, and OnLoaded comes last, when the binding is already in place.
    object->Reset();
    object->AfterReset();
    ScriptObject::GetOrCreateWrapperLocked(self, object);
    object->OnLoaded(LoadMode::MadeByCode);
}

float GetStartTime(ScriptObjectPtr self) { return ClipOrThrow(self).GetRange().start; }
float GetStopTime(ScriptObjectPtr self) { return ClipOrThrow(self).GetRange().stop; }
// A rate below the clip's minimum is reported by the clip and ignored.
void SetFrameRate(ScriptObjectPtr self, float rate) { ClipOrThrow(self).SetFrameRate(rate); }
void ClearCurves(ScriptObjectPtr self) { ClipOrThrow(self).ClearCurves(); }
void RemoveCurves(ScriptObjectPtr self) { ClipOrThrow(self).RemoveCurves(); }
// The persistent id of the clip's class, through its type query.
int32_t GetNativeClassId(ScriptObjectPtr self) { return ClipOrThrow(self).GetTypeRecord()->persistentId; }
// The bounds are copied whole from the clip's member. The setter likewise assigns the member
// directly, so no method of the clip runs when they change.
void GetBounds(ScriptObjectPtr self, AABB* out) { *out = ClipOrThrow(self).bounds; }
void SetBounds(ScriptObjectPtr self, const AABB* value) { ClipOrThrow(self).bounds = *value; }
bool GetLegacy(ScriptObjectPtr self) { return ClipOrThrow(self).IsLegacy(); }
void SetLegacy(ScriptObjectPtr self, int32_t value) { ClipOrThrow(self).SetLegacy(Binding::ToBool(value)); }

// curve: the curve's record (the script curve's native pointer), null to remove the curve.
void SetCurve(ScriptObjectPtr self, ScriptStringArg path, ScriptObjectPtr type, ScriptStringArg property,
              ScriptObjectPtr curve)
{
    AnimationClip& clip = ClipOrThrow(self);
    // The type is tested before it is turned into a class, so a null type is told apart from one
    // that is merely unsuitable.
    if (type == nullptr)
        ScriptException::ThrowArgumentNull("type");
    const ScriptClassPtr klass = ScriptClass::FromTypeObject(type);
    // Two failures end in the same null: a type object that gives no class, and a class with no
    // native type behind it. The test below answers both with one message.
    const TypeRecord* native = klass != nullptr ? ScriptClass::FindNativeType(klass) : nullptr;
    if (native == nullptr)
        ScriptException::ThrowC("The type is not an engine class that clips can animate");
    // Stays at its default for engine classes; only curves on script behaviours carry a reference.
    ObjectRef script;
    // Script behaviours share this one class id, so the id alone cannot say which script a curve
    // belongs to. The instance id of the script's asset makes the difference.
    if (native->persistentId == ScriptBehaviourClassId) {
        const ScriptCore* core = ScriptCore::Get();
        // A missing script core is treated like a missing asset, so both take the reporting path
        // below.
        const ScriptAsset* asset = core != nullptr ? core->GetScriptAssets().FindByClass(klass) : nullptr;
        if (asset == nullptr) {
            // This case is reported against the clip instead of raised: the script carries on
            // after the call, and the clip's curves are unchanged.
            ReportAt("The script class has no script asset: its curves cannot be set", ReportMode::Error,
                     clip.GetInstanceId());
            return;
        }
        script = ObjectRef{asset->GetInstanceId()};
    }
    const auto* record = static_cast<const AnimationCurve*>(HandleStyle::RecordWord(curve));
    // The strings are converted only here, after each check has passed. The class id and script
    // reference say what the curve animates, the path and property where.
    clip.SetCurve(AnimationMarshalling::ToCoreString(path), native->persistentId, script, AnimationMarshalling::ToCoreString(property), record, true);
}

ScriptArrayPtr GetEvents(ScriptObjectPtr self)
{
    // The events are converted into script values for the caller, the opposite direction of
    // SetEvents.
    return AnimationMarshalling::MarshalEventsToArray(ClipOrThrow(self).GetEvents());
}
// Every element is converted before the clip's events change.
void SetEvents(ScriptObjectPtr self, ScriptArrayPtr events)
{
    AnimationClip& clip = ClipOrThrow(self);
    // Conversion fills this local list, so an exception halfway through the array leaves the clip
    // with the events it had.
    std::vector<AnimationEvent> records;
    AnimationMarshalling::MarshalArrayToEvents(events, records);
    // The pointer refers to the local list and is valid only during this call. An empty list is
    // passed with a count of 0.
    clip.SetEvents(records.data(), static_cast<uint32_t>(records.size()));
}
void AddEvent(ScriptObjectPtr self, ScriptObjectPtr event)
{
    AnimationClip& clip = ClipOrThrow(self);
    // The test comes before the conversion, so FromScriptValue is never handed a null event. The
    // clip was resolved earlier still, so a bad clip is what gets raised when both are wrong.
    if (event == nullptr)
        ScriptException::ThrowArgumentNull("evt");
    AnimationEvent record;
    ScriptAnimationEvent::FromScriptValue(event, record);
    // The clip is reached only with a fully converted record, so a failed conversion adds nothing.
    clip.AddEvent(record);
}

// The function's name is part of the bound name: CLIP_CALL(AddEvent) binds
// "Engine.Core.Animation.AnimationClip::AddEventInternal".
#define CLIP_CALL(function) BindNativeCall<&function>("Engine.Core.Animation.AnimationClip::" #function "Internal")

// Construct is bound like the rest, although it makes the clip instead of working on one. New
// entries belong before the end mark.
const NativeCallBinding Calls[] = {
    CLIP_CALL(Construct),
    CLIP_CALL(GetStartTime),
    CLIP_CALL(GetStopTime),
    CLIP_CALL(SetFrameRate),
    CLIP_CALL(ClearCurves),
    CLIP_CALL(RemoveCurves),
    CLIP_CALL(GetNativeClassId),
    CLIP_CALL(GetBounds),
    CLIP_CALL(SetBounds),
    CLIP_CALL(GetLegacy),
    CLIP_CALL(SetLegacy),
    CLIP_CALL(SetCurve),
    CLIP_CALL(GetEvents),
    CLIP_CALL(SetEvents),
    CLIP_CALL(AddEvent),
    NativeCallBinding::EndMark(),
};

#undef CLIP_CALL

}  // namespace

// The global qualifier selects the table above, which shares its name with this function.
std::span<const NativeCallBinding> ClipBindings::Calls() { return ::Calls; }
