#pragma once
// QualityLevel: one named quality level, a record of rendering and performance settings
// that renderers, cameras, the render pipeline, lights, skinning, particles and the texture
// upload queue read directly from the current level of QualitySettings. The settings keep
// the values within their valid ranges (QualitySettings::CheckConsistency and the setters);
// a level read from data is repaired by the check, not here.
//
// Serialized form (layout version 2): name (string, aligned); countOption, shadowMode,
// shadowResolution, shadowProjection, shadowCascades; shadowDistance, auxDistance,
// shadowCascadeSplit2; shadowCascadeSplits4 (three floats); skinWeights, textureMipLimit,
// anisotropicMode, msaaSamples; the four render option bytes (renderOptionB with meta flag
// 1), aligned; vSyncCount; lodBias; maximumLodLevel, particleBudget, uploadSliceLimit,
// uploadBufferLimit; aligned. Stored data of version 1 has no vSyncCount but an older bool,
// SyncFieldName, that sets it to 1 when true and 0 when false.

#include <array>
#include <cstdint>

#include "core/containers/core_string.h"
#include "math/vector3.h"
#include "runtime/settings_field_visitors.h"

struct QualityLevel {
    static constexpr const char* TypeName = "QualityLevel";
    static constexpr int32_t Version = 2;
    // The stream bytes of a level with an empty name: 4 for the name, 22 four-byte values
    // and the four option bytes.
    static constexpr uint32_t MinimumStreamSize = 92;
    static constexpr const char* SyncFieldName = "waitForVerticalSync";

    // The unit constant of the axis clamps (the split fractions' upper bound).
    static constexpr float AxisValueMax = 1.0f;
    static constexpr float DefaultShadowDistance = 15.0f;
    static constexpr float DefaultAuxDistance = 0.3f;
    static constexpr float DefaultCascadeSplit2 = 1.0f / 3.0f;
    static constexpr Vector3f DefaultCascadeSplits4{1.0f / 15.0f, 3.0f / 15.0f, 7.0f / 15.0f};
    static constexpr float DefaultLodBias = 0.3f;
    // lodBias stays above it; compared in double precision.
    static constexpr float LodBiasMinimum = 1.0e-5f;
    static constexpr int32_t DefaultLevelCount = 6;
    static constexpr std::array<const char*, DefaultLevelCount> DefaultLevelNames = {
        "Lowest", "Low", "Medium", "High", "Higher", "Highest"};

    CoreString name{DefaultLevelNames[0]};
    int32_t countOption = 0;
    int32_t shadowMode = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = DefaultShadowDistance;
    float auxDistance = DefaultAuxDistance;
    float shadowCascadeSplit2 = DefaultCascadeSplit2;
    Vector3f shadowCascadeSplits4 = DefaultCascadeSplits4;
    int32_t skinWeights = 1;
    int32_t textureMipLimit = 1;
    int32_t anisotropicMode = 0;
    int32_t msaaSamples = 0;
    int32_t vSyncCount = 0;
    uint8_t renderOptionA = 0;
    uint8_t renderOptionB = 0;
    uint8_t renderOptionC = 0;
    uint8_t renderOptionD = 0;
    float lodBias = DefaultLodBias;
    int32_t maximumLodLevel = 0;
    int32_t particleBudget = 4;
    int32_t uploadSliceLimit = 2;
    int32_t uploadBufferLimit = 4;

    // The six default levels, lowest first.
    static std::array<QualityLevel, DefaultLevelCount> BuildDefaultLevels();
    // Brings every field into its valid range (the rules of QualitySettings::CheckConsistency).
    void MakeConsistent();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Text("name", name);
        visitor.Align();
        visitor.Int("countOption", countOption);
        visitor.Int("shadowMode", shadowMode);
        visitor.Int("shadowResolution", shadowResolution);
        visitor.Int("shadowProjection", shadowProjection);
        visitor.Int("shadowCascades", shadowCascades);
        visitor.Float("shadowDistance", shadowDistance);
        visitor.Float("auxDistance", auxDistance);
        visitor.Float("shadowCascadeSplit2", shadowCascadeSplit2);
        float* const splits[3] = {&shadowCascadeSplits4.x, &shadowCascadeSplits4.y, &shadowCascadeSplits4.z};
        visitor.Floats("shadowCascadeSplits4", SettingsFields::Vector3Type, splits, SettingsFields::Vector3Names);
        visitor.Int("skinWeights", skinWeights);
        visitor.Int("textureMipLimit", textureMipLimit);
        visitor.Int("anisotropicMode", anisotropicMode);
        visitor.Int("msaaSamples", msaaSamples);
        visitor.Bool("renderOptionA", renderOptionA);
        visitor.Bool("renderOptionB", renderOptionB, 1);
        visitor.Bool("renderOptionC", renderOptionC);
        visitor.Bool("renderOptionD", renderOptionD);
        visitor.Align();
        visitor.Int("vSyncCount", vSyncCount);
        visitor.Float("lodBias", lodBias);
        visitor.Int("maximumLodLevel", maximumLodLevel);
        visitor.Int("particleBudget", particleBudget);
        visitor.Int("uploadSliceLimit", uploadSliceLimit);
        visitor.Int("uploadBufferLimit", uploadBufferLimit);
        visitor.Align();
    }

    // Version-1 data: the older sync bool decides vSyncCount when it is stored.
    template <class ByName>
    void UpgradeByName(ByName& context)
    {
        if (!context.VersionAtMost(1))
            return;
        typename ByName::ConversionFunction conversion = nullptr;
        const int32_t found = context.FindField(SyncFieldName, TransferName::BooleanType, &conversion, false);
        if (found == 0)
            return;
        uint8_t sync = 0;
        if (found > 0)
            context.ReadU8(sync);
        else if (conversion != nullptr)
            conversion(&sync, context);
        context.EndField();
        vSyncCount = sync != 0 ? 1 : 0;
    }
};
