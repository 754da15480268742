// The initial module: its stored form with the older forms read by name, its clamps, its
// gravity (from a fake 3D physics service, or the default after one warning) and its
// start-value kernels with their draw order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>
#include <xmmintrin.h>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "modules/particles/modules/initial_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_record.h"
#include "modules/particles/particle_system_state.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

// A 3D physics service that answers gravity and counts the questions.
class GravityPhysics final : public Physics3DModuleInterface {
public:
    // The mesh functions only complete the interface and hand back 0; gravity is the one answer
    // these tests use.
    PhysicsShapeHandle CookAndCreateMesh(Mesh&, bool, int32_t, const Matrix4x4f&, uint32_t, float) override { return 0; }
    void ReleaseTriangleMesh(PhysicsShapeHandle) override {}
    void ReleaseConvexMesh(PhysicsShapeHandle) override {}
    PhysicsShapeHandle CreateMeshFromCookedData(bool, const uint8_t*, uint32_t) override { return 0; }
    void GetGravity(float (&out)[3]) override
    {
        // The count lets a test prove that a gravity scale of zero never reaches the service.
        ++asked;
        out[0] = gravity[0];
        out[1] = gravity[1];
        out[2] = gravity[2];
    }
    // The pull lies on z alone, so the quarter turn in the kernel test moves all of it to another
    // axis.
    float gravity[3] = {0.0f, 0.0f, -2.0f};
    int asked = 0;
};

// The physics slot and the warning flag are shared by the whole process. The fixture saves both
// and puts them back, so no test depends on which ones ran before it.
class InitialModuleTest : public RecordTransferTest {
protected:
    void SetUp() override
    {
        RecordTransferTest::SetUp();
        keptPhysics = GetPhysics3DInterface();
        keptWarning = InitialModule::gravityWarningIssued.load();
        // Each test starts with no physics service; one that needs gravity installs its own fake.
        SetPhysics3DInterface(nullptr);
    }
    void TearDown() override
    {
        // The fakes are locals of the test bodies, so the slot has to be put back here and not
        // left pointing at one.
        SetPhysics3DInterface(keptPhysics);
        InitialModule::gravityWarningIssued.store(keptWarning);
        RecordTransferTest::TearDown();
    }

    // A store of n particles with the optional parts asked for.
    static void Prepare(ParticleData& data, uint32_t n, bool size3D = false, bool rotation3D = false)
    {
        // The capacity of 32 is above every count used here (4 or 8), and optional streams are
        // switched on before Resize so that they are sized with the rest.
        data.Reserve(32);
        if (size3D)
            data.EnableSize3D();
        if (rotation3D)
            data.EnableRotation3D();
        data.Resize(n);
    }

    Physics3DModuleInterface* keptPhysics = nullptr;
    bool keptWarning = false;
};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

void RandomBetween(MinMaxCurve& curve, float scalar = 1.0f)
{
    // With scalar 1 the value equals the generator's draw in 0 to 1, which is what lets the
    // draw-order test compare sizes with raw draws.
    curve.mode = MinMaxCurve::TwoConstants;
    curve.SetScalar(scalar);
}

TEST_F(InitialModuleTest, StoredFormIsVersionThreeAndAWriteAlwaysStoresEnabled)
{
    InitialModule module;
    // The module is off when written, yet the first stored byte must be 1: a write does not carry
    // the disabled state.
    module.enabled = 0;
    module.flipChance = 0.25f;
    module.maxParticleCount = 77;
    module.sizePerAxis = 1;
    module.gravityScale.SetScalar(1.5f);
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, module);
    EXPECT_EQ(stored.tree.Root().Node().version, 3);
    EXPECT_EQ(stored.bytes[0], 1u);
    // The same values are read twice, once in native byte order and once from the big-endian bytes
    // with swapping on.
    for (bool swapped : {false, true}) {
        InitialModule read;
        // The reader starts disabled, so an enabled result can only have come from the stream.
        read.enabled = 0;
        ASSERT_FALSE(RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped).failed);
        EXPECT_TRUE(read.IsEnabled());
        EXPECT_EQ(read.flipChance, 0.25f);
        EXPECT_EQ(read.maxParticleCount, 77);
        EXPECT_EQ(read.sizePerAxis, 1u);
        EXPECT_EQ(read.gravityScale.scalar, 1.5f);
    }
    // A stored disabled byte reads back disabled.
    std::vector<uint8_t> disabled = stored.bytes;
    // A write always stores 1 here, so the disabled form has to be made by editing the byte.
    disabled[0] = 0;
    InitialModule read;
    ASSERT_FALSE(RecordTransfers::Read(read, disabled, false).failed);
    EXPECT_FALSE(read.IsEnabled());
}

