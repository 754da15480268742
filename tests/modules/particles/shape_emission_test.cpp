// Shape emission: the four-lane random functions against a scalar reference of the same
// stream, the offsets of the shapes with a constraint to hold, and the finishing step of a
// group (directions, speeds, blends, alignment, rotation axes and the colour multiply).

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "modules/particles/modules/shape_module.h"
#include "modules/particles/modules/shape_random4.h"
#include "modules/particles/particle_data.h"

namespace {

constexpr float Pi = 3.14159265f;

// The reference of one lane: the lane's draws as NextFloat gives them, taken one by one.
struct LaneDraws {
    // The state is taken by value, so replaying draws never advances the generator under test.
    explicit LaneDraws(RandomState4 state) : copy(state) {}
    float Next(int lane)
    {
        // One call advances all four lanes, and only the asked lane is returned. An object must
        // therefore follow a single lane: asking for lane 0 and then lane 1 gives the first draw
        // of one and the second draw of the other.
        alignas(16) float r[4];
        copy.NextFloat(r);
        return r[lane];
    }
    RandomState4 copy;
};

// Rows are indexed by axis and then lane. The stores are unaligned because the callers pass plain
// float arrays.
void StoreRows(const ShapeRandom::Vector4x3& v, float (&rows)[3][4])
{
    _mm_storeu_ps(rows[0], v.x);
    _mm_storeu_ps(rows[1], v.y);
    _mm_storeu_ps(rows[2], v.z);
}

void StoreRows(const ShapeRandom::Vector4x2& v, float (&rows)[2][4])
{
    _mm_storeu_ps(rows[0], v.x);
    _mm_storeu_ps(rows[1], v.y);
}

RandomState4 Seeded(uint32_t seed)
{
    RandomState4 state;
    state.Seed(seed);
    return state;
}

// A box coordinate is half * (1 - 2r), so a draw of 0 gives the positive face. With half = 2 and r
// = 0.25 it is 2 * 0.5 = 1.
TEST(ShapeRandomTest, BoxDrawsZThenYThenXAndLerpWeighsTheLowBoundByTheDraw)
{
    RandomState4 random = Seeded(77u);
    RandomState4 reference = random;
    const float half[3] = {1.0f, 2.0f, 3.0f};
    float box[3][4];
    ShapeRandom::RandomInBox4(random, half, box);
    alignas(16) float z[4], y[4], x[4];
    // The order of these three draws is part of what is tested: taking x first would pair each
    // axis with another axis's number.
    reference.NextFloat(z);
    reference.NextFloat(y);
    reference.NextFloat(x);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_FLOAT_EQ(box[0][lane], 1.0f * (1.0f - 2.0f * x[lane]));
        EXPECT_FLOAT_EQ(box[1][lane], 2.0f * (1.0f - 2.0f * y[lane]));
        EXPECT_FLOAT_EQ(box[2][lane], 3.0f * (1.0f - 2.0f * z[lane]));
    }
    alignas(16) float r[4];
    // Copied again so that both generators start the next check from the same state.
    reference = random;
    reference.NextFloat(r);
    // The aligned store below needs a 16-byte boundary, which a plain float array does not
    // promise.
    alignas(16) float lerp[4];
    // A draw of 0 gives the high bound and draws near 1 approach the low one: r = 0.25 gives 0.75
    // * 5 - 0.25 = 3.5.
    _mm_store_ps(lerp, ShapeRandom::RandomLerp4(random, _mm_set1_ps(-1.0f), _mm_set1_ps(5.0f)));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FLOAT_EQ(lerp[lane], (1.0f - r[lane]) * 5.0f + r[lane] * -1.0f);
}

