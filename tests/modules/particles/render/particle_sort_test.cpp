// The draw order of particles: depth keys before the camera, remaining life and age, the
// unsigned comparison of the key patterns, the padding entries, and a large unordered set
// against the standard sort with the same predicate.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "modules/particles/particle_data.h"
#include "modules/particles/render/particle_sort.h"

namespace {

void FillStore(ParticleData& data, const std::vector<float>& z, const std::vector<float>& ages)
{
    data.Resize(uint32_t(z.size()));
    for (uint32_t i = 0; i < z.size(); ++i) {
        data.position[0].Floats()[i] = 0.0f;
        data.position[1].Floats()[i] = 0.0f;
        data.position[2].Floats()[i] = z[i];
        data.ageFraction.Floats()[i] = ages.empty() ? 0.0f : ages[i];
    }
}

std::vector<float> SortedKeys(const ParticleData& data, uint16_t mode, std::vector<ParticleSortEntry>& entries)
{
    entries.assign((data.ParticleCount() + 3) & ~3u, ParticleSortEntry{0, 0.0f});
    // An identity camera: the depth is the simulation-space z.
    const Matrix4x4f identity;
    ParticleSort::SortParticles(identity, identity, data, mode, entries.data());
    std::vector<float> keys;
    for (uint32_t i = 0; i < data.ParticleCount(); ++i)
        keys.push_back(entries[i].key);
    return keys;
}

TEST(ParticleSortTest, DepthKeysPutNegativeDepthsFirstMostNegativeLeading)
{
    ParticleData data;
    FillStore(data, {2.0f, -1.0f, 7.0f, -5.0f, 3.0f}, {});
    std::vector<ParticleSortEntry> entries;
    EXPECT_EQ(SortedKeys(data, ParticleRenderSettings::ByDepth, entries),
              (std::vector<float>{-5.0f, -1.0f, 7.0f, 3.0f, 2.0f}));
    EXPECT_EQ(entries[0].index, 3u);
    // The entries up to the next multiple of 4 copy the last one.
    for (uint32_t i = 5; i < 8; ++i) {
        EXPECT_EQ(entries[i].index, entries[4].index);
        EXPECT_EQ(entries[i].key, entries[4].key);
    }
}

TEST(ParticleSortTest, LifeAndAgeKeysOrderFalling)
{
    ParticleData data;
    FillStore(data, {0.0f, 0.0f, 0.0f, 0.0f}, {0.25f, 0.75f, 0.5f, 1.5f});
    std::vector<ParticleSortEntry> entries;
    // Remaining life: max(0, 1 - age).
    EXPECT_EQ(SortedKeys(data, ParticleRenderSettings::ByRemainingLife, entries),
              (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(SortedKeys(data, ParticleRenderSettings::ByAge, entries),
              (std::vector<float>{1.5f, 0.75f, 0.5f, 0.25f}));
}

TEST(ParticleSortTest, DepthsBeyondTheLimitAndNotANumberSortAsTheLimit)
{
    ParticleData data;
    FillStore(data, {1.0e38f, NAN, -2.0f}, {});
    std::vector<ParticleSortEntry> entries;
    const std::vector<float> keys = SortedKeys(data, ParticleRenderSettings::ByDepth, entries);
    EXPECT_EQ(keys[0], -2.0f);
    EXPECT_EQ(keys[1], ParticleSort::DepthLimit);
    EXPECT_EQ(keys[2], ParticleSort::DepthLimit);
}

TEST(ParticleSortTest, ALargeSetMatchesTheStandardSortWithTheSamePredicate)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> depth(-100.0f, 100.0f);
    std::vector<ParticleSortEntry> entries(10001);
    for (uint32_t i = 0; i < entries.size(); ++i)
        entries[i] = ParticleSortEntry{i, depth(generator)};
    std::vector<ParticleSortEntry> expected = entries;
    std::sort(expected.begin(), expected.end(), ParticleSortEntry::GreaterKey);
    ParticleSort::OrderEntries(entries.data(), uint32_t(entries.size()));
    for (uint32_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(entries[i].key, expected[i].key) << i;
}

}  // namespace
