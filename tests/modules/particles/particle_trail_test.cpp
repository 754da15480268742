// The trail strip geometry: vertices per ribbon and their v, u by texture mode, a dying
// world-space particle's head, colours without the particle's, a trail of no length, an
// entry smaller than the store's points, and every byte against a ribbon-by-ribbon,
// point-by-point reference over random set-ups.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "math/curves/line_builder.h"
#include "modules/particles/modules/trails_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_record.h"
#include "modules/particles/render/particle_trail.h"

namespace {

// Fixture for the cases worked out by hand. Particles fills the store, a test may then alter the
// store or the trail settings, and Run passes both to one job and returns its vertices. A ribbon
// joins the particle itself to its recorded points, so c points take 2 * (c + 1) + 2 vertices, the
// last 2 being the repeated first and last vertex; a particle with no points takes none.
class ParticleTrailTest : public ::testing::Test {
protected:
    // n particles at (i, 0, 0) with the given numbers of points along -y.
    void Particles(const std::vector<uint32_t>& pointCounts)
    {
        const uint32_t n = uint32_t(pointCounts.size());
        data.Reserve(n);
        data.Resize(n);
        // Runs to the padded count, so that lanes read as part of a group of four but belonging to
        // no particle hold ordinary numbers too.
        for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
            data.position[0].Floats()[i] = float(i);
            data.position[1].Floats()[i] = 0.0f;
            data.position[2].Floats()[i] = 0.0f;
            data.ageFraction.Floats()[i] = 0.5f;
            data.inverseStartLifetime.Floats()[i] = 1.0f;
            data.size[0].Floats()[i] = 1.0f;
            data.color.Words()[i] = 0xFF0000FFu;
        }
        data.EnablePointHistory();
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t k = 0; k < pointCounts[i]; ++k)
                Record(i, Vector4f(float(i), -float(k + 1), 0.0f, 0.0f));
    }
    void Record(uint32_t i, const Vector4f& p)
    {
        PointHistory& history = data.pointHistory;
        // The head moves first and the point goes where it lands. start stays put, so a test must
        // not record more points than the ring holds: after that, the slot at start would no
        // longer be the oldest.
        history.head[i] = int32_t((uint32_t(history.head[i]) + 1) % history.pointsPerParticle);
        history.points[i * history.pointsPerParticle + uint32_t(history.head[i])] = p;
        ++history.used[i];
    }
    // Runs the job over the store into `vertexCount` vertices (padded with a marker).
    std::vector<LineVertex> Run(uint32_t vertexCount, bool worldSpace = false)
    {
        // The request below names only vertexCount vertices; the four extra ones keep -9 unless
        // the job writes past its entry.
        std::vector<LineVertex> out(vertexCount + 4, LineVertex{-9.0f, -9.0f, -9.0f, ColorRGBA32(), -9.0f, -9.0f});
        ParticleTrailJobData* block = ParticleTrailGeometryJob::AllocateJobData(1);
        EXPECT_NE(block, nullptr);
        // The 24 is the size of one vertex in bytes, tied to sizeof(LineVertex) by the
        // static_assert in the first test.
        block->header.requests[0] = DynamicGeometryRequest{out.data(), nullptr, vertexCount, 0, 24};
        ParticleTrailDrawData& draw = block->draws[0];
        // The job drops one reference: the store keeps the test's.
        data.refCount.fetch_add(1);
        draw.share.data = &data;
        draw.share.trail = &trails;
        draw.sizeAffectsWidth = true;
        draw.inheritParticleColor = trails.inheritParticleColor != 0;
        draw.worldSpaceTrails = worldSpace;
        ParticleTrailGeometryJob::Run(block, 0);
        ParticleTrailGeometryJob::Free(block);
        // Back at one, the store can go through Run again, as the tests that call it twice need.
        EXPECT_EQ(data.refCount.load(), 1);
        return out;
    }

    ParticleData data;
    ParticleTrails trails;
};

