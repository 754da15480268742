// The legacy ellipsoid emitter: its class and defaults, the reseed on scene activation, its
// stored form in both byte orders and by name, and where and how its particles start.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "objects/type_registry.h"
#include "serialize/field_tree.h"
#include "serialize/transfer_flags.h"
#include "tests/modules/particles/legacy/legacy_emitter_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

using LegacyEllipsoidEmitterTest = LegacyEmitterTest;

// A rotation of 90 degrees about z, then 90 about x.
Matrix3x3 TurnedRotation()
{
    Matrix3x3 m;
    // The nine floats go in column by column: x turns onto z, y onto -x and z onto -y. The range
    // checks on turned particles depend on this layout, for instance a spawn point (1, 0, 0)
    // ending up at (0, 0, 1).
    const float columns[9] = {0, 0, 1, -1, 0, 0, 0, -1, 0};
    std::memcpy(m.data, columns, sizeof(columns));
    return m;
}

// Works in double and rounds only the three results to float. The length must not be zero, which
// is why the case on the y axis names the fallback direction instead of calling this.
Vector3f Unit(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    return Vector3f(float(x / length), float(y / length), float(z / length));
}

TEST_F(LegacyEllipsoidEmitterTest, TheClassIsFifteenOverTheLegacyBaseWithItsDefaults)
{
    const TypeRecord* record = TypeRegistry::FindByPersistentID(15);
    ASSERT_EQ(record, &LegacyEllipsoidEmitter::typeRecord);
    EXPECT_STREQ(record->name, "LegacyEllipsoidEmitter");
    EXPECT_STREQ(record->classNamespace, "");
    EXPECT_EQ(record->isAbstract, 0);
    EXPECT_EQ(record->classFlag2, 0);
    ASSERT_EQ(record->base, &LegacyParticleEmitter::typeRecord);
    EXPECT_EQ(record->base->isAbstract, 1);
    EXPECT_EQ(record->base->base, &Component::typeRecord);

    LegacyEllipsoidEmitter* emitter = MakeEmitter();
    EXPECT_EQ(emitter->ellipsoid, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(emitter->minEmitterRange, 0.0f);
    EXPECT_EQ(emitter->GetParticles().Size(), 0u);
    EXPECT_EQ(emitter->GetParticles().Label(), Label18);
    // With no particles the box is inverted, minimum above maximum, so it contains no point.
    EXPECT_GT(emitter->boundsMin.x, emitter->boundsMax.x);
    // The settings are moved off their defaults first, so the checks after Reset cannot pass on
    // values that were simply never changed.
    emitter->ellipsoid = Vector3f(4.0f, 4.0f, 4.0f);
    emitter->minEmitterRange = 0.5f;
    emitter->maxSize = 9.0f;
    emitter->Reset();
    EXPECT_EQ(emitter->ellipsoid, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(emitter->minEmitterRange, 0.0f);
    EXPECT_EQ(emitter->maxSize, LegacyParticleEmitter::DefaultSize);
}

TEST_F(LegacyEllipsoidEmitterTest, ASceneActivationReseedsUntilTheClassIsCleanedUp)
{
    // The state that seed 3 gives: the seed itself, then three words each derived from the one
    // before.
    const RandomState seeded{3u, 0x44169C30u, 0x7BD14EF1u, 0xB16A1E16u};
    const RandomState scrambled{1u, 2u, 3u, 4u};
    // The state is overwritten before each activation, so the first check proves that the callback
    // wrote it and the second that nothing did. The fixture puts the saved state back in TearDown.
    LegacyEmitterRandom::Shared() = scrambled;
    GlobalCallbacks::Get().Invoke<GlobalList::SceneActivatedSingle>();
    EXPECT_TRUE(SameState(LegacyEmitterRandom::Shared(), seeded));

    // Stopping the startup has to take the reseed out of the callback list. The same invoke then
    // finds nothing that touches the shared state.
    startup.Stop();
    LegacyEmitterRandom::Shared() = scrambled;
    GlobalCallbacks::Get().Invoke<GlobalList::SceneActivatedSingle>();
    EXPECT_TRUE(SameState(LegacyEmitterRandom::Shared(), scrambled));
}

// ---- Stored form ---------------------------------------------------------------------------

struct StoredValues {
    // No two neighbouring floats in stored order are equal, so two fields written or read in the
    // wrong order show up as a mismatch. The ellipsoid and the minimum range also differ from
    // their defaults of 1 and 0, so a read that skips them is caught.
    float minSize = 0.25f, maxSize = 1.5f;
    Vector3f tangentVelocity{1.0f, -2.0f, 3.0f};
    Vector3f randomVelocity{0.5f, 0.75f, -0.125f};
    uint8_t randomRotation = 1;
    float randomAngularVelocity = 45.0f, angularVelocity = -90.0f;
    uint8_t emitterFlag = 1;
    Vector3f ellipsoid{2.0f, 0.5f, 7.0f};
    float minEmitterRange = 0.375f;
};

// Sets the ten settings that OwnBytes lays out and leaves the component's part as it was created.
// A new stored field has to be added here, in ExpectStored and in OwnBytes together.
void Store(const StoredValues& v, LegacyEllipsoidEmitter& e)
{
    e.minSize = v.minSize;
    e.maxSize = v.maxSize;
    e.tangentVelocity = v.tangentVelocity;
    e.randomVelocity = v.randomVelocity;
    e.randomRotation = v.randomRotation;
    e.randomAngularVelocity = v.randomAngularVelocity;
    e.angularVelocity = v.angularVelocity;
    e.emitterFlag = v.emitterFlag;
    e.ellipsoid = v.ellipsoid;
    e.minEmitterRange = v.minEmitterRange;
}

// Compares exactly, without a tolerance, because a stored float must come back with the same
// value. The text in what tells which way of reading failed, as several share this helper.
void ExpectStored(const StoredValues& v, const LegacyEllipsoidEmitter& e, const char* what)
{
    EXPECT_EQ(e.minSize, v.minSize) << what;
    EXPECT_EQ(e.maxSize, v.maxSize) << what;
    EXPECT_EQ(e.tangentVelocity, v.tangentVelocity) << what;
    EXPECT_EQ(e.randomVelocity, v.randomVelocity) << what;
    EXPECT_EQ(e.randomRotation, v.randomRotation) << what;
    EXPECT_EQ(e.randomAngularVelocity, v.randomAngularVelocity) << what;
    EXPECT_EQ(e.angularVelocity, v.angularVelocity) << what;
    EXPECT_EQ(e.emitterFlag, v.emitterFlag) << what;
    EXPECT_EQ(e.GetEmitterFlag(), v.emitterFlag) << what;
    EXPECT_EQ(e.ellipsoid, v.ellipsoid) << what;
    EXPECT_EQ(e.minEmitterRange, v.minEmitterRange) << what;
}

// The 64 bytes the emitter stores after the component's, laid out by hand in one byte order.
std::vector<uint8_t> OwnBytes(const StoredValues& v, bool bigEndian)
{
    std::vector<uint8_t> bytes;
    auto word = [&](uint32_t value) {
        if (bigEndian)
            value = __builtin_bswap32(value);
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), at, at + 4);
    };
    // The float's bits travel as an integer so that they can be byte-swapped like any other word:
    // 1.5 becomes 0x3FC00000.
    auto number = [&](float value) { word(std::bit_cast<uint32_t>(value)); };
    auto vector = [&](const Vector3f& value) {
        number(value.x);
        number(value.y);
        number(value.z);
    };
    // A one-byte flag is followed by three zero bytes that bring the next field back to a multiple
    // of four. It does not go through word, since a swap would move the flag to the last of the
    // four bytes, while the stored form keeps it first in either order.
    auto byteThenPadding = [&](uint8_t value) { bytes.insert(bytes.end(), {value, 0, 0, 0}); };
    // The calls follow the stored order. The sizes start at 0, the two velocities at 8 and 20, the
    // rotation flag at 32, the angular speeds at 36 and 40, the emitter flag at 44, the ellipsoid
    // at 48 and the minimum range at 60, which makes 64 bytes.
    number(v.minSize);
    number(v.maxSize);
    vector(v.tangentVelocity);
    vector(v.randomVelocity);
    byteThenPadding(v.randomRotation);
    number(v.randomAngularVelocity);
    number(v.angularVelocity);
    byteThenPadding(v.emitterFlag);
    vector(v.ellipsoid);
    number(v.minEmitterRange);
    return bytes;
}

