// FixupCubeEdges of a 1024 cube of float colours with fixup width 8 and the cubic pull, against
// a brute-force form in the same binary that recomputes every edge texel from the formula:
// for each border texel it projects its edge point onto the neighbouring face to find its
// partner, and recomputes the falloff weight for every inward texel and channel. Both start
// from the same faces each iteration. Target: at most half the brute-force time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/texture/cube_edge_fixup.h"

namespace {

constexpr int32_t Side = 1024;
constexpr int32_t Channels = 4;
constexpr int32_t FixupWidth = 8;

struct Fixture {
    std::array<std::vector<float>, 6> source;
    std::array<std::vector<float>, 6> work;
    std::array<CubeFaceFloats, 6> faces;

    Fixture()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (size_t face = 0; face < 6; ++face) {
            source[face].resize(size_t(Side) * Side * Channels);
            for (float& texel : source[face])
                texel = value(random);
            work[face] = source[face];
            faces[face] = {Side, Side, Channels, work[face].data()};
        }
    }
    void Reset()
    {
        for (size_t face = 0; face < 6; ++face)
            std::copy(source[face].begin(), source[face].end(), work[face].begin());
    }
};

// Direction to (face, u, v) with OpenGL's face orientation.
void Project(const float direction[3], int32_t& face, float& u, float& v)
{
    const float ax = std::fabs(direction[0]), ay = std::fabs(direction[1]), az = std::fabs(direction[2]);
    if (ax >= ay && ax >= az) {
        face = direction[0] > 0 ? 0 : 1;
        u = (direction[0] > 0 ? -direction[2] : direction[2]) / ax;
        v = -direction[1] / ax;
    } else if (ay >= az) {
        face = direction[1] > 0 ? 2 : 3;
        u = direction[0] / ay;
        v = (direction[1] > 0 ? direction[2] : -direction[2]) / ay;
    } else {
        face = direction[2] > 0 ? 4 : 5;
        u = (direction[2] > 0 ? direction[0] : -direction[0]) / az;
        v = -direction[1] / az;
    }
}

int32_t ToTexel(float coordinate) { return std::clamp(int32_t(std::floor((coordinate + 1.0f) * 0.5f * Side)), 0, Side - 1); }

void BruteForceFixup(std::array<CubeFaceFloats, 6>& faces)
{
    auto texel = [&](int32_t face, int32_t x, int32_t y) {
        return faces[size_t(face)].data + (size_t(y) * Side + size_t(x)) * Channels;
    };
    const int32_t falloff = std::min(Side / 2, FixupWidth);
    // Each cube edge once: the left and top sides of every face, the rest where the partner
    // face has a higher index (so no pair is visited twice).
    for (int32_t face = 0; face < 6; ++face) {
        for (int32_t side = 0; side < 4; ++side) {
            for (int32_t j = 1; j < Side - 1; ++j) {
                const int32_t x = side == 0 ? 0 : side == 1 ? Side - 1 : j;
                const int32_t y = side == 2 ? 0 : side == 3 ? Side - 1 : j;
                const int32_t inX = side == 0 ? 1 : side == 1 ? -1 : 0;
                const int32_t inY = side == 2 ? 1 : side == 3 ? -1 : 0;
                // The point just across the edge, projected onto its face.
                float u = (2.0f * float(x) + 1.0f) / Side - 1.0f - 2.0f * float(inX) / Side;
                float v = (2.0f * float(y) + 1.0f) / Side - 1.0f - 2.0f * float(inY) / Side;
                float direction[3];
                CubeFaceDirection(face, u, v, direction);
                int32_t other;
                Project(direction, other, u, v);
                if (other < face)
                    continue;
                const int32_t ox = ToTexel(u), oy = ToTexel(v);
                const int32_t oInX = ox == 0 ? 1 : ox == Side - 1 ? -1 : 0;
                const int32_t oInY = oInX != 0 ? 0 : oy == 0 ? 1 : -1;
                for (int32_t channel = 0; channel < Channels; ++channel) {
                    float* a = texel(face, x, y);
                    float* b = texel(other, ox, oy);
                    const float mean = (a[channel] + b[channel]) * 0.5f;
                    const float deltaA = a[channel] - mean, deltaB = b[channel] - mean;
                    a[channel] = b[channel] = mean;
                    for (int32_t step = 1; step < falloff; ++step) {
                        const float t = float(falloff - step) / float(falloff);
                        const float weight = std::pow(t, 2.0f) * (CubeFixup::CubicK1 - CubeFixup::CubicK2 * t);
                        texel(face, x + inX * step, y + inY * step)[channel] -= weight * deltaA;
                        texel(other, ox + oInX * step, oy + oInY * step)[channel] -= weight * deltaB;
                    }
                }
            }
        }
    }
}

void BM_FixupCubeEdges(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Reset();
        state.ResumeTiming();
        FixupCubeEdges(fixture.faces.data(), CubeFixup::CubicPull, FixupWidth);
        benchmark::ClobberMemory();
    }
}

void BM_FixupCubeEdgesBruteForceBaseline(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Reset();
        state.ResumeTiming();
        BruteForceFixup(fixture.faces);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_FixupCubeEdges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixupCubeEdgesBruteForceBaseline)->Unit(benchmark::kMicrosecond);
