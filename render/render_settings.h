#pragma once
// RenderSettings (persistent id 104, base PerSceneManager): the active scene's render
// settings in global manager slot 25. This holds the values the lights read (halo strength,
// flare strength, flare fade speed) with their setters, which refresh the halo or flare of
// every light in LightList, and the ambient sky colour that the vertex-lit pass takes as its
// ambient. The class's Initialise callback creates LightList and its Cleanup destroys it (and
// the flare slots). Main thread.

#include <cstdint>

#include "math/color.h"
#include "objects/global_manager_table.h"
#include "objects/manager_object.h"

class RenderSettings : public PerSceneManager {
public:
    static constexpr int32_t PersistentId = 104;
    static constexpr int32_t Slot = 25;
    static constexpr float DefaultHaloStrength = 0.5f;
    static constexpr float DefaultFlareStrength = 1.0f;
    static constexpr float DefaultFlareFadeSpeed = 3.0f;
    // A dim blue-grey, in gamma space as stored.
    static constexpr ColorRGBAf DefaultAmbientSkyColor{0.212f, 0.227f, 0.259f, 1.0f};
    // What the scaled ambient colour multiplies the stored one by.
    static constexpr float AmbientScale = 0.5f;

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

    // The top colour of the three-colour ambient and the single colour of the flat one, as
    // stored (gamma space).
    ColorRGBAf GetAmbientSkyColor() const { return ambientSkyColor; }
    // The sky colour with r, g and b converted to linear in a linear colour space, then all
    // four channels times AmbientScale.
    ColorRGBAf GetScaledAmbientSkyColor() const;

    ColorRGBAf ambientSkyColor = DefaultAmbientSkyColor;
    float haloStrength = DefaultHaloStrength;
    float flareStrength = DefaultFlareStrength;
    float flareFadeSpeed = DefaultFlareFadeSpeed;
};
