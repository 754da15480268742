/*
 * Converts curve and gradient settings between the script's records and the native module fields,
 * in both directions. The mode decides which fields take part: FromScript copies out of managed
 * objects into the target, and ToScript makes new managed objects for the curves and gradients it
 * hands back. Two constants have no fields of their own on the native side; they are kept as
 * single-key curves divided by a common scalar, and reading multiplies them out again.
 */
#include "modules/particles/scripting/particle_min_max_conversions.h"

#include "math/color.h"
#include "math/curves/gradient.h"
#include "math/curves/keyframe.h"
#include "scripting/script_convert_native_backed.h"

void SetCurveToSingleKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
}

namespace {

// ---- managed curve and gradient objects ----

// The native record of a managed curve or gradient; null for null or a record that is gone.
template <class Record>
const Record* RecordOf(ScriptObjectPtr object)
{
    // The cast checks no type, so Record must match what the object's class keeps.
    return static_cast<const Record*>(ScriptNativeBacked::RecordOf(object));
}

// A new managed object of the kind whose record is a copy of the native one. Its constructor
// makes the record; when that failed the object keeps a null record.
template <class Record>
ScriptObjectPtr NewManagedCopy(ScriptValueKind kind, const Record& native)
{
    ScriptObjectPtr object = ScriptNativeBacked::GetOrCreate(nullptr, ScriptNativeBacked::ClassOf(kind));
    if (auto* record = static_cast<Record*>(ScriptNativeBacked::RecordOf(object)))
        *record = native;
    return object;
}

// Both paths overwrite the target, so a null object leaves one key at CurveDefaultValue and not
// the earlier curve.
void CurveFromObject(ScriptObjectPtr object, AnimationCurve& curve)
{
    if (const AnimationCurve* source = RecordOf<AnimationCurve>(object))
        curve = *source;
    else
        SetCurveToSingleKey(curve, ParticleMinMaxCurve::CurveDefaultValue);
}

void GradientFromObject(ScriptObjectPtr object, Gradient& gradient)
{
    if (const Gradient* source = RecordOf<Gradient>(object))
        gradient = *source;
    else
        gradient = Gradient();
}

// The first key's value times the scalar, in double precision; 0 for a curve without keys.
float FirstKeyTimes(const AnimationCurve& curve, float scalar)
{
    if (curve.keys.Size() == 0)
        return 0.0f;
    // Undoes the division in FromScript: a key of 0.25 with scalar 4 gives back 1.
    return static_cast<float>(static_cast<double>(curve.keys[0].value) * static_cast<double>(scalar));
}

ColorRGBA32 Pack(const float (&color)[4]) { return PackColor(ColorRGBAf(color[0], color[1], color[2], color[3])); }

// The same 8-bit scale as FloatToIntRounded, divided in double precision.
void Unpack(const ColorRGBA32& color, float (&out)[4])
{
    constexpr double ChannelScale = 255.0;
    // Byte 51 gives 51 / 255 = 0.2, and 255 gives 1. Colours are stored in 8-bit steps, so a value
    // set by a script can come back slightly changed.
    out[0] = static_cast<float>(color.r / ChannelScale);
    out[1] = static_cast<float>(color.g / ChannelScale);
    out[2] = static_cast<float>(color.b / ChannelScale);
    out[3] = static_cast<float>(color.a / ChannelScale);
}

}  // namespace