TEST_F(ParticleTrailTest, OnePointWritesSixVerticesWithVOneThenZeroPerPair)
{
    static_assert(sizeof(LineVertex) == 24);
    Particles({0, 1, 3});
    // No points give nothing, one point 2 * 2 + 2 = 6 and three points 2 * 4 + 2 = 10, so 16 in
    // all. The empty first particle also shows that the ribbon of particle 1 starts at vertex 0.
    EXPECT_EQ(trails.CountVertices(data), 16u);
    const std::vector<LineVertex> out = Run(16);
    // The head gives plus, plus, minus and the last point plus, minus, minus, where plus has v 1
    // and minus v 0. Vertices 1 and 2 are therefore the head's pair, 3 and 4 the point's.
    const float v[6] = {1, 1, 0, 1, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out[k].v, v[k]) << k;
    // The head pair sits about the particle at x = 1, the point pair about (1, -1).
    EXPECT_FLOAT_EQ((out[1].x + out[2].x) * 0.5f, 1.0f);
    EXPECT_FLOAT_EQ((out[3].y + out[4].y) * 0.5f, -1.0f);
    // Width 1: the pair is one unit apart, across the trail.
    EXPECT_FLOAT_EQ(std::fabs(out[1].x - out[2].x), 1.0f);
    // Vertex 15 is the repeated end of the second ribbon, and vertex 16 is the first one past the
    // entry.
    EXPECT_EQ(out[15].v, 0.0f);
    EXPECT_EQ(out[16].u, -9.0f);
}

TEST_F(ParticleTrailTest, TheTextureModesByIndexGiveUPerPoint)
{
    // Four points and the particle make five places and four segments, so u runs 0, 1, 2, 3, 4 in
    // one mode and 0, 0.25, 0.5, 0.75, 1 in the other.
    Particles({4});
    for (const auto& [mode, scale] : {std::pair{ParticleTrails::RepeatPerSegment, 1.0f},
                                      std::pair{ParticleTrails::DistributePerSegment, 0.25f}}) {
        trails.textureMode = mode;
        const std::vector<LineVertex> out = Run(12);
        // Point i's pair: vertices 2i + 1 and 2i + 2 (vertex 0 repeats the first).
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(out[2 * i + 1].u, float(i) * scale) << "mode " << mode;
            EXPECT_FLOAT_EQ(out[2 * i + 2].u, float(i) * scale) << "mode " << mode;
        }
    }
}

TEST_F(ParticleTrailTest, ADyingWorldSpaceParticleKeepsItsHeadOnItsNewestPoint)
{
    Particles({2});
    // An age above 1 together with world-space trails is what moves the head; either one alone
    // leaves it at the particle. The head then coincides with the newest point, so the first
    // segment has no length and no direction of its own, which is where a division by zero would
    // show as NaN.
    data.ageFraction.Floats()[0] = 1.5f;
    const std::vector<LineVertex> out = Run(8, true);
    // Newest point (0, -2).
    EXPECT_FLOAT_EQ((out[1].y + out[2].y) * 0.5f, -2.0f);
    EXPECT_FLOAT_EQ((out[1].x + out[2].x) * 0.5f, 0.0f);
    for (const LineVertex& vertex : out)
        EXPECT_FALSE(std::isnan(vertex.x) || std::isnan(vertex.u));
}

