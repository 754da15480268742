// The bounds of a particle system (measured, predicted in procedural mode, widened by size and
// the renderer's offset), the procedural-mode test, and the render data a geometry job fills.

#include <cmath>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Fixture for tests that call ComputeBounds directly and compare the box left in the system state.
// Measured systems read their particles, while procedural ones derive the box from the module
// settings alone.
class ParticleBoundsTest : public ParticleSystemTest {
protected:
    // A system that measures its bounds, with its renderer.
    ParticleSystem* Measured()
    {
        ParticleSystem* system = MakeSystem();
        // Suspending procedural mode makes the bounds come from the particle streams, so positions
        // written by a test count.
        system->GetState().proceduralSuspended = true;
        return system;
    }
    // Compares the box stored in the state by the last ComputeBounds, so that call has to come
    // first.
    static void ExpectBox(ParticleSystem& system, const Vector3f& low, const Vector3f& high)
    {
        const ParticleSystemState& state = system.GetState();
        EXPECT_NEAR(state.boundsMin.x, low.x, 1e-3f);
        EXPECT_NEAR(state.boundsMin.y, low.y, 1e-3f);
        EXPECT_NEAR(state.boundsMin.z, low.z, 1e-3f);
        EXPECT_NEAR(state.boundsMax.x, high.x, 1e-3f);
        EXPECT_NEAR(state.boundsMax.y, high.y, 1e-3f);
        EXPECT_NEAR(state.boundsMax.z, high.z, 1e-3f);
    }
};

TEST_F(ParticleBoundsTest, MeasuredBoundsPadTheLastGroupWithCopiesOfTheLastParticle)
{
    ParticleSystem* system = Measured();
    // Five particles fill one group of four and the first lane of the next. The other three lanes
    // of that group are padding, but are still read when whole groups are processed.
    WriteParticles(*system, {{-2, 0, 1}, {3, 1, 0}, {0, -4, 0}, {1, 1, 5}, {0.5f, 0.5f, 0.5f}},
                   std::vector<Vector3f>(5, Vector3f(0, 0, 0)), std::vector<float>(5, 10.0f));
    // Lanes 5 to 7 hold leftovers far outside the particles until the bounds pad them.
    for (uint32_t lane = 5; lane < 8; ++lane)
        system->GetData().position[0].Floats()[lane] = 100.0f;
    // The padding lanes receive particle 4's x of 0.5, a copy that cannot widen the box. Had the
    // leftover 100 been counted, the high x would be 101 instead of 4.
    system->ComputeBounds();
    for (uint32_t lane = 5; lane < 8; ++lane)
        EXPECT_EQ(system->GetData().position[0].Floats()[lane], 0.5f);
    EXPECT_EQ(system->ParticleCount(), 5u);
    // The size margin: the largest start size, 1.
    ExpectBox(*system, Vector3f(-3, -5, -1), Vector3f(4, 2, 6));
}

TEST_F(ParticleBoundsTest, AnEmptyWorldSpaceSystemIsAPointAtItsEmitter)
{
    ParticleSystem* system = Measured();
    system->GetMain().simulationSpace = MainModule::WorldSpace;
    system->GetState().localToWorld.SetIdentity();
    // Element (0, 3) is the x translation, so the emitter stands at x = 3.
    system->GetState().localToWorld.Get(0, 3) = 3.0f;
    // The largest absolute component counts, here the 2 from y, and it widens every axis alike.
    // With the size margin of 1, x spans 3 - 3 = 0 to 3 + 3 = 6.
    system->GetRenderer()->settings.pivot = Vector3f(0.5f, -2.0f, 0.0f);
    system->ComputeBounds();
    // Size margin 1 and the renderer's largest offset 2.
    ExpectBox(*system, Vector3f(0, -3, -3), Vector3f(6, 3, 3));
    // In world space the stored box is already in world coordinates. Applying the emitter's matrix
    // again would put the centre at 6.
    const AABB world = system->ComputeWorldBounds();
    EXPECT_NEAR(world.center.x, 3.0f, 1e-5f);
    EXPECT_NEAR(world.extents.y, 3.0f, 1e-5f);
}