namespace ParticleMinMaxCurve {

void FromScript(const ScriptMinMaxCurve& source, MinMaxCurve& target)
{
    target.mode = static_cast<int16_t>(static_cast<uint32_t>(source.mode) & 0xFFFFu);
    float scalar = source.scalar;
    switch (source.mode) {
        case MinMaxCurve::Constant:
            // Both curves are reset so that no keys from an earlier mode stay behind the constant.
            SetCurveToSingleKey(target.minCurve, CurveDefaultValue);
            SetCurveToSingleKey(target.maxCurve, CurveDefaultValue);
            scalar = source.maxConstant;
            break;
        case MinMaxCurve::Curve:
            SetCurveToSingleKey(target.minCurve, CurveDefaultValue);
            CurveFromObject(source.maxCurve, target.maxCurve);
            break;
        case MinMaxCurve::TwoCurves:
            CurveFromObject(source.minCurve, target.minCurve);
            CurveFromObject(source.maxCurve, target.maxCurve);
            break;
        // TwoConstants has no case of its own and is handled here.
        default: {
            // The larger constant (minConstant when equal or unordered), at least MinimumScale.
            float scale = source.maxConstant > source.minConstant ? source.maxConstant : source.minConstant;
            if (MinimumScale > scale)
                scale = MinimumScale;
            // With MinimumScale below 2, constants 1 and 4 give scale 4 and keys 0.25 and 1, while
            // -3 and 2 give scale 2 and keys -1.5 and 1. The divisor must be the same number that
            // becomes the scalar, or ToScript could not recover the constants.
            SetCurveToSingleKey(target.minCurve, static_cast<float>(double(source.minConstant) / double(scale)));
            SetCurveToSingleKey(target.maxCurve, static_cast<float>(double(source.maxConstant) / double(scale)));
            scalar = scale;
            break;
        }
    }
    // Has to come last: SetScalar rebuilds the curve's optimised cache, which needs the keys
    // assigned above.
    target.SetScalar(scalar);
}

// Writes only the fields the mode uses, and the rest of the script's record keeps what it held. A
// constant of 7 sets minConstant to 0 and maxConstant to 7 and leaves scalar and both curve
// references untouched.
void ToScript(const MinMaxCurve& source, ScriptMinMaxCurve& target)
{
    target.mode = source.mode;
    switch (source.mode) {
        case MinMaxCurve::Constant:
            target.minConstant = 0.0f;
            target.maxConstant = source.scalar;
            break;
        case MinMaxCurve::Curve:
            target.scalar = source.scalar;
            target.maxCurve = NewManagedCopy(ScriptValueKind::AnimationCurve, source.maxCurve);
            break;
        case MinMaxCurve::TwoConstants:
            target.minConstant = FirstKeyTimes(source.minCurve, source.scalar);
            target.maxConstant = FirstKeyTimes(source.maxCurve, source.scalar);
            break;
        default:
            target.scalar = source.scalar;
            target.minCurve = NewManagedCopy(ScriptValueKind::AnimationCurve, source.minCurve);
            target.maxCurve = NewManagedCopy(ScriptValueKind::AnimationCurve, source.maxCurve);
            break;
    }
}

}  // namespace ParticleMinMaxCurve

namespace ParticleMinMaxGradient {

// Unlike the curve version, this leaves fields the mode does not use as they were: a switch to
// Color replaces maxColor but keeps minColor and both gradients.
void FromScript(const ScriptMinMaxGradient& source, MinMaxGradient& target)
{
    target.mode = static_cast<uint16_t>(static_cast<uint32_t>(source.mode) & 0xFFFFu);
    switch (source.mode) {
        case MinMaxGradient::Color:
            target.maxColor = Pack(source.maxColor);
            break;
        case MinMaxGradient::TwoColors:
            target.minColor = Pack(source.minColor);
            target.maxColor = Pack(source.maxColor);
            break;
        case MinMaxGradient::SingleGradient:
        case MinMaxGradient::RandomColor:
            GradientFromObject(source.maxGradient, target.maxGradient);
            break;
        default:
            GradientFromObject(source.minGradient, target.minGradient);
            GradientFromObject(source.maxGradient, target.maxGradient);
            break;
    }
}

// Follows the same cases as FromScript, so the fields read for a mode are the ones a set of that
// mode wrote. Each gradient read makes a new managed object.
void ToScript(const MinMaxGradient& source, ScriptMinMaxGradient& target)
{
    target.mode = static_cast<int16_t>(source.mode);
    switch (source.mode) {
        case MinMaxGradient::Color:
            Unpack(source.maxColor, target.maxColor);
            break;
        case MinMaxGradient::TwoColors:
            Unpack(source.minColor, target.minColor);
            Unpack(source.maxColor, target.maxColor);
            break;
        case MinMaxGradient::SingleGradient:
        case MinMaxGradient::RandomColor:
            target.maxGradient = NewManagedCopy(ScriptValueKind::Gradient, source.maxGradient);
            break;
        default:
            target.minGradient = NewManagedCopy(ScriptValueKind::Gradient, source.minGradient);
            target.maxGradient = NewManagedCopy(ScriptValueKind::Gradient, source.maxGradient);
            break;
    }
}

}  // namespace ParticleMinMaxGradient
