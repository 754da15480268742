#pragma once
// The drawing settings the line and the trail renderer share (their LineParameters block):
// widths along the strip, colours, corner and cap vertices and the texture mode (line mode B), one family of
// calls for each renderer class (LINE_PARAMETER_CALLS). Every setter first makes the block the
// renderer's own, so a renderer that shared it keeps the old values. A curve or gradient
// argument that is null raises the null-reference exception before the receiver is looked at.
//
// Main thread, the script runtime's.

#include "math/color.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/curves/line_parameters.h"
#include "scripting/bindings/binding_glue.h"

namespace LineParameterBindings {

// A width curve without keys reads as width 0; the setters give it the key they set.
float FirstWidthKey(const AnimationCurve& curve);
float LastWidthKey(const AnimationCurve& curve);
void SetFirstWidthKey(AnimationCurve& curve, float value);
// A curve of one key (or none) gets a key at the end, so the start keeps its width.
void SetLastWidthKey(AnimationCurve& curve, float value);

ColorRGBAf UnpackColor(const ColorRGBA32& color);
// The gradient at its end, by its mode's evaluator.
ColorRGBAf EndColor(const Gradient& gradient);
// Only the last keys change: the colour of the last colour key and the alpha of the last alpha
// key (a kind of fewer than two keys gets a second at the end first); one slot when both kinds
// have as many keys.
void SetGradientEnd(Gradient& gradient, const ColorRGBAf& color);

// New script objects holding a copy; null when none can be made.
ScriptObjectPtr NewCurveObject(const AnimationCurve& curve);
ScriptObjectPtr NewGradientObject(const Gradient& gradient);
const AnimationCurve& CurveOrThrow(ScriptObjectPtr curve);
const Gradient& GradientOrThrow(ScriptObjectPtr gradient);

// The family of a renderer class R that gives GetParameters and EditParameters.
template <class R>
struct Family {
    static R& Self(ScriptObjectPtr self) { return Binding::ThisOrThrow<R>(self); }
    static const LineParameters& Read(ScriptObjectPtr self) { return Self(self).GetParameters(); }
    static LineParameters& Edit(ScriptObjectPtr self) { return Self(self).EditParameters(); }

    static float GetStartWidth(ScriptObjectPtr self)
    {
        const LineParameters& parameters = Read(self);
        return FirstWidthKey(parameters.widthCurve) * parameters.widthMultiplier;
    }
    static void SetStartWidth(ScriptObjectPtr self, float width)
    {
        LineParameters& parameters = Edit(self);
        const float value = width / parameters.widthMultiplier;
        SetFirstWidthKey(parameters.widthCurve, value);
    }
    static float GetEndWidth(ScriptObjectPtr self)
    {
        const LineParameters& parameters = Read(self);
        return LastWidthKey(parameters.widthCurve) * parameters.widthMultiplier;
    }
    static void SetEndWidth(ScriptObjectPtr self, float width)
    {
        LineParameters& parameters = Edit(self);
        const float value = width / parameters.widthMultiplier;
        SetLastWidthKey(parameters.widthCurve, value);
    }
    static float GetWidthMultiplier(ScriptObjectPtr self) { return Read(self).widthMultiplier; }
    static void SetWidthMultiplier(ScriptObjectPtr self, float value) { Edit(self).widthMultiplier = value; }

    static ScriptObjectPtr GetWidthCurve(ScriptObjectPtr self)
    {
        return NewCurveObject(Read(self).widthCurve);
    }
    static void SetWidthCurve(ScriptObjectPtr self, ScriptObjectPtr curve)
    {
        const AnimationCurve& source = CurveOrThrow(curve);
        Edit(self).widthCurve = source;
    }

    static void GetStartColor(ScriptObjectPtr self, ColorRGBAf* out)
    {
        *out = UnpackColor(Read(self).colorGradient.key[0]);
    }
    static void SetStartColor(ScriptObjectPtr self, const ColorRGBAf* color)
    {
        Edit(self).colorGradient.key[0] = PackColor(*color);
    }
    static void GetEndColor(ScriptObjectPtr self, ColorRGBAf* out)
    {
        *out = EndColor(Read(self).colorGradient);
    }
    static void SetEndColor(ScriptObjectPtr self, const ColorRGBAf* color)
    {
        SetGradientEnd(Edit(self).colorGradient, *color);
    }
    static ScriptObjectPtr GetColorGradient(ScriptObjectPtr self)
    {
        return NewGradientObject(Read(self).colorGradient);
    }
    static void SetColorGradient(ScriptObjectPtr self, ScriptObjectPtr gradient)
    {
        const Gradient& source = GradientOrThrow(gradient);
        Edit(self).colorGradient = source;
    }

    static int32_t GetCornerVertexCount(ScriptObjectPtr self) { return Read(self).numCornerVertices; }
    static void SetCornerVertexCount(ScriptObjectPtr self, int32_t value) { Edit(self).numCornerVertices = value; }
    static int32_t GetCapVertexCount(ScriptObjectPtr self) { return Read(self).numCapVertices; }
    static void SetCapVertexCount(ScriptObjectPtr self, int32_t value) { Edit(self).numCapVertices = value; }
    static int32_t GetLineModeB(ScriptObjectPtr self) { return Read(self).textureMode; }
    static void SetLineModeB(ScriptObjectPtr self, int32_t value) { Edit(self).textureMode = value; }
};

}  // namespace LineParameterBindings

#define LINE_PARAMETER_CALL(R, PREFIX, function) BindNativeCall<&LineParameterBindings::Family<R>::function>(PREFIX #function)
#define LINE_PARAMETER_CALLS(R, PREFIX)                                                                              \
    LINE_PARAMETER_CALL(R, PREFIX, GetStartWidth), LINE_PARAMETER_CALL(R, PREFIX, SetStartWidth),                    \
        LINE_PARAMETER_CALL(R, PREFIX, GetEndWidth), LINE_PARAMETER_CALL(R, PREFIX, SetEndWidth),                    \
        LINE_PARAMETER_CALL(R, PREFIX, GetWidthMultiplier), LINE_PARAMETER_CALL(R, PREFIX, SetWidthMultiplier),      \
        LINE_PARAMETER_CALL(R, PREFIX, GetWidthCurve), LINE_PARAMETER_CALL(R, PREFIX, SetWidthCurve),                \
        LINE_PARAMETER_CALL(R, PREFIX, GetStartColor), LINE_PARAMETER_CALL(R, PREFIX, SetStartColor),                \
        LINE_PARAMETER_CALL(R, PREFIX, GetEndColor), LINE_PARAMETER_CALL(R, PREFIX, SetEndColor),                    \
        LINE_PARAMETER_CALL(R, PREFIX, GetColorGradient), LINE_PARAMETER_CALL(R, PREFIX, SetColorGradient),          \
        LINE_PARAMETER_CALL(R, PREFIX, GetCornerVertexCount), LINE_PARAMETER_CALL(R, PREFIX, SetCornerVertexCount),  \
        LINE_PARAMETER_CALL(R, PREFIX, GetCapVertexCount), LINE_PARAMETER_CALL(R, PREFIX, SetCapVertexCount),        \
        LINE_PARAMETER_CALL(R, PREFIX, GetLineModeB), LINE_PARAMETER_CALL(R, PREFIX, SetLineModeB)
