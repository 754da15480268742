#pragma once
// Physics2DTuning: the writable tuning values of the 2D engine. The 2D physics settings write
// them at load and on change; the engine reads a value at each use and never caches one.
// Angles are radians; the squared limits are stored fields that the writer keeps equal to the
// square of their limit. Process-wide, single-threaded (the stepping thread).

#include "modules/physics2d/engine/physics2d_constants.h"

// The defaults, in the settings' units (angles in degrees). Equal defaults are one constant.
constexpr float DefaultCorrectionLimit = 0.2f;              // linear limit and position rate
constexpr float DefaultAngularCorrectionLimitDegrees = 8.0f;
constexpr float DefaultStepTranslationLimit = 2.0f;
constexpr float DefaultStepRotationLimitDegrees = 90.0f;
constexpr float DefaultSkinRadius = 0.01f;                  // contact offset and linear rest speed
constexpr float DefaultImpactCorrectionRate = 0.75f;
constexpr float DefaultRestDelay = 0.5f;                    // seconds
constexpr float DefaultAngularRestSpeedDegrees = 2.0f;      // degrees per second
constexpr float DefaultBounceSpeedThreshold = 1.0f;

// Degrees to radians as the settings convert them: degrees / 360 × 2π in double precision.
constexpr float Physics2DRadians(double degrees)
{
    return static_cast<float>(degrees / 360.0 * (2.0 * 3.14159265358979323846));
}

struct Physics2DTuning {
    static float contactOffset;
    static float bounceSpeedThreshold;
    static float linearCorrectionLimit;
    static float angularCorrectionLimit;
    static float stepTranslationLimit;
    static float stepTranslationLimitSquared;
    static float stepRotationLimit;
    static float stepRotationLimitSquared;
    static float positionCorrectionRate;
    static float impactCorrectionRate;
    static float restDelay;
    static float linearRestSpeed;
    static float angularRestSpeed;
};
