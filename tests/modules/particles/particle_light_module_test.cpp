// Particle lights: which new particles get one, how each light is placed, coloured and sized
// from its particle, the pool that recycles them, and what a camera collects through the
// light-culling callback.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/memory/memory_manager.h"
#include "core/startup/global_callbacks.h"
#include "modules/particles/modules/animated_property_list.h"
#include "objects/object_destruction.h"
#include "render/camera/camera.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// A curve over the normalised age from start to end.
void Line(MinMaxCurve& curve, float start, float end)
{
    // Each key's in and out tangents are the slope of the straight line, so the curve between them
    // does not bend. From 0.25 to 1 the slope is 0.75, and age 0.5 reads 0.25 + 0.75 x 0.5 =
    // 0.625.
    const float slope = end - start;
    const Keyframe keys[2] = {Keyframe(0.0f, start, slope, slope), Keyframe(1.0f, end, slope, slope)};
    curve.maxCurve.Assign(keys, keys + 2);
    curve.mode = MinMaxCurve::Curve;
    // At scalar 1 the tests can work out what they expect from the key values alone.
    curve.SetScalar(1.0f);
}

// Holds the steps the light tests share. MakeTemplate builds the scene light, LitSystem builds a
// system whose particles are already marked as lit, UpdateLights places the lights, and Active
// reads them back in list order. Nothing is placed until UpdateLights has run, so a test changes
// the template, the module or the system's transform first and updates afterwards.
class ParticleLightModuleTest : public ParticleSystemTest {
protected:
    // The intensity is fixed at 2, so expected intensities in the tests are written as 2 times a
    // factor from the alpha or a curve.
    static Light* MakeTemplate(LightType type, float range = 1.0f)
    {
        Entity* entity = Entity::CreateWithComponents("template", {"Transform", "Light"});
        Light* light = static_cast<Light*>(entity->QueryComponentByTypeRange(Light::typeRecord));
        light->SetType(int32_t(type));
        light->SetRange(range);
        light->SetIntensity(2.0f);
        return light;
    }
    // A system lighting every particle from the template, holding the particles given.
    ParticleSystem* LitSystem(Light* light, const std::vector<ParticleRecord>& particles)
    {
        ParticleSystem* system = MakeSystem();
        // With emission off, the particles handed in are the only ones, and an index into them
        // stays good for the whole test.
        system->emission.enabled = 0;
        ParticleLightModule& lights = *system->lights;
        lights.enabled = 1;
        // With the draw off, an accumulator fed 1 per particle comes due at each of them, so all
        // are marked without depending on random numbers.
        lights.spawnRatio = 1.0f;
        lights.randomSelection = 0;
        // The module refers to its template by instance id, not by pointer; a null light is stored
        // as id 0.
        lights.templateLight.instanceId = light != nullptr ? light->GetInstanceId() : 0;
        // The store gets its light bits from the enabled module, so this must come after enabling
        // it and before the marking below writes those bits.
        system->ConfigureStreams();
        system->SetParticles(particles.data(), uint32_t(particles.size()), uint32_t(particles.size()));
        // Particles written straight into the store have not been through emission, so their light
        // bits are set here over the whole range from 0 to the count.
        lights.MarkNewParticles(system->GetData(), 0, system->ParticleCount());
        return system;
    }
    // Runs one light update without a full simulation step. Prepare comes first because it settles
    // which template applies and gives the lights back if that changed; ReleaseTemplate closes
    // what Prepare opened in the state, so the two stay paired even when Update is left out.
    static void UpdateLights(ParticleSystem& system)
    {
        system.lights->Prepare(system.GetState());
        system.lights->Update(system.GetMain(), system.GetState(), system.GetData(), system);
        ParticleLightModule::ReleaseTemplate(system.GetState());
    }
    static ParticleRecord Particle(const Vector3f& position, uint32_t color, float size = 1.0f)
    {
        // Value-initialised, so fields not set below, velocity among them, do not hold leftovers;
        // the test of particles at rest depends on that.
        ParticleRecord record{};
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        for (float& s : record.size)
            s = size;
        // Red is in the lowest byte and alpha in the highest: 0xFF0000FF is opaque red, and
        // 0x800000FF is the same red with alpha 128.
        record.color = color;
        // Equal remaining and start lifetimes mean age 0. A test that wants another age lowers the
        // remaining one: 50 of 100 is age 0.5.
        record.remainingLifetime = record.startLifetime = 100.0f;
        return record;
    }
    // Walks the module's ring of active lights from its head, which is a bare node and not a
    // light, until it comes round to the head again. An empty ring gives an empty vector. The
    // order is kept, and the tests rely on it to match light i with particle i.
    static std::vector<PooledLight*> Active(ParticleLightModule& module)
    {
        std::vector<PooledLight*> lights;
        for (ListNode* node = module.activeLights.Next(); node != &module.activeLights; node = node->Next())
            lights.push_back(PooledLight::FromNode(node));
        return lights;
    }
};

