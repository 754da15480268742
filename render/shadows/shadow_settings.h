#pragma once
// What the shadow code reads of the engine's settings at the start of a camera's shadow work:
// the current quality level's shadow fields, the graphics capabilities for maps and masks, and
// the three shadow switches of the slot-10 build configuration. Read on the main thread; the
// records are then copied into the jobs, which never read the settings themselves.

#include <cstdint>

#include "math/vector3.h"
#include "render/shadows/screen_space_shadow_choice.h"
#include "render/shadows/shadow_map_setup.h"

struct GraphicsCaps;

// The current quality level's shadow fields; without quality settings, shadows are off.
struct QualityShadowSettings {
    int32_t shadows = 0;  // 0 off, 1 hard only, 2 all
    int32_t resolution = 0;
    int32_t projection = 0;  // 1: stable fit
    int32_t cascades = 1;
    float distance = 0.0f;
    float nearPlaneOffset = 0.0f;
    float cascadeSplit2 = 0.0f;
    Vector3f cascadeSplits4;
};

QualityShadowSettings CurrentQualityShadowSettings();

// The slot-10 switches; all on while no build configuration is loaded.
struct ShadowSwitches {
    uint8_t screenSpaceShadows = 1;
    uint8_t screenSpaceShadowFiltering = 1;
    uint8_t threadedRendering = 1;
    uint8_t localLightShadows = 1;
};

ShadowSwitches CurrentShadowSwitches();

ShadowMapLimits ShadowMapLimitsOf(const GraphicsCaps& caps);
ShadowFormatCaps ShadowFormatCapsOf(const GraphicsCaps& caps);
// The switches, the capabilities and the quality level as the screen-space mask decisions read them.
ScreenSpaceShadowInputs ScreenSpaceShadowInputsOf(const ShadowSwitches& switches, const GraphicsCaps& caps,
                                                  const QualityShadowSettings& quality);
// The same from the current settings.
ScreenSpaceShadowInputs CurrentScreenSpaceShadowInputs();