// The initial node as versions 1 and 2 stored it: a plain gravity float, and before that the
// retired inherit amount.
struct FormerInitial {
    static constexpr const char* TypeName = "InitialModule";
    static constexpr uint32_t MinimumStreamSize = 4;
    int32_t storedVersion = 2;
    uint8_t enabled = 1;
    float gravity = 0.0f;
    float inherit = 0.0f;
    int32_t maxParticles = 0;
    float flip = 0.0f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(storedVersion);
        visitor.Bool("enabled", enabled);
        // The flag takes a single byte; aligning after it puts the next float back on its
        // boundary.
        visitor.Align();
        visitor.Float("flipChance", flip);
        visitor.Int32("maxParticleCount", maxParticles);
        // A plain float under the name that now holds a curve: the reader has to turn it into a
        // constant curve.
        visitor.Float("gravityScale", gravity);
        // Version 2 streams lack this field altogether, so a reader must cope with its absence and
        // not merely with a zero.
        if (storedVersion <= 1)
            visitor.Float(InitialModule::LegacyInheritName, inherit);
    }
};

TEST_F(InitialModuleTest, OlderVersionsReadByNameAndEveryReadClamps)
{
    struct Case {
        int32_t version;
        float inherit;
        float expectInherit;
    };
    // Version 2 is given 0.5 but never stores it, so 0 is expected. Versions 1 and 0 both store
    // the amount and return it unchanged.
    for (const Case& c : {Case{2, 0.5f, 0.0f}, Case{1, 0.5f, 0.5f}, Case{0, 0.75f, 0.75f}}) {
        FormerInitial former;
        former.storedVersion = c.version;
        former.gravity = 0.8f;
        former.inherit = c.inherit;
        // Both values are out of range on purpose: -5 particles must read as 0 and a flip chance
        // of 1.7 as 1.
        former.maxParticles = -5;
        former.flip = 1.7f;
        RecordTransfers::Stored stored;
        RecordTransfers::Store(stored, former);
        InitialModule read;
        // Starting from TwoCurves shows that reading the old plain float resets the mode to
        // Constant.
        read.gravityScale.mode = MinMaxCurve::TwoCurves;
        EXPECT_FALSE(RecordTransfers::ReadByName(read, stored.tree, stored.bytes));
        EXPECT_EQ(read.gravityScale.mode, MinMaxCurve::Constant) << c.version;
        EXPECT_EQ(read.gravityScale.scalar, 0.8f) << c.version;
        EXPECT_EQ(read.gravityScale.isOptimized, read.gravityScale.RebuildOptimized());
        EXPECT_EQ(read.legacyInheritVelocity, c.expectInherit) << c.version;
        EXPECT_EQ(read.maxParticleCount, 0) << c.version;
        EXPECT_EQ(read.flipChance, 1.0f) << c.version;
    }
}