TEST_F(LegacyEllipsoidEmitterTest, TheFieldTreeListsTheBaseSettingsThenTheEllipsoid)
{
    LegacyEllipsoidEmitter* emitter = MakeEmitter();
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*emitter, tree, 0);
    EXPECT_STREQ(tree.Root().TypeName(), "LegacyEllipsoidEmitter");
    std::vector<std::string> names;
    // Steps from sibling to sibling and never descends, so a vector counts as one name and its x,
    // y and z do not appear.
    for (FieldTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.FieldName());
    // The order matters as much as the names, since it is the order in which the bytes are stored.
    // The entity comes first because the component's part precedes the emitter's own.
    const std::vector<std::string> expected = {
        "entity",           "minSize",         "maxSize",     "tangentVelocity", "randomVelocity",
        "randomRotation",   "randomAngularVelocity", "angularVelocity", "emitterFlag", "ellipsoid",
        "minEmitterRange"};
    EXPECT_EQ(names, expected);
    // One byte of data plus the align mark accounts for the four bytes that OwnBytes spends on
    // each flag.
    for (const char* flag : {"randomRotation", "emitterFlag"}) {
        const FieldTreeIterator node = FieldTree::FindByPath(tree.Root(), flag);
        EXPECT_EQ(node.Node().byteSize, 1) << flag;
        EXPECT_NE(node.Node().metaFlags & StoredFormWalk::AlignAfterMeta, 0u) << flag;
    }
    EXPECT_STREQ(FieldTree::FindByPath(tree.Root(), "ellipsoid").TypeName(), Vector3f::TypeName);
    EXPECT_EQ(FieldTree::FindByPath(tree.Root(), "minEmitterRange").Node().byteSize, 4);
}

