// Placing one million new particles by the shape module, beside its baseline in the same run:
// - ParticleShape::Emit of the cone base and the sphere volume, four particles per step on
//   SSE lanes (what the emission step runs);
// - baseline: a scalar loop of the same shapes with std::sin, std::cos, std::cbrt and one
//   scalar xorshift step per draw, writing the same streams.
// Target: at most 0.25x the baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "modules/particles/modules/shape_module.h"
#include "modules/particles/particle_data.h"

namespace {

constexpr uint32_t ParticleCount = 1u << 20;

void FillStore(ParticleData& data)
{
    data.Reserve(ParticleCount);
    data.Resize(ParticleCount);
    for (uint32_t i = 0; i < ParticleCount; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            data.position[axis].Floats()[i] = 0.0f;
            data.velocity[axis].Floats()[i] = axis == 2 ? 1.0f : 0.0f;
        }
}

void BM_ShapeEmit(benchmark::State& state)
{
    ParticleData data;
    FillStore(data);
    ParticleShape shape;
    shape.type = int32_t(state.range(0));
    shape.Reseed(1u);
    const ShapeEmitterFrame frame;
    for (auto _ : state) {
        shape.Emit(data, frame, 0, ParticleCount, false);
        benchmark::DoNotOptimize(data.position[0].Floats());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleCount);
}

struct Xorshift {
    uint32_t x = 123456789u, y = 362436069u, z = 521288629u, w = 88675123u;
    float Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return float(w & 0x7FFFFFu) * (1.0f / 8388608.0f);
    }
};

void BM_ScalarShapeLoop(benchmark::State& state)
{
    ParticleData data;
    FillStore(data);
    const bool cone = state.range(0) == int32_t(ParticleShapeType::ConeBase);
    const float angle = ParticleShape::DefaultConeAngle * ParticleShape::DegreesToRadians;
    const float sa = std::sin(angle);
    const float ca = std::cos(angle);
    const float turn = 6.28318530718f;
    Xorshift random;
    float* p[3] = {data.position[0].Floats(), data.position[1].Floats(), data.position[2].Floats()};
    float* v[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    for (auto _ : state) {
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            float offset[3];
            float direction[3];
            if (cone) {
                const float phi = random.Next() * turn;
                const float k = std::sqrt(1.0f - random.Next());
                offset[0] = k * std::cos(phi);
                offset[1] = k * std::sin(phi);
                offset[2] = 0.0f;
                direction[0] = offset[0] * sa;
                direction[1] = offset[1] * sa;
                direction[2] = ca;
            } else {
                const float z = 1.0f - 2.0f * random.Next();
                const float phi = random.Next() * turn;
                const float s = std::sqrt(1.0f - z * z);
                const float k = std::cbrt(1.0f - random.Next());
                offset[0] = k * s * std::cos(phi);
                offset[1] = k * s * std::sin(phi);
                offset[2] = k * z;
                for (int a = 0; a < 3; ++a)
                    direction[a] = offset[a];
            }
            const float q = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
            const float inverse = q > ParticleShape::SmallLength ? 1.0f / std::sqrt(q) : 0.0f;
            const float speed = std::sqrt(v[0][i] * v[0][i] + v[1][i] * v[1][i] + v[2][i] * v[2][i]);
            for (int a = 0; a < 3; ++a) {
                p[a][i] += offset[a];
                v[a][i] = direction[a] * inverse * speed;
            }
        }
        benchmark::DoNotOptimize(p[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ParticleCount);
}

}  // namespace

BENCHMARK(BM_ShapeEmit)->Arg(int32_t(ParticleShapeType::ConeBase))->Arg(int32_t(ParticleShapeType::SphereVolume))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarShapeLoop)->Arg(int32_t(ParticleShapeType::ConeBase))->Arg(int32_t(ParticleShapeType::SphereVolume))->Unit(benchmark::kMillisecond);