TEST_F(InitialModuleTest, AfterTransferClampsTheScalarsWithNaNAtTheLowerBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    InitialModule module;
    // The scalars are assigned directly and not through SetScalar, so AfterTransfer meets them as
    // raw stored values.
    module.lifetime.scalar = nan;
    module.speed.scalar = 1.0e9f;
    module.sizeX.scalar = -1.0f;
    module.sizeY.scalar = nan;
    module.gravityScale.scalar = nan;
    module.flipChance = nan;
    module.maxParticleCount = -5;
    module.AfterTransfer();
    // NaN goes to each field's own lower bound: the minimum lifetime here, 0 for sizes and flip
    // chance, MinScalar for the gravity scale. A finite speed of 1e9 goes to the upper bound
    // instead.
    EXPECT_EQ(module.lifetime.scalar, float(InitialModule::MinLifetime));
    EXPECT_EQ(module.speed.scalar, InitialModule::MaxScalar);
    EXPECT_EQ(module.sizeX.scalar, 0.0f);
    EXPECT_EQ(module.sizeY.scalar, 0.0f);
    EXPECT_EQ(module.gravityScale.scalar, InitialModule::MinScalar);
    EXPECT_EQ(module.flipChance, 0.0f);
    EXPECT_EQ(module.maxParticleCount, 0);
    // A positive lifetime can be too small as well. The kernels store its inverse, which would
    // become huge near zero, so it is raised to the minimum.
    module.lifetime.scalar = 1.0e-9f;
    module.AfterTransfer();
    EXPECT_EQ(module.lifetime.scalar, float(InitialModule::MinLifetime));
}

TEST_F(InitialModuleTest, GravityComesFromPhysicsOrTheDefaultAfterOneWarning)
{
    InitialModule module;
    GravityPhysics physics;
    SetPhysics3DInterface(&physics);
    // GetGravity fills four floats, the last one 0, which suits kernels that work on four lanes.
    float gravity[4];
    // A scale of exactly 0 never asks, whatever the curve's shape.
    for (int16_t mode : {MinMaxCurve::Constant, MinMaxCurve::TwoCurves}) {
        module.gravityScale.mode = mode;
        module.gravityScale.SetScalar(0.0f);
        module.GetGravity(gravity);
        EXPECT_EQ(gravity[1], 0.0f);
    }
    // Neither mode asked the service, so the zero test comes before the lookup.
    EXPECT_EQ(physics.asked, 0);
    // The mode is still TwoCurves from the loop. Any scale other than 0 asks the service, here
    // exactly once.
    module.gravityScale.SetScalar(1.0f);
    module.GetGravity(gravity);
    EXPECT_EQ(physics.asked, 1);
    EXPECT_EQ(gravity[2], -2.0f);
    EXPECT_EQ(gravity[3], 0.0f);

    SetPhysics3DInterface(nullptr);
    // An earlier test in the same process may already have used up the single warning; without
    // this reset the capture could stay empty.
    InitialModule::gravityWarningIssued.store(false);
    ReportCapture reports;
    // Each of the three calls must return the default, while only the first may report.
    for (int call = 0; call < 3; ++call) {
        module.GetGravity(gravity);
        EXPECT_EQ(gravity[1], InitialModule::DefaultGravity[1]);
    }
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 0x200u);
}

TEST_F(InitialModuleTest, GravityKernelTurnsGravityIntoLocalSpaceAndClearsTheStepStreams)
{
    GravityPhysics physics;
    SetPhysics3DInterface(&physics);
    InitialModule module;
    module.gravityScale.SetScalar(2.0f);
    MainModule main;
    ParticleSystemState state;
    // The emitter is turned a quarter about x: world -z is local +y.
    state.worldToLocal.SetIdentity();
    // These entries give local y = -world z and local z = world y, so a world pull of (0, 0, -2)
    // becomes (0, 2, 0) in local space.
    state.worldToLocal.Get(1, 1) = 0.0f;
    state.worldToLocal.Get(1, 2) = -1.0f;
    state.worldToLocal.Get(2, 1) = 1.0f;
    state.worldToLocal.Get(2, 2) = 0.0f;
    ParticleData data;
    Prepare(data, 4);
    data.EnableAngularVelocity();
    for (uint32_t i = 0; i < 4; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            data.velocity[axis].Floats()[i] = 0.0f;
            // Values other than zero go into the animated and angular streams, so that the
            // kernel's clearing of them can be seen.
            data.animatedVelocity[axis].Floats()[i] = 5.0f;
        }
        data.angularVelocity[2].Floats()[i] = 3.0f;
    }
    // The last lane has a longer step than the others, so a kernel that used one step for all
    // lanes would fail one of the checks.
    const float dt[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (int32_t space : {MainModule::LocalSpace, MainModule::WorldSpace}) {
        main.simulationSpace = space;
        // UpdateGravity adds to the velocity, so the stream is emptied before each space is tried.
        for (int axis = 0; axis < 3; ++axis)
            for (uint32_t i = 0; i < 4; ++i)
                data.velocity[axis].Floats()[i] = 0.0f;
        module.UpdateGravity(main, state, data, 0, 4, dt, true);
        // Picks the axis expected to move. Local space: 2 * 2 * 0.5 = 2 on y in lane 0. World
        // space: -2 * 2 * 1 = -4 on z in lane 3. The other axis stays 0 each time.
        const float local = space == MainModule::LocalSpace ? 1.0f : 0.0f;
        // Gravity (0, 0, -2) times scale 2 times the lane's step.
        EXPECT_FLOAT_EQ(data.velocity[1].Floats()[0], 2.0f * local) << space;
        EXPECT_FLOAT_EQ(data.velocity[2].Floats()[3], -4.0f * (1.0f - local)) << space;
    }
    EXPECT_EQ(data.animatedVelocity[0].Floats()[2], 0.0f);
    EXPECT_EQ(data.angularVelocity[2].Floats()[1], 0.0f);
}