TEST_F(LegacyEllipsoidEmitterTest, TheStoredFormReadsBackInBothByteOrders)
{
    const StoredValues values;
    LegacyEllipsoidEmitter* written = MakeEmitter();
    Store(values, *written);
    const std::vector<uint8_t> bytes = Write(*written);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*written, tree, 0);
    // The tree supplies the field sizes for the swap: floats are reversed as four-byte units,
    // while the flags and their padding stay in place.
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, bytes);

    // Captured: the emitter's own 64 bytes end the stream, in each byte order.
    const bool machineBigEndian = std::endian::native == std::endian::big;
    // Keeps the end() - 64 below from pointing before the start of a shorter vector.
    ASSERT_GE(bytes.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 64, bytes.end()), OwnBytes(values, machineBigEndian));
    EXPECT_EQ(std::vector<uint8_t>(swapped.end() - 64, swapped.end()), OwnBytes(values, !machineBigEndian));

    for (bool otherOrder : {false, true}) {
        LegacyEllipsoidEmitter* read = MakeEmitter();
        ASSERT_TRUE(ReadStream(*read, otherOrder ? swapped : bytes, otherOrder));
        ExpectStored(values, *read, otherOrder ? "swapped" : "native");
        // Writing again gives the machine's own order even after a swapped read. Comparing the
        // whole stream also covers the component's bytes, which ExpectStored does not look at.
        EXPECT_EQ(Write(*read), bytes);
    }
}

