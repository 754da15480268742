// The sample's fountain played through the player's frame loop for 3 s at 60 frames a second,
// with one directional wind zone blowing across it: a steady count of rate x lifetime, every
// particle on the path of gravity, the fountain's sideways force and the wind at its age,
// drawn in its gradient colour at that age, the renderer's box around them all, and a second
// life of the engine playing the same particles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "core/services/wind_zones.h"
#include "core/startup/command_line.h"
#include "core/startup/global_run_flag.h"
#include "graphics/graphics_api_selection.h"
#include "math/matrix4x4.h"
#include "modules/particles/particle_manager.h"
#include "graphics/graphics_caps.h"
#include "modules/particles/particle_render_data.h"
#include "modules/particles/particle_render_share.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_renderer.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_loop.h"
#include "runtime/time_manager.h"
#include "shell/application_shell.h"

namespace {

constexpr int32_t FrameRate = 60;
constexpr int32_t Frames = 3 * FrameRate;
constexpr float Rate = 20.0f;
constexpr float Lifetime = 2.0f;
constexpr float Speed = 5.0f;
constexpr float Gravity = 9.81f;
constexpr float SideForce = 1.5f;
constexpr float WindStrength = 0.75f;
constexpr double Step = 1.0 / FrameRate;
constexpr float PathTolerance = 1e-3f;

struct FountainRun {
    bool started = false;
    std::vector<uint32_t> counts;  // per frame from the second lifetime on
    std::vector<float> store;      // positions and ages after the last frame
};

Vector3f ToWorld(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

// Where a particle born at the origin with velocity v0 is after the age under the constant
// acceleration a, as the stepping moves it: the velocity changes before each step's move, so
// the exact path v0 t + a t^2 / 2 gains a (b^2 + k h^2) / 2 for the k whole steps of h and the
// part step b of its birth.
double SteppedPath(double v0, double a, double age)
{
    const double k = std::floor(age / Step);
    const double birth = age - k * Step;
    return v0 * age + 0.5 * a * age * age + 0.5 * a * (birth * birth + k * Step * Step);
}

bool NearByte(uint8_t a, uint8_t b) { return std::abs(int32_t(a) - int32_t(b)) <= 1; }

void CheckParticles(ParticleSystem& system)
{
    ParticleData& data = system.GetData();
    const AABB box = system.GetRenderer()->GetBounds();
    const Matrix4x4f& localToWorld = system.GetState().localToWorld;
    std::vector<uint32_t> colors((data.ParticleCount() + 3) & ~3u);
    std::vector<float> sizes(colors.size());
    ParticleRenderData render{colors.data(), sizes.data(), sizes.data(), sizes.data()};
    ParticleRenderShare share = system.TakeRenderShare();
    ParticleSystem::PrepareRenderData(share, render);
    ReleaseParticleRenderShare(share);
    const bool swapped = GetGraphicsCaps().needsSwappedVertexColors != 0;
    for (uint32_t i = 0; i < data.ParticleCount(); ++i) {
        const Vector3f p(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
        const float ageFraction = data.ageFraction.Floats()[i];
        const double age = double(ageFraction) * Lifetime;
        // Up the emitter's z axis at the start speed, down under gravity, along its x by the
        // force and along its -y (the world's z, the zone's axis) by the wind.
        EXPECT_NEAR(p.x, SteppedPath(0.0, SideForce, age), PathTolerance) << i << " at age " << age;
        EXPECT_NEAR(p.y, SteppedPath(0.0, -WindStrength, age), PathTolerance) << i << " at age " << age;
        EXPECT_NEAR(p.z, SteppedPath(Speed, -Gravity, age), PathTolerance) << i << " at age " << age;
        // White to red over the lifetime, on the white start colour.
        ColorRGBA32 expected;
        system.colorOverLifetime->gradient.EvaluateOne(&expected, ageFraction, 0.0f);
        ColorRGBA32 drawn = ColorRGBA32::FromWord(colors[i]);
        if (swapped)
            std::swap(drawn.r, drawn.b);
        EXPECT_TRUE(NearByte(drawn.r, expected.r) && NearByte(drawn.g, expected.g) && NearByte(drawn.b, expected.b) &&
                    NearByte(drawn.a, expected.a))
            << i << " at age " << age << ": " << colors[i] << " against " << expected.Word();
        const Vector3f w = ToWorld(localToWorld, p);
        EXPECT_LE(std::fabs(w.x - box.center.x), box.extents.x) << i;
        EXPECT_LE(std::fabs(w.y - box.center.y), box.extents.y) << i;
        EXPECT_LE(std::fabs(w.z - box.center.z), box.extents.z) << i;
    }
}

FountainRun PlayFountain()
{
    FountainRun run;
    // The command line keeps the texts by reference: they live until it is parsed again.
    static const std::string nullDevice = std::string("-") + GraphicsCommandLineOption::NullDevice;
    const char* arguments[] = {"player_tests", nullDevice.c_str()};
    CommandLine::Parse(2, arguments);
    InstallShell();
    RuntimeStartup();
    run.started = EnginePhase1(ENGINE_SAMPLE_FOLDER, ENGINE_SAMPLE_FOLDER) && EnginePhase2(0);
    if (run.started) {
        ApplyStartupScreenSettings();
        // As the player: the engine runs from the first scene on.
        SetGlobalFlag(true);
        StartFirstScene(false);
        // A directional zone along the world's z, with a steady strength.
        Entity* windEntity = Entity::CreateWithComponents("wind", {"Transform"});
        WindZoneRecord wind;
        wind.owner = windEntity->GetTransform();
        wind.mode = WindZoneRecord::Directional;
        wind.mainStrength = WindStrength;
        wind.pulseMagnitude = 0.0f;
        wind.Link();
        TimeManager::Get()->SetCaptureFramerate(FrameRate);
        for (int32_t frame = 1; frame <= Frames; ++frame) {
            FrameLoop::RunFrame();
            ParticleManager* manager = ParticleManager::Get();
            if (manager == nullptr || manager->SystemCount() != 1) {
                ADD_FAILURE() << "frame " << frame << ": the fountain is not playing " << (manager ? int(manager->SystemCount()) : -1);
                break;
            }
            ParticleSystem& fountain = *manager->SystemAt(0);
            if (frame > int32_t(Lifetime) * FrameRate + 1)
                run.counts.push_back(fountain.ParticleCount());
            if (frame % 30 == 0)
                CheckParticles(fountain);
            if (frame == Frames) {
                ParticleData& data = fountain.GetData();
                for (uint32_t i = 0; i < data.ParticleCount(); ++i)
                    for (const ParticleStream* stream : {&data.position[0], &data.position[1], &data.position[2],
                                                         &data.velocity[2], &data.ageFraction})
                        run.store.push_back(stream->Floats()[i]);
            }
        }
        wind.Unlink();
    }
    EXPECT_TRUE(Quit(true));
    FinalTeardown();
    SetGlobalFlag(false);
    EXPECT_EQ(InstanceIdMap::Get(), nullptr);
    CommandLine::Parse(0, nullptr);
    return run;
}

TEST(ParticleFountainTest, TheSampleFountainPlaysSteadilyAlongItsPathAndTheSameTwice)
{
    const FountainRun first = PlayFountain();
    ASSERT_TRUE(first.started);
    ASSERT_FALSE(first.counts.empty());
    for (uint32_t count : first.counts)
        EXPECT_NEAR(double(count), double(Rate * Lifetime), 1.0);
    const FountainRun second = PlayFountain();
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.counts, first.counts);
    EXPECT_EQ(second.store, first.store);
}

}  // namespace