TEST(ShapeRandomTest, IntRangeTakesLaneZerosDifferenceAsTheModulusOfEveryLane)
{
    struct Case {
        int32_t lo[4];
        int32_t hi[4];
    };
    // The first case has 3 - 0 = 3 in lane 0, so lane 1 stays in 10..12 although its own bound is
    // 100. The second runs downwards with modulus 9 - 4 = 5, so lane 1 reaches from 2 down to -2.
    // The third has no difference in lane 0, so each lane returns its low bound.
    const Case cases[] = {{{0, 10, 0, 5}, {3, 100, 50, 7}}, {{9, 2, 0, 1}, {4, 8, 8, 8}}, {{6, 1, 2, 3}, {6, 9, 9, 9}}};
    for (const Case& c : cases) {
        RandomState4 random = Seeded(5u);
        RandomState4 reference = random;
        int32_t out[4];
        ShapeRandom::RandomIntRange4(random, c.lo, c.hi, out);
        alignas(16) uint32_t u[4];
        reference.Next(u);
        for (int lane = 0; lane < 4; ++lane) {
            // The low bound stands when lane 0's bounds are equal, which also keeps the modulo
            // from dividing by zero. The other branches work in unsigned arithmetic, where
            // wrapping is defined: 2 - 4 wraps and converts back to -2.
            int32_t expected = c.lo[lane];
            if (c.hi[0] > c.lo[0])
                expected = int32_t(uint32_t(c.lo[lane]) + u[lane] % uint32_t(c.hi[0] - c.lo[0]));
            else if (c.hi[0] < c.lo[0])
                expected = int32_t(uint32_t(c.lo[lane]) - u[lane] % uint32_t(c.lo[0] - c.hi[0]));
            EXPECT_EQ(out[lane], expected) << c.lo[0] << ".." << c.hi[0] << " lane " << lane;
        }
    }
}

TEST(ShapeRandomTest, SphereBallCircleAndDiscMatchTheScalarFormulas)
{
    RandomState4 random = Seeded(99u);
    for (int round = 0; round < 50; ++round) {
        // Saved before the three calls below, so that the reference can replay the same draws.
        const RandomState4 start = random;
        float sphere[3][4];
        float ball[3][4];
        float disc[2][4];
        // Each shape has its own statement because the order fixes which draws it gets: the sphere
        // takes two, the ball three and the disc two.
        StoreRows(ShapeRandom::OnSphere4(random), sphere);
        StoreRows(ShapeRandom::InBall4(random, 0.25f, 1.0f), ball);
        StoreRows(ShapeRandom::InDisc4(random, 0.0f, 1.0f), disc);
        for (int lane = 0; lane < 4; ++lane) {
            // A fresh replay for each lane, since every draw moves all four lanes on. The seven
            // draws below must follow the order of the calls above.
            LaneDraws draws(start);
            const float z = 1.0f - 2.0f * draws.Next(lane);
            const float phi = draws.Next(lane) * 2.0f * Pi;
            // The radius of the circle that the unit sphere has at height z.
            const float s = std::sqrt(1.0f - z * z);
            EXPECT_NEAR(sphere[0][lane], s * std::cos(phi), 1e-5f);
            EXPECT_NEAR(sphere[1][lane], s * std::sin(phi), 1e-5f);
            EXPECT_FLOAT_EQ(sphere[2][lane], z);
            const float bz = 1.0f - 2.0f * draws.Next(lane);
            const float bphi = draws.Next(lane) * 2.0f * Pi;
            const float br = draws.Next(lane);
            // The bounds are mixed before the cube root, so 0.25 bounds the cubed radius: the
            // points lie between cbrt(0.25), about 0.63, and 1.
            const float k = std::cbrt((1.0f - br) * 1.0f + br * 0.25f);
            EXPECT_NEAR(ball[0][lane], k * std::sqrt(1.0f - bz * bz) * std::cos(bphi), 1e-5f);
            EXPECT_NEAR(ball[2][lane], k * bz, 1e-5f);
            const float dphi = draws.Next(lane) * 2.0f * Pi;
            // With bounds 0 and 1 the mix (1 - r) * 1 + r * 0 shrinks to 1 - r. The square root
            // spreads the points evenly over the disc's area.
            const float dr = std::sqrt(1.0f - draws.Next(lane));
            EXPECT_NEAR(disc[0][lane], dr * std::cos(dphi), 1e-5f);
            EXPECT_NEAR(disc[1][lane], dr * std::sin(dphi), 1e-5f);
        }
    }
}