TEST_F(LegacyEllipsoidEmitterTest, AReadByNameTakesTheFieldsStoredAndKeepsTheOthers)
{
    const StoredValues values;
    LegacyEllipsoidEmitter* written = MakeEmitter();
    Store(values, *written);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*written, tree, 0);
    const std::vector<uint8_t> bytes = Write(*written);
    // Here bigEndian means the order other than the machine's. The swapped bytes and the swap flag
    // must be chosen together, or 1.5, stored as 3F C0 00 00, would be read as a different number.
    for (bool bigEndian : {false, true}) {
        LegacyEllipsoidEmitter* read = MakeEmitter();
        const std::vector<uint8_t> stored = bigEndian ? StoredFormWalk::Swapped(tree, bytes) : bytes;
        TransferTestSupport::StoredByName context(
            tree, stored, uint32_t(stored.size()),
            bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0u, LabelTempThread);
        context.Read(*read);
        EXPECT_FALSE(context.Failed());
        ExpectStored(values, *read, bigEndian ? "by name, other order" : "by name");
    }

    // A tree with only the ellipsoid's range and the maximum size.
    StoredFormWriter form("LegacyEllipsoidEmitter", 1, LabelTempThread);
    // Only two fields are stored, one from the base and one from the emitter itself, and neither
    // is the first of its group. They can only be found by name, not by position.
    form.Float("maxSize", 4.0f);
    form.Float("minEmitterRange", 1.0f);
    form.Finish();
    LegacyEllipsoidEmitter* partial = MakeEmitter();
    // Set to something other than the default, so that a read which resets absent fields to (1, 1,
    // 1) would fail the check below.
    partial->ellipsoid = Vector3f(3.0f, 3.0f, 3.0f);
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*partial, form));
    EXPECT_EQ(partial->maxSize, 4.0f);
    EXPECT_EQ(partial->minEmitterRange, 1.0f);
    EXPECT_EQ(partial->ellipsoid, Vector3f(3.0f, 3.0f, 3.0f));
    // The minimum size was never touched here, so it must still have the value it got at creation.
    EXPECT_EQ(partial->minSize, LegacyParticleEmitter::DefaultSize);
}

// ---- Emission ------------------------------------------------------------------------------

