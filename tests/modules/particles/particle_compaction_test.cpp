/*
 * Checks the removal of dead particles, which fills each hole with a particle taken from the end
 * instead of shifting the rest down. Survivors can therefore change order, so the tests give each
 * particle its index as seed and compare sorted seeds. Other streams and the trigger bits are then
 * checked against the seed, since they have to move along with it.
 */
#include "modules/particles/particle_compaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "modules/particles/particle_data.h"

namespace {

// A store whose particle i has seed i and the given age fraction.
void Build(ParticleData& data, const std::vector<float>& ages)
{
    data.Resize(uint32_t(ages.size()));
    for (uint32_t i = 0; i < ages.size(); ++i) {
        data.randomSeed.Words()[i] = i;
        data.ageFraction.Floats()[i] = ages[i];
        // Position x repeats the seed, so a stream left behind by a move shows up as a mismatch.
        data.position[0].Floats()[i] = float(i);
    }
}

std::vector<uint32_t> SortedSeeds(const ParticleData& data)
{
    std::vector<uint32_t> seeds(data.randomSeed.Words(), data.randomSeed.Words() + data.ParticleCount());
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

TEST(ParticleCompactionTest, KeepsExactlyTheLivingWhateverMovesInFromTheEnd)
{
    // Any age fraction above 1 is dead; exactly 1 still lives, as a row below checks.
    const float dead = 1.5f;
    struct Case {
        const char* name;
        std::vector<float> ages;
        std::vector<uint32_t> survivors;
    };
    const Case cases[] = {
        {"nothing dead", {0.1f, 0.2f, 0.3f}, {0, 1, 2}},
        {"all dead", {dead, dead, dead, dead, dead}, {}},
        // The first group's replacements from the end are dead too: all go before group 1.
        {"dead replacements", {dead, dead, dead, dead, 0.5f, dead, dead, dead, dead}, {4}},
        {"last of a group", {0.1f, 0.1f, 0.1f, dead}, {0, 1, 2}},
        {"exactly the threshold lives", {1.0f, dead, 0.0f}, {0, 2}},
        {"scattered", {dead, 0.2f, dead, 0.4f, 0.5f, dead, 0.7f}, {1, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        ParticleData data;
        Build(data, c.ages);
        const uint32_t count = KillDeadParticles(data, 0);
        EXPECT_EQ(count, c.survivors.size()) << c.name;
        EXPECT_EQ(data.ParticleCount(), count) << c.name;
        EXPECT_EQ(SortedSeeds(data), c.survivors) << c.name;
        // Every stream moved together: position x still names the particle.
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(data.position[0].Floats()[i], float(data.randomSeed.Words()[i])) << c.name;
    }
}

TEST(ParticleCompactionTest, ParticlesBeforeTheFirstIndexAreNotTested)
{
    ParticleData data;
    // Particles 0 and 1 are past their age but lie before the first index of 2, so they stay. Of
    // the tested ones only particle 3 is dead, which leaves five.
    Build(data, {1.5f, 1.5f, 0.3f, 1.5f, 0.1f, 0.2f});
    EXPECT_EQ(KillDeadParticles(data, 2), 5u);
    EXPECT_EQ(data.randomSeed.Words()[0], 0u);
    EXPECT_EQ(data.randomSeed.Words()[1], 1u);
    EXPECT_EQ(SortedSeeds(data), (std::vector<uint32_t>{0, 1, 2, 4, 5}));
}

TEST(ParticleCompactionTest, TheMovedParticleTakesItsOwnTriggerState)
{
    ParticleData data;
    // Only particle 0 is dead, so the last one, particle 4, moves into its place.
    Build(data, {1.5f, 0.1f, 0.1f, 0.1f, 0.1f});
    data.SetTriggerStateBitsEnabled(true);
    // The two bits differ, so a stale bit left in lane 0 would be noticed.
    data.triggerStateBits.BitAt(0) = true;   // the dead particle was inside a trigger
    data.triggerStateBits.BitAt(4) = false;  // the one moved over it was not
    KillDeadParticles(data, 0);
    EXPECT_EQ(data.randomSeed.Words()[0], 4u);
    EXPECT_FALSE(data.triggerStateBits[0]);
}

}  // namespace