TEST_F(ParticleBoundsTest, StretchedBillboardsReachBackAlongTheirVelocity)
{
    struct Case {
        float lengthScale;
        float behind;  // velocity scale x speed, plus length scale x size
    };
    // With speed 10 and velocity scale 0.5 the billboard reaches 5 back. A length scale of 2 on
    // size 1 adds 2, giving 7. The particle flies along +x, so only the low x side grows, and the
    // size margin of 1 comes on top.
    for (const Case& c : {Case{0.0f, 5.0f}, Case{2.0f, 7.0f}}) {
        ParticleSystem* system = Measured();
        ParticleRenderer* renderer = system->GetRenderer();
        renderer->settings.renderMode = ParticleRenderer::StretchedBillboard;
        renderer->settings.velocityScale = 0.5f;
        renderer->settings.lengthScale = c.lengthScale;
        WriteParticles(*system, {{0, 0, 0}}, {{10, 0, 0}}, {10.0f});
        // The length part is multiplied by the particle's current size, so the test fixes that
        // size at 1.
        system->GetData().size[0].Floats()[0] = 1.0f;
        system->ComputeBounds();
        ExpectBox(*system, Vector3f(-c.behind - 1.0f, -1, -1), Vector3f(1, 1, 1));
    }
}

TEST_F(ParticleBoundsTest, ProceduralBoundsFollowFromTheSettings)
{
    ParticleSystem* system = MakeSystem();
    // Emitted along the emitter's axis from its origin: no shape.
    system->shape.enabled = 0;

    MinMaxCurve& speed = system->initial->speed;
    // The speed is drawn between the two single-key curves, 1 and 2. A scalar of 1 leaves those
    // values as they are.
    speed.mode = MinMaxCurve::TwoConstants;
    speed.minCurve.keys.Resize(0);
    speed.minCurve.keys.PushBack(Keyframe(0.0f, 1.0f));
    speed.maxCurve.keys.Resize(0);
    speed.maxCurve.keys.PushBack(Keyframe(0.0f, 2.0f));
    speed.SetScalar(1.0f);
    system->initial->lifetime.SetScalar(3.0f);
    ASSERT_TRUE(system->ComputeProceduralMode());
    // No update runs in this test, so it puts the state into procedural mode itself before asking
    // for the bounds.
    system->GetState().proceduralMode = true;
    system->ComputeBounds();
    // The emission axis from 0 to 6 (3 x 1 and 3 x 2), no gravity, margin 1.
    ExpectBox(*system, Vector3f(-1, -1, -1), Vector3f(1, 1, 7));

    // Gravity scaled by half the lifetime squared; a script's large particle widens all sides.
    system->initial->gravityScale.SetScalar(1.0f);
    // The script's size of 10 replaces the margin of 1, so x spans -10 to 10 and the high z
    // becomes 6 + 10 = 16.
    system->GetState().maxScriptParticleSize = 10.0f;
    // The flag is shared by all systems. Raising it keeps ComputeBounds from issuing the gravity
    // warning here, and the old value is put back afterwards so that other tests are not affected.
    const bool warned = InitialModule::gravityWarningIssued.exchange(true);
    system->ComputeBounds();
    InitialModule::gravityWarningIssued.store(warned);
    // Half the lifetime squared is 0.5 * 9 = 4.5, times gravity. The result is negative and lowers
    // only the low y side, because newborn particles are still at the origin.
    const float fall = 0.5f * 9.0f * InitialModule::DefaultGravity[1];
    ExpectBox(*system, Vector3f(-10, -10 + fall, -10), Vector3f(10, 10, 16));

    // A constant force reaches half of itself times the lifetime squared along its sign.
    system->force->enabled = 1;
    // With lifetime 3, a force of 2 reaches 0.5 * 2 * 9 = 9 towards +x, and a force of -1 reaches
    // 4.5 towards -z. The opposite sides stay where they were.
    system->force->x.SetScalar(2.0f);
    system->force->z.SetScalar(-1.0f);
    ASSERT_TRUE(system->ComputeProceduralMode());
    system->GetState().maxScriptParticleSize = 10.0f;
    // The returned value is ignored: it is the restored one, which warned already holds.
    InitialModule::gravityWarningIssued.exchange(true);
    system->ComputeBounds();
    InitialModule::gravityWarningIssued.store(warned);
    ExpectBox(*system, Vector3f(-10, -10 + fall, -10 - 4.5f), Vector3f(10 + 9.0f, 10, 16));

    // A velocity over lifetime carries particles its integral times the lifetime along its sign.
    system->force->enabled = 0;
    // The force is off again, so the shifts come from velocity alone: -1 * 3 = -3 on the low x
    // side and 0.5 * 3 = 1.5 on the high y side. Gravity's fall on the low y side is kept, not
    // offset against the rise.
    system->velocityByAge->enabled = 1;
    system->velocityByAge->velocityX.SetScalar(-1.0f);
    system->velocityByAge->velocityY.SetScalar(0.5f);
    ASSERT_TRUE(system->ComputeProceduralMode());
    InitialModule::gravityWarningIssued.exchange(true);
    system->ComputeBounds();
    InitialModule::gravityWarningIssued.store(warned);
    ExpectBox(*system, Vector3f(-10 - 3.0f, -10 + fall, -10), Vector3f(10, 10 + 1.5f, 16));
}

