/*
 * Turns a width curve and a colour gradient into single start and end values and back, and carries
 * whole curves and gradients to and from script objects. The Family template picks the parameter
 * block and applies the width multiplier, so the helpers here see raw key values and keep no state
 * of their own. Getters read from the const block; setters change the block they are handed in
 * place.
 */
#include "render/bindings/line_parameter_bindings.h"

#include <algorithm>
#include <cstdint>

#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_value_type.h"

namespace {

constexpr float ByteScale = 1.0f / 255.0f;
constexpr float EndTime = 1.0f;

// Record must be the native type that belongs to kind: the cast from the untyped record pointer
// checks nothing. A missing class and a missing record both end in the one null test on copy.
template <class Record>
ScriptObjectPtr NewNativeBacked(ScriptValueKind kind, const Record& record)
{
    const ScriptClassPtr klass = ScriptNativeBacked::ClassOf(kind);
    ScriptObjectPtr object = klass != nullptr ? ScriptNativeBacked::GetOrCreate(nullptr, klass) : nullptr;
    auto* copy = static_cast<Record*>(ScriptNativeBacked::RecordOf(object));
    if (copy == nullptr)
        return nullptr;
    *copy = record;
    return object;
}

}  // namespace

float LineParameterBindings::FirstWidthKey(const AnimationCurve& curve)
{
    // The raw key, without the multiplier: a key of 0.5 under a multiplier of 2 is reported by
    // GetStartWidth as 1.
    return curve.keys.Size() != 0 ? curve.keys[0].value : 0.0f;
}

float LineParameterBindings::LastWidthKey(const AnimationCurve& curve)
{
    return curve.keys.Size() != 0 ? curve.keys[curve.keys.Size() - 1].value : 0.0f;
}

void LineParameterBindings::SetFirstWidthKey(AnimationCurve& curve, float value)
{
    if (curve.keys.Size() == 0)
        curve.AddKey(Keyframe(0.0f, value));
    else
        curve.keys[0].value = value;
}

void LineParameterBindings::SetLastWidthKey(AnimationCurve& curve, float value)
{
    // With one key the last index is 0, the key FirstWidthKey reads, hence the test for more than
    // one.
    if (curve.keys.Size() > 1)
        curve.keys[curve.keys.Size() - 1].value = value;
    else
        curve.AddKey(Keyframe(EndTime, value));
}

ColorRGBAf LineParameterBindings::UnpackColor(const ColorRGBA32& color)
{
    return ColorRGBAf(color.r * ByteScale, color.g * ByteScale, color.b * ByteScale, color.a * ByteScale);
}

ColorRGBAf LineParameterBindings::EndColor(const Gradient& gradient)
{
    // The evaluators fill four colours per call, so all four times are the end and only the first
    // result is used.
    const float times[4] = {EndTime, EndTime, EndTime, EndTime};
    ColorRGBA32 colors[4];
    if (gradient.mode == 0)
        gradient.EvaluateBlend4(colors, times);
    else
        gradient.EvaluateFixed4(colors, times);
    return UnpackColor(colors[0]);
}

void LineParameterBindings::SetGradientEnd(Gradient& gradient, const ColorRGBAf& color)
{
    const ColorRGBA32 packed = PackColor(color);
    if (gradient.colorKeyCount < 2) {
        gradient.colorKeyCount = 2;
        gradient.colorTime[1] = Gradient::KeyTimeScale;
    }
    if (gradient.alphaKeyCount < 2) {
        gradient.alphaKeyCount = 2;
        gradient.alphaTime[1] = Gradient::KeyTimeScale;
    }
    // The cap keeps both indices inside key even when a stored count exceeds the maximum.
    const int32_t lastColor = std::min<int32_t>(gradient.colorKeyCount, Gradient::MaximumKeyCount) - 1;
    const int32_t lastAlpha = std::min<int32_t>(gradient.alphaKeyCount, Gradient::MaximumKeyCount) - 1;
    if (lastColor == lastAlpha) {
        gradient.key[lastColor] = packed;
        return;
    }
    // Colour and alpha keys share slots. With 3 colour keys and 2 alpha keys, slot 2 takes the new
    // red, green and blue but keeps its alpha, and slot 1 takes only the new alpha.
    ColorRGBA32& colorSlot = gradient.key[lastColor];
    colorSlot = ColorRGBA32(packed.r, packed.g, packed.b, colorSlot.a);
    gradient.key[lastAlpha].a = packed.a;
}

ScriptObjectPtr LineParameterBindings::NewCurveObject(const AnimationCurve& curve)
{
    return NewNativeBacked(ScriptValueKind::AnimationCurve, curve);
}

ScriptObjectPtr LineParameterBindings::NewGradientObject(const Gradient& gradient)
{
    return NewNativeBacked(ScriptValueKind::Gradient, gradient);
}

const AnimationCurve& LineParameterBindings::CurveOrThrow(ScriptObjectPtr curve)
{
    const auto* record = static_cast<const AnimationCurve*>(ScriptNativeBacked::RecordOf(curve));
    if (record == nullptr)
        ScriptException::ThrowNullReference("The width curve is null");
    // The reference points into the script object's own record, so callers copy from it at once,
    // as SetWidthCurve does.
    return *record;
}

const Gradient& LineParameterBindings::GradientOrThrow(ScriptObjectPtr gradient)
{
    const auto* record = static_cast<const Gradient*>(ScriptNativeBacked::RecordOf(gradient));
    if (record == nullptr)
        ScriptException::ThrowNullReference("The colour gradient is null");
    return *record;
}
