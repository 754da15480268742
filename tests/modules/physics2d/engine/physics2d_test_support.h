/*
 * Gives the engine tests scoped control over global state, plus small helpers for worlds and
 * vectors. TuningGuard and AllocFailureGate change process-wide settings and undo that in their
 * destructors, so they must outlive the code that relies on them. The setters write straight to
 * the tuning record and restore nothing themselves, so a guard has to be constructed first.
 */
#pragma once
// Shared helpers of the 2D engine tests: a tuning fixture that restores every value, a gate
// that makes Physics2DAlloc fail, and a heap-made world.

#include <gtest/gtest.h>

#include "core/memory/labelled_new.h"
#include "modules/physics2d/engine/physics2d_alloc.h"
#include "modules/physics2d/engine/physics2d_tuning.h"
#include "modules/physics2d/engine/world2d.h"

// Saves the tuning record and restores it after the test. Limits are written together with
// their squares, as the settings write them.
class TuningGuard {
public:
    TuningGuard() { Save(); }
    ~TuningGuard() { Restore(); }

    static void SetStepTranslationLimit(float limit)
    {
        Physics2DTuning::stepTranslationLimit = limit;
        Physics2DTuning::stepTranslationLimitSquared = limit * limit;
    }
    static void SetStepRotationLimit(float limit)
    {
        Physics2DTuning::stepRotationLimit = limit;
        Physics2DTuning::stepRotationLimitSquared = limit * limit;
    }

private:
    // Save and Restore match values by position alone. A new tuning field needs a larger array and
    // a line at the same place in both functions.
    void Save();
    void Restore();
    float values[13] = {};
};

inline void TuningGuard::Save()
{
    float* v = values;
    *v++ = Physics2DTuning::contactOffset;
    *v++ = Physics2DTuning::bounceSpeedThreshold;
    *v++ = Physics2DTuning::linearCorrectionLimit;
    *v++ = Physics2DTuning::angularCorrectionLimit;
    *v++ = Physics2DTuning::stepTranslationLimit;
    *v++ = Physics2DTuning::stepTranslationLimitSquared;
    *v++ = Physics2DTuning::stepRotationLimit;
    *v++ = Physics2DTuning::stepRotationLimitSquared;
    *v++ = Physics2DTuning::positionCorrectionRate;
    *v++ = Physics2DTuning::impactCorrectionRate;
    *v++ = Physics2DTuning::restDelay;
    *v++ = Physics2DTuning::linearRestSpeed;
    *v++ = Physics2DTuning::angularRestSpeed;
}

inline void TuningGuard::Restore()
{
    const float* v = values;
    Physics2DTuning::contactOffset = *v++;
    Physics2DTuning::bounceSpeedThreshold = *v++;
    Physics2DTuning::linearCorrectionLimit = *v++;
    Physics2DTuning::angularCorrectionLimit = *v++;
    Physics2DTuning::stepTranslationLimit = *v++;
    Physics2DTuning::stepTranslationLimitSquared = *v++;
    Physics2DTuning::stepRotationLimit = *v++;
    Physics2DTuning::stepRotationLimitSquared = *v++;
    Physics2DTuning::positionCorrectionRate = *v++;
    Physics2DTuning::impactCorrectionRate = *v++;
    Physics2DTuning::restDelay = *v++;
    Physics2DTuning::linearRestSpeed = *v++;
    Physics2DTuning::angularRestSpeed = *v++;
}

// While alive, Physics2DAlloc serves `allowed` more requests and then answers null.
class AllocFailureGate {
public:
    explicit AllocFailureGate(int allowed)
    {
        remaining = allowed;
        // The lambda captures nothing, so the count has to be static and is shared by all gates;
        // use one at a time. With allowed = 2, the calls see 2, 1 and 0: two pass, the third and
        // later ones fail.
        SetPhysics2DAllocGate([](size_t) { return remaining-- > 0; });
    }
    // Removes the gate altogether instead of putting back an earlier one.
    ~AllocFailureGate() { SetPhysics2DAllocGate(nullptr); }

private:
    static inline int remaining = 0;
};

struct WorldDeleter {
    // Must use the same label as the allocation in MakeWorld.
    void operator()(World2D* world) const { DeleteLabelled(world, LabelPhysics2D); }
};
using WorldHandle = std::unique_ptr<World2D, WorldDeleter>;

// The handle owns the world and deletes it through WorldDeleter. Default gravity points down the y
// axis.
inline WorldHandle MakeWorld(Vector2f gravity = {0.0f, -10.0f})
{
    return WorldHandle(NewLabelled<World2D>(LabelPhysics2D, gravity));
}

inline void ExpectNear2D(const Vector2f& actual, const Vector2f& expected, float tolerance)
{
    // The tolerance applies to each component, so a diagonal error may be about 1.41 times as
    // long. Failures don't stop the calling test.
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}