TEST_F(ParticleLightModuleTest, SelectionFollowsTheRatioByDrawOrByAccumulator)
{
    ParticleSystem* system = MakeSystem();
    system->lights->enabled = 1;
    system->ConfigureStreams();
    ParticleData& data = system->GetData();
    ParticleLightModule& lights = *system->lights;
    // Grows or shrinks the store to end at first + n, marks just that range and returns its bits.
    // Calls with adjoining ranges therefore act like successive emission batches.
    auto bits = [&](uint32_t first, uint32_t n) {
        data.Resize(first + n);
        lights.MarkNewParticles(data, first, n);
        std::vector<bool> out;
        for (uint32_t i = first; i < first + n; ++i)
            out.push_back(data.lightBits[i]);
        return out;
    };
    // Ratio 0 with draws: nothing lit and no draw taken.
    const RandomState before = lights.selectionRandom;
    EXPECT_EQ(bits(0, 8), std::vector<bool>(8, false));
    // An unchanged generator state shows that the module left its random sequence alone, not
    // merely that the draws happened to fail.
    EXPECT_EQ(lights.selectionRandom.x, before.x);
    EXPECT_EQ(lights.selectionRandom.w, before.w);
    // A quarter by the accumulator: every fourth, carried across batches.
    lights.randomSelection = 0;
    lights.spawnRatio = 0.25f;
    EXPECT_EQ(bits(0, 3), (std::vector<bool>{false, false, false}));
    // The first batch leaves the accumulator at 0.75. The next particle brings it to 1 and is lit,
    // then four more quarters light the one at index 4. Restarting at each batch would light index
    // 3 instead.
    EXPECT_EQ(bits(3, 6), (std::vector<bool>{true, false, false, false, true, false}));
    // Ratio 1 with draws: every particle.
    lights.randomSelection = 1;
    lights.spawnRatio = 1.0f;
    EXPECT_EQ(bits(0, 5), std::vector<bool>(5, true));
}