TEST_F(ParticleTrailTest, WithoutTheParticlesColourOnlyTheTwoGradientsTint)
{
    Particles({1});
    trails.inheritParticleColor = 0;
    // Equal minimum and maximum colours leave a blend between the two nothing to vary, so the
    // expected bytes need no random number.
    trails.colorOverLifetime.minColor = trails.colorOverLifetime.maxColor = ColorRGBA32(128, 64, 32, 255);
    trails.colorOverTrail.minColor = trails.colorOverTrail.maxColor = ColorRGBA32(255, 255, 255, 127);
    const std::vector<LineVertex> out = Run(6);
    // Works out to (128, 64, 32, 127): for red, (129 * 255) >> 8 is 128 at both steps, and for
    // alpha, (256 * 127) >> 8 is 127.
    auto tint = [](uint32_t t, uint32_t c) { return uint8_t(((t + 1) * c) >> 8); };
    // Lifetime tint over white, then that colour over the trail's.
    const ColorRGBA32 expected(tint(tint(128, 255), 255), tint(tint(64, 255), 255), tint(tint(32, 255), 255),
                               tint(tint(255, 255), 127));
    EXPECT_EQ(out[0].color, expected);
    trails.inheritParticleColor = 1;
    // The particles are 0xFF0000FF, with red in the low byte, so inheriting that colour takes
    // green and blue to 0 where the expected colour has 64 and 32.
    EXPECT_NE(Run(6)[0].color, expected);
}

TEST_F(ParticleTrailTest, ATrailOfNoLengthPutsEveryPointAtItsStart)
{
    Particles({0});
    // Has to follow Particles, which puts particle 0 at x = 0. With the three points at the same
    // place, every segment has length 0 and so has the whole trail.
    data.position[0].Floats()[0] = 3.0f;
    for (int k = 0; k < 3; ++k)
        Record(0, Vector4f(3.0f, 0.0f, 0.0f, 0.0f));
    const std::vector<LineVertex> out = Run(10);
    for (uint32_t k = 0; k < 10; ++k) {
        // A length of 0 must give a factor of 0 rather than 1 / 0, or u would be 0 * infinity,
        // which is NaN.
        EXPECT_EQ(out[k].u, 0.0f) << k;
        EXPECT_FALSE(std::isnan(out[k].x)) << k;
    }
}

TEST_F(ParticleTrailTest, AStoreThatGrewAfterTheCountStopsAtTheFirstRibbonPastTheEntry)
{
    Particles({1, 1});
    ASSERT_EQ(trails.CountVertices(data), 12u);
    // Added after the count, so the entry of 12 vertices is now smaller than the 8 + 6 = 14 that
    // the store asks for.
    Record(0, Vector4f(0.0f, -5.0f, 0.0f, 0.0f));
    const std::vector<LineVertex> out = Run(12);
    // The first ribbon now needs 8 vertices, the second 6: only the first fits.
    EXPECT_EQ(out[7].v, 0.0f);
    // Vertex 8 is inside the entry but was left alone: a ribbon that does not fit is dropped
    // whole, not cut short.
    EXPECT_EQ(out[8].u, -9.0f);
    EXPECT_EQ(out[12].u, -9.0f);
}

// ---- Reference: one ribbon at a time, one point at a time ----

Vector3f Apply(const Matrix4x4f& m, float x, float y, float z)
{
    // The results are compared byte for byte, so the order of these additions matters:
    // floating-point sums round differently when regrouped.
    return Vector3f(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 2) * z + m.Get(0, 3),
                    m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 2) * z + m.Get(1, 3),
                    m.Get(2, 0) * x + m.Get(2, 1) * y + m.Get(2, 2) * z + m.Get(2, 3));
}

ColorRGBA32 Tinted(ColorRGBA32 tint, ColorRGBA32 color)
{
    // Adding 1 to the tint lets a shift stand in for a division by 255 and keeps both ends exact:
    // tint 255 gives (256 * c) >> 8 = c, and tint 0 gives c >> 8 = 0.
    auto channel = [](uint8_t t, uint8_t c) { return uint8_t(((uint32_t(t) + 1u) * uint32_t(c)) >> 8); };
    return ColorRGBA32(channel(tint.r, color.r), channel(tint.g, color.g), channel(tint.b, color.b),
                       channel(tint.a, color.a));
}

