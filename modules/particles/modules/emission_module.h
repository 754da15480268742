#pragma once
// EmissionModule: how many particles a system emits in each step, from a rate over the
// emission cycle, a rate per unit of emitter travel and up to four bursts at fixed cycle times
// with a random count each. Held inside the particle system; the one module that starts
// enabled. The evaluations draw from the EmissionState they are given (the system's, or a
// sub-emission's), so the counts depend only on that state and the settings.
//
// Stored form, version 3, after the module base: rateOverTime and rateOverDistance (curve
// nodes), minCount0..3, maxCount0..3 (i32), time0..3 (f32), burstCount (i32), alignment.
// By name, version 1 bursts had one count (the maximum is the minimum), and up to version 2
// one curve served either rate, chosen by an emission type.
//
// Invariants after every transfer (AfterTransfer): both rate scalars at least 0 (NaN as 0);
// burstCount within [0, MaxBursts]; every burst in use has 0 <= min <= max.
//
// Evaluations run in the system's update job; settings change on the main thread with no job
// pending.

#include <cstdint>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/emission_state.h"
#include "modules/particles/modules/particle_module.h"

class AnimatedPropertyList;
class ParticlePropertyAccessor;

struct EmissionModule : ParticleModule {
    static constexpr const char* TypeName = "EmissionModule";
    static constexpr int32_t Version = 3;
    static constexpr int32_t MaxBursts = 4;
    static constexpr float DefaultRate = 10.0f;
    static constexpr int32_t DefaultBurstCount = 30;
    static constexpr uint32_t MinimumStreamSize =
        ParticleModule::MinimumStreamSize + 2 * MinMaxCurve::MinimumStreamSize + 13 * 4;
    // Stored versions whose fields had older forms, and the older fields' names.
    static constexpr int32_t LastSingleCountVersion = 1;
    static constexpr int32_t LastSingleRateVersion = 2;
    static constexpr const char* FormerTypeName = "type";
    static constexpr const char* FormerRateName = "rate";
    enum FormerType : int32_t { FormerTimeType = 0 };

    EmissionModule();

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    float burstTime[MaxBursts] = {};
    int32_t burstMinCount[MaxBursts] = {DefaultBurstCount, DefaultBurstCount, DefaultBurstCount, DefaultBurstCount};
    int32_t burstMaxCount[MaxBursts] = {DefaultBurstCount, DefaultBurstCount, DefaultBurstCount, DefaultBurstCount};
    int32_t burstCount = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("rateOverTime", rateOverTime);
        visitor.Record("rateOverDistance", rateOverDistance);
        static constexpr const char* MinNames[MaxBursts] = {"minCount0", "minCount1", "minCount2", "minCount3"};
        static constexpr const char* MaxNames[MaxBursts] = {"maxCount0", "maxCount1", "maxCount2", "maxCount3"};
        static constexpr const char* TimeNames[MaxBursts] = {"time0", "time1", "time2", "time3"};
        for (int32_t i = 0; i < MaxBursts; ++i)
            visitor.Int32(MinNames[i], burstMinCount[i]);
        for (int32_t i = 0; i < MaxBursts; ++i)
            visitor.Int32(MaxNames[i], burstMaxCount[i]);
        for (int32_t i = 0; i < MaxBursts; ++i)
            visitor.Float(TimeNames[i], burstTime[i]);
        visitor.Int32("burstCount", burstCount);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastSingleCountVersion))
            for (int32_t i = 0; i < MaxBursts; ++i)
                burstMaxCount[i] = burstMinCount[i];
        if (visitor.StoredVersionAtMost(LastSingleRateVersion)) {
            int32_t type = FormerTimeType;
            visitor.Int32(FormerTypeName, type);
            MinMaxCurve former;
            const bool found = visitor.Record(FormerRateName, former);
            TakeFormerRate(type, found ? &former : nullptr);
        }
    }
    void AfterRead() { AfterTransfer(); }
    void AfterTransfer();

    // Particles to emit for the cycle interval [t0, t1) of a cycle of `duration`, the rate
    // part and the bursts due; the rate part alone goes to rateCount. Always draws once.
    uint32_t ComputeEmission(EmissionState& state, uint32_t& rateCount, float t0, float t1, float duration);
    // Particles to emit for the emitter's travel at `velocity` over `step` at cycle time
    // `time`; nothing, and no draw, while the distance rate's scalar is 0.
    uint32_t ComputeDistanceEmission(EmissionState& state, const float (&velocity)[3], float time, float step,
                                     float duration);
    // The counts of the bursts in use whose time lies in [from, to), one draw per burst
    // that fires with a count range; each count at least 0.
    uint32_t CountBursts(EmissionState& state, float from, float to) const;
    // The bursts in use, within [0, MaxBursts] whatever the field holds.
    int32_t BurstsInUse() const;

    // The animatable settings: 0 and 1 the rate scalars, 2..5 the minimum counts, 6..9 the
    // maximum counts, 10..13 the times, 14 burstCount.
    static constexpr int32_t PropertyCount = 15;
    static ParticlePropertyAccessor& PropertyAccessor();

private:
    // Moves the single rate curve of an older form into the rate its type named.
    void TakeFormerRate(int32_t type, const MinMaxCurve* former);
};
