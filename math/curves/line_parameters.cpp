/*
 * Fills in, checks and converts the look of a line. Construction goes through Reset, which, like
 * UpgradeLineParameters, rebuilds the width curve and the gradient keys. Validate touches only the
 * multiplier and the arc steps, so the curve, gradient, alignment and texture mode pass through it
 * unchanged.
 */
#include "math/curves/line_parameters.h"

LineParameters::LineParameters(MemoryLabel label) : SharedLineBlock(label) { Reset(); }

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    // Emptied first, since AddKey would otherwise add to the keys of earlier use.
    widthCurve.keys.Resize(0);
    widthCurve.AddKey(Keyframe{0.0f, 1.0f, 0.0f, 0.0f});
    const GradientColorKey colorKeys[2] = {{ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.0f},
                                           {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphaKeys[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colorGradient.SetKeys(colorKeys, 2, alphaKeys, 2);
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = 0;
    textureMode = 0;
}

void LineParameters::Validate()
{
    // The negated test also turns NaN into 0, which a plain <= would let through.
    if (!(widthMultiplier > MinimumWidthMultiplier))
        widthMultiplier = 0.0f;
    numCornerVertices = ClampLineArcSteps(numCornerVertices);
    numCapVertices = ClampLineArcSteps(numCapVertices);
}

void UpgradeLineParameters(LineParameters& parameters, float startWidth, float endWidth, ColorRGBA32 startColor,
                           ColorRGBA32 endColor)
{
    // Starting at 1 keeps the divisions below away from zero. Widths 4 and 2 give multiplier 4 and
    // keys 1 and 0.5; widths 0.5 and 0.2 keep multiplier 1 and become the keys themselves.
    float multiplier = 1.0f;
    if (startWidth > multiplier)
        multiplier = startWidth;
    if (endWidth > multiplier)
        multiplier = endWidth;
    parameters.widthMultiplier = multiplier;
    AnimationCurve& curve = parameters.widthCurve;
    curve.keys.Resize(0);
    curve.AddKey(Keyframe{0.0f, startWidth / multiplier, 0.0f, 0.0f});
    curve.AddKey(Keyframe{1.0f, endWidth / multiplier, 0.0f, 0.0f});

    auto channel = [](uint8_t value) { return static_cast<float>(value) / 255.0f; };
    // Alpha stays 1 here because the stored alphas go into their own keys.
    const GradientColorKey colorKeys[2] = {
        {ColorRGBAf(channel(startColor.r), channel(startColor.g), channel(startColor.b), 1.0f), 0.0f},
        {ColorRGBAf(channel(endColor.r), channel(endColor.g), channel(endColor.b), 1.0f), 1.0f}};
    const GradientAlphaKey alphaKeys[2] = {{channel(startColor.a), 0.0f}, {channel(endColor.a), 1.0f}};
    parameters.colorGradient.SetKeys(colorKeys, 2, alphaKeys, 2);
}