TEST(ShapeRandomTest, TheCubeRootMatchesTheLibrarysWithinAFewUnitsInTheLastPlace)
{
    // Besides ordinary values the list holds both zeros, negative numbers, the smallest normal
    // float, a subnormal one and infinity.
    const float values[] = {0.0f, -0.0f, 1.0f, -8.0f, 0.125f, 6.0e-8f, 1.0e-30f, 0.999999f, 3.0e38f, -2.5e-20f,
                            std::numeric_limits<float>::min(), 1.0e-40f, std::numeric_limits<float>::infinity()};
    for (const float v : values) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, ShapeRandom::Cbrt4(_mm_set1_ps(v)));
        const float expected = std::cbrt(v);
        // The sign is compared by its bit because -0.0f equals 0.0f in an ordinary comparison.
        EXPECT_EQ(std::signbit(lanes[0]), std::signbit(expected)) << v;
        // Zero and infinity are compared directly, since dividing either by itself gives NaN and
        // no ratio could be checked.
        if (expected == 0.0f || std::isinf(expected))
            EXPECT_EQ(lanes[0], expected) << v;
        else
            EXPECT_NEAR(lanes[0] / expected, 1.0f, 4.0e-7f) << v;
    }
    // Every draw of the ball's radius, [2^-24, 1], against the library in steps.
    float worst = 0.0f;
    // The step is a factor, not a sum, so each doubling of the value gets about 693 samples and
    // small values are covered as densely as large ones.
    for (float v = 1.0f / 16777216.0f; v <= 1.0f; v *= 1.001f) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, ShapeRandom::Cbrt4(_mm_set1_ps(v)));
        worst = std::max(worst, std::fabs(lanes[0] / std::cbrt(v) - 1.0f));
    }
    // The bound is a relative error of a little over three float epsilons.
    EXPECT_LT(worst, 4.0e-7f);
}

TEST(ShapeRandomTest, BarycentricAndPerimeterWeightsSumToOne)
{
    RandomState4 random = Seeded(3u);
    for (int round = 0; round < 100; ++round) {
        float w[3][4];
        ShapeRandom::RandomBarycentric4(random, w);
        float p[3][4];
        ShapeRandom::RandomPerimeterWeights4(random, p);
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_NEAR(w[0][lane] + w[1][lane] + w[2][lane], 1.0f, 1e-6f);
            // A sum of one would also hold for a point outside the triangle, so the sign is
            // checked too, with a little room for rounding.
            EXPECT_GE(w[2][lane], -1e-6f);
            EXPECT_NEAR(p[0][lane] + p[1][lane] + p[2][lane], 1.0f, 1e-6f);
            // A point on an edge: one weight is zero.
            EXPECT_NEAR(std::fmin(p[0][lane], std::fmin(p[1][lane], p[2][lane])), 0.0f, 1e-6f);
        }
    }
}

// ---- Emission into a store --------------------------------------------------------------------

class ShapeEmissionTest : public ::testing::Test {
protected:
    // n particles at `position` moving with `velocity`, white.
    void Fill(uint32_t n, const Vector3f& position, const Vector3f& velocity)
    {
        data.Reserve(n);
        data.Resize(n);
        const float p[3] = {position.x, position.y, position.z};
        const float v[3] = {velocity.x, velocity.y, velocity.z};
        // Runs to the padded count, so the spare lanes of a cut last group hold defined values
        // too.
        for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                data.position[axis].Floats()[i] = p[axis];
                data.velocity[axis].Floats()[i] = v[axis];
            }
            // White is neutral in the colour multiply: the product with any colour is that colour.
            data.color.Words()[i] = 0xFFFFFFFFu;
        }
    }
    Vector3f Position(uint32_t i) const
    {
        return Vector3f(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
    }
    Vector3f Velocity(uint32_t i) const
    {
        return Vector3f(data.velocity[0].Floats()[i], data.velocity[1].Floats()[i], data.velocity[2].Floats()[i]);
    }
    void Emit() { shape.Emit(data, frame, 0, data.ParticleCount(), true); }

    ParticleData data;
    ParticleShape shape;
    // The tests set only the scale or the columns they need. Each test gets its own fixture, so
    // nothing set here carries over to the next one.
    ShapeEmitterFrame frame;
};