TEST_F(ParticleLightModuleTest, EachLightTakesItsParticlesPlaceColourAlphaAndSize)
{
    Light* light = MakeTemplate(LightType::Point, 1.5f);
    ParticleSystem* system =
        LitSystem(light, {Particle(Vector3f(1, 2, 3), 0xFF0000FFu, 2.0f), Particle(Vector3f(0, 0, 1), 0x800000FFu)});
    // The matrices are computed after the move because the lights are placed through them: local x
    // 1 becomes 11, while z keeps its 3.
    system->GetEntity()->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    system->ComputeMatrices();
    UpdateLights(*system);
    const std::vector<PooledLight*> lights = Active(*system->lights);
    ASSERT_EQ(lights.size(), 2u);
    // Local space: placed through the system's matrix.
    EXPECT_FLOAT_EQ(lights[0]->GetPosition().x, 11.0f);
    EXPECT_FLOAT_EQ(lights[0]->GetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(lights[0]->color.r, 1.0f);
    EXPECT_FLOAT_EQ(lights[0]->color.g, 0.0f);
    EXPECT_FLOAT_EQ(lights[0]->intensity, 2.0f);
    EXPECT_FLOAT_EQ(lights[0]->range, 3.0f);  // 1.5 x size 2
    // Alpha 0x80 is 128 of 255, so the template's 2 falls to about 1.004.
    EXPECT_NEAR(lights[1]->intensity, 2.0f * 128.0f / 255.0f, 1e-5f);
    EXPECT_FLOAT_EQ(lights[1]->range, 1.5f);
    EXPECT_EQ(lights[0]->type, int32_t(LightType::Point));

    // Without the particle options the template's colour, intensity and range stay.
    system->lights->colorFromParticle = 0;
    system->lights->intensityFromAlpha = 0;
    system->lights->rangeFromSize = 0;
    system->lights->intensityCurve.SetScalar(0.5f);
    UpdateLights(*system);
    const std::vector<PooledLight*> plain = Active(*system->lights);
    ASSERT_EQ(plain.size(), 2u);
    // The curve still applies with the options off: 2 x 0.5 = 1. This particle has alpha 128, so
    // an alpha still in use would give about 0.5.
    EXPECT_FLOAT_EQ(plain[1]->intensity, 1.0f);
    EXPECT_FLOAT_EQ(plain[1]->range, 1.5f);
    EXPECT_FLOAT_EQ(plain[1]->color.g, light->GetSharedData()->color.g);
}

TEST_F(ParticleLightModuleTest, ALightOfAParticleWithoutAStartLifetimeReadsBothCurvesAtAgeZero)
{
    Light* light = MakeTemplate(LightType::Point);
    ParticleRecord ageless = Particle(Vector3f(0, 0, 0), 0xFFFFFFFFu);
    // Age is a fraction of the start lifetime, so at zero there is nothing to divide by.
    ageless.startLifetime = 0.0f;
    ParticleRecord halfway = Particle(Vector3f(1, 0, 0), 0xFFFFFFFFu);
    halfway.remainingLifetime = 50.0f;
    ParticleSystem* system = LitSystem(light, {ageless, halfway});
    // An age left in the stream must not count when the start lifetime gives no scale for it.
    system->GetData().ageFraction.Floats()[0] = 0.8f;
    // The two lines differ clearly at the ages in play. The stale age 0.8 would read 0.85 and 2.6,
    // giving intensity 1.7 and range 2.6 instead of 0.5 and 1.
    Line(system->lights->intensityCurve, 0.25f, 1.0f);
    Line(system->lights->rangeCurve, 1.0f, 3.0f);
    UpdateLights(*system);
    const std::vector<PooledLight*> lights = Active(*system->lights);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_NEAR(lights[0]->intensity, 2.0f * 0.25f, 1e-5f);
    EXPECT_NEAR(lights[0]->range, 1.0f, 1e-5f);
    // Age 0.5 reads 0.625 from the intensity curve and 2 from the range curve, multiplied by the
    // template's intensity 2 and range 1.
    EXPECT_NEAR(lights[1]->intensity, 2.0f * 0.625f, 1e-5f);
    EXPECT_NEAR(lights[1]->range, 2.0f, 1e-5f);
}

TEST_F(ParticleLightModuleTest, AnOrientedLightOnAParticleAtRestFacesTheDefaultDirection)
{
    Light* light = MakeTemplate(LightType::Spot);
    ParticleRecord resting = Particle(Vector3f(0, 0, 0), 0xFFFFFFFFu);
    ParticleRecord slow = resting;
    // Not zero, but under the threshold: so small a velocity must count as rest and not be
    // normalised into a direction.
    slow.velocity[0] = K_LIGHT_EPS * 0.5f;
    ParticleRecord moving = resting;
    moving.velocity[0] = 3.0f;
    ParticleSystem* system = LitSystem(light, {resting, slow, moving});
    UpdateLights(*system);
    const std::vector<PooledLight*> lights = Active(*system->lights);
    ASSERT_EQ(lights.size(), 3u);
    // The first two lights, at rest and nearly so, look along +z; the third is checked on its own
    // below.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(lights[i]->GetForward().z, 1.0f, 1e-5f) << i;
        EXPECT_NEAR(lights[i]->GetForward().x, 0.0f, 1e-5f) << i;
    }
    EXPECT_NEAR(lights[2]->GetForward().x, 1.0f, 1e-5f);
}

