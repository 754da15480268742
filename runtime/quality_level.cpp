/*
 * Builds the default quality levels from constant tables and brings the fields of an existing
 * level back into range. BuildDefaultLevels starts from freshly constructed records and overwrites
 * the fields the tables cover, while MakeConsistent edits one record in place and depends on no
 * other state. Tables, names and records share one level index, so adding or reordering levels
 * means changing all of them together.
 */
#include "runtime/quality_level.h"

#include <algorithm>

namespace {

// The shadow distances and level-of-detail biases of the default levels 1 to 5 (level 0
// keeps a new record's), indexed by level.
constexpr float DefaultShadowDistances[QualityLevel::DefaultLevelCount] = {
    QualityLevel::DefaultShadowDistance, 20.0f, 20.0f, 40.0f, 70.0f, 150.0f};
// Level 3 takes its bias of 1.0 from AxisValueMax, so changing that constant would also move this
// default.
constexpr float DefaultLodBiases[QualityLevel::DefaultLevelCount] = {
    QualityLevel::DefaultLodBias, 0.4f, 0.7f, QualityLevel::AxisValueMax, 1.5f, 2.0f};

// Rows fill these members by position, so their order must match the columns of DefaultRows.
struct DefaultLevelRow {
    int32_t countOption, shadowMode, shadowResolution, shadowCascades, skinWeights, textureMipLimit,
        anisotropicMode, msaaSamples, vSyncCount;
    uint8_t renderOptionA, renderOptionsBCD;
    int32_t particleBudget;
};

constexpr DefaultLevelRow DefaultRows[QualityLevel::DefaultLevelCount] = {
    {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 4},
    {0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 16},
    {1, 1, 0, 1, 2, 0, 1, 0, 1, 0, 0, 64},
    {2, 2, 1, 2, 2, 0, 1, 0, 1, 0, 1, 256},
    {3, 2, 2, 2, 4, 0, 2, 2, 1, 1, 1, 1024},
    {4, 2, 2, 4, 4, 0, 2, 2, 1, 1, 1, 4096},
};

}  // namespace

// auxDistance, the cascade splits, maximumLodLevel and the two upload limits are not assigned
// here; they keep the member initializers of QualityLevel in all the levels.
std::array<QualityLevel, QualityLevel::DefaultLevelCount> QualityLevel::BuildDefaultLevels()
{
    std::array<QualityLevel, DefaultLevelCount> levels;
    for (int32_t index = 0; index < DefaultLevelCount; ++index) {
        QualityLevel& level = levels[size_t(index)];
        const DefaultLevelRow& row = DefaultRows[index];
        level.name = DefaultLevelNames[size_t(index)];
        level.countOption = row.countOption;
        level.shadowMode = row.shadowMode;
        level.shadowResolution = row.shadowResolution;
        level.shadowProjection = 1;
        level.shadowCascades = row.shadowCascades;
        level.shadowDistance = DefaultShadowDistances[index];
        level.skinWeights = row.skinWeights;
        level.textureMipLimit = row.textureMipLimit;
        level.anisotropicMode = row.anisotropicMode;
        level.msaaSamples = row.msaaSamples;
        level.vSyncCount = row.vSyncCount;
        level.renderOptionA = row.renderOptionA;
        level.renderOptionB = level.renderOptionC = level.renderOptionD = row.renderOptionsBCD;
        level.lodBias = DefaultLodBiases[index];
        level.particleBudget = row.particleBudget;
    }
    return levels;
}

void QualityLevel::MakeConsistent()
{
    countOption = std::max(countOption, 0);
    shadowMode = std::clamp(shadowMode, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = std::clamp(shadowCascades, 1, 4);
    // After the clamp, 3 is the one value left that is not 1, 2 or 4, so it drops to 2.
    if (shadowCascades == 3)
        shadowCascades = 2;
    // Rounds down to 0, 2, 4 or 8: 1 gives 0, 3 gives 2, 7 gives 4 and 16 gives 8.
    msaaSamples = msaaSamples < 2 ? 0 : msaaSamples < 4 ? 2 : msaaSamples < 8 ? 4 : 8;
    // The negated tests also turn NaN into 0.
    if (!(shadowDistance >= 0.0f))
        shadowDistance = 0.0f;
    if (!(auxDistance >= 0.0f))
        auxDistance = 0.0f;
    skinWeights = std::clamp(skinWeights, 1, 4);
    if (skinWeights == 3)
        skinWeights = 2;
    textureMipLimit = std::clamp(textureMipLimit, 0, 10);
    anisotropicMode = std::clamp(anisotropicMode, 0, 2);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
    // Negated for the same reason as the distance tests: NaN, like zero or a negative bias,
    // becomes LodBiasMinimum.
    if (!(double(lodBias) > double(LodBiasMinimum)))
        lodBias = LodBiasMinimum;
    maximumLodLevel = std::clamp(maximumLodLevel, 0, 7);
}
