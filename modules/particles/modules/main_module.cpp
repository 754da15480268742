/*
 * Sets the start delay to a constant 0 at construction, brings transferred settings back within
 * their bounds, and resolves the custom space reference to a Transform or null.
 */
#include "modules/particles/modules/main_module.h"

MainModule::MainModule()
{
    startDelay.mode = MinMaxCurve::Constant;
    startDelay.SetScalar(0.0f);
}

void MainModule::AfterTransfer()
{
    // NaN fails both tests of a clamp written as "not above", so it lands on the lower bound.
    if (!(duration >= MinDuration))
        duration = MinDuration;
    else if (duration > MaxDuration)
        duration = MaxDuration;
    if (!(startDelay.scalar >= 0.0f))
        startDelay.scalar = 0.0f;
    // Comes after the clamp, so that the result is worked out from the final scalar.
    startDelay.isOptimized = startDelay.RebuildOptimized();
    if (!(simulationSpeed >= 0.0f))
        simulationSpeed = 0.0f;
    else if (simulationSpeed > MaxSpeed)
        simulationSpeed = MaxSpeed;
    if (looping == 0) {
        // With looping 0, prewarm 1 and a delay of 2, prewarm becomes 0 and the delay stays 2.
        prewarm = 0;
    } else if (prewarm != 0) {
        startDelay.mode = MinMaxCurve::Constant;
        startDelay.SetScalar(0.0f);
    }
}

Transform* MainModule::CustomSpaceTransform() const
{
    NativeObject* object = customSpace.Dereference();
    return object != nullptr && object->IsDerivedFrom(Transform::typeRecord) ? static_cast<Transform*>(object) : nullptr;
}