// The side of the segment a -> b in camera x and y, or fallback where it has none there.
Vector2f SideOf(const Vector3f& a, const Vector3f& b, const Vector2f& fallback)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float squared = dx * dx + dy * dy;
    // Written as a negated test so that NaN takes the fallback too. A segment running only along
    // camera z has dx = dy = 0 and ends here, although its length in space is not zero.
    if (!(squared > 1.0e-12f))
        return fallback;
    const float inverse = 1.0f / std::sqrt(squared);
    // A quarter turn of the direction: a segment along +x has the side (0, 1).
    return Vector2f(-dy * inverse, dx * inverse);
}

void Emit(std::vector<LineVertex>& out, const Matrix4x4f& toWorld, const Vector3f& p, ColorRGBA32 color, float u,
          float v)
{
    // Points are widened in camera space, so each finished corner goes back to world space here.
    const Vector3f w = Apply(toWorld, p.x, p.y, p.z);
    out.push_back(LineVertex{w.x, w.y, w.z, color, u, v});
}

// One ribbon of n points (head first), as the scalar strip builder wrote it.
void ReferenceRibbon(std::vector<LineVertex>& out, const ParticleTrails& trails, const ParticleTrailDrawData& draw,
                     const std::vector<Vector3f>& points, float width, ColorRGBA32 color, float random1, float random3)
{
    const uint32_t n = uint32_t(points.size());
    std::vector<Vector3f> camera(n);
    std::vector<float> lengths(n, 0.0f);
    // sides[k] belongs to the segment arriving at point k. The (1, 0) start value is what a first
    // segment without a side falls back to; later ones take over the side of the segment before
    // them.
    std::vector<Vector2f> sides(n, Vector2f(1.0f, 0.0f));
    float total = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        camera[k] = Apply(draw.pointsToView, points[k].x, points[k].y, points[k].z);
        if (k == 0)
            continue;
        const float dx = camera[k].x - camera[k - 1].x;
        const float dy = camera[k].y - camera[k - 1].y;
        const float dz = camera[k].z - camera[k - 1].z;
        // Length counts z as well, unlike the sides, so a segment seen end-on still advances u in
        // the modes that go by length.
        total += std::sqrt(dx * dx + dy * dy + dz * dz);
        lengths[k] = total;
        sides[k] = SideOf(camera[k - 1], camera[k], sides[k - 1]);
    }
    // No segment arrives at the head, so it borrows the side of the one that leaves it.
    sides[0] = n > 1 ? sides[1] : Vector2f(1.0f, 0.0f);
    const float inverseLength = total > 0.0f ? 1.0f / total : 0.0f;
    const int32_t mode = trails.textureMode;
    const bool byIndex = mode == ParticleTrails::DistributePerSegment || mode == ParticleTrails::RepeatPerSegment;
    // s runs from 0 to 1 along the ribbon and this stretches it: to the length for Tile, to the
    // number of segments for RepeatPerSegment. A mode that matches none of the names tested here
    // goes by length with a scale of 1.
    const float uScale = mode == ParticleTrails::Tile               ? total
                         : mode == ParticleTrails::RepeatPerSegment ? float(n - 1)
                                                                    : 1.0f;
    const float perIndex = n > 1 ? 1.0f / float(n - 1) : 0.0f;
    MinMaxCurveCaches caches;
    for (uint32_t k = 0; k < n; ++k) {
        const float s = byIndex ? float(k) * perIndex : lengths[k] * inverseLength;
        // Rounding can carry the last s slightly past 1. Only the colour and width lookups get the
        // clamped value; u below is made from s itself.
        const float t = std::clamp(s, 0.0f, 1.0f);
        ColorRGBA32 along;
        trails.colorOverTrail.EvaluateOne(&along, t, random3);
        const ColorRGBA32 c = Tinted(color, along);
        // All four lanes get the same input and only the first is read. random1 serves the width
        // while random3 serves the colour, so swapping them would change the result.
        const float factor =
            _mm_cvtss_f32(trails.widthOverTrail.Evaluate4General(_mm_set1_ps(t), _mm_set1_ps(random1), caches));
        const float h = 0.5f * (factor * width);
        const bool end = k == 0 || k + 1 == n;
        Vector2f across = sides[k];
        if (!end) {
            const Vector2f in = sides[k];
            const Vector2f leaving = sides[k + 1];
            Vector2f joint(in.x + leaving.x, in.y + leaving.y);
            const float squared = joint.x * joint.x + joint.y * joint.y;
            // The two sides are added and brought back to length 1, so the pair stays one full
            // width apart at any bend. Where the trail doubles straight back the sides cancel, and
            // the arriving side is used alone.
            joint = squared > 1.0e-12f ? Vector2f(joint.x / std::sqrt(squared), joint.y / std::sqrt(squared)) : in;
            // The sign is flipped here and the pair is emitted in the opposite order below. The
            // two cancel out: an inner minus lies on the same side as an end's plus, and both
            // carry v 1.
            across = Vector2f(-joint.x, -joint.y);
        }
        const Vector3f plus(camera[k].x + across.x * h, camera[k].y + across.y * h, camera[k].z);
        const Vector3f minus(camera[k].x - across.x * h, camera[k].y - across.y * h, camera[k].z);
        const float u = s * uScale;
        if (!end) {
            Emit(out, draw.viewToWorld, minus, c, u, 1.0f);
            Emit(out, draw.viewToWorld, plus, c, u, 0.0f);
            continue;
        }
        Emit(out, draw.viewToWorld, plus, c, u, 1.0f);
        // The head repeats its first vertex and the last point its last one. In a strip these
        // repeats make triangles of no area, so consecutive ribbons are not joined by visible
        // ones.
        if (k == 0)
            Emit(out, draw.viewToWorld, plus, c, u, 1.0f);
        Emit(out, draw.viewToWorld, minus, c, u, 0.0f);
        if (k + 1 == n)
            Emit(out, draw.viewToWorld, minus, c, u, 0.0f);
    }
}

