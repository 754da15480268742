#pragma once
// Four of the six filter components, each over one built-in effect type of the layer:
// ChorusFilter (166, type 12), DistortionFilter (170, type 8), EchoFilter (168, type 6) and
// HighPassFilter (165, type 5). Each keeps its parameters as stored fields, clamps them in
// CheckConsistency (after every read and on Reset) and pushes them to the unit's numbered
// parameters in Update. LowPassFilter and ReverbFilter have files of their own.
//
// Stored forms, after the EnabledComponent part, every field meta flag 4:
//   ChorusFilter: dry mix, wet mix 1, 2 and 3, delay, rate, depth (f32)
//   DistortionFilter: level (f32)
//   EchoFilter: delay (i32, milliseconds), decay ratio, wet mix, dry mix (f32)
//   HighPassFilter: cutoff frequency, resonance (f32)

#include <cstdint>

#include "modules/audio/audio_filter_base.h"
#include "modules/audio/audio_filter_constants.h"
#include "platform/audio/builtin_units.h"

constexpr uint32_t FilterFieldFlags = 4;

class ChorusFilter final : public AudioFilterBase {
public:
    static constexpr int32_t PersistentId = 166;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ChorusFilter(MemoryLabel label, CreateMode mode)
        : AudioFilterBase(label, mode, int32_t(AudioEngine::UnitType::Chorus))
    {
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Float("dryMix", dryMix, FilterFieldFlags);
        visitor.Float("wetMix1", wetMix1, FilterFieldFlags);
        visitor.Float("wetMix2", wetMix2, FilterFieldFlags);
        visitor.Float("wetMix3", wetMix3, FilterFieldFlags);
        visitor.Float("delay", delay, FilterFieldFlags);
        visitor.Float("rate", rate, FilterFieldFlags);
        visitor.Float("depth", depth, FilterFieldFlags);
    }
    void AfterFieldsRead() { CheckConsistency(); }
    void CheckConsistency();
    void Reset() override;
    void Update() override;

    float dryMix = AudioFilterConstant::Half;
    float wetMix1 = AudioFilterConstant::Half;
    float wetMix2 = AudioFilterConstant::Half;
    float wetMix3 = AudioFilterConstant::Half;
    float delay = AudioFilterConstant::ChorusDelayDefault;  // milliseconds
    float rate = AudioFilterConstant::ChorusRateDefault;    // hertz
    float depth = AudioFilterConstant::ChorusDepthDefault;
};

class DistortionFilter final : public AudioFilterBase {
public:
    static constexpr int32_t PersistentId = 170;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    DistortionFilter(MemoryLabel label, CreateMode mode)
        : AudioFilterBase(label, mode, int32_t(AudioEngine::UnitType::Distortion))
    {
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Float("distortionLevel", level, FilterFieldFlags);
    }
    void AfterFieldsRead() { CheckConsistency(); }
    void CheckConsistency();
    void Reset() override;
    void Update() override;

    float level = AudioFilterConstant::Half;
};

class EchoFilter final : public AudioFilterBase {
public:
    static constexpr int32_t PersistentId = 168;
    static constexpr int32_t DelayDefault = 500;  // milliseconds
    static constexpr int32_t ShortestDelay = 10;
    static constexpr int32_t LongestDelay = 5000;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    EchoFilter(MemoryLabel label, CreateMode mode) : AudioFilterBase(label, mode, int32_t(AudioEngine::UnitType::Echo)) {}

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Int32("delay", delay, FilterFieldFlags);
        visitor.Float("decayRatio", decayRatio, FilterFieldFlags);
        visitor.Float("wetMix", wetMix, FilterFieldFlags);
        visitor.Float("dryMix", dryMix, FilterFieldFlags);
    }
    void AfterFieldsRead() { CheckConsistency(); }
    void CheckConsistency();
    void Reset() override;
    void Update() override;

    int32_t delay = DelayDefault;
    float decayRatio = AudioFilterConstant::Half;
    float dryMix = AudioFilterConstant::Unit;
    float wetMix = AudioFilterConstant::Unit;
};

class HighPassFilter final : public AudioFilterBase {
public:
    static constexpr int32_t PersistentId = 165;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    HighPassFilter(MemoryLabel label, CreateMode mode)
        : AudioFilterBase(label, mode, int32_t(AudioEngine::UnitType::HighPass))
    {
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Float("cutoffFrequency", cutoffFrequency, FilterFieldFlags);
        visitor.Float("resonance", resonance, FilterFieldFlags);
    }
    void AfterFieldsRead() { CheckConsistency(); }
    void CheckConsistency();
    void Reset() override;
    void Update() override;

    float cutoffFrequency = AudioFilterConstant::HighPassCutoffDefault;  // hertz
    float resonance = AudioFilterConstant::Unit;
};
