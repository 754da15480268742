/*
 * Checks the particle store, which keeps one array per property and processes particles in groups
 * of four. Some streams are present from the start, others appear only when a feature is enabled,
 * and then they have to be filled to match the particles already there. Records are the
 * per-particle view: reading gathers the streams and supplies neutral values for absent ones,
 * while writing spreads a record over the present streams. The last test covers the single stream
 * underneath, including memory it does not own.
 */
#include "modules/particles/particle_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "modules/particles/particle_constants.h"

namespace {

// A store of n particles whose always-present streams hold recognisable values: particle i
// has position (i, 10 + i, 20 + i), size 1 + i, seed 1000 + i, age fraction 0.1.
void Fill(ParticleData& data, uint32_t n)
{
    data.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            data.position[axis].Floats()[i] = float(10 * axis + i);
            data.velocity[axis].Floats()[i] = float(axis + 1);
            data.animatedVelocity[axis].Floats()[i] = 0.0f;
        }
        // Only the z rotation and the x size exist by default; the other axes come with the 3D
        // options.
        data.rotation[2].Floats()[i] = 0.5f;
        data.size[0].Floats()[i] = 1.0f + float(i);
        data.color.Words()[i] = 0xFF00FF00u;
        data.randomSeed.Words()[i] = 1000u + i;
        data.ageFraction.Floats()[i] = 0.1f;
        data.inverseStartLifetime.Floats()[i] = 0.5f;
    }
}

bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

TEST(ParticleDataTest, CapacityGrowsInGroupsOf32AndStreamsStayAligned)
{
    ParticleData data;
    EXPECT_EQ(data.refCount.load(), 1);
    // 33 particles need a second block of 32, hence the capacity of 64.
    Fill(data, 33);
    EXPECT_EQ(data.Capacity(), 64u);
    ParticleStream* streams[ParticleData::MaxStreams];
    const uint32_t n = data.PresentStreams(streams);
    // Nine streams for position, velocity and animated velocity, one for rotation z, one for size
    // x, and four for colour, seed, age fraction and inverse lifetime.
    EXPECT_EQ(n, 9u + 1u + 1u + 4u);
    for (uint32_t s = 0; s < n; ++s) {
        EXPECT_EQ(streams[s]->Count(), 33u) << s;
        EXPECT_TRUE(Aligned16(streams[s]->Floats())) << s;
    }
    data.Resize(2);
    EXPECT_EQ(data.Capacity(), 64u) << "capacity never shrinks";
}

TEST(ParticleDataTest, ResizeToTheCurrentCountLeavesCustomDataAlone)
{
    ParticleData data;
    Fill(data, 3);
    const Vector4f values[5] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}, {4, 4, 4, 4}, {7, 7, 7, 7}};
    // Five values are accepted for three particles. The row's size stays 3, and the last two
    // values lie beyond it in the reserved room.
    EXPECT_EQ(data.SetCustomData(values, 0, 5), 5u);
    // More values than particles: all kept in the reserved room, the size is the count.
    EXPECT_EQ(data.customData[0].Size(), 3u);
    EXPECT_EQ(data.customData[0].Data()[4].x, 7.0f);
    data.customData[0][1].y = 42.0f;
    // Resizing to the same count must not refill the row, so the 42 written directly survives.
    data.Resize(3);
    EXPECT_EQ(data.customData[0].Size(), 3u);
    EXPECT_EQ(data.customData[0][1].y, 42.0f);
    EXPECT_EQ(data.customData[0][2].z, 9.0f);
}