// A reused light keeps its template's values between updates only while the template keeps
// them: a template turned into a spot light in place turns its reused lights along their
// particles' motion with its angle and shadows, and turned back into a point light it leaves
// them the pure translations again.
TEST_F(ParticleLightModuleTest, ReusedLightsFollowATemplateChangedInPlace)
{
    Light* light = MakeTemplate(LightType::Point);
    ParticleRecord moving = Particle(Vector3f(1, 2, 3), 0xFFFFFFFFu);
    // The velocity is there from the start, so the point light stage also shows that motion does
    // not turn a light without a direction.
    moving.velocity[0] = 4.0f;
    ParticleSystem* system = LitSystem(light, {moving, Particle(Vector3f(-1, 0, 0), 0xFFFFFFFFu)});
    // In world space the particle positions are used as they are, so the expected translations are
    // the positions themselves.
    system->GetMain().simulationSpace = MainModule::WorldSpace;
    UpdateLights(*system);
    // The second update takes the path for reused lights, which is the state the template change
    // has to reach.
    UpdateLights(*system);
    const std::vector<PooledLight*> lights = Active(*system->lights);
    ASSERT_EQ(lights.size(), 2u);
    // Compares all sixteen elements exactly, with the translation in column 3, so even a tiny
    // leftover rotation fails.
    const auto isTranslation = [](const Matrix4x4f& m, const Vector3f& t) {
        Matrix4x4f expected;
        expected.SetIdentity();
        expected.Get(0, 3) = t.x;
        expected.Get(1, 3) = t.y;
        expected.Get(2, 3) = t.z;
        for (int i = 0; i < 16; ++i)
            if (m.data[i] != expected.data[i])
                return false;
        return true;
    };
    EXPECT_TRUE(isTranslation(lights[0]->lightToWorld, Vector3f(1, 2, 3)));
    EXPECT_TRUE(isTranslation(lights[0]->worldToLight, Vector3f(-1, -2, -3)));

    // The template keeps its instance id, so this is a change of values and not of template, and
    // the pool does not give its lights back.
    light->SetType(int32_t(LightType::Spot));
    light->SetSpotAngle(50.0f);
    light->SetShadowType(2);
    UpdateLights(*system);
    ASSERT_EQ(Active(*system->lights), lights) << "the same lights, reused in order";
    EXPECT_EQ(lights[0]->type, int32_t(LightType::Spot));
    EXPECT_FLOAT_EQ(lights[0]->spotAngle, 50.0f);
    EXPECT_EQ(lights[0]->shadows.shadowType, 2);
    // Facing +x, the particle's motion.
    EXPECT_NEAR(lights[0]->GetForward().x, 1.0f, 1e-5f);
    EXPECT_NEAR(lights[0]->GetPosition().y, 2.0f, 1e-5f);

    light->SetType(int32_t(LightType::Point));
    UpdateLights(*system);
    EXPECT_EQ(lights[0]->type, int32_t(LightType::Point));
    EXPECT_TRUE(isTranslation(lights[0]->lightToWorld, Vector3f(1, 2, 3)));
    // The inverse must be rewritten too: a stale one would still hold the spot light's rotation.
    EXPECT_TRUE(isTranslation(lights[0]->worldToLight, Vector3f(-1, -2, -3)));
    EXPECT_TRUE(isTranslation(lights[1]->lightToWorld, Vector3f(-1, 0, 0)));
}

