// Engine.Core.AnimationCurve: what scripts do to a curve's keys beyond adding and reading one
// (native_backed_bindings.cpp makes and frees the record and holds those). The curve is a
// handle-style class: a missing record raises the fixed handle message. Index checks come
// first for a negative index, then the receiver, then the index against the keys, and nothing
// changes before they have passed.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "math/curves/animation_curve.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_core.h"

namespace {

constexpr const char* KeyClassName = "Keyframe";

AnimationCurve& CurveOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<AnimationCurve>(self); }

AnimationCurve& CurveWithKey(ScriptObjectPtr self, int32_t index)
{
    Binding::ThrowIfNegative(index, "key index");
    AnimationCurve& curve = CurveOf(self);
    if (static_cast<uint32_t>(index) >= curve.keys.Size())
        ScriptException::ThrowA("Key index %d is out of bounds of the curve's %u keys", index, curve.keys.Size());
    return curve;
}

// The array's keys replace the curve's: non-finite keys are dropped and the rest sorted by
// time. A null array leaves no keys.
void SetKeys(ScriptObjectPtr self, ScriptArrayPtr keys)
{
    AnimationCurve& curve = CurveOf(self);
    const uint32_t count = keys != nullptr ? ScriptArray::Length(keys) : 0;
    const Keyframe* first = nullptr;
    if (count != 0)
        first = reinterpret_cast<const Keyframe*>(ScriptArray::ElementAddress(keys, 0, sizeof(Keyframe)));
    curve.Assign(first, first + count);
    // Keys of equal times keep no particular order.
    std::sort(curve.keys.Data(), curve.keys.Data() + curve.keys.Size(),
              [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve.InvalidateCache();
}

float Evaluate(ScriptObjectPtr self, float time) { return CurveOf(self).Evaluate(time); }
int32_t AddKeyAtTime(ScriptObjectPtr self, float time, float value) { return CurveOf(self).AddKeySmooth(time, value); }

int32_t MoveKey(ScriptObjectPtr self, int32_t index, const Keyframe* key)
{
    return CurveWithKey(self, index).MoveKey(index, *key);
}

void RemoveKey(ScriptObjectPtr self, int32_t index) { CurveWithKey(self, index).RemoveKeys(index, index + 1); }

void SmoothTangents(ScriptObjectPtr self, int32_t index, float weight)
{
    CurveWithKey(self, index).SmoothTangent(index, weight);
}

// A new array of the core assembly's key struct, the keys copied in one block; empty, never
// null, for a curve without keys.
ScriptArrayPtr GetKeys(ScriptObjectPtr self)
{
    const AnimationCurve& curve = CurveOf(self);
    ScriptClassPtr keyClass =
        ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, CoreScriptNamespaces::Engine, KeyClassName);
    if (keyClass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", CoreScriptNamespaces::Engine, KeyClassName,
                                ScriptCore::CoreAssemblyName);
    const uint32_t count = curve.keys.Size();
    ScriptArrayPtr array = ScriptArray::New(keyClass, static_cast<int32_t>(sizeof(Keyframe)), count);
    if (array != nullptr && count != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(Keyframe)), curve.keys.Data(),
                    count * sizeof(Keyframe));
    return array;
}

#define CURVE_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.AnimationCurve::" name)

const NativeCallBinding Calls[] = {
    CURVE_ENTRY("SetKeys", SetKeys),
    CURVE_ENTRY("Evaluate", Evaluate),
    CURVE_ENTRY("AddKeyAtTime", AddKeyAtTime),
    CURVE_ENTRY("MoveKeyNative", MoveKey),
    CURVE_ENTRY("RemoveKey", RemoveKey),
    CURVE_ENTRY("SmoothTangents", SmoothTangents),
    CURVE_ENTRY("GetKeys", GetKeys),
    NativeCallBinding::EndMark(),
};

#undef CURVE_ENTRY

}  // namespace

void AnimationCurveBindings::Register() { RegisterNativeCallTable(Calls); }