// More keys than the polynomial forms hold.
void LongCurve(MinMaxCurve& curve)
{
    curve.maxCurve.keys.Resize(0);
    // The key times run from 0 to 11/11 = 1, so the curve spans the whole age range and is refused
    // for its number of keys only.
    for (int32_t k = 0; k < 12; ++k)
        curve.maxCurve.keys.PushBack(Keyframe(float(k) / 11.0f, float(k % 2)));
    curve.mode = MinMaxCurve::Curve;
    curve.SetScalar(1.0f);
}

TEST_F(ParticleBoundsTest, ProceduralModeNeedsLocalSpaceAndNoHistoryModules)
{
    struct Case {
        const char* what;
        void (*change)(ParticleSystem&);
    };
    // The defaults must stay the first row: it is the only one expected to qualify, and any row
    // added after it is expected to be refused.
    const Case cases[] = {
        {"the defaults", [](ParticleSystem&) {}},
        {"world space", [](ParticleSystem& s) { s.GetMain().simulationSpace = MainModule::WorldSpace; }},
        {"rate over distance", [](ParticleSystem& s) { s.emission.rateOverDistance.SetScalar(1.0f); }},
        {"trails", [](ParticleSystem& s) { s.trail->enabled = 1; }},
        {"collision", [](ParticleSystem& s) { s.collision->enabled = 1; }},
        {"random gravity", [](ParticleSystem& s) { s.initial->gravityScale.mode = MinMaxCurve::TwoConstants; }},
        {"angular velocity by age of a long curve",
         [](ParticleSystem& s) {
             s.angularVelocityByAge->enabled = 1;
             LongCurve(s.angularVelocityByAge->z);
         }},
        {"angular velocity by age per axis, of a long x curve",
         [](ParticleSystem& s) {
             // The x curve only counts with perAxis set; the spinning system below has the same
             // long x curve without it and still qualifies.
             s.angularVelocityByAge->enabled = 1;
             s.angularVelocityByAge->perAxis = 1;
             LongCurve(s.angularVelocityByAge->x);
         }},
        {"angular velocity by speed", [](ParticleSystem& s) { s.angularVelocityBySpeed->enabled = 1; }},
        {"curl noise", [](ParticleSystem& s) { s.curlNoise->enabled = 1; }},
        {"velocity by age of a long y curve",
         [](ParticleSystem& s) {
             s.velocityByAge->enabled = 1;
             LongCurve(s.velocityByAge->velocityY);
         }},
        {"force drawn per frame",
         [](ParticleSystem& s) {
             // A constant force alone has a closed form, as the bounds test above shows. Drawing
             // it anew each frame is what rules it out.
             s.force->enabled = 1;
             s.force->randomizePerFrame = 1;
         }},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh system, so one row's change cannot cause the refusal of the next.
        ParticleSystem* system = MakeSystem(c.what);
        c.change(*system);
        EXPECT_EQ(system->ComputeProceduralMode(), &c == &cases[0]) << c.what;
    }
    // Short angular curves have their closed form; without perAxis the long x curve is not read.
    ParticleSystem* spinning = MakeSystem("spinning");
    spinning->angularVelocityByAge->enabled = 1;
    LongCurve(spinning->angularVelocityByAge->x);
    EXPECT_TRUE(spinning->ComputeProceduralMode());
    // Velocity curves of constants and of three keys have theirs.
    ParticleSystem* carried = MakeSystem("carried");
    // Velocity over lifetime does not rule out procedural mode in itself; only a curve too long
    // for the polynomial form does.
    carried->velocityByAge->enabled = 1;
    carried->velocityByAge->velocityX.SetScalar(2.0f);
    EXPECT_TRUE(carried->ComputeProceduralMode());
}