TEST_F(InitialModuleTest, NewParticlesDrawSeedLifetimeSizeRotationAndColourInThatOrder)
{
    InitialModule module;
    // Every value compared below is made random, so each draw leaves a visible trace and a swapped
    // order cannot go unnoticed.
    RandomBetween(module.lifetime, 1.0f);
    RandomBetween(module.sizeX);
    RandomBetween(module.rotationZ);
    module.startColor.mode = MinMaxGradient::TwoColors;
    module.startColor.minColor = ColorRGBA32(0, 0, 0, 0);
    module.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
    module.random.Seed(4242u);
    // The generator is copied before the kernel advances it; replaying the copy predicts each
    // draw.
    RandomState4 expected = module.random;
    MainModule main;
    ParticleData data;
    Prepare(data, 8);
    // Initialization starts at index 4, so the second group of four is filled and checked with an
    // offset.
    module.InitNewParticles(main, data, Identity(), 4, 0.0f);
    uint32_t seeds[4];
    float life[4], size[4], rotation[4], colour[4];
    // The replay must keep this order, because each call advances the generator: drawing size
    // before lifetime would exchange the two results.
    expected.Next(seeds);
    expected.NextFloat(life);
    expected.NextFloat(size);
    expected.NextFloat(rotation);
    expected.NextFloat(colour);
    for (uint32_t lane = 0; lane < 4; ++lane) {
        const uint32_t at = 4 + lane;
        EXPECT_EQ(data.randomSeed.Words()[at], seeds[lane]);
        // The flip is derived from the particle's own seed, not from the generator, so it takes no
        // draw and colour still follows rotation directly.
        const float flip = ParticleRandom::ForUse(seeds[lane], InitialModule::FlipSeedOffset) > 0.0f ? 1.0f : -1.0f;
        // The tolerance scales with the result, one part in a thousand: a lifetime of 0.01 gives
        // 100 and may be off by 0.1. The fmax keeps a draw of 0 from dividing by zero.
        EXPECT_NEAR(data.inverseStartLifetime.Floats()[at], 1.0f / std::fmax(life[lane], InitialModule::Epsilon),
                    1e-3f / life[lane]);
        EXPECT_FLOAT_EQ(data.size[0].Floats()[at], size[lane]);
        EXPECT_FLOAT_EQ(data.rotation[2].Floats()[at], rotation[lane] * flip);
        // The lowest byte holds the first channel. Between black and white a draw of 0.5 gives
        // 128, and the cap at 255 catches draws close to 1; one step of rounding is allowed.
        EXPECT_NEAR(float(data.color.Words()[at] & 0xFFu), std::trunc(std::fmin(colour[lane] * 256.0f, 255.0f)), 1.0f);
        EXPECT_EQ(data.ageFraction.Floats()[at], 0.0f);
        // Local space: born at the origin heading along the emission matrix's z axis.
        EXPECT_EQ(data.position[0].Floats()[at], 0.0f);
        EXPECT_EQ(data.velocity[2].Floats()[at], 1.0f);
    }
    // The same seed gives the same particles.
    InitialModule again = module;
    // The copied module carries the generator as the first run left it, so it must be seeded again
    // to repeat the particles.
    again.random.Seed(4242u);
    ParticleData second;
    Prepare(second, 8);
    again.InitNewParticles(main, second, Identity(), 4, 0.0f);
    for (uint32_t at = 4; at < 8; ++at) {
        EXPECT_EQ(second.randomSeed.Words()[at], data.randomSeed.Words()[at]);
        EXPECT_EQ(second.size[0].Floats()[at], data.size[0].Floats()[at]);
        EXPECT_EQ(second.color.Words()[at], data.color.Words()[at]);
    }
}

