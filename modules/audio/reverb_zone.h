#pragma once
// ReverbZone (persistent id 167, base EnabledComponent): drives one 3D reverb of the layer, a
// sphere around the entity between a minimum and a maximum distance, with the model of one
// of the 27 presets or of its own settings (preset 27). While enabled on an active entity it
// is in the audio manager's zone list and its reverb is active; the manager moves the sphere
// to the entity every frame. Properties are sent on activation, load and distance changes.
//
// Stored form, after the EnabledComponent part, every field meta flag 4: minimum distance,
// maximum distance (f32), preset, room, room HF (i32), decay time, decay HF ratio (f32),
// reflections (i32), reflections delay (f32), reverb (i32), reverb delay, HF reference, room
// rolloff factor, diffusion, density, LF reference (f32), room LF (i32).
//
// Main thread only.

#include <cstdint>

#include "modules/audio/audio_filter_constants.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/reverb_properties.h"
#include "objects/enabled_component.h"
#include "platform/audio/audio_reverb3d.h"

class ReverbZone final : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 167;
    static constexpr int32_t LowestLevel = -10000;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ReverbZone(MemoryLabel label, CreateMode mode);
    ~ReverbZone() override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        constexpr uint32_t Flags = 4;
        EnabledComponent::Fields(visitor);
        visitor.Float("minDistance", minDistance, Flags);
        visitor.Float("maxDistance", maxDistance, Flags);
        visitor.Int32("reverbPreset", preset, Flags);
        visitor.Int32("room", room, Flags);
        visitor.Int32("roomHF", roomHF, Flags);
        visitor.Float("decayTime", decayTime, Flags);
        visitor.Float("decayHFRatio", decayHFRatio, Flags);
        visitor.Int32("reflections", reflections, Flags);
        visitor.Float("reflectionsDelay", reflectionsDelay, Flags);
        visitor.Int32("reverb", reverb, Flags);
        visitor.Float("reverbDelay", reverbDelay, Flags);
        visitor.Float("HFReference", hfReference, Flags);
        visitor.Float("roomRolloffFactor", roomRolloffFactor, Flags);
        visitor.Float("diffusion", diffusion, Flags);
        visitor.Float("density", density, Flags);
        visitor.Float("LFReference", lfReference, Flags);
        visitor.Int32("roomLF", roomLF, Flags);
    }
    void AfterFieldsRead() { CheckConsistency(); }
    void CheckConsistency();
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void WillBeDestroyed() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    // Creates the reverb when missing (a failure is reported and the zone goes on without),
    // activates it and applies the sphere and the properties.
    void ActivateReverb();
    void ReleaseReverb();
    // The sphere and the properties to the reverb.
    void Apply();
    // The frame update: the sphere alone.
    void FrameUpdate();
    // Nothing for the current preset; otherwise the preset's values replace the zone's own.
    void SetPreset(int32_t value);
    void SetMinDistance(float value);
    void SetMaxDistance(float value);
    // The preset's row into the fields, room rolloff factor 0 (preset 27: the zone's own).
    void CopyPresetValues();
    // The record the reverb gets: the preset's row, or for preset 27 (and any number outside
    // the rows) one built from the zone's own values.
    ReverbProperties Properties() const;

    AudioEngine::Reverb3D* GetReverb() const { return reverb3D; }
    AudioListNode managerNode;

    float minDistance = AudioFilterConstant::Ten;
    float maxDistance = AudioFilterConstant::ZoneMaxDistanceDefault;
    int32_t preset = int32_t(ReverbPreset::Generic);
    int32_t room = 0;
    int32_t roomHF = 0;
    int32_t roomLF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 0.5f;
    int32_t reflections = 0;
    float reflectionsDelay = 0.0f;
    int32_t reverb = 0;
    float reverbDelay = 0.0f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float roomRolloffFactor = 0.0f;
    float diffusion = 100.0f;
    float density = 100.0f;

private:
    AudioEngine::Reverb3D* reverb3D = nullptr;
};