TEST_F(ParticleBoundsTest, RenderDataCopiesColoursAndSizesAndSwapsRedAndBlueOnlyThere)
{
    ParticleSystem* system = Measured();
    // The y and z size streams have to exist before the loop below writes to them.
    system->GetData().EnableSize3D();
    WriteParticles(*system, std::vector<Vector3f>(6, Vector3f(0, 0, 0)), std::vector<Vector3f>(6, Vector3f(0, 0, 0)),
                   std::vector<float>(6, 1.0f));
    ParticleData& data = system->GetData();
    for (uint32_t i = 0; i < 6; ++i) {
        // The index goes into the lowest byte. Swapping the lowest and the third byte turns
        // 0x44332211 + i into 0x44112233 + (i << 16); i stays below 6, so nothing carries into the
        // next byte.
        data.color.Words()[i] = 0x44332211u + i;
        for (int axis = 0; axis < 3; ++axis)
            data.size[axis].Floats()[i] = float(i + 10 * axis);
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the original value is saved here and restored after both
    // passes.
    const uint8_t kept = caps.needsSwappedVertexColors;
    for (uint8_t swapped : {uint8_t(0), uint8_t(1)}) {
        caps.needsSwappedVertexColors = swapped;
        // Six particles occupy two groups of four, so the output arrays have room for eight
        // entries and are aligned for group writes.
        alignas(16) uint32_t colors[8];
        alignas(16) float sizes[3][8];
        ParticleRenderData out{colors, sizes[0], sizes[1], sizes[2]};
        // Each pass takes its own share, fills the output from it and then releases it; the
        // release must come after the copy that reads from it.
        ParticleRenderShare share = system->TakeRenderShare();
        ParticleSystem::PrepareRenderData(share, out);
        ReleaseParticleRenderShare(share);
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(colors[i], swapped != 0 ? 0x44112233u + (i << 16) : 0x44332211u + i) << i;
            // The swap is applied to the output only. If the stream itself were changed, the
            // second pass would start from altered colours.
            EXPECT_EQ(data.color.Words()[i], 0x44332211u + i);
            EXPECT_EQ(sizes[2][i], float(i + 20));
        }
    }
    caps.needsSwappedVertexColors = kept;
}

TEST_F(ParticleBoundsTest, TheRendererListCompletesTheJobsAndKeepsTheHeldObject)
{
    // The main job queue is created only if none exists, and the test destroys it at the end only
    // if it made it.
    const bool ownQueue = JobQueue::Get() == nullptr;
    if (ownQueue)
        JobQueue::CreateMain("particles test", 2);
    ParticleSystem* system = MakeSystem();
    // Emitted along the emitter's axis from its origin: no shape.
    system->shape.enabled = 0;
    system->Play();
    AdvanceFrame(60);
    Manager().FrameUpdate();
    // An arbitrary non-zero value, which the callback below must leave in place.
    Manager().SetHeldObject(7);
    ASSERT_TRUE(Manager().IsDirty());
    // Invoking the renderer's callback list stands for the render step: it must finish the pending
    // particle jobs, after which the manager is no longer dirty.
    GlobalCallbacks::Get().Invoke<GlobalList::RendererKind7Event>(nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(Manager().IsDirty());
    EXPECT_EQ(Manager().GetHeldObject(), 7u);
    // The post-update handed the renderer its world box.
    const AABB& box = system->GetRenderer()->GetBounds();
    // Particles leave along z, so x holds nothing but the size margin of 1.
    EXPECT_NEAR(box.extents.x, 1.0f, 1e-5f);
    // The manager is shared, so the held object is reset for the tests that follow.
    Manager().SetHeldObject(0);
    if (ownQueue)
        DestroyMainJobQueue();
}

}  // namespace
