#pragma once
// MainModule: the settings of a particle system as a whole (cycle length, looping, pre-warm,
// start delay, time speed, seed, simulation space, scaling and play on load). It is no
// ParticleModule: it has no enabled byte and no node of its own, its fields stand directly in
// the particle system's node, and the older forms it reads by name are told by that node's
// version (ParticleSystem::UpgradeByName turns them into the current fields).
//
// Invariants after every transfer (AfterTransfer): duration within [MinDuration,
// MaxDuration]; startDelay's scalar not negative; simulationSpeed within [0, MaxSpeed];
// prewarm only with looping, and then startDelay is constant 0.

#include <cstdint>

#include "modules/particles/min_max_curve.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"

struct MainModule {
    static constexpr float DefaultDuration = 5.0f;
    static constexpr float MinDuration = 0.05f;
    static constexpr float MaxDuration = 100000.0f;
    static constexpr float MaxSpeed = 100.0f;

    enum Space : int32_t { LocalSpace = 0, WorldSpace = 1, CustomSpace = 2 };
    enum Scaling : int32_t { HierarchyScaling = 0, LocalScaling = 1, ShapeScaling = 2 };

    // Stored component versions whose fields had older forms.
    static constexpr int32_t LastFloatStartDelayVersion = 1;
    static constexpr int32_t LastBooleanSpaceVersion = 4;
    static constexpr int32_t LastUnscaledVersion = 1;
    static constexpr int32_t LastSeedOnlyVersion = 3;

    MainModule();

    MinMaxCurve startDelay;
    float duration = DefaultDuration;
    float simulationSpeed = 1.0f;
    int32_t randomSeed = 0;
    uint8_t autoRandomSeed = 1;
    uint8_t looping = 1;
    uint8_t prewarm = 0;
    uint8_t playOnLoad = 1;
    int32_t simulationSpace = LocalSpace;
    int32_t scalingMode = LocalScaling;
    // The custom space's transform by instance id, never by address: a transform destroyed
    // after it was set (by a script, or after a load) is then none.
    ObjectRef customSpace;

    bool IsWorldSpace() const { return simulationSpace == WorldSpace; }
    // The transform customSpace refers to; null for none, a destroyed object or another class.
    Transform* CustomSpaceTransform() const;

    // The fields in their stored order, inside the component's list.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("duration", duration);
        visitor.Float("simulationSpeed", simulationSpeed);
        visitor.Bool("looping", looping);
        visitor.Bool("prewarm", prewarm);
        visitor.Bool("playOnLoad", playOnLoad);
        visitor.Bool("autoRandomSeed", autoRandomSeed);
        visitor.Align();
        if (!visitor.StoredVersionAtMost(LastFloatStartDelayVersion))
            visitor.Record("startDelay", startDelay);
        visitor.Align();
        if (!visitor.StoredVersionAtMost(LastBooleanSpaceVersion))
            visitor.Int32("simulationSpace", simulationSpace);
        visitor.Align();
        visitor.Ref("customSpace", Transform::TransformReferenceType, customSpace);
        if (!visitor.StoredVersionAtMost(LastUnscaledVersion))
            visitor.Int32("scalingMode", scalingMode);
        visitor.Int32("randomSeed", randomSeed);
    }

    // The older forms by the stored component version, after the fields were read by name.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastFloatStartDelayVersion)) {
            float delay = startDelay.scalar;
            if (visitor.Float("startDelay", delay)) {
                startDelay.mode = MinMaxCurve::Constant;
                startDelay.SetScalar(delay);
            }
        }
        if (visitor.StoredVersionAtMost(LastBooleanSpaceVersion)) {
            uint8_t local = simulationSpace == LocalSpace;
            if (visitor.Bool("simulationSpace", local))
                simulationSpace = local != 0 ? LocalSpace : WorldSpace;
        }
        if (visitor.StoredVersionAtMost(LastUnscaledVersion))
            scalingMode = ShapeScaling;
        if (visitor.StoredVersionAtMost(LastSeedOnlyVersion))
            autoRandomSeed = randomSeed == 0;
    }

    // The invariants above.
    void AfterTransfer();
};
