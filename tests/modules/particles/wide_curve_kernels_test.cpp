// The eight-lane (AVX) forms of the optimised one-curve kernels of the size-over-lifetime and
// velocity-over-lifetime modules write the same bits as four lanes would, for every count
// and start, for ages on both sides of the curve's split, outside [0, 1] and NaN, and with
// the velocity turned into the system's space. Without AVX the modules run four lanes and
// the comparison still holds.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "modules/particles/modules/particle_space.h"
#include "modules/particles/modules/size_curve_kernels.h"
#include "modules/particles/modules/size_over_lifetime_module.h"
#include "modules/particles/modules/velocity_over_lifetime_module.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// The counts run to 21, which pads to 24 lanes, so the loops meet whole groups of eight (8, 16,
// 24) as well as a leftover group of four (4, 12, 20).
constexpr uint32_t MaxCount = 21;

// Ages around the split at 0.4, the ends, beyond them and not a number.
float AgeOf(uint32_t i)
{
    // The second to fourth entries are the float 0.4 and its two nearest neighbours, which lands
    // lanes exactly on the split and one step to each side. The list has twelve entries, not a
    // multiple of eight, so an age does not keep its lane: entry 0 sits in lane 0 of the first
    // eight and comes back at index 12, lane 4 of the second.
    const float ages[] = {0.0f,  0.4f,   0.40000004f, 0.39999998f, 1.0f,  0.75f, -0.25f,
                          1.5f,  0.125f, std::numeric_limits<float>::quiet_NaN(), 0.999f, 0.6f};
    return ages[i % (sizeof ages / sizeof ages[0])];
}

// Builds a curve of two segments that meet at 0.4, with flat tangents at the middle key. The
// scalar is set last, once the keys and the mode are in place, and the tests then assert that the
// curve qualifies for the fast kernel.
void Bend(MinMaxCurve& curve, float middle, float scale)
{
    const Keyframe keys[3] = {{0.0f, 0.2f, 1.0f, 1.0f}, {0.4f, middle, 0.0f, 0.0f}, {1.0f, -0.5f, -1.0f, -1.0f}};
    curve.maxCurve.Assign(keys, keys + 3);
    curve.mode = MinMaxCurve::Curve;
    curve.SetScalar(scale);
}

// Comparing bytes lets a NaN match an identical NaN, which == would refuse, and tells 0.0 from
// -0.0, which == would accept.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class WideCurveKernelsTest : public ParticleSystemTest {
protected:
    ParticleSystem* SystemWith(uint32_t n)
    {
        ParticleSystem* system = MakeSystem();
        WriteParticles(*system, std::vector<Vector3f>(n, Vector3f(0, 0, 0)),
                       std::vector<Vector3f>(n, Vector3f(1, 2, 3)), std::vector<float>(n, 1.0f));
        ParticleData& data = system->GetData();
        // The padding lanes get ages and velocities too, because the kernels work on whole fours
        // and the tests compare those lanes as well. The starting velocities differ by axis and
        // particle (axis 2 of particle 3 starts at 3.75), so a result written to the wrong lane or
        // axis shows up.
        for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
            data.ageFraction.Floats()[i] = AgeOf(i);
            for (int axis = 0; axis < 3; ++axis)
                data.animatedVelocity[axis].Floats()[i] = 0.25f * float(axis + 1) + float(i);
        }
        return system;
    }
};

TEST_F(WideCurveKernelsTest, SizesScaledEightAtATimeMatchTheFourLaneKernel)
{
    for (uint32_t n = 1; n <= MaxCount; ++n) {
        ParticleSystem* system = SystemWith(n);
        ParticleSizeOverLifetime& module = *system->sizeByAge;
        Bend(module.sizeX, 1.75f, 1.5f);
        // Without this the module might take another kernel, and the comparison below would no
        // longer be between two forms of the same one.
        ASSERT_TRUE(SizeCurveKernels::UsesCurveFast(module.sizeX));
        const ParticleData& data = system->GetData();
        const uint32_t padded = ParticleData::Pad4(n);
        std::vector<float> wide(padded), four(padded);
        for (uint32_t i = 0; i < padded; ++i)
            wide[i] = four[i] = 0.5f + 0.1f * float(i);
        // A single size array is passed, with null for the other two axes; just sizeX has been
        // given a curve.
        float* const sizes[3] = {wide.data(), nullptr, nullptr};
        module.ScaleSizes(data, sizes);
        const float* ages = data.ageFraction.Floats();
        // Loads four ages at a time with an aligned load, so the index must be a multiple of four.
        auto times = [&](uint32_t at) {
            return _mm_mul_ps(_mm_load_ps(ages + at), _mm_set1_ps(ParticleSizeOverLifetime::AgeTimeFactor));
        };
        SizeCurveKernels::ScaleCurveFast(data, four.data(), module.sizeX, ParticleSizeOverLifetime::SeedOffset,
                                         _mm_set1_ps(ParticleSizeOverLifetime::SizeFloor), times);
        for (uint32_t i = 0; i < padded; ++i)
            EXPECT_TRUE(SameBits(wide[i], four[i])) << n << " particles, particle " << i << ": " << wide[i]
                                                    << " against " << four[i];
    }
}