TEST(ParticleDataTest, CustomDataCopiesNoMoreThanTheCallersRoomAndOnlyRowsZeroAndOne)
{
    ParticleData data;
    Fill(data, 4);
    const Vector4f values[4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
    data.SetCustomData(values, 1, 4);
    Vector4f out[3] = {};
    Vector4f sentinel{-1, -1, -1, -1};
    // The guard directly follows the room for two values, so copying a third would overwrite its
    // -1.
    struct {
        Vector4f room[2];
        Vector4f guard;
    } small{{}, sentinel};
    EXPECT_EQ(data.GetCustomData(small.room, 1, 2), 2u);
    EXPECT_EQ(small.room[1].x, 2.0f);
    EXPECT_EQ(small.guard.x, -1.0f) << "wrote past the caller's capacity";
    // Only rows 0 and 1 exist. Other indices are turned down with a count of 0, for reading as
    // well as writing.
    EXPECT_EQ(data.GetCustomData(out, 2, 3), 0u);
    EXPECT_EQ(data.SetCustomData(values, 7, 4), 0u);
    // Writing row 1 must not allocate row 0.
    EXPECT_FALSE(data.customDataAllocated[0]);
    // A row read before any write is the particle count of zeros.
    Vector4f zeros[4];
    // Bytes of 0xFF make each float a NaN, so a zero read back can only have been written by the
    // call.
    std::memset(static_cast<void*>(zeros), 0xFF, sizeof zeros);
    EXPECT_EQ(data.GetCustomData(zeros, 0, 4), 4u);
    EXPECT_EQ(zeros[3].w, 0.0f);
}

TEST(ParticleDataTest, StreamsAddedWithParticlesTakeTheirNeutralValues)
{
    ParticleData data;
    Fill(data, 5);
    data.EnableSize3D();
    data.EnableRotationAxis();
    data.EnableBirthEmitterVelocity();
    data.EnableAngularVelocity();
    // The loop runs to the capacity, not the count, because the padding lanes must hold neutral
    // values too. Sizes are compared as words, so even leftover bits in the padding have to match
    // exactly.
    for (uint32_t i = 0; i < data.Capacity(); ++i) {
        EXPECT_EQ(data.size[1].Words()[i], data.size[0].Words()[i]) << i;
        EXPECT_EQ(data.size[2].Words()[i], data.size[0].Words()[i]) << i;
        EXPECT_EQ(data.rotationAxis[2].Floats()[i], kParticleDefaultAxis[2]) << "padding lane " << i;
        EXPECT_EQ(data.birthEmitterVelocity[0].Floats()[i], 0.0f);
    }
    EXPECT_EQ(data.size[1].Count(), 5u);

    // Rotation 3D after angular velocity brings angular x and y, zeroed, and keeps z.
    data.angularVelocity[2].Floats()[3] = 2.5f;
    data.EnableRotation3D();
    EXPECT_EQ(data.angularVelocity[0].Count(), 5u);
    EXPECT_EQ(data.angularVelocity[1].Floats()[4], 0.0f);
    EXPECT_EQ(data.rotation[0].Floats()[2], 0.0f);
    EXPECT_EQ(data.angularVelocity[2].Floats()[3], 2.5f);
    ParticleStream* streams[ParticleData::MaxStreams];
    // Everything is enabled now except the two sub-emitter streams.
    EXPECT_EQ(data.PresentStreams(streams), ParticleData::MaxStreams - 2);
}

TEST(ParticleDataTest, RecordsReadAbsentGroupsAsNeutralValues)
{
    ParticleData data;
    Fill(data, 2);
    ParticleRecord record;
    // The record is filled with junk first, so a field that the read skips does not pass for a
    // neutral value.
    std::memset(&record, 0x7F, sizeof record);
    // The room comes first, then the index of the first particle, so this reads particle 1 only.
    ASSERT_EQ(data.GetParticles(&record, 1, 1), 1u);
    EXPECT_EQ(record.position[1], 11.0f);
    for (uint32_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(record.rotationAxis[axis], kParticleDefaultAxis[axis]);
        // Without 3D size, the x size of 1 + 1 = 2 stands in for the other axes as well.
        EXPECT_EQ(record.size[axis], 2.0f);
        EXPECT_EQ(record.birthEmitterVelocity[axis], 0.0f);
        // Without angular velocity the words are written as zeros, not left as they were.
        EXPECT_EQ(record.angularVelocity[axis], 0.0f);
    }
    EXPECT_EQ(record.rotation[0], 0.0f);
    EXPECT_EQ(record.rotation[2], 0.5f);
    EXPECT_EQ(record.randomSeed, 1001u);
    EXPECT_FLOAT_EQ(record.startLifetime, 2.0f);
    // The start lifetime is 1 / 0.5 = 2. At age fraction 0.1, 2 * 0.9 = 1.8 of it remains.
    EXPECT_FLOAT_EQ(record.remainingLifetime, 1.8f);
    EXPECT_EQ(record.subEmitterValues[1], 0.0f);
    // Past the count nothing is read.
    EXPECT_EQ(data.GetParticles(&record, 4, 1), 1u);
    EXPECT_EQ(data.GetParticles(&record, 1, 2), 0u);
}

TEST(ParticleDataTest, RecordsWrittenBackConvertLifetimesToAge)
{
    struct Case {
        float start;
        float remaining;
        float age;
        float inverse;
    };
    // The age is the used-up share of the lifetime: 1 left of 4 gives 1 - 1/4 = 0.75. A zero
    // lifetime would divide 0 by 0, so its age is set to 0, and the infinite inverse makes it
    // expire at the next step. An endless lifetime has inverse 0, so its age never advances.
    const Case cases[] = {
        {4.0f, 4.0f, 0.0f, 0.25f},    // a newborn
        {4.0f, 1.0f, 0.75f, 0.25f},   // three quarters through
        {0.0f, 0.0f, 0.0f, kParticleAgeUnit / 0.0f},  // dies at the next step
        {kParticleEndlessLifetime, 3.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ParticleData data;
        Fill(data, 3);
        data.SetTriggerStateBitsEnabled(true);
        // The bit starts set, so the check below proves that writing a record clears it.
        data.triggerStateBits.BitAt(1) = true;
        ParticleRecord record{};
        record.startLifetime = c.start;
        record.remainingLifetime = c.remaining;
        record.angularVelocity[2] = 9.0f;
        // This value has nowhere to go while the store has no y size stream; writing a record does
        // not enable one.
        record.size[1] = 7.0f;
        ASSERT_EQ(data.SetParticles(&record, 1, 1), 1u);
        EXPECT_EQ(data.ageFraction.Floats()[1], c.age) << c.start;
        EXPECT_EQ(data.inverseStartLifetime.Floats()[1], c.inverse) << c.start;
        EXPECT_FALSE(data.triggerStateBits[1]);
        EXPECT_EQ(data.size[1].Count(), 0u) << "absent streams are not written";
        EXPECT_EQ(data.SetParticles(&record, 1, 3), 0u);
    }
}

TEST(ParticleDataTest, CopyParticleMovesEveryPresentPartIncludingTheTriggerBit)
{
    ParticleData data;
    Fill(data, 6);
    data.EnableLightBits();
    data.SetTriggerStateBitsEnabled(true);
    data.SetSubEmitterStreamCount(2);
    data.subEmitterStreams[1].Floats()[5] = 3.0f;
    data.lightBits.BitAt(5) = true;
    data.triggerStateBits.BitAt(5) = true;
    const Vector4f custom[6] = {{}, {}, {}, {}, {}, {6, 6, 6, 6}};
    data.SetCustomData(custom, 0, 6);

    // The destination comes first, then the source. Particle 5 is copied over particle 1, and the
    // count stays the same.
    data.CopyParticle(1, 5);
    EXPECT_EQ(data.position[2].Floats()[1], 25.0f);
    EXPECT_EQ(data.randomSeed.Words()[1], 1005u);
    EXPECT_EQ(data.subEmitterStreams[1].Floats()[1], 3.0f);
    EXPECT_TRUE(data.lightBits[1]);
    EXPECT_TRUE(data.triggerStateBits[1]);
    EXPECT_EQ(data.customData[0][1].x, 6.0f);
    EXPECT_EQ(data.ParticleCount(), 6u);
}

TEST(ParticleDataTest, TriggerBitsFollowTheCountAndAreFreedWhenOff)
{
    ParticleData data;
    Fill(data, 3);
    data.SetTriggerStateBitsEnabled(true);
    EXPECT_EQ(data.triggerStateBits.BitCount(), 3u);
    data.Resize(40);
    // The bit array may hold more bits than there are particles, so only the lower limit is
    // checked.
    EXPECT_GE(data.triggerStateBits.BitCount(), 40u);
    data.SetTriggerStateBitsEnabled(false);
    EXPECT_EQ(data.triggerStateBits.BitCount(), 0u);
    EXPECT_EQ(data.triggerStateBits.Words(), nullptr);
}

TEST(ParticleDataTest, SubEmitterStreamCountIsClampedAndKeepsBuffersWhenLowered)
{
    ParticleData data;
    Fill(data, 4);
    data.SetSubEmitterStreamCount(9);
    // Asking for 9 is clamped to 2.
    EXPECT_EQ(data.subEmitterStreamCount, 2u);
    data.subEmitterStreams[0].Floats()[2] = 1.5f;
    data.SetSubEmitterStreamCount(0);
    // Lowering the count keeps the memory, so raising it again can reuse it. The old contents do
    // not count, which is why the 1.5 reads as 0 afterwards.
    EXPECT_NE(data.subEmitterStreams[0].Floats(), nullptr);
    data.SetSubEmitterStreamCount(1);
    EXPECT_EQ(data.subEmitterStreams[0].Floats()[2], 0.0f) << "raised again: added zero-filled";
}

TEST(ParticleDataTest, GroupWritesTouchTheirFourLanes)
{
    ParticleData data;
    Fill(data, 8);
    const float x[4] = {1, 1, 1, 1};
    const float y[4] = {0, 1, 2, 3};
    const float z[4] = {0, 0, 0, -20};
    // The first argument is a group, not a particle: group 1 covers lanes 4 to 7. Lane 7 gets y =
    // 17 + 3 = 20 and z = 27 - 20 = 7, while lane 3 before it keeps its 3.
    data.AddToPositions(1, x, y, z);
    EXPECT_EQ(data.position[0].Floats()[4], 5.0f);
    EXPECT_EQ(data.position[1].Floats()[7], 20.0f);
    EXPECT_EQ(data.position[2].Floats()[7], 7.0f);
    EXPECT_EQ(data.position[0].Floats()[3], 3.0f);
    // This overwrites instead of adding, and stops at lane 3: lane 4 still holds the filled value
    // 2.
    ParticleData::SetGroup3(data.velocity, 0, x, y, z);
    EXPECT_EQ(data.velocity[1].Floats()[3], 3.0f);
    EXPECT_EQ(data.velocity[1].Floats()[4], 2.0f);
}

TEST(ParticleStreamTest, ABorrowedBufferIsCopiedOutAndNeverFreed)
{
    alignas(16) float external[4] = {1, 2, 3, 4};
    ParticleStream stream;
    stream.Borrow(external, 4);
    EXPECT_TRUE(stream.IsBorrowed());
    EXPECT_EQ(stream.Capacity(), 4u);
    // The request fits into the borrowed capacity, so the stream goes on using the outside memory.
    stream.Reserve(4);
    EXPECT_EQ(stream.Floats(), external);
    // Growing past the borrowed buffer copies the contents into memory of the stream's own. From
    // then on, writes no longer reach the outside array.
    stream.Reserve(32);
    EXPECT_FALSE(stream.IsBorrowed());
    EXPECT_NE(stream.Floats(), external);
    EXPECT_EQ(stream.Floats()[3], 4.0f);
    EXPECT_EQ(stream.Count(), 4u);
    EXPECT_TRUE(Aligned16(stream.Floats()));
    stream.Floats()[0] = 9.0f;
    EXPECT_EQ(external[0], 1.0f);
}

}  // namespace