TEST_F(ParticleLightModuleTest, ThePoolRecyclesLightsAndOnlyItsLastHolderFreesThem)
{
    Light* light = MakeTemplate(LightType::Point);
    ParticleSystem* system = LitSystem(light, {Particle(Vector3f(0, 0, 0), 0xFFFFFFFFu),
                                               Particle(Vector3f(1, 0, 0), 0xFFFFFFFFu)});
    UpdateLights(*system);
    std::vector<PooledLight*> first = Active(*system->lights);
    // Sorted so that the comparison is about which blocks are in use and not about their order.
    std::sort(first.begin(), first.end());
    for (int frame = 0; frame < 3; ++frame) {
        UpdateLights(*system);
        // The steady state reuses the same blocks.
        std::vector<PooledLight*> now = Active(*system->lights);
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, first);
    }
    EXPECT_EQ(system->lights->FreeCount(), 0u);

    // Counted where the blocks come from and under the particle module's label: the steady
    // state allocates nothing, and a pool made again allocates what it had.
    AllocatorBase* blocks = MemoryManager::Get().AllocatorForLabel(light->GetSharedData()->Label());
    AllocatorBase* particles = MemoryManager::Get().AllocatorForLabel(MemoryLabel::Label18);
    ASSERT_NE(blocks, nullptr);
    ASSERT_NE(particles, nullptr);
    const size_t blocksBefore = blocks->GetAllocationCount();
    const size_t particlesBefore = particles->GetAllocationCount();
    for (int frame = 0; frame < 3; ++frame)
        UpdateLights(*system);
    EXPECT_EQ(blocks->GetAllocationCount(), blocksBefore);
    EXPECT_EQ(particles->GetAllocationCount(), particlesBefore);
    system->lights->DestroyAllLights();
    EXPECT_LT(blocks->GetAllocationCount(), blocksBefore);
    UpdateLights(*system);
    // Two lights are made again for the same two particles, so the count returns exactly to what
    // it was.
    EXPECT_EQ(blocks->GetAllocationCount(), blocksBefore);

    // A changed template gives every light back.
    Light* other = MakeTemplate(LightType::Point);
    system->lights->templateLight.instanceId = other->GetInstanceId();
    // Prepare alone moves the lights to the free list. Update is left out because it would take
    // them straight back into use.
    system->lights->Prepare(system->GetState());
    EXPECT_EQ(system->lights->ActiveCount(), 0u);
    EXPECT_EQ(system->lights->FreeCount(), 2u);
    ParticleLightModule::ReleaseTemplate(system->GetState());

    // A camera's reference outlives the pool; stopping returns the lights.
    system->lights->templateLight.instanceId = light->GetInstanceId();
    UpdateLights(*system);
    PooledLight* held = Active(*system->lights)[0];
    // A second reference beside the pool's own, standing in for a camera that still uses the
    // light.
    held->Retain();
    system->ReleaseSceneResources();
    EXPECT_EQ(system->lights->ActiveCount() + system->lights->FreeCount(), 0u);
    // The pool has dropped its reference and the one taken above is left, so the light is still
    // alive.
    EXPECT_EQ(held->RefCount(), 1);
    UpdateLights(*system);
    EXPECT_EQ(system->lights->ActiveCount(), 2u);
    system->Stop();
    // Stop keeps the lights for reuse in the free list, unlike ReleaseSceneResources, which
    // empties both lists.
    EXPECT_EQ(system->lights->ActiveCount(), 0u);
    EXPECT_EQ(system->lights->FreeCount(), 2u);
    // The system goes first, so the held light outlives its whole owner; the Release after it
    // gives up the last reference.
    DestroyEntityHierarchy(system->GetEntity());
    held->Release();
}

TEST_F(ParticleLightModuleTest, ACameraGetsTheOldestVisibleLightsUpToTheLimit)
{
    Light* light = MakeTemplate(LightType::Point);
    ParticleSystem* system = LitSystem(light, {Particle(Vector3f(0, 0, 5), 0xFF0000FFu),
                                               Particle(Vector3f(1, 0, 5), 0xFF00FF00u),
                                               Particle(Vector3f(0, 0, -50), 0xFFFF0000u)});  // behind
    // The lights must be placed before a camera asks, since what is submitted comes from the
    // active ones.
    UpdateLights(*system);
    Entity* cameraEntity = Entity::CreateWithComponents("camera", {"Transform", "Camera"});
    Camera* camera = static_cast<Camera*>(cameraEntity->QueryComponentByTypeRange(Camera::typeRecord));
    CameraLightParams params;
    params.cullingMask = 0xFFFFFFFFu;
    struct Case {
        int32_t limit;
        int32_t type;
        uint32_t submitted;
    };
    // Limit 0 means no limit, so both lights in front are submitted; limit 1 keeps one of them;
    // asking for spot lights finds none among point lights.
    for (const Case& c : {Case{0, int32_t(LightType::Point), 2}, Case{1, int32_t(LightType::Point), 1},
                          Case{0, int32_t(LightType::Spot), 0}}) {
        system->lights->lightLimit = c.limit;
        // A fresh list and counter per case, because the counts are compared with that case alone.
        ActiveLightList lights;
        int32_t counter = 0;
        EXPECT_EQ(system->lights->SubmitLights(params, *camera, lights, counter, c.type), c.submitted) << c.limit;
        EXPECT_EQ(counter, int32_t(c.submitted));
        ASSERT_EQ(lights.Size(), c.submitted);
        if (c.submitted > 0) {
            EXPECT_EQ(lights[0].sharedData, Active(*system->lights)[0]);
        }
    }
    // An area template is placed but never submitted.
    Light* area = MakeTemplate(LightType::Area);
    system->lights->templateLight.instanceId = area->GetInstanceId();
    UpdateLights(*system);
    // All three are active, the one behind the camera included: placing lights does not look at
    // visibility.
    EXPECT_EQ(system->lights->ActiveCount(), 3u);
    ActiveLightList lights;
    int32_t counter = 0;
    EXPECT_EQ(system->lights->SubmitLights(params, *camera, lights, counter, int32_t(LightType::Area)), 0u);
}