float Length(const Vector3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST_F(ShapeEmissionTest, DiscArcAndBoxFacesAndEdgesHoldTheirPoints)
{
    shape.Reseed(42u);
    shape.type = int32_t(ParticleShapeType::Disc);
    // A quarter of the circle, so no point may have a negative x or y beyond rounding.
    shape.arc = 90.0f;
    shape.radius = 2.0f;
    Fill(400, Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    Emit();
    for (uint32_t i = 0; i < 400; ++i) {
        EXPECT_GE(Position(i).x, -1e-6f);
        EXPECT_GE(Position(i).y, -1e-6f);
        EXPECT_LE(Length(Position(i)), 2.0f + 1e-5f);
    }
    for (const ParticleShapeType type : {ParticleShapeType::BoxSurface, ParticleShapeType::BoxEdges}) {
        shape.type = int32_t(type);
        shape.boxSize = Vector3f(2, 4, 6);
        // Filled again for each type, because emission adds to the positions already there.
        Fill(400, Vector3f(0, 0, 0), Vector3f(0, 0, 1));
        Emit();
        // Half of the box size set above, as the box is centred on the origin.
        const float half[3] = {1, 2, 3};
        for (uint32_t i = 0; i < 400; ++i) {
            const Vector3f p = Position(i);
            const float c[3] = {p.x, p.y, p.z};
            // Counts the axes on which the point lies at the box's limit. A face gives at least
            // one and an edge at least two: (1, 0.3, -3) has two. A point nearer a corner can
            // count more, so the check is a lower bound.
            int onFace = 0;
            for (int k = 0; k < 3; ++k)
                onFace += std::fabs(std::fabs(c[k]) - half[k]) < 1e-6f ? 1 : 0;
            EXPECT_GE(onFace, type == ParticleShapeType::BoxSurface ? 1 : 2) << i;
        }
    }
}

// The four lanes of one group must draw different numbers, or the particles would sit on one spot.
TEST_F(ShapeEmissionTest, FourParticlesOfAGroupSitApart)
{
    shape.Reseed(7u);
    shape.type = int32_t(ParticleShapeType::SphereVolume);
    Fill(4, Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    Emit();
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = i + 1; j < 4; ++j)
            EXPECT_GT(Length(Position(i) - Position(j)), 0.0f) << i << " and " << j;
}

TEST_F(ShapeEmissionTest, PositionsAreAddedAndSpeedsKept)
{
    shape.Reseed(11u);
    shape.type = int32_t(ParticleShapeType::SphereSurface);
    shape.radius = 1.0f;
    // The velocity (0, 3, 4) has length 5, the speed that must survive the change of direction.
    Fill(8, Vector3f(1, 2, 3), Vector3f(0, 3, 4));
    // The last slot keeps a zero velocity whatever its direction.
    for (int axis = 0; axis < 3; ++axis)
        data.velocity[axis].Floats()[7] = 0.0f;
    frame.scale[0] = 2.0f;
    Emit();
    for (uint32_t i = 0; i < 7; ++i) {
        // The start position is taken off again, leaving the offset that emission added.
        const Vector3f offset = Position(i) - Vector3f(1, 2, 3);
        // On the sphere of radius 1 stretched by 2 along x.
        EXPECT_NEAR(offset.x * offset.x / 4.0f + offset.y * offset.y + offset.z * offset.z, 1.0f, 1e-4f);
        EXPECT_NEAR(Length(Velocity(i)), 5.0f, 1e-4f);
        // Outward: along the unscaled offset.
        const Vector3f unscaled(offset.x / 2.0f, offset.y, offset.z);
        // The direction comes from the offset before scaling: an offset of (2, 0, 0) is (1, 0, 0)
        // unscaled and gives x velocity 5.
        EXPECT_NEAR(Velocity(i).x, unscaled.x * 5.0f, 1e-3f);
    }
    // Exactly zero, so a resting particle gets a new direction without gaining speed or turning
    // into NaN.
    EXPECT_EQ(Length(Velocity(7)), 0.0f);
}

TEST_F(ShapeEmissionTest, AZeroBoxKeepsPositionsAndSendsParticlesAlongTheEmittersZ)
{
    shape.type = int32_t(ParticleShapeType::BoxVolume);
    shape.boxSize = Vector3f(0, 0, 0);
    // The emitter turned a quarter about x: its z axis is -y.
    frame.columns[1][1] = 0.0f;
    // The first index picks the axis and the second its component: the y axis becomes (0, 0, 1)
    // and the z axis (0, -1, 0).
    frame.columns[1][2] = 1.0f;
    frame.columns[2][1] = -1.0f;
    frame.columns[2][2] = 0.0f;
    Fill(5, Vector3f(1, 2, 3), Vector3f(2, 0, 0));
    Emit();
    for (uint32_t i = 0; i < 5; ++i) {
        // Exact, because a box without size has only zero offsets to add.
        EXPECT_EQ(Position(i).x, 1.0f);
        EXPECT_EQ(Position(i).y, 2.0f);
        EXPECT_EQ(Position(i).z, 3.0f);
        // The speed of 2 is kept and only turned, from +x to the emitter's z axis, which gives (0,
        // -2, 0).
        EXPECT_NEAR(Velocity(i).y, -2.0f, 1e-5f);
        EXPECT_NEAR(Velocity(i).z, 0.0f, 1e-6f);
    }
}

// One pass over many groups places them as passes of one group each do, bit for bit: the
// same draws in the same order, each group's finishing step on its own slots. Odd counts of
// groups, a cut last group, and a randomised direction (whose finishing step draws) included.
TEST_F(ShapeEmissionTest, OnePassOverManyGroupsEqualsAPassPerGroup)
{
    struct Case {
        ParticleShapeType type;
        float randomize;
        uint32_t count;
    };
    // The 26 particles of the first row make seven groups, the last with two particles. The 17 of
    // the hemisphere row make five, the last with one.
    const Case cases[] = {
        {ParticleShapeType::ConeBase, 0.0f, 26},        {ParticleShapeType::ConeBaseRim, 0.0f, 32},
        {ParticleShapeType::ConeVolume, 0.5f, 29},      {ParticleShapeType::SphereVolume, 0.0f, 20},
        {ParticleShapeType::HemisphereSurface, 0.3f, 17}, {ParticleShapeType::BoxEdges, 0.0f, 36},
        {ParticleShapeType::Disc, 0.0f, 9},             {ParticleShapeType::LineSegment, 0.0f, 4},
    };
    for (const Case& c : cases) {
        shape.type = int32_t(c.type);
        shape.randomizeDirection = c.randomize;
        shape.Reseed(31u);
        Fill(c.count, Vector3f(1, 2, 3), Vector3f(0, 0, 2));
        Emit();
        // The result is copied out because the second run fills the same store again.
        ParticleData whole;
        whole.Reserve(c.count);
        whole.Resize(c.count);
        for (uint32_t i = 0; i < ParticleData::Pad4(c.count); ++i)
            for (int axis = 0; axis < 3; ++axis) {
                whole.position[axis].Floats()[i] = data.position[axis].Floats()[i];
                whole.velocity[axis].Floats()[i] = data.velocity[axis].Floats()[i];
            }
        // Both runs must start from the same seed, or their draws could not be compared.
        shape.Reseed(31u);
        Fill(c.count, Vector3f(1, 2, 3), Vector3f(0, 0, 2));
        // Each pass covers at most four slots and stops at the count: for 26 particles the last
        // one is 24 to 26.
        for (uint32_t at = 0; at < c.count; at += 4)
            shape.Emit(data, frame, at, std::min(at + 4, c.count), true);
        for (uint32_t i = 0; i < c.count; ++i)
            for (int axis = 0; axis < 3; ++axis) {
                // Comparing bits is stricter than comparing floats: it tells -0.0 from 0.0 and
                // lets equal NaN patterns match.
                EXPECT_EQ(std::bit_cast<uint32_t>(whole.position[axis].Floats()[i]),
                          std::bit_cast<uint32_t>(data.position[axis].Floats()[i]))
                    << int(c.type) << " particle " << i << " axis " << axis;
                EXPECT_EQ(std::bit_cast<uint32_t>(whole.velocity[axis].Floats()[i]),
                          std::bit_cast<uint32_t>(data.velocity[axis].Floats()[i]))
                    << int(c.type) << " particle " << i << " axis " << axis;
            }
    }
}

TEST_F(ShapeEmissionTest, AFirstIndexAtTheCountPlacesNothing)
{
    shape.type = int32_t(ParticleShapeType::SphereVolume);
    Fill(4, Vector3f(1, 1, 1), Vector3f(0, 0, 1));
    // An empty range must not consume draws either, or such a call would change the places of
    // every later particle.
    const RandomState4 before = shape.random;
    shape.Emit(data, frame, 4, 4, true);
    // The first index lies beyond the count here, so a plain unsigned difference of the two would
    // wrap to a huge number.
    shape.Emit(data, frame, 8, 4, true);
    EXPECT_EQ(Position(0).x, 1.0f);
    EXPECT_EQ(std::memcmp(&before, &shape.random, sizeof before), 0);
}

TEST_F(ShapeEmissionTest, ATypeOrModeAScriptStoredOutOfRangePlacesNothing)
{
    // The script setter stores any type unchecked, so emission itself has to withstand one.
    // Position and velocity must both stay as filled.
    for (const int32_t type : {-1, 17, 1000}) {
        shape.type = type;
        Fill(4, Vector3f(1, 1, 1), Vector3f(0, 0, 1));
        Emit();
        EXPECT_EQ(Position(3).x, 1.0f) << type;
        EXPECT_EQ(Velocity(3).z, 1.0f) << type;
    }
}

TEST_F(ShapeEmissionTest, ConeOfAngleZeroAimsAlongZEvenWhenRandomised)
{
    shape.type = int32_t(ParticleShapeType::ConeBase);
    shape.angle = 0.0f;
    // A strong random share is set on purpose: with the angle at zero it must still leave the
    // direction along z.
    shape.randomizeDirection = 0.7f;
    Fill(40, Vector3f(0, 0, 0), Vector3f(0, 0, 3));
    Emit();
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_NEAR(Velocity(i).x, 0.0f, 1e-5f);
        EXPECT_NEAR(Velocity(i).y, 0.0f, 1e-5f);
        EXPECT_NEAR(Velocity(i).z, 3.0f, 1e-4f);
        // Particles emitted from the cone's base keep a z offset of exactly zero.
        EXPECT_EQ(Position(i).z, 0.0f);
    }
}

TEST_F(ShapeEmissionTest, FinishingBlendsAlignsAndWritesAxes)
{
    data.EnableRotation3D();
    data.EnableRotationAxis();
    Fill(4, Vector3f(0, 0, 0), Vector3f(0, 0, 2));
    shape.alignToDirection = 1;
    // The fill does not write rotations, so they are zeroed here to give the alignment a known
    // start.
    for (uint32_t i = 0; i < 4; ++i)
        data.rotation[0].Floats()[i] = data.rotation[1].Floats()[i] = 0.0f;
    // Offsets (lane 3 zero) and +z directions.
    const float offsets[3][4] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -3, 0}, };
    const float forward[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    // The finishing step is called directly, so offsets and directions are chosen here instead of
    // drawn.
    shape.PlaceGroup(frame, data, 0, offsets, forward, 0.0f, true);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(data.rotation[0].Floats()[i], 0.0f, 1e-6f);
        EXPECT_NEAR(data.rotation[1].Floats()[i], Pi, 1e-5f);
        // z cross +z is zero: the axis falls back on z cross the offset, then +y.
        const float axis[3] = {data.rotationAxis[0].Floats()[i], data.rotationAxis[1].Floats()[i],
                               data.rotationAxis[2].Floats()[i]};
        // For lane 1, z cross (0, 2, 0) is (-2, 0, 0), normalised to (-1, 0, 0). In lanes 2 and 3
        // that product is zero as well, so +y is used.
        const float expected[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(axis[k], expected[i][k], 1e-5f) << i;
    }

    // Spherize 1: the normalised offset; a zero offset gives +x.
    shape.alignToDirection = 0;
    shape.spherizeDirection = 1.0f;
    // The velocities are filled again because the step above has already rewritten them.
    Fill(4, Vector3f(0, 0, 0), Vector3f(0, 0, 2));
    shape.PlaceGroup(frame, data, 0, offsets, forward, 0.0f, true);
    // Each normalised offset times the stored speed of 2: (0, 0, -3) becomes (0, 0, -1) and then
    // (0, 0, -2).
    const Vector3f spherized[4] = {{2, 0, 0}, {0, 2, 0}, {0, 0, -2}, {2, 0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(Velocity(i).x, spherized[i].x, 1e-5f);
        EXPECT_NEAR(Velocity(i).y, spherized[i].y, 1e-5f);
        EXPECT_NEAR(Velocity(i).z, spherized[i].z, 1e-5f);
    }

    // Randomise 0.5: the mid-point of two unit vectors, never longer than the stored speed.
    shape.spherizeDirection = 0.0f;
    shape.Reseed(5u);
    // The upper bound alone would also pass if nothing were blended, so at least one of the 40
    // results must be clearly slower. Two directions at right angles have a mid-point of length
    // 0.71, which gives a speed of about 1.41.
    bool slower = false;
    for (int round = 0; round < 10; ++round) {
        Fill(4, Vector3f(0, 0, 0), Vector3f(0, 0, 2));
        shape.PlaceGroup(frame, data, 0, offsets, forward, 0.5f, true);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_LE(Length(Velocity(i)), 2.0f + 1e-4f);
            slower = slower || Length(Velocity(i)) < 1.9f;
        }
    }
    EXPECT_TRUE(slower);
}

