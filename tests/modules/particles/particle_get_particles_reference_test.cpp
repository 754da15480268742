// Reading particles into script records, checked against a record-by-record reference that
// reads each record's words from the streams one at a time. Random stores (optional streams
// present or not, special values, runs of every length and tail, reads from any particle on)
// must give every byte of the records identical, and nothing past the caller's length written.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_record.h"

namespace {

float ReferenceRead(const ParticleStream& stream, bool present, uint32_t index, float neutral)
{
    return present ? stream.Floats()[index] : neutral;
}

uint32_t ReferenceGetParticles(const ParticleData& data, ParticleRecord* records, uint32_t n, uint32_t first)
{
    const uint32_t count = data.ParticleCount();
    const uint32_t written = first < count ? std::min(n, count - first) : 0;
    const bool angular3D = data.hasAngularVelocity && data.hasRotation3D;
    for (uint32_t r = 0; r < written; ++r) {
        const uint32_t p = first + r;
        ParticleRecord& record = records[r];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            record.position[axis] = data.position[axis].Floats()[p];
            record.velocity[axis] = data.velocity[axis].Floats()[p];
            record.animatedVelocity[axis] = data.animatedVelocity[axis].Floats()[p];
            record.birthEmitterVelocity[axis] =
                ReferenceRead(data.birthEmitterVelocity[axis], data.hasBirthEmitterVelocity, p, 0.0f);
            record.rotationAxis[axis] =
                ReferenceRead(data.rotationAxis[axis], data.hasRotationAxis, p, kParticleDefaultAxis[axis]);
        }
        record.rotation[0] = ReferenceRead(data.rotation[0], data.hasRotation3D, p, 0.0f);
        record.rotation[1] = ReferenceRead(data.rotation[1], data.hasRotation3D, p, 0.0f);
        record.rotation[2] = data.rotation[2].Floats()[p];
        record.angularVelocity[0] = ReferenceRead(data.angularVelocity[0], angular3D, p, 0.0f);
        record.angularVelocity[1] = ReferenceRead(data.angularVelocity[1], angular3D, p, 0.0f);
        record.angularVelocity[2] = ReferenceRead(data.angularVelocity[2], data.hasAngularVelocity, p, 0.0f);
        const float sizeX = data.size[0].Floats()[p];
        record.size[0] = sizeX;
        record.size[1] = ReferenceRead(data.size[1], data.hasSize3D, p, sizeX);
        record.size[2] = ReferenceRead(data.size[2], data.hasSize3D, p, sizeX);
        record.color = data.color.Words()[p];
        record.randomSeed = data.randomSeed.Words()[p];
        const float startLifetime = kParticleAgeUnit / data.inverseStartLifetime.Floats()[p];
        record.startLifetime = startLifetime;
        record.remainingLifetime =
            startLifetime * (1.0f - data.ageFraction.Floats()[p] * kParticleInverseEndOfLife);
        for (uint32_t k = 0; k < ParticleData::MaxSubEmitterStreams; ++k)
            record.subEmitterValues[k] =
                ReferenceRead(data.subEmitterStreams[k], k < data.subEmitterStreamCount, p, 0.0f);
    }
    return written;
}

class StoreMaker {
public:
    explicit StoreMaker(uint32_t seed) : random(seed) {}

    bool Chance(float p) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random) < p; }

    // Words copied as they are may hold any bits, NaNs with payloads included.
    float CopiedValue(float specialChance)
    {
        static const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1.0e30f, -1.0e30f,
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::denorm_min(),
                                         std::bit_cast<float>(0x7f800001u), std::bit_cast<float>(0xffc12345u)};
        if (Chance(specialChance))
            return specials[random() % (sizeof(specials) / sizeof(specials[0]))];
        return std::uniform_real_distribution<float>(-50.0f, 50.0f)(random);
    }

    // The words the lifetimes are made from. One NaN only: with two NaN operands the one
    // whose payload survives depends on the operand order, which is not the point here.
    float LifetimeValue(float specialChance, float low, float high)
    {
        static const float specials[] = {0.0f, -0.0f, 1.0f, 2.0f, 1.0e30f, -1.0e-30f,
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::denorm_min()};
        if (Chance(specialChance))
            return specials[random() % (sizeof(specials) / sizeof(specials[0]))];
        return std::uniform_real_distribution<float>(low, high)(random);
    }

    // A store of `count` particles with the given optional streams, every lane of every
    // present stream (padding included) random.
    void Fill(ParticleData& data, uint32_t count, uint32_t variant, float specialChance)
    {
        if ((variant & 1) != 0)
            data.EnableRotationAxis();
        if ((variant & 2) != 0)
            data.EnableAngularVelocity();
        if ((variant & 4) != 0)
            data.EnableRotation3D();
        if ((variant & 8) != 0)
            data.EnableSize3D();
        if ((variant & 16) != 0)
            data.EnableBirthEmitterVelocity();
        data.SetSubEmitterStreamCount(uint32_t(random() % 3));
        data.Reserve(count);
        data.Resize(count);
        ParticleStream* streams[ParticleData::MaxStreams];
        const uint32_t streamCount = data.PresentStreams(streams);
        for (uint32_t s = 0; s < streamCount; ++s) {
            ParticleStream& stream = *streams[s];
            for (uint32_t i = 0; i < data.Capacity(); ++i) {
                if (&stream == &data.color || &stream == &data.randomSeed)
                    stream.Words()[i] = uint32_t(random());
                else if (&stream == &data.ageFraction)
                    stream.Floats()[i] = LifetimeValue(specialChance, 0.0f, 1.2f);
                else if (&stream == &data.inverseStartLifetime)
                    stream.Floats()[i] = LifetimeValue(specialChance, 0.01f, 20.0f);
                else
                    stream.Floats()[i] = CopiedValue(specialChance);
            }
        }
    }

    std::mt19937 random;
};

TEST(ParticleGetParticlesReferenceTest, RandomReadsGiveTheRecordByRecordReadsBytes)
{
    const uint32_t counts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 32, 33, 63, 64, 67, 130, 257};
    for (uint32_t seed = 0; seed < 160; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        StoreMaker maker(seed);
        const uint32_t count = counts[seed % (sizeof(counts) / sizeof(counts[0]))];
        ParticleData data;
        maker.Fill(data, count, uint32_t(maker.random() % 32), maker.Chance(0.5f) ? 0.0f : 0.2f);
        // From the start or any particle (past the count too); for the whole run, part of
        // it, or more than it holds.
        const uint32_t first = maker.Chance(0.5f) ? 0u : uint32_t(maker.random() % (count + 3));
        const uint32_t n = maker.Chance(0.4f) ? count : uint32_t(maker.random() % (count + 6));
        // The caller's array holds n records; the guard past it must stay as it was.
        constexpr uint32_t Guard = 5;
        std::vector<ParticleRecord> actual(n + Guard);
        std::vector<ParticleRecord> expected(n + Guard);
        std::memset(actual.data(), 0xa5, sizeof(ParticleRecord) * actual.size());
        std::memset(expected.data(), 0xa5, sizeof(ParticleRecord) * expected.size());
        EXPECT_EQ(data.GetParticles(actual.data(), n, first), ReferenceGetParticles(data, expected.data(), n, first));
        for (uint32_t r = 0; r < actual.size(); ++r)
            EXPECT_EQ(std::memcmp(&actual[r], &expected[r], sizeof(ParticleRecord)), 0)
                << "record " << r << " of " << n << " from " << first << " of " << count;
    }
}

}  // namespace