TEST_F(ParticleLightModuleTest, TheCameraCallbackReachesOnlySystemsWithTheModuleOn)
{
    Light* light = MakeTemplate(LightType::Point);
    ParticleSystem* on = LitSystem(light, {Particle(Vector3f(0, 0, 5), 0xFFFFFFFFu)});
    ParticleSystem* off = LitSystem(light, {Particle(Vector3f(0, 0, 5), 0xFFFFFFFFu)});
    UpdateLights(*on);
    UpdateLights(*off);
    // Switched off after its light was placed, so the flag is what must keep this system out.
    off->lights->enabled = 0;
    on->Play();
    off->Play();
    EXPECT_FALSE(Manager().IsLightCullingRegistered());
    // The post-update of a playing system with the module on registers the callback; placing
    // lights and Play have not done so.
    on->PostUpdate();
    EXPECT_TRUE(Manager().IsLightCullingRegistered());
    Entity* cameraEntity = Entity::CreateWithComponents("camera", {"Transform", "Camera"});
    Camera* camera = static_cast<Camera*>(cameraEntity->QueryComponentByTypeRange(Camera::typeRecord));
    CameraLightParams params;
    params.cullingMask = 0xFFFFFFFFu;
    ActiveLightList lights;
    int32_t counter = 0;
    GlobalCallbacks::Get().Invoke<GlobalList::AddCameraLights>(&params, camera, &lights, &counter,
                                                               int32_t(LightType::Point));
    ASSERT_EQ(lights.Size(), 1u);
    EXPECT_EQ(lights[0].sharedData, Active(*on->lights)[0]);
}

TEST_F(ParticleLightModuleTest, TheAnimatableSettingsReadAndWriteByIndex)
{
    ParticleSystem* system = MakeSystem();
    // One accessor serves all systems: the system is passed with each call, and the index picks
    // the setting.
    ParticlePropertyAccessor& accessor = ParticleLightModule::PropertyAccessor();
    ParticleLightModule& lights = *system->lights;
    accessor.Set(*system, 0, 1.5f);  // not clamped
    EXPECT_EQ(lights.spawnRatio, 1.5f);
    // On/off settings travel as floats: writing 0 clears the flag, and reading gives 0 or 1.
    accessor.Set(*system, 2, 0.0f);
    EXPECT_EQ(lights.colorFromParticle, 0);
    EXPECT_EQ(accessor.Get(*system, 2), 0.0f);
    EXPECT_EQ(accessor.Get(*system, 4), 1.0f);
    // For a curve, the animated value is its scalar; the keys are not reached this way.
    accessor.Set(*system, 6, 3.0f);
    EXPECT_EQ(lights.intensityCurve.scalar, 3.0f);
    EXPECT_EQ(accessor.Get(*system, 6), 3.0f);
    accessor.Set(*system, 7, 9.0f);
    // Index 7 names no setting: the write is dropped and the read gives 0, not the 9 just written.
    EXPECT_EQ(accessor.Get(*system, 7), 0.0f);
}

}  // namespace
