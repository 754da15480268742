// Particle trails as a camera draws them on the OpenGL device: one world-space system whose
// store the test fills with five particles thrown up and pulled down by a constant force, moved
// through 30 fixed steps of the component's update so that each records a curved trail, drawn
// by its renderer as billboards with their strips. Along each strip the width falls from the
// head to a fifth at the tail and the colour goes from yellow to blue. The 160 x 120 frame
// equals its golden image under tests/modules/particles/golden/; a strip pixel and a clear one
// are also checked by value. The test skips only when no OpenGL context can be made.

#include <string>
#include <vector>

#include "tests/modules/particles/gl_unlit_particle_material.h"

namespace {

constexpr int32_t FrameWidth = 160;
constexpr int32_t FrameHeight = 120;
constexpr float CameraDistance = 6.0f;
const ColorRGBAf Background{0.10f, 0.12f, 0.16f, 1.0f};
const ColorRGBA32 WhiteTexels[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                    ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
constexpr uint32_t Count = 5;
constexpr int32_t Steps = 30;
constexpr float Step = 1.0f / 30.0f;
// Thrown at (1.2, 4) m/s against 8 m/s² down: a 1 m high arc 1.2 m wide over the second.
constexpr float ThrowX = 1.2f;
constexpr float ThrowY = 4.0f;
constexpr float Pull = -8.0f;
constexpr float StartY = -1.2f;
constexpr float Size = 0.3f;

class GLParticleTrailsFrameTest : public GLUnlitParticleFrameTest {
protected:
    GLParticleTrailsFrameTest() : GLUnlitParticleFrameTest(FrameWidth, FrameHeight) {}

    void SetUp() override
    {
        GLUnlitParticleFrameTest::SetUp();
        if (gl == nullptr || HasFatalFailure())
            return;
        material = MakeUnlitMaterial(WhiteTexels);
        ASSERT_NE(material, nullptr);
        MakeSettingsAndCamera(CameraDistance, Background);
        reports.Clear();
    }

    static Vector3f StartOf(uint32_t i) { return Vector3f(-2.6f + 1.1f * float(i), StartY, 0.4f * float(i)); }

    // The system, its renderer drawing billboards with the material, its trails shaped along
    // their length, and the five particles at their start.
    ParticleSystem* MakeTrailSystem()
    {
        ParticleSystem* system = MakeSystem("trails");
        entities.push_back(system->GetEntity());
        system->emission.enabled = 0;
        system->GetMain().simulationSpace = MainModule::WorldSpace;
        ForceModule& force = *system->force;
        force.enabled = 1;
        force.y.SetScalar(Pull);

        ParticleTrails& trails = *system->trail;
        trails.enabled = 1;
        trails.minVertexDistance = 0.05f;
        const Keyframe narrowing[2] = {Keyframe(0.0f, 1.0f, -0.8f, -0.8f), Keyframe(1.0f, 0.2f, -0.8f, -0.8f)};
        trails.widthOverTrail.maxCurve.Assign(narrowing, narrowing + 2);
        trails.widthOverTrail.mode = MinMaxCurve::Curve;
        trails.widthOverTrail.SetScalar(1.0f);
        GradientColorKey colors[2];
        colors[0].color = ColorRGBAf(1.0f, 0.9f, 0.2f, 1.0f);
        colors[0].time = 0.0f;
        colors[1].color = ColorRGBAf(0.2f, 0.4f, 1.0f, 1.0f);
        colors[1].time = 1.0f;
        GradientAlphaKey alphas[2];
        alphas[0].alpha = alphas[1].alpha = 1.0f;
        alphas[1].time = 1.0f;
        trails.colorOverTrail.maxGradient.SetKeys(colors, 2, alphas, 2);
        trails.colorOverTrail.mode = MinMaxGradient::SingleGradient;

        ParticleRenderer* renderer = system->GetRenderer();
        EXPECT_NE(renderer, nullptr);
        if (renderer == nullptr)
            return system;
        renderer->settings.renderMode = ParticleRenderSettings::Billboard;
        renderer->SetMaterialCount(1);
        renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
        system->ConfigureStreams();

        std::vector<ParticleRecord> particles;
        for (uint32_t i = 0; i < Count; ++i) {
            ParticleRecord record{};
            const Vector3f start = StartOf(i);
            record.position[0] = start.x;
            record.position[1] = start.y;
            record.position[2] = start.z;
            record.velocity[0] = ThrowX;
            record.velocity[1] = ThrowY;
            for (float& s : record.size)
                s = Size;
            record.color = 0xFFFFFFFFu;
            record.randomSeed = 100u + i;
            record.startLifetime = record.remainingLifetime = 10.0f;
            particles.push_back(record);
        }
        EXPECT_EQ(system->SetParticles(particles.data(), Count, Count), Count);
        return system;
    }

    // The component's update, frame by frame at the fixed step.
    static void Play(ParticleSystem& system)
    {
        system.GetState().playState = ParticleSystemState::Playing;
        for (int32_t k = 0; k < Steps; ++k) {
            system.PreUpdate(Step);
            system.Update(Step, 0, 0);
            system.PostUpdate();
        }
    }

    Material* material = nullptr;
};

TEST_F(GLParticleTrailsFrameTest, CurvedTrailsDrawAsStripsNarrowingAndTurningBlueBehindTheirBillboards)
{
    ParticleSystem* system = MakeTrailSystem();
    ASSERT_FALSE(HasFatalFailure());
    Play(*system);
    const ParticleData& data = system->GetData();
    ASSERT_EQ(data.ParticleCount(), Count);
    // The arcs were recorded: every particle is back near its start height, a metre to the
    // right, with points along the whole way.
    for (uint32_t i = 0; i < Count; ++i) {
        EXPECT_NEAR(data.position[0].Floats()[i], StartOf(i).x + ThrowX, 0.05f);
        EXPECT_NEAR(data.position[1].Floats()[i], StartY, 0.2f);
        EXPECT_GE(data.pointHistory.used[i], 10u);
    }
    ASSERT_GT(system->trail->vertexCount, 0u);

    const GoldenFrame frame = RenderFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    ASSERT_FALSE(frame.pixels.empty());
    // The top of the first arc lies on its strip, halfway along: a blend of the two trail
    // colours, bluer than the head's yellow and yellower than the tail's blue.
    const uint8_t* apex = PixelAt(frame, StartOf(0) + Vector3f(0.5f * ThrowX, 1.0f, 0.0f));
    ASSERT_NE(apex, nullptr);
    EXPECT_GT(apex[2], 60) << "not the clear colour";
    EXPECT_GT(apex[0], 60);
    // Below the arcs nothing is drawn.
    const uint8_t* below = PixelAt(frame, Vector3f(0.0f, -2.5f, 0.0f));
    ASSERT_NE(below, nullptr);
    EXPECT_LT(below[0], 40);
    EXPECT_LT(below[1], 40);

    const std::string mismatch = Compare("particle_trails", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
