// The replacement of all particles from script records, checked against a record-by-record
// reference: each record copied, clamped as emission clamps it, its optional streams added
// as it comes and written on its own, then the dead killed and the bounds measured. Random
// runs (lengths, optional streams, special values, records that die) over systems in the
// same prior state must leave every stream's bytes, the side data and the bounds identical.

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "modules/particles/particle_compaction.h"
#include "objects/object_destruction.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// The streams a replacing record needs, as the system adds them for a script's record.
void ReferenceAdjustStreams(ParticleSystem& system, const ParticleRecord& record)
{
    ParticleData& data = system.GetData();
    ParticleSystemState& state = system.GetState();
    const float* spin = record.angularVelocity;
    if (record.rotation[0] != 0.0f || record.rotation[1] != 0.0f || spin[0] != 0.0f || spin[1] != 0.0f) {
        data.EnableRotation3D();
        state.keepRotation3D = true;
    }
    if (record.size[0] != record.size[1] || record.size[0] != record.size[2]) {
        data.EnableSize3D();
        state.keepSize3D = true;
    }
    data.EnableRotationAxis();
}

uint32_t ReferenceSetParticles(ParticleSystem& system, const ParticleRecord* given, uint32_t length, uint32_t n)
{
    ParticleData& data = system.GetData();
    n = given != nullptr ? std::min(n, length) : 0u;
    system.GetState().proceduralSuspended = true;
    data.EnableRotationAxis();
    data.SetSubEmitterStreamCount(ParticleData::MaxSubEmitterStreams);
    data.Reserve(n);
    data.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        ParticleRecord record = given[i];
        system.PrepareRecordForEmit(record);
        ReferenceAdjustStreams(system, record);
        data.SetParticles(&record, 1, i);
    }
    KillDeadParticles(data, 0);
    system.ComputeBounds();
    if (ParticleRenderer* renderer = system.GetRenderer()) {
        system.ComputeMatrices();
        renderer->SetBounds(system.ComputeWorldBounds());
    }
    return data.ParticleCount();
}