TEST_F(InitialModuleTest, FlipSizesAxesAndParentValuesOfNewParticles)
{
    MainModule main;
    {
        // Every rotation negated at chance 1.
        InitialModule module;
        module.rotationZ.SetScalar(1.0f);
        module.flipChance = 1.0f;
        ParticleData data;
        Prepare(data, 8);
        module.InitNewParticles(main, data, Identity(), 0, 0.0f);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(data.rotation[2].Floats()[i], -1.0f);
    }
    {
        // Three-axis sizes without per-axis sizes: one value on every axis, scaled by the
        // parent per axis; a zero emission axis and a zero parent axis.
        InitialModule module;
        RandomBetween(module.sizeX);
        // The y size has a range 50 times wider than x. With per-axis sizes off it must be
        // ignored, and any use of it would break the 1 : 2 : 3 ratios below.
        RandomBetween(module.sizeY, 50.0f);
        const float scale[3] = {1.0f, 2.0f, 3.0f};
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        module.SetParentValues(0xFFFFFFFFu, scale, zero, zero);
        ParticleData data;
        Prepare(data, 4, true);
        data.EnableRotationAxis();
        Matrix4x4f flat = Identity();
        // Clearing this entry leaves the emission matrix with a z axis of zero length. The
        // particles must then get velocity 0, not a NaN from normalizing, and the default rotation
        // axis.
        flat.Get(2, 2) = 0.0f;
        module.InitNewParticles(main, data, flat, 0, 0.0f);
        for (uint32_t i = 0; i < 4; ++i) {
            // The x size is random and not predicted here; only the ratios between the axes are
            // checked.
            const float x = data.size[0].Floats()[i];
            EXPECT_FLOAT_EQ(data.size[1].Floats()[i], 2.0f * x);
            EXPECT_FLOAT_EQ(data.size[2].Floats()[i], 3.0f * x);
            EXPECT_EQ(data.velocity[2].Floats()[i], 0.0f);
            EXPECT_EQ(data.rotationAxis[2].Floats()[i], kParticleDefaultAxis[2]);
        }
    }
    {
        // The parent colour at full white keeps every channel.
        InitialModule module;
        module.startColor.maxColor = ColorRGBA32(10, 128, 200, 255);
        ParticleData data;
        Prepare(data, 4);
        module.InitNewParticles(main, data, Identity(), 0, 0.0f);
        const uint32_t word = data.color.Words()[0];
        const uint32_t values[4] = {10u, 128u, 200u, 255u};
        for (uint32_t channel = 0; channel < 4; ++channel) {
            // The add and shifts stand in for a rounded division by 255, so a channel multiplied
            // by a parent channel of 255 comes back as itself: 255 * 10 gives 10.
            const uint32_t p = 255u * values[channel] + InitialModule::ColorRound;
            EXPECT_EQ((word >> (8 * channel)) & 0xFFu, (p + (p >> 8)) >> 8);
        }
    }
}