// Every particle's ribbon in order, stopping before one past vertexCount.
std::vector<LineVertex> ReferenceRibbons(const ParticleData& data, const ParticleTrails& trails,
                                         const ParticleTrailDrawData& draw, uint32_t vertexCount)
{
    std::vector<LineVertex> out;
    const PointHistory& history = data.pointHistory;
    const uint32_t ring = history.pointsPerParticle;
    // Cube root of the volume scale, one factor for all directions: a scale of (1, 2, 4) gives 2.
    // The absolute value keeps a mirrored system from taking the root of a negative number.
    const float scale = std::pow(std::fabs(draw.systemScale.x * draw.systemScale.y * draw.systemScale.z), 1.0f / 3.0f);
    for (uint32_t i = 0; i < data.ParticleCount(); ++i) {
        // used can be larger than the ring, and the ring holds no more than its own size.
        const uint32_t c = std::min(history.used[i], ring);
        if (c == 0)
            continue;
        // Stops for good instead of skipping ahead, so a shorter ribbon later in the store is not
        // written even if it would fit.
        if (out.size() + ParticleTrail::RibbonVertices(c) > vertexCount)
            break;
        std::vector<Vector3f> points(c + 1);
        for (uint32_t j = 0; j < c; ++j) {
            // The ring is read from the oldest point and stored backwards, leaving slot 0 for the
            // head. With a ring of 4, start 2 and 3 points, slots 2, 3 and 0 go to points[3],
            // points[2] and points[1], the newest.
            const Vector4f& p = history.points[i * ring + (uint32_t(history.start[i]) + j) % ring];
            points[c - j] = Vector3f(p.x, p.y, p.z);
        }
        const float px = data.position[0].Floats()[i];
        const float py = data.position[1].Floats()[i];
        const float pz = data.position[2].Floats()[i];
        // World-space trails have their points in world space already, so only the particle's
        // position needs the simulation matrix. Without them both are in the same space and the
        // position is used as it is.
        if (draw.worldSpaceTrails && data.ageFraction.Floats()[i] > 1.0f)
            points[0] = points[1];
        else
            points[0] = draw.worldSpaceTrails ? Apply(draw.simulationToWorld, px, py, pz) : Vector3f(px, py, pz);
        ParticleRecord record;
        data.GetParticles(&record, 1, i);
        const float width = (draw.sizeAffectsWidth ? record.size[0] : 1.0f) * scale;
        const ColorRGBA32 base = draw.inheritParticleColor
                                     ? ColorRGBA32(uint8_t(record.color), uint8_t(record.color >> 8),
                                                   uint8_t(record.color >> 16), uint8_t(record.color >> 24))
                                     : ColorRGBA32(255, 255, 255, 255);
        // Age comes from the record's lifetimes rather than from ageFraction, because rounding on
        // the way through the record could change a colour byte. A lifetime of 0 counts as age 0
        // to avoid dividing by it.
        const float age = record.startLifetime == 0.0f
                              ? 0.0f
                              : (record.startLifetime - record.remainingLifetime) / record.startLifetime;
        ColorRGBA32 tint;
        // Each use of the particle's seed has its own offset, here and in the two draws below, and
        // the job must use the same ones for the bytes to agree.
        trails.colorOverLifetime.EvaluateOne(
            &tint, age, ParticleRandom::ForUse(record.randomSeed, ParticleTrail::LifetimeColorSeedOffset));
        ReferenceRibbon(out, trails, draw, points, width, Tinted(tint, base),
                        ParticleRandom::ForUse(record.randomSeed, ParticleTrail::WidthSeedOffset),
                        ParticleRandom::ForUse(record.randomSeed, ParticleTrail::TrailColorSeedOffset));
    }
    return out;
}