TEST_F(WideCurveKernelsTest, VelocitiesAddedEightAtATimeMatchFourLanesInEitherSpace)
{
    struct Range {
        uint32_t first;
        uint32_t end;
    };
    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    const float turn[3][3] = {{0.36f, 0.48f, -0.8f}, {-0.8f, 0.6f, 0.0f}, {0.48f, 0.64f, 0.6f}};
    // The factor 1.1 makes this more than a pure rotation. The expected values therefore use the
    // matrix that GetModuleTransform returns, not this one.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            localToWorld.Get(row, column) = turn[row][column] * 1.1f;
    for (const bool rotated : {false, true})
        for (const Range range : {Range{0, 1}, Range{0, 8}, Range{0, 13}, Range{4, 21}, Range{8, 16}, Range{12, 13}}) {
            ParticleSystem* system = SystemWith(MaxCount);
            ParticleVelocityOverLifetime& module = *system->velocityByAge;
            Bend(module.velocityX, 1.75f, 1.5f);
            Bend(module.velocityY, -3.0f, 0.7f);
            Bend(module.velocityZ, 0.9f, -2.25f);
            ASSERT_EQ(module.ChooseKernel(), ParticleVelocityOverLifetime::Kernel::AddCurvesFast);
            // Local values in a world-space system are turned by the local-to-world rotation.
            system->GetMain().simulationSpace = rotated ? MainModule::WorldSpace : MainModule::LocalSpace;
            system->GetState().localToWorld = localToWorld;
            ParticleData& data = system->GetData();
            const uint32_t padded = ParticleData::Pad4(MaxCount);
            // Update adds in place, so the starting values are copied first; they are needed both
            // for the sums and to prove that lanes outside the range stay untouched.
            std::vector<float> before[3];
            for (int axis = 0; axis < 3; ++axis)
                before[axis].assign(data.animatedVelocity[axis].Floats(), data.animatedVelocity[axis].Floats() + padded);
            module.Update(system->GetMain(), system->GetState(), data, range.first, range.end);

            float matrix[3][3];
            const bool turns = ParticleSpace::GetModuleTransform(matrix, rotated, false, localToWorld, localToWorld);
            ASSERT_EQ(turns, rotated);
            const MinMaxCurve* curves[3] = {&module.velocityX, &module.velocityY, &module.velocityZ};
            for (uint32_t i = 0; i < padded; ++i) {
                // The kernel widens a range to whole fours: 12..13 covers lanes 12 to 15, and
                // 4..21 covers 4 to 23, which is two eights and a four.
                const bool inRange = i >= (range.first & ~3u) && i < ParticleData::Pad4(range.end);
                // Four equal lanes of the four-lane evaluation, then the rotation's sums in
                // the kernel's order.
                const __m128 t = _mm_mul_ps(_mm_set1_ps(data.ageFraction.Floats()[i]),
                                            _mm_set1_ps(ParticleVelocityOverLifetime::AgeTimeFactor));
                float v[3];
                for (int axis = 0; axis < 3; ++axis)
                    v[axis] = _mm_cvtss_f32(PolynomialLanes(curves[axis]->maxPolynomial).Evaluate(t));
                if (turns) {
                    // Each row reads all three components, so the results are collected apart and
                    // copied back at the end. Float addition is not associative, so summing in
                    // another order could change the last bit and fail the comparison.
                    float out[3];
                    for (int row = 0; row < 3; ++row)
                        out[row] = (matrix[row][0] * v[0] + matrix[row][1] * v[1]) + matrix[row][2] * v[2];
                    std::memcpy(v, out, sizeof v);
                }
                for (int axis = 0; axis < 3; ++axis) {
                    const float expected = inRange ? before[axis][i] + v[axis] : before[axis][i];
                    const float got = data.animatedVelocity[axis].Floats()[i];
                    EXPECT_TRUE(SameBits(got, expected))
                        << "range " << range.first << ".." << range.end << (rotated ? " turned" : "") << ", particle "
                        << i << " axis " << axis << ": " << got << " against " << expected;
                }
            }
        }
}

}  // namespace
