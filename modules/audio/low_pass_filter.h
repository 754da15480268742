#pragma once
// LowPassFilter (persistent id 169, base AudioFilterBase, built-in type 3): a resonant
// low-pass whose cutoff follows a curve over the distance from the listener, divided by the
// source's maximum distance: the curve gives a normalized cutoff v in [0, 1] and the unit
// gets v x LowPassFrequencyRange + LowPassLowestFrequency hertz. Sources evaluate the curve
// at their own distance, the listener at distance 0 (ApplyCutoff); Update pushes only the
// resonance.
//
// Stored form (version 3), after the EnabledComponent part: resonance (f32, meta flag 4),
// then the cutoff curve. Data of version 2 or lower kept the curve over distances; OnLoaded
// rescales it by the source's maximum distance.

#include <cstdint>

#include "math/curves/animation_curve.h"
#include "modules/audio/audio_filter_base.h"
#include "modules/audio/audio_filter_constants.h"

class LowPassFilter final : public AudioFilterBase {
public:
    static constexpr int32_t PersistentId = 169;
    static constexpr int32_t ClassVersion = 3;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    LowPassFilter(MemoryLabel label, CreateMode mode);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Version(ClassVersion);
        if (visitor.StoredVersionAtMost(2))
            legacyCurve = 1;
        visitor.Float("lowpassResonanceQ", resonance, 4);
        visitor.Record("lowpassLevelCustomCurve", cutoffCurve);
    }
    void AfterFieldsRead() { CheckConsistency(); }
    void CheckConsistency();
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    // Pushes the resonance (the cutoff follows ApplyCutoff).
    void Update() override;
    void ApplyResonance() { Update(); }
    // hertz to the unit's cutoff parameter, when the unit exists.
    void ApplyCutoff(float hertz);

    // The first key's value, clamped to [0, 1], as hertz.
    float GetCutoffFrequency() const;
    // The curve becomes one key at time 0 of the normalized value of hertz.
    void SetCutoffFrequency(float hertz);
    // A copy of the curve, made under the audio memory label of curves.
    AnimationCurve* GetCustomCutoffCurve() const;
    // Copies curve in (unless it equals the current one) with its times scaled so the last
    // key lies at time 1; the slopes scale the other way.
    void SetCustomCutoffCurve(const AnimationCurve& curve);
    // The normalized cutoff at a fraction of the maximum distance: the first key's value for
    // a one-key curve, clamped to [0, 1].
    float NormalizedCutoffAt(float fraction);
    static float FrequencyOf(float normalized)
    {
        return normalized * AudioFilterConstant::LowPassFrequencyRange + AudioFilterConstant::LowPassLowestFrequency;
    }

    const AnimationCurve& GetCurve() const { return cutoffCurve; }
    bool HasLegacyCurve() const { return legacyCurve != 0; }

    float resonance = AudioFilterConstant::Unit;

private:
    AnimationCurve cutoffCurve;
    uint8_t legacyCurve = 0;
};