Matrix4x4f RandomMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> entry(-1.5f, 1.5f);
    Matrix4x4f m;
    // Fills the three rows that Apply reads. The entries are not limited to rotations, so scaling,
    // shear and mirroring occur as well.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            m.Get(row, column) = entry(random);
    return m;
}

void RandomGradient(std::mt19937& random, MinMaxGradient& gradient)
{
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const uint16_t modes[5] = {MinMaxGradient::Color, MinMaxGradient::SingleGradient, MinMaxGradient::TwoColors,
                               MinMaxGradient::TwoGradients, MinMaxGradient::RandomColor};
    gradient.mode = modes[word(random) % 5];
    auto packed = [](uint32_t w) {
        return ColorRGBA32(uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24));
    };
    gradient.minColor = packed(word(random));
    gradient.maxColor = packed(word(random));
    // The keys are filled whatever mode was picked, so no mode finds an empty gradient.
    for (Gradient* g : {&gradient.minGradient, &gradient.maxGradient}) {
        GradientColorKey colors[3];
        GradientAlphaKey alphas[2];
        for (GradientColorKey& key : colors) {
            key.color = ColorRGBAf(unit(random), unit(random), unit(random), 1.0f);
            key.time = unit(random);
        }
        for (GradientAlphaKey& key : alphas) {
            key.alpha = unit(random);
            key.time = unit(random);
        }
        g->SetKeys(colors, 3, alphas, 2);
        g->mode = int32_t(word(random) % 2);
    }
}

void RandomWidth(std::mt19937& random, MinMaxCurve& width)
{
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_real_distribution<float> value(0.0f, 2.0f);
    width.mode = int16_t(pick(random));
    const Keyframe upper[3] = {Keyframe(0.0f, value(random), -1.0f, 0.5f), Keyframe(0.4f, value(random)),
                               Keyframe(1.0f, value(random), 0.3f, 0.3f)};
    const Keyframe lower[2] = {Keyframe(0.0f, value(random)), Keyframe(1.0f, value(random))};
    // The remainder is 0, 1 or 2, so one to three keys are taken and a curve with a single key
    // comes up as well.
    width.maxCurve.Assign(upper, upper + 1 + pick(random) % 3);
    width.minCurve.Assign(lower, lower + 2);
    width.SetScalar(value(random));
}