TEST_F(LegacyEllipsoidEmitterTest, TheMinimumRangeSetsWhetherParticlesFillTheEllipsoidOrKeepToItsSurface)
{
    for (float range : {1.0f, 0.0f}) {
        LegacyEllipsoidEmitter* emitter = MakeEmitter();
        emitter->ellipsoid = Vector3f(2.0f, 0.5f, 3.0f);
        emitter->minEmitterRange = range;
        // There is no start velocity and no turn, so each position is the bare spawn point and can
        // be measured against the ellipsoid directly.
        ASSERT_TRUE(emitter->Emit(500, Vector3f(), Matrix3x3()));
        const DynamicArray<LegacyParticle>& particles = emitter->GetParticles();
        ASSERT_EQ(particles.Size(), 500u);
        // The starting values lie outside anything a particle can give, so the first particle
        // replaces all of them.
        double least = 2.0;
        Vector3f low(1e9f, 1e9f, 1e9f);
        Vector3f high(-1e9f, -1e9f, -1e9f);
        for (const LegacyParticle& particle : particles) {
            const Vector3f& p = particle.position;
            // Dividing by the half axes turns the ellipsoid into a unit sphere: (1, 0, 0) gives
            // 0.5, halfway out, and (0, 0.5, 0) gives 1, on the surface.
            const double fraction =
                std::sqrt(std::pow(p.x / 2.0, 2) + std::pow(p.y / 0.5, 2) + std::pow(p.z / 3.0, 2));
            if (range == 1.0f) {
                EXPECT_NEAR(fraction, 1.0, 1e-5);
            } else {
                EXPECT_LE(fraction, 1.0 + 1e-5);
            }
            least = std::min(least, fraction);
            low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        if (range == 0.0f) {
            // Points uniform in volume fall within 0.3 of the radius with a chance of 0.3 cubed,
            // or 0.027. That is about 13 of the 500, so finding none at all is a matter of one in
            // a million.
            EXPECT_LT(least, 0.3);
        }
        // Compared exactly: the bounds are the extremes of the particle positions themselves, with
        // no margin added for particle size.
        EXPECT_EQ(emitter->boundsMin, low) << range;
        EXPECT_EQ(emitter->boundsMax, high) << range;
    }
}

TEST_F(LegacyEllipsoidEmitterTest, EachTangentSpeedPushesAlongItsOwnTangent)
{
    // Each case has a single speed, always 2, so the resulting velocity shows one direction alone.
    struct Case {
        const char* name;
        Vector3f ellipsoid;
        Vector3f tangentVelocity;
        // The direction the speed pushes along, from the spawn point p.
        Vector3f (*direction)(const Vector3f& p);
    };
    const Case cases[] = {
        {"first, (p.z, 0, -p.x)", {1, 1, 1}, {2, 0, 0}, [](const Vector3f& p) { return Unit(p.z, 0, -p.x); }},
        // Kept as stated: (p.x, 0, -p.y) is not perpendicular to p.
        {"second, (p.x, 0, -p.y)", {1, 1, 1}, {0, 2, 0}, [](const Vector3f& p) { return Unit(p.x, 0, -p.y); }},
        {"radial", {1, 1, 1}, {0, 0, 2}, [](const Vector3f& p) { return Unit(p.x, p.y, p.z); }},
        // On the y axis p.z and p.x are 0: the first tangent has no length.
        {"first on the y axis", {0, 1, 0}, {2, 0, 0},
         [](const Vector3f&) { return LegacyEllipsoidEmitter::FallbackDirection; }},
    };
    for (const Case& c : cases) {
        LegacyEllipsoidEmitter* emitter = MakeEmitter();
        emitter->ellipsoid = c.ellipsoid;
        // Keeps the spawn points out of the inner half of the volume, at least 0.79 of the radius
        // from the centre, so the radial direction always has a length to divide by.
        emitter->minEmitterRange = 0.5f;
        emitter->tangentVelocity = c.tangentVelocity;
        // With a zero start velocity and no turn, the velocity is the tangent push alone and the
        // position is still the spawn point it was worked out from.
        ASSERT_TRUE(emitter->Emit(50, Vector3f(), Matrix3x3()));
        for (const LegacyParticle& particle : emitter->GetParticles()) {
            // The direction is worked out again from where the particle ended up. For p = (0.6, 0,
            // 0.8) the first tangent is (0.8, 0, -0.6), so the velocity should be (1.6, 0, -1.2).
            const Vector3f expected = c.direction(particle.position);
            EXPECT_NEAR(particle.velocity.x, 2.0f * expected.x, 1e-5f) << c.name;
            EXPECT_NEAR(particle.velocity.y, 2.0f * expected.y, 1e-5f) << c.name;
            EXPECT_NEAR(particle.velocity.z, 2.0f * expected.z, 1e-5f) << c.name;
        }
    }
}

TEST_F(LegacyEllipsoidEmitterTest, WithoutTangentOrRandomSpeedAStaticEmitterGivesTheStartVelocityExactly)
{
    LegacyEllipsoidEmitter* emitter = MakeEmitter();
    emitter->ellipsoid = Vector3f(1.5f, 2.5f, 0.5f);
    // Equal current and previous positions mean that the emitter has not moved, so no motion of
    // its own can enter the velocity.
    emitter->emitterPosition = emitter->previousEmitterPosition = Vector3f(1.0f, -2.0f, 3.0f);
    // The spin settings are switched on to show that they affect only the rotation and its speed,
    // not the velocity.
    emitter->randomRotation = 1;
    emitter->randomAngularVelocity = 30.0f;
    // None of the three has an exact binary form, so a detour through extra arithmetic would tend
    // to show in the last bits. The turned rotation must not reach the start velocity either.
    const Vector3f start(0.1f, -7.3f, 2.9f);
    ASSERT_TRUE(emitter->Emit(200, start, TurnedRotation()));
    for (const LegacyParticle& particle : emitter->GetParticles())
        ASSERT_EQ(particle.velocity, start);
}

TEST_F(LegacyEllipsoidEmitterTest, ParticlesStartAlongTheStepTurnedByTheRotationWithTheirRanges)
{
    LegacyEllipsoidEmitter* emitter = MakeEmitter();
    // The emitter travels ten units along y in this step, while the start velocity lies on x and
    // the turned spawn points on z. Each axis of the position therefore checks one contribution by
    // itself.
    emitter->previousEmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    emitter->emitterPosition = Vector3f(0.0f, 10.0f, 0.0f);
    emitter->ellipsoid = Vector3f(1.0f, 0.0f, 0.0f);  // spawn points on the x axis
    emitter->randomVelocity = Vector3f(0.0f, 0.0f, 1.0f);
    emitter->minSize = 0.5f;
    emitter->maxSize = 2.0f;
    emitter->randomRotation = 1;
    emitter->randomAngularVelocity = 90.0f;
    emitter->angularVelocity = 180.0f;
    const float deltaTime = time->GetActiveDelta();
    // The fixture's frame of 1/50 s. The limit on x below is 100 * 0.02 = 2 units, so a different
    // step has to stop the test here.
    ASSERT_FLOAT_EQ(deltaTime, 0.02f);
    const Vector3f start(100.0f, 0.0f, 0.0f);
    ASSERT_TRUE(emitter->Emit(300, start, TurnedRotation()));
    const float pi = float(LegacyEllipsoidEmitter::Pi);
    for (const LegacyParticle& particle : emitter->GetParticles()) {
        const Vector3f& p = particle.position;
        // x: up to one step of the start velocity; y: the emitter's path; z: the spawn point's
        // x, turned onto z by the rotation.
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 100.0f * deltaTime + 1e-4f);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(p.y, 10.0f);
        EXPECT_LE(std::fabs(p.z), 1.0f + 1e-6f);
        // The random velocity's z extent, turned onto -y.
        EXPECT_EQ(particle.velocity.x, 100.0f);
        // Only the z extent of the random velocity is set, and the turn sends z to -y. The x part
        // stays exactly 100 and the z part is nothing but rounding.
        EXPECT_LE(std::fabs(particle.velocity.y), 1.0f + 1e-6f);
        EXPECT_NEAR(particle.velocity.z, 0.0f, 1e-6f);
        EXPECT_GE(particle.rotation, 0.0f);
        EXPECT_LE(particle.rotation, 2.0f * pi + 1e-5f);
        // 180 ± 90 degrees a second.
        EXPECT_GE(particle.angularVelocity, 0.5f * pi - 1e-5f);
        // The settings are in degrees and the particle holds radians: 90 to 270 degrees a second
        // is 0.5 to 1.5 pi.
        EXPECT_LE(particle.angularVelocity, 1.5f * pi + 1e-5f);
        EXPECT_GE(particle.size, 0.5f);
        EXPECT_LE(particle.size, 2.0f);
        EXPECT_EQ(particle.color, 0xFFFFFFFFu);
        EXPECT_EQ(particle.energy, 0.0f);
    }
    // Without a random rotation every particle starts unturned, at the base angular velocity.
    LegacyEllipsoidEmitter* plain = MakeEmitter();
    plain->angularVelocity = 90.0f;
    ASSERT_TRUE(plain->Emit(5, Vector3f(), Matrix3x3()));
    for (const LegacyParticle& particle : plain->GetParticles()) {
        EXPECT_EQ(particle.rotation, 0.0f);
        EXPECT_FLOAT_EQ(particle.angularVelocity, 0.5f * pi);
    }
}