bool SameBits(const void* a, const void* b, size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

void ExpectSameSystems(ParticleSystem& actual, ParticleSystem& expected)
{
    ParticleData& a = actual.GetData();
    ParticleData& e = expected.GetData();
    ASSERT_EQ(a.ParticleCount(), e.ParticleCount());
    ASSERT_EQ(a.Capacity(), e.Capacity());
    EXPECT_EQ(a.hasRotationAxis, e.hasRotationAxis);
    EXPECT_EQ(a.hasAngularVelocity, e.hasAngularVelocity);
    EXPECT_EQ(a.hasRotation3D, e.hasRotation3D);
    EXPECT_EQ(a.hasSize3D, e.hasSize3D);
    EXPECT_EQ(a.hasBirthEmitterVelocity, e.hasBirthEmitterVelocity);
    EXPECT_EQ(a.subEmitterStreamCount, e.subEmitterStreamCount);
    ParticleStream* aStreams[ParticleData::MaxStreams];
    ParticleStream* eStreams[ParticleData::MaxStreams];
    const uint32_t streamCount = a.PresentStreams(aStreams);
    ASSERT_EQ(streamCount, e.PresentStreams(eStreams));
    // Every stream up to the count. Past it a stream holds what neither replacement wrote
    // (memory never written, or an earlier run's particles), which nothing reads as particles.
    for (uint32_t s = 0; s < streamCount; ++s)
        EXPECT_TRUE(SameBits(aStreams[s]->Words(), eStreams[s]->Words(), sizeof(uint32_t) * a.ParticleCount()))
            << "stream " << s << " of " << streamCount;
    // The padding lanes up to the end of the last group of four, which the four-lane kernels
    // read, in the streams the bounds pass pads.
    const uint32_t count = a.ParticleCount();
    const uint32_t groupEnd = (count + 3) & ~3u;
    auto expectSamePadding = [&](ParticleStream& actualStream, ParticleStream& expectedStream, const char* name) {
        EXPECT_TRUE(SameBits(actualStream.Words() + count, expectedStream.Words() + count,
                             sizeof(uint32_t) * (groupEnd - count)))
            << "padding of " << name;
    };
    for (int axis = 0; axis < 3; ++axis) {
        expectSamePadding(a.position[axis], e.position[axis], "position");
        expectSamePadding(a.velocity[axis], e.velocity[axis], "velocity");
        expectSamePadding(a.animatedVelocity[axis], e.animatedVelocity[axis], "animated velocity");
    }
    for (int axis = 0; axis < (a.hasSize3D ? 3 : 1); ++axis)
        expectSamePadding(a.size[axis], e.size[axis], "size");
    for (int axis = a.hasRotation3D ? 0 : 2; axis < 3; ++axis)
        expectSamePadding(a.rotation[axis], e.rotation[axis], "rotation");
    expectSamePadding(a.ageFraction, e.ageFraction, "age fraction");
    ASSERT_EQ(a.hasTriggerStateBits, e.hasTriggerStateBits);
    for (uint32_t i = 0; a.hasTriggerStateBits && i < a.ParticleCount(); ++i)
        EXPECT_EQ(a.triggerStateBits[i], e.triggerStateBits[i]) << "trigger bit " << i;
    for (uint32_t row = 0; row < 2; ++row) {
        ASSERT_EQ(a.customData[row].Size(), e.customData[row].Size());
        EXPECT_TRUE(SameBits(a.customData[row].Data(), e.customData[row].Data(),
                             sizeof(Vector4f) * a.customData[row].Size()));
    }
    const ParticleSystemState& as = actual.GetState();
    const ParticleSystemState& es = expected.GetState();
    EXPECT_EQ(as.keepRotation3D, es.keepRotation3D);
    EXPECT_EQ(as.keepSize3D, es.keepSize3D);
    EXPECT_EQ(as.proceduralSuspended, es.proceduralSuspended);
    EXPECT_TRUE(SameBits(&as.maxScriptParticleSize, &es.maxScriptParticleSize, sizeof(float)));
    EXPECT_TRUE(SameBits(&as.boundsMin, &es.boundsMin, sizeof(Vector3f)));
    EXPECT_TRUE(SameBits(&as.boundsMax, &es.boundsMax, sizeof(Vector3f)));
    ASSERT_NE(actual.GetRenderer(), nullptr);
    EXPECT_TRUE(SameBits(&actual.GetRenderer()->GetBounds(), &expected.GetRenderer()->GetBounds(), sizeof(AABB)));
}

// Records of a run: each optional quantity present with its own chance and, when a run asks
// for it, only from a given record on, so that streams are added part-way through.
struct RunShape {
    uint32_t length;
    uint32_t rotationFrom;  // the first record with a 3D rotation or spin; length: none
    uint32_t sizeFrom;      // the first record with unequal sizes
    float deathChance;
    float specialChance;    // of a value from the special table
};

class RecordMaker {
public:
    explicit RecordMaker(uint32_t seed) : random(seed) {}

    float Value(float specialChance)
    {
        static const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1.0e30f, -1.0e30f,
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::denorm_min()};
        if (Chance(specialChance))
            return specials[random() % (sizeof(specials) / sizeof(specials[0]))];
        return std::uniform_real_distribution<float>(-50.0f, 50.0f)(random);
    }
    bool Chance(float p) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random) < p; }

    std::vector<ParticleRecord> Run(const RunShape& shape)
    {
        std::vector<ParticleRecord> records(shape.length);
        for (uint32_t i = 0; i < shape.length; ++i) {
            ParticleRecord& r = records[i];
            const float special = shape.specialChance;
            for (uint32_t axis = 0; axis < 3; ++axis) {
                r.position[axis] = Value(special);
                r.velocity[axis] = Value(special);
                r.animatedVelocity[axis] = Value(special);
                r.birthEmitterVelocity[axis] = Value(special);
                r.rotationAxis[axis] = Value(special);
            }
            // Before the run's first 3D record the x and y words are zeros of either sign.
            const bool rotated = i >= shape.rotationFrom && Chance(0.5f);
            for (uint32_t axis = 0; axis < 2; ++axis) {
                r.rotation[axis] = rotated ? Value(special) : (Chance(0.5f) ? -0.0f : 0.0f);
                r.angularVelocity[axis] = rotated ? Value(special) : (Chance(0.5f) ? -0.0f : 0.0f);
            }
            if (i == shape.rotationFrom)
                r.rotation[1] = 0.25f;
            r.rotation[2] = Value(special);
            r.angularVelocity[2] = Value(special);
            r.size[0] = Chance(0.1f) ? -0.0f : std::uniform_real_distribution<float>(0.0f, 4.0f)(random);
            const bool uneven = i >= shape.sizeFrom && (i == shape.sizeFrom || Chance(0.5f));
            r.size[1] = uneven ? Value(special) : r.size[0];
            r.size[2] = uneven ? Value(special) : r.size[0];
            r.color = uint32_t(random());
            r.randomSeed = uint32_t(random());
            const float lifetimes[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -2.0f,
                                       std::numeric_limits<float>::quiet_NaN(), 1.0e-30f};
            r.startLifetime = Chance(shape.specialChance) ? lifetimes[random() % 6]
                                                          : std::uniform_real_distribution<float>(0.01f, 10.0f)(random);
            const float start = r.startLifetime;
            if (Chance(shape.deathChance))
                r.remainingLifetime = -std::uniform_real_distribution<float>(0.0f, 5.0f)(random);
            else if (Chance(0.1f))
                r.remainingLifetime = Chance(0.5f) ? 0.0f : start * 3.0f;
            else
                r.remainingLifetime = start * std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
            r.subEmitterValues[0] = Value(special);
            r.subEmitterValues[1] = Value(special);
        }
        return records;
    }

    std::mt19937 random;
};