// Every byte of the job's strip against the reference, in the four-wide and the eight-wide
// form, over outputs on and off the 16-byte alignment, stores of random sizes, rings, point
// walks (with repeated points and segments seen end-on), matrices, texture modes, width
// curves and gradients of every mode, widths, colours and dying world-space particles.
class ParticleTrailReferenceTest : public ::testing::TestWithParam<bool> {
protected:
    // The switch is shared state outside the fixture, so the old setting is kept and TearDown puts
    // it back, also when the test skips itself.
    void SetUp() override { previousWide = LineBuilder::SetWideLanesEnabled(GetParam()); }
    void TearDown() override { LineBuilder::SetWideLanesEnabled(previousWide); }
    bool previousWide = true;
};

TEST_P(ParticleTrailReferenceTest, EveryVertexByteMatchesARibbonByRibbonReferenceOverRandomSetUps)
{
    if (GetParam() && !LineBuilder::HasWideLanes())
        GTEST_SKIP() << "no AVX2 here: the four-wide form is the one that runs";
    // A fixed seed repeats the same set-ups on every run of one build. Another standard library or
    // compiler may draw different ones, so a set-up number from a failure message belongs to the
    // build that printed it.
    std::mt19937 random(20261228u);
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> word;
    const int32_t textureModes[5] = {ParticleTrails::Stretch, ParticleTrails::Tile,
                                     ParticleTrails::DistributePerSegment, ParticleTrails::RepeatPerSegment, 7};
    for (int setUp = 0; setUp < 64; ++setUp) {
        // One to eleven particles, so the count is often no multiple of four or eight.
        const uint32_t n = 1 + word(random) % 11;
        const int32_t ring = int32_t(1 + word(random) % 19);
        ParticleData data;
        data.Reserve(n);
        data.Resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            data.position[0].Floats()[i] = coordinate(random);
            data.position[1].Floats()[i] = coordinate(random);
            data.position[2].Floats()[i] = coordinate(random);
            // Reaches 1.6, so about three in eight particles are past their end and exercise the
            // dying branch when trails are in world space.
            data.ageFraction.Floats()[i] = 1.6f * unit(random);
            data.inverseStartLifetime.Floats()[i] = 0.2f + 2.0f * unit(random);
            data.randomSeed.Words()[i] = word(random);
            data.size[0].Floats()[i] = 0.1f + 2.0f * unit(random);
            data.color.Words()[i] = word(random);
        }
        data.EnablePointHistory();
        data.pointHistory.Resize(n, ring);
        PointHistory& history = data.pointHistory;
        // Read back instead of reusing ring, since the history decides the size it really has.
        const uint32_t pointsPerParticle = history.pointsPerParticle;
        for (uint32_t i = 0; i < n; ++i) {
            // A walk that sometimes stands still or moves only along the view's z before the view turns it.
            Vector4f at(coordinate(random), coordinate(random), coordinate(random), 0.0f);
            // Fills every slot, including ones beyond used, because start is drawn at random below
            // and a ribbon may begin anywhere in the ring.
            for (uint32_t k = 0; k < pointsPerParticle; ++k) {
                const uint32_t step = word(random) % 6;
                if (step > 0)
                    at = Vector4f(at.x + (step > 1 ? coordinate(random) : 0.0f),
                                  at.y + (step > 1 ? coordinate(random) : 0.0f), at.z + coordinate(random), 0.0f);
                history.points[i * pointsPerParticle + k] = at;
            }
            history.start[i] = int32_t(word(random) % pointsPerParticle);
            // Ranges from 0 to one more than the ring holds, which covers both the empty ribbon
            // and the clamp of used to the ring.
            history.used[i] = word(random) % (pointsPerParticle + 2);
        }
        ParticleTrails trails;
        trails.textureMode = textureModes[word(random) % 5];
        RandomWidth(random, trails.widthOverTrail);
        RandomGradient(random, trails.colorOverTrail);
        RandomGradient(random, trails.colorOverLifetime);

        const uint32_t counted = trails.CountVertices(data);
        // Now and then an entry too small for the store.
        const uint32_t vertexCount = setUp % 8 == 7 ? counted / 2 : counted;
        // Every other output starts one vertex in, off the 16-byte alignment.
        const size_t first = size_t(setUp % 2);
        // One vertex is 24 bytes, so starting one in puts the output 8 bytes off a 16-byte
        // boundary. The four vertices at the end are a guard.
        std::vector<LineVertex> out(first + vertexCount + 4);
        std::memset(static_cast<void*>(out.data()), 0xCD, sizeof(LineVertex) * out.size());
        ParticleTrailJobData* block = ParticleTrailGeometryJob::AllocateJobData(1);
        ASSERT_NE(block, nullptr);
        block->header.requests[0] = DynamicGeometryRequest{out.data() + first, nullptr, vertexCount, 0, 24};
        ParticleTrailDrawData& draw = block->draws[0];
        data.refCount.fetch_add(1);
        draw.share.data = &data;
        draw.share.trail = &trails;
        draw.pointsToView = RandomMatrix(random);
        draw.viewToWorld = RandomMatrix(random);
        draw.simulationToWorld = RandomMatrix(random);
        draw.systemScale = Vector3f(0.5f + unit(random), 0.5f + unit(random), 0.5f + unit(random));
        draw.sizeAffectsWidth = word(random) % 2 == 0;
        draw.inheritParticleColor = word(random) % 2 == 0;
        draw.worldSpaceTrails = word(random) % 2 == 0;
        // A copy, because draw refers into the block and Free below ends that block's life before
        // the reference is worked out.
        const ParticleTrailDrawData settings = draw;
        ParticleTrailGeometryJob::Run(block, 0);
        ParticleTrailGeometryJob::Free(block);

        const std::vector<LineVertex> expected = ReferenceRibbons(data, trails, settings, vertexCount);
        // Comes before the comparison so that the loop cannot read past the entry. LineVertex has
        // five floats and four colour bytes, 24 in all with no padding, so memcmp compares values
        // only; it also tells -0 from 0.
        ASSERT_LE(expected.size(), size_t(vertexCount)) << "set-up " << setUp;
        const LineVertex* written = out.data() + first;
        for (size_t v = 0; v < expected.size(); ++v)
            ASSERT_EQ(std::memcmp(&written[v], &expected[v], sizeof(LineVertex)), 0)
                << "set-up " << setUp << " vertex " << v << " of " << expected.size() << ": (" << written[v].x
                << ", " << written[v].y << ", " << written[v].z << ", " << written[v].u << ", " << written[v].v
                << ") against (" << expected[v].x << ", " << expected[v].y << ", " << expected[v].z << ", "
                << expected[v].u << ", " << expected[v].v << ")";
        // Nothing before or past the ribbons written.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(out.data());
        for (size_t b = 0; b < sizeof(LineVertex) * first; ++b)
            ASSERT_EQ(bytes[b], 0xCD) << "set-up " << setUp << " byte " << b << " before the ribbons";
        // Starts after the last expected vertex, not after the entry, so with a halved entry the
        // part no ribbon fitted into must be untouched too.
        const unsigned char* rest = reinterpret_cast<const unsigned char*>(written + expected.size());
        for (size_t b = 0; b < sizeof(LineVertex) * (out.size() - first - expected.size()); ++b)
            ASSERT_EQ(rest[b], 0xCD) << "set-up " << setUp << " byte " << b << " past the ribbons";
    }
}

INSTANTIATE_TEST_SUITE_P(FourAndEightWide, ParticleTrailReferenceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "FourWide"; });

}  // namespace
