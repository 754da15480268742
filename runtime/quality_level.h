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
#include "core/transfer/field_list.h"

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
        visitor.String("name", name);
        visitor.Align();
        visitor.Int32("countOption", countOption);
        visitor.Int32("shadowMode", shadowMode);
        visitor.Int32("shadowResolution", shadowResolution);
        visitor.Int32("shadowProjection", shadowProjection);
        visitor.Int32("shadowCascades", shadowCascades);
        visitor.Float("shadowDistance", shadowDistance);
        visitor.Float("auxDistance", auxDistance);
        visitor.Float("shadowCascadeSplit2", shadowCascadeSplit2);
        float* const splits[3] = {&shadowCascadeSplits4.x, &shadowCascadeSplits4.y, &shadowCascadeSplits4.z};
        visitor.Floats("shadowCascadeSplits4", FieldList::Vector3Type, splits, FieldList::Vector3Names);
        visitor.Int32("skinWeights", skinWeights);
        visitor.Int32("textureMipLimit", textureMipLimit);
        visitor.Int32("anisotropicMode", anisotropicMode);
        visitor.Int32("msaaSamples", msaaSamples);
        visitor.Bool("renderOptionA", renderOptionA);
        visitor.Bool("renderOptionB", renderOptionB, 1);
        visitor.Bool("renderOptionC", renderOptionC);
        visitor.Bool("renderOptionD", renderOptionD);
        visitor.Align();
        visitor.Int32("vSyncCount", vSyncCount);
        visitor.Float("lodBias", lodBias);
        visitor.Int32("maximumLodLevel", maximumLodLevel);
        visitor.Int32("particleBudget", particleBudget);
        visitor.Int32("uploadSliceLimit", uploadSliceLimit);
        visitor.Int32("uploadBufferLimit", uploadBufferLimit);
        visitor.Align();
    }

    // Version-1 data: the older sync bool decides vSyncCount when it is stored.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(1))
            return;
        uint8_t sync = 0;
        if (visitor.Bool(SyncFieldName, sync))
            vSyncCount = sync != 0 ? 1 : 0;
    }
};
