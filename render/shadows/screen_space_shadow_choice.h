#pragma once
// When a directional light's shadows are collected into a screen-space mask, whether the mask
// is soft, which of the mask material's passes draws it, and where each eye's quad lies in the
// mask. Pure functions of the switches, capabilities and quality values they are given; the
// camera and its render loop read those from the slot-10 record, the graphics capabilities and
// the current quality level.

#include <cstdint>

#include "math/matrix4x4.h"

struct ScreenSpaceShadowInputs {
    // The slot-10 record's two shadow switches: screen-space shadows, and their filtering.
    uint8_t screenSpaceShadows = 0;
    uint8_t screenSpaceFiltering = 0;
    // Capabilities: shadows, screen-space shadows, the shadow shader level, and the flag that
    // blocks soft screen-space shadows.
    uint8_t capsShadows = 0;
    uint8_t capsScreenSpaceShadows = 0;
    int32_t capsShadowShaderLevel = 0;
    uint8_t capsBlocksSoftShadows = 0;
    // The quality level's shadows (0 off, 1 hard only, 2 all) and shadow distance.
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;
};

// The capabilities' shadow flag, screen-space shadow flag and shadow shader level are all set.
bool CanCollectScreenSpaceShadows(const ScreenSpaceShadowInputs& inputs);

// The switch is set, the device can collect, quality shadows are on, and (when asked) the
// shadow distance is above 0.
bool UsesScreenSpaceShadows(const ScreenSpaceShadowInputs& inputs, bool requirePositiveDistance);

// Both switches set, soft shadows not blocked, quality shadows 2 and a positive distance.
bool UsesSoftScreenSpaceShadows(const ScreenSpaceShadowInputs& inputs);

// A camera that is not orthographic and whose projection is not affine (elements 3, 7, 11 not all
// 0, or element 15 not 1).
bool IsPerspectiveProjection(bool orthographic, const Matrix4x4f& projection);

enum class ScreenSpaceShadowPass : int32_t {
    Hard = 0,
    HardPerspective = 1,
    Soft = 2,
    SoftPerspective = 3,
};

// The pass variant of the mask: soft and perspective → the soft perspective pass (the soft
// pass when the material lacks it); soft otherwise → the soft pass; hard and perspective → the
// hard perspective pass; otherwise the plain pass.
ScreenSpaceShadowPass ChooseScreenSpaceShadowPass(bool soft, bool perspective, bool hasSoftPerspectivePass);

// The u range of eye's quad in the mask: the whole mask, or its half in side-by-side stereo
// (stereo mode 1).
void ScreenSpaceQuadUvRange(int32_t eye, int32_t stereoMode, float& uOffset, float& uScale);