TEST_F(ShapeEmissionTest, TheColourMultiplyRoundsTheProductOver255)
{
    struct Case {
        uint32_t c, s, product;
    };
    // The second row is the rounding one: 128 * 128 / 255 is 64.25, so 64.
    for (const Case& c : {Case{255, 255, 255}, Case{128, 128, 64}, Case{0, 200, 0}, Case{255, 0, 0}})
        EXPECT_EQ(ParticleShape::MultiplyColorByte(c.c, c.s), c.product) << c.c << " x " << c.s;
    Fill(4, Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    // Only this particle is not white, so it alone shows a true product of two partial colours.
    data.color.Words()[1] = 0x80808080u;
    const float offsets[3][4] = {};
    const float forward[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    const uint32_t colors[4] = {0xFF0000FFu, 0x80808080u, 0u, 0xFFFFFFFFu};
    shape.PlaceGroupWithColor(frame, data, 0, offsets, forward, colors, 0.0f, false);
    EXPECT_EQ(data.color.Words()[0], 0xFF0000FFu);
    // Each byte is multiplied on its own: 0x80 times 0x80 gives 0x40, the 64 checked above.
    EXPECT_EQ(data.color.Words()[1], 0x40404040u);
    EXPECT_EQ(data.color.Words()[2], 0u);
    EXPECT_EQ(data.color.Words()[3], 0xFFFFFFFFu);
}

}  // namespace
