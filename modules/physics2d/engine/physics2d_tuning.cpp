/*
 * Gives the tuning values their starting defaults, with angles converted to radians; each
 * initialiser is a constant expression, so the values already hold before any dynamic
 * initialisation runs.
 */
#include "modules/physics2d/engine/physics2d_tuning.h"

float Physics2DTuning::contactOffset = DefaultSkinRadius;
float Physics2DTuning::bounceSpeedThreshold = DefaultBounceSpeedThreshold;
float Physics2DTuning::linearCorrectionLimit = DefaultCorrectionLimit;
float Physics2DTuning::angularCorrectionLimit = Physics2DRadians(DefaultAngularCorrectionLimitDegrees);
float Physics2DTuning::stepTranslationLimit = DefaultStepTranslationLimit;
float Physics2DTuning::stepTranslationLimitSquared = DefaultStepTranslationLimit * DefaultStepTranslationLimit;
float Physics2DTuning::stepRotationLimit = Physics2DRadians(DefaultStepRotationLimitDegrees);
// Squares the radians, not the degrees: 90 degrees is about 1.571, giving about 2.467.
float Physics2DTuning::stepRotationLimitSquared =
    Physics2DRadians(DefaultStepRotationLimitDegrees) * Physics2DRadians(DefaultStepRotationLimitDegrees);
float Physics2DTuning::positionCorrectionRate = DefaultCorrectionLimit;
float Physics2DTuning::impactCorrectionRate = DefaultImpactCorrectionRate;
float Physics2DTuning::restDelay = DefaultRestDelay;
// Shares 0.01 with contactOffset only at start; writing one later leaves the other unchanged.
float Physics2DTuning::linearRestSpeed = DefaultSkinRadius;
float Physics2DTuning::angularRestSpeed = Physics2DRadians(DefaultAngularRestSpeedDegrees);

