#pragma once
// RenderSettings (persistent id 104, base PerSceneManager): the active scene's render
// settings in global manager slot 25. This holds the values the lights read (halo strength,
// flare strength, flare fade speed) with their setters, which refresh the halo or flare of
// every light in LightList. The class's Initialise callback creates LightList and its Cleanup
// destroys it (and the flare slots). Main thread.

#include <cstdint>

#include "objects/global_manager_table.h"
#include "objects/manager_object.h"

class RenderSettings : public PerSceneManager {
public:
    static constexpr int32_t PersistentId = 104;
    static constexpr int32_t Slot = 25;
    static constexpr float DefaultHaloStrength = 0.5f;
    static constexpr float DefaultFlareStrength = 1.0f;
    static constexpr float DefaultFlareFadeSpeed = 3.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    RenderSettings(MemoryLabel label, CreateMode mode);

    // The manager of slot 25, or null.
    static RenderSettings* Get();

    float GetHaloStrength() const { return haloStrength; }
    float GetFlareStrength() const { return flareStrength; }
    float GetFlareFadeSpeed() const { return flareFadeSpeed; }
    // Each stores the value, then refreshes the halos (halo strength) or the flares of every
    // light.
    void SetHaloStrength(float value);
    void SetFlareStrength(float value);
    void SetFlareFadeSpeed(float value);

    float haloStrength = DefaultHaloStrength;
    float flareStrength = DefaultFlareStrength;
    float flareFadeSpeed = DefaultFlareFadeSpeed;
};
