#pragma once
// ReverbFilter (persistent id 164, base AudioFilterBase, built-in type 17): a reverb on its
// entity's signal path. A preset 0 to 26 overwrites the room, decay, reflection, reverb,
// diffusion, density and reference fields from its row on every Update; preset 27 (user)
// and any other number leave the fields as they are. The dry level, the room rolloff factor
// (stored only) and the reflections delay are always the filter's own.
//
// Stored form, after the EnabledComponent part, every field meta flag 4: dry level, room,
// room HF, room rolloff factor, decay time, decay HF ratio, reflections level, reverb level,
// reverb delay, diffusion, density, HF reference, room LF, LF reference, reflections delay
// (f32 each), then preset (i32).

#include <cstdint>

#include "modules/audio/audio_filter_base.h"
#include "modules/audio/audio_filter_constants.h"
#include "modules/audio/reverb_properties.h"

class ReverbFilter final : public AudioFilterBase {
public:
    static constexpr int32_t PersistentId = 164;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ReverbFilter(MemoryLabel label, CreateMode mode);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        constexpr uint32_t Flags = 4;
        EnabledComponent::Fields(visitor);
        visitor.Float("dryLevel", dryLevel, Flags);
        visitor.Float("room", room, Flags);
        visitor.Float("roomHF", roomHF, Flags);
        visitor.Float("roomRolloff", roomRolloffFactor, Flags);
        visitor.Float("decayTime", decayTime, Flags);
        visitor.Float("decayHFRatio", decayHFRatio, Flags);
        visitor.Float("reflectionsLevel", reflectionsLevel, Flags);
        visitor.Float("reverbLevel", reverbLevel, Flags);
        visitor.Float("reverbDelay", reverbDelay, Flags);
        visitor.Float("diffusion", diffusion, Flags);
        visitor.Float("density", density, Flags);
        visitor.Float("hfReference", hfReference, Flags);
        visitor.Float("roomLF", roomLF, Flags);
        visitor.Float("lfReference", lfReference, Flags);
        visitor.Float("reflectionsDelay", reflectionsDelay, Flags);
        visitor.Int32("reverbPreset", preset, Flags);
    }
    void AfterFieldsRead() { CheckConsistency(); }
    void CheckConsistency();
    void Reset() override;
    // The preset's row into the fields (presets 0 to 26), then the fields to the unit.
    void Update() override;
    void SetPreset(int32_t value);

    float dryLevel = 0.0f;
    float room = 0.0f;
    float roomHF = 0.0f;
    float roomRolloffFactor = AudioFilterConstant::Ten;
    float decayTime = AudioFilterConstant::Unit;
    float decayHFRatio = AudioFilterConstant::Half;
    float reflectionsLevel = AudioFilterConstant::LowestLevel;
    float reflectionsDelay = 0.0f;
    float reverbLevel = 0.0f;
    float reverbDelay = AudioFilterConstant::FilterReverbDelayDefault;
    float diffusion = AudioFilterConstant::Hundred;
    float density = AudioFilterConstant::Hundred;
    float hfReference = AudioFilterConstant::HighPassCutoffDefault;
    float roomLF = 0.0f;
    float lfReference = AudioFilterConstant::FilterLFReferenceDefault;
    int32_t preset = int32_t(ReverbPreset::User);

private:
    void CopyPresetRow();
};