TEST_F(InitialModuleTest, ABatchSkipsItsDeadGroupsAndRecordsDrawEveryAxis)
{
    MainModule main;
    InitialModule module;
    module.lifetime.SetScalar(3.0f);
    ParticleData data;
    Prepare(data, 8, true);
    // Four rate particles spread back by (1 + c) s at age 2 are all dead; the two burst
    // particles (no offset) live on.
    const EmissionBatch batch{0.0f, 2.0f, 1.0f, 1.0f, 6, 4};
    // The kernel adds the number of survivors to this index. Here only the two burst particles
    // count, packed from slot 0 although they come after four dead ones in the batch.
    uint32_t running = 0;
    module.InitBatch(main, data, Identity(), Vector3f(0.0f, 0.0f, 0.0f), batch, running);
    EXPECT_EQ(running, 2u);
    // Burst particles have the batch's age of 2 s out of a 3 s lifetime. The rate particles are 3,
    // 4, 5 and 6 s old, so even the youngest has reached its end.
    EXPECT_NEAR(data.ageFraction.Floats()[0], 2.0f / 3.0f, 1e-4f);
    // The store has three size axes but the module's per-axis sizes are off, so y repeats x.
    EXPECT_EQ(data.size[1].Floats()[1], data.size[0].Floats()[1]);

    // Without per-axis sizes the records still draw each axis of their own.
    RandomBetween(module.sizeX);
    RandomBetween(module.sizeY);
    RandomBetween(module.sizeZ);
    // Six records are asked for, but there is room for two whole groups of four.
    std::vector<ParticleRecord> records(8);
    module.FillParticleRecords(main, data, Identity(), 0, records.data(), 6);
    int differing = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        // Two independent draws may happen to match, so one differing pair among the six is
        // enough.
        differing += records[i].size[1] != records[i].size[2] ? 1 : 0;
        // A new record has its whole lifetime still ahead of it.
        EXPECT_EQ(records[i].remainingLifetime, records[i].startLifetime);
        EXPECT_EQ(records[i].velocity[2], InitialModule::Forward[2]);
    }
    EXPECT_GT(differing, 0);
}

// The batch kernel draws from the module's generator like the others: a dead group takes its
// lifetime draw alone, a live one its seed, size, rotation and colour after it, a single
// colour included; the next batch goes on from the generator and the running index the
// last one left.
TEST_F(InitialModuleTest, ABatchDrawsGroupByGroupAndTheNextBatchGoesOnWhereItEnded)
{
    MainModule main;
    InitialModule module;
    module.lifetime.SetScalar(3.0f);
    module.random.Seed(99u);
    // Copied before the first batch and never resynchronized, so a draw too many or too few in
    // either call would shift all that follows.
    RandomState4 expected = module.random;
    ParticleData data;
    Prepare(data, 8);
    const EmissionBatch batch{0.0f, 2.0f, 1.0f, 1.0f, 6, 4};
    uint32_t running = 0;
    uint32_t seeds[2][4];
    float unused[4];
    for (int call = 0; call < 2; ++call) {
        // The running index is passed on unchanged between the calls, so the second batch writes
        // after the first one's survivors.
        module.InitBatch(main, data, Identity(), Vector3f(0.0f, 0.0f, 0.0f), batch, running);
        // Six particles make two groups: four rate particles, all dead, and a second group whose
        // first two lanes are the burst particles.
        expected.NextFloat(unused);  // the dead group's lifetime
        expected.NextFloat(unused);  // the live group's lifetime
        expected.Next(seeds[call]);
        // These draws happen although size, rotation and colour are not random here, so the
        // generator's position does not depend on the curve modes.
        for (int draw = 0; draw < 3; ++draw)
            expected.NextFloat(unused);  // size, rotation, colour
    }
    EXPECT_EQ(running, 4u);
    // Only lanes 0 and 1 of the live group hold particles. Call 0 fills slots 0 and 1, call 1
    // slots 2 and 3.
    for (uint32_t call = 0; call < 2; ++call)
        for (uint32_t lane = 0; lane < 2; ++lane)
            EXPECT_EQ(data.randomSeed.Words()[2 * call + lane], seeds[call][lane]) << call << " " << lane;
    // Equal seeds would mean that the second batch had started again from the same generator
    // state.
    EXPECT_NE(seeds[0][0], seeds[1][0]);
    // Comparing the full state also catches surplus draws at the end of the last batch, which no
    // particle value would reveal.
    for (uint32_t word = 0; word < 16; ++word)
        EXPECT_EQ(module.random.words[word], expected.words[word]) << word;
}

}  // namespace