TEST_F(LegacyEllipsoidEmitterTest, AfterTheReseedTheFirstParticleIsTheSameEveryTime)
{
    // Uses the same settings each time, so two results can differ only through the shared random
    // state. The base angular velocity and the minimum size stay at their defaults, which the
    // formulas below count on.
    auto firstParticle = [](LegacyEllipsoidEmitter& emitter) {
        emitter.ellipsoid = Vector3f(2.0f, 3.0f, 4.0f);
        emitter.tangentVelocity = Vector3f(1.0f, 2.0f, 3.0f);
        emitter.randomVelocity = Vector3f(0.5f, 0.5f, 0.5f);
        emitter.emitterPosition = Vector3f(1.0f, 1.0f, 1.0f);
        emitter.randomRotation = 1;
        emitter.maxSize = 3.0f * LegacyParticleEmitter::DefaultSize;
        emitter.randomAngularVelocity = 40.0f;
        EXPECT_TRUE(emitter.Emit(1, Vector3f(0.0f, 5.0f, 0.0f), TurnedRotation()));
        return emitter.GetParticles()[0];
    };
    // Starts from the seeded state, whatever creating the fixture or earlier tests have drawn.
    GlobalCallbacks::Get().Invoke<GlobalList::SceneActivatedSingle>();
    const LegacyParticle first = firstParticle(*MakeEmitter());
    // A random rotation makes eleven draws a particle: the step time, the path, three of the
    // spawn point, three of the random velocity, then the rotation, the angular velocity and
    // the size.
    RandomState expected{3u, 0x44169C30u, 0x7BD14EF1u, 0xB16A1E16u};
    double draws[11];
    for (double& draw : draws)
        draw = LegacyEmitterRandom::Draw(expected);
    // Equal states after eleven separate draws prove the count: one draw more or fewer during Emit
    // would leave them apart.
    EXPECT_TRUE(SameState(LegacyEmitterRandom::Shared(), expected));
    // The draw counts down from a full turn, so 0.25 gives three quarters of one.
    EXPECT_FLOAT_EQ(first.rotation, float((1.0 - draws[8]) * LegacyEmitterRandom::FullTurn));
    // The factor 1 - 2 * draw maps 0 to 1 and values near 1 to almost -1. A draw of 0.25 gives
    // half of 40 degrees, 20 degrees or about 0.349 radians a second.
    EXPECT_NEAR(first.angularVelocity, (1.0 - 2.0 * draws[9]) * 40.0 * LegacyEllipsoidEmitter::Pi / 180.0, 1e-6);
    // A draw of 0 gives the maximum size and larger draws move towards the minimum: 0.25 gives
    // 0.75 * 3 + 0.25 = 2.5 times the default size.
    EXPECT_FLOAT_EQ(first.size, float((1.0 - draws[10]) * LegacyParticleEmitter::DefaultSize * 3.0 +
                                      draws[10] * LegacyParticleEmitter::DefaultSize));

    // Moves the shared state on, so that the next first particle starts from other draws and must
    // come out different.
    ASSERT_TRUE(MakeEmitter()->Emit(20, Vector3f(), Matrix3x3()));
    const LegacyParticle later = firstParticle(*MakeEmitter());
    EXPECT_NE(std::memcmp(&later, &first, sizeof(LegacyParticle)), 0);
    GlobalCallbacks::Get().Invoke<GlobalList::SceneActivatedSingle>();
    const LegacyParticle again = firstParticle(*MakeEmitter());
    // A byte comparison leaves no room for rounding, so the reseed has to reproduce every field
    // exactly.
    EXPECT_EQ(std::memcmp(&again, &first, sizeof(LegacyParticle)), 0);
}

}  // namespace