class ParticleSetParticlesReferenceTest : public ParticleSystemTest {
protected:
    // The same prior state on both systems: optional streams, side data and particles of an
    // earlier replacement.
    static void Prepare(ParticleSystem& system, uint32_t variant, const std::vector<ParticleRecord>& earlier,
                        bool stretched)
    {
        ParticleData& data = system.GetData();
        if (stretched)
            system.GetRenderer()->settings.renderMode = ParticleRenderer::StretchedBillboard;
        if ((variant & 1) != 0) {
            data.EnableAngularVelocity();
            data.EnableBirthEmitterVelocity();
        }
        if ((variant & 2) != 0) {
            data.EnableRotation3D();
            data.EnableSize3D();
        }
        if (!earlier.empty())
            ReferenceSetParticles(system, earlier.data(), uint32_t(earlier.size()), uint32_t(earlier.size()));
        if ((variant & 4) != 0) {
            data.SetTriggerStateBitsEnabled(true);
            for (uint32_t i = 0; i < data.ParticleCount(); i += 3)
                data.triggerStateBits.BitAt(i) = true;
            const std::vector<Vector4f> custom(data.ParticleCount() + 5, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
            data.SetCustomData(custom.data(), 0, uint32_t(custom.size()));
        }
    }
};

TEST_F(ParticleSetParticlesReferenceTest, RandomRunsLeaveWhatTheRecordByRecordReplacementLeaves)
{
    const uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 64, 67, 130, 257};
    for (uint32_t seed = 0; seed < 96; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RecordMaker maker(seed);
        const uint32_t length = lengths[seed % (sizeof(lengths) / sizeof(lengths[0]))];
        // None, from the start, or from a random record on.
        auto firstRecord = [&]() {
            const uint32_t pick = uint32_t(maker.random() % 4);
            return pick == 0 || length == 0 ? length : (pick == 1 ? 0u : uint32_t(maker.random() % length));
        };
        RunShape shape{length, firstRecord(), firstRecord(), 0.0f, 0.0f};
        const float deaths[] = {0.0f, 0.0f, 0.05f, 0.5f, 1.0f};
        shape.deathChance = deaths[maker.random() % 5];
        shape.specialChance = maker.Chance(0.5f) ? 0.0f : 0.15f;
        const std::vector<ParticleRecord> earlier =
            maker.Chance(0.5f) ? maker.Run(RunShape{uint32_t(maker.random() % 70), 0, 40, 0.1f, 0.0f})
                               : std::vector<ParticleRecord>();
        const uint32_t variant = uint32_t(maker.random() % 8);
        const bool stretched = maker.Chance(0.3f);
        const std::vector<ParticleRecord> records = maker.Run(shape);
        // Some calls use less of the buffer than it holds.
        const uint32_t n = maker.Chance(0.2f) && length > 0 ? uint32_t(maker.random() % length) : length;

        ParticleSystem* actual = MakeSystem("actual");
        ParticleSystem* expected = MakeSystem("expected");
        Prepare(*actual, variant, earlier, stretched);
        Prepare(*expected, variant, earlier, stretched);
        const ParticleRecord* given = records.empty() ? nullptr : records.data();
        const std::vector<ParticleRecord> before = records;
        EXPECT_EQ(actual->SetParticles(given, length, n), ReferenceSetParticles(*expected, given, length, n));
        ExpectSameSystems(*actual, *expected);
        // The caller's records stay as they were: the clamp works on copies.
        EXPECT_TRUE(SameBits(records.data(), before.data(), sizeof(ParticleRecord) * records.size()));
        // A second replacement over the first one's streams, of another length.
        const std::vector<ParticleRecord> second = maker.Run(RunShape{uint32_t(maker.random() % 140), 0, 200, 0.1f, 0.1f});
        const ParticleRecord* secondGiven = second.empty() ? nullptr : second.data();
        const uint32_t secondLength = uint32_t(second.size());
        EXPECT_EQ(actual->SetParticles(secondGiven, secondLength, secondLength),
                  ReferenceSetParticles(*expected, secondGiven, secondLength, secondLength));
        ExpectSameSystems(*actual, *expected);
        DestroyEntityHierarchy(actual->GetEntity());
        DestroyEntityHierarchy(expected->GetEntity());
    }
}

}  // namespace
