// The wind zone module over fake zone records: no zones, the pulse, the multiplier, the
// directional push and its turn into a local-space system, the spherical pull with its
// centre, its radius and the bounds test, and the snapshot's life over one frame step.

#include <cmath>
#include <vector>

#include "core/services/wind_zones.h"
#include "core/containers/core_string.h"
#include "modules/particles/modules/animated_property_list.h"
#include "objects/component_adding.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

class WindZoneTest : public ParticleSystemTest {
protected:
    // Emission is off so that the written particles stay the whole set, and they start at rest so
    // that any velocity after a step comes from the wind. The bounds are set by hand because Step
    // calls the module directly, without the system update that would measure them.
    ParticleSystem* SystemWith(const std::vector<Vector3f>& positions)
    {
        ParticleSystem* system = MakeSystem();
        system->emission.enabled = 0;
        system->GetMain().simulationSpace = MainModule::WorldSpace;
        system->windZones->enabled = 1;
        WriteParticles(*system, positions, std::vector<Vector3f>(positions.size(), Vector3f(0, 0, 0)),
                       std::vector<float>(positions.size(), 10.0f));
        ParticleSystemState& state = system->GetState();
        state.boundsMin = Vector3f(-50, -50, -50);
        state.boundsMax = Vector3f(50, 50, 50);
        return system;
    }
    // A zone on its own entity at the position, its forward axis world z.
    static void Place(WindZoneRecord& zone, const Vector3f& position, int32_t mode, float strength)
    {
        // The entity keeps its default rotation, which is what makes its forward axis world z.
        // With a pulse magnitude of 0 the strength stays steady, so expected values can be worked
        // out by hand. Link comes last, when the record is filled in, and makes it visible to
        // CollectZones.
        Entity* entity = Entity::CreateWithComponents("zone", {"Transform"});
        entity->GetTransform()->SetPosition(position);
        zone.owner = entity->GetTransform();
        zone.mode = mode;
        zone.mainStrength = strength;
        zone.pulseMagnitude = 0.0f;
        zone.Link();
    }
    // Runs the module alone in the order a frame uses: take the snapshot, update from it, release
    // it. The range is rounded up to whole fours, and the step array holds one time step per lane.
    static void Step(ParticleSystem& system, float dt)
    {
        WindZoneModule::CollectZones(system.GetState());
        const float steps[4] = {dt, dt, dt, dt};
        system.windZones->Update(system.GetMain(), system.GetState(), system.GetData(), 0,
                                 (system.ParticleCount() + 3) & ~3u, steps);
        WindZoneModule::ReleaseZones(system.GetState());
    }
    static Vector3f Velocity(ParticleSystem& system, uint32_t i)
    {
        ParticleData& data = system.GetData();
        return Vector3f(data.velocity[0].Floats()[i], data.velocity[1].Floats()[i], data.velocity[2].Floats()[i]);
    }
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(WindZoneTest, DirectionalZonesPushAlongTheirAxisScaledByTheMultiplier)
{
    // This has to run before the zone below is linked, since it checks that an empty set of zones
    // leaves the velocity at exactly zero.
    ParticleSystem* still = SystemWith({Vector3f(1, 2, 3)});
    Step(*still, 0.5f);
    EXPECT_EQ(Velocity(*still, 0), Vector3f(0, 0, 0)) << "no zones";

    WindZoneRecord zone;
    // The zone stands at x = 100, outside the bounds of ±50, and still pushes: a directional
    // zone's position does not matter. Strength 2 times multiplier 1.5 times 0.5 s gives 1.5 along
    // z, the same for both particles.
    Place(zone, Vector3f(100, 0, 0), WindZoneRecord::Directional, 2.0f);
    struct Case {
        float multiplier;
        Vector3f expected;  // over 0.5 s
    };
    for (const Case& c : {Case{1.5f, Vector3f(0, 0, 1.5f)}, Case{0.0f, Vector3f(0, 0, 0)}}) {
        ParticleSystem* system = SystemWith({Vector3f(1, 2, 3), Vector3f(-40, 0, 9)});
        system->windZones->multiplier = c.multiplier;
        Step(*system, 0.5f);
        for (uint32_t i = 0; i < 2; ++i)
            ExpectNear(Velocity(*system, i), c.expected, 1e-6f, "multiplier " + std::to_string(c.multiplier));
    }
    // A local-space system turned so that the world's z is its x.
    ParticleSystem* local = SystemWith({Vector3f(0, 0, 0)});
    local->GetMain().simulationSpace = MainModule::LocalSpace;
    // Row 0 picks out world z, so the push of 2 x 0.5 s = 1 along world z arrives as 1 along local
    // x.
    Matrix4x4f& w = local->GetState().worldToLocal;
    w.SetIdentity();
    w.Get(0, 0) = 0.0f;
    w.Get(0, 2) = 1.0f;
    w.Get(2, 0) = -1.0f;
    w.Get(2, 2) = 0.0f;
    Step(*local, 0.5f);
    ExpectNear(Velocity(*local, 0), Vector3f(1.0f, 0, 0), 1e-6f, "turned into local space");
}

TEST_F(WindZoneTest, SphericalZonesPullTowardTheirCentreWithinTheirRadius)
{
    WindZoneRecord zone;
    Place(zone, Vector3f(10, 0, 0), WindZoneRecord::Spherical, 4.0f);
    zone.radius = 5.0f;
    // The pull expected at the radius and beyond it, as a fraction of the strength; it does not
    // drop to zero there.
    const float edge = WindZoneModule::Falloff - WindZoneModule::Falloff * WindZoneModule::Falloff;
    struct Case {
        const char* what;
        Vector3f position;
        Vector3f expected;  // over 0.5 s, strength 4
    };
    // The factor 2 is strength 4 times 0.5 s. The inside particle is 2 from the centre of a radius
    // of 5, so its pull is 1 - (2/5)² = 0.84, giving a velocity of 1.68 towards +x. At the centre
    // there is no direction to pull in, and the result must be zero, not NaN.
    const Case cases[] = {
        {"at the centre", Vector3f(10, 0, 0), Vector3f(0, 0, 0)},
        {"inside", Vector3f(8, 0, 0), Vector3f((1.0f - 0.16f) * 2.0f, 0, 0)},
        {"at the radius", Vector3f(10, 0, 5), Vector3f(0, 0, -edge * 2.0f)},
        {"beyond the radius", Vector3f(30, 0, 0), Vector3f(-edge * 2.0f, 0, 0)},
    };
    std::vector<Vector3f> positions;
    for (const Case& c : cases)
        positions.push_back(c.position);
    ParticleSystem* system = SystemWith(positions);
    Step(*system, 0.5f);
    for (uint32_t i = 0; i < 4; ++i)
        ExpectNear(Velocity(*system, i), cases[i].expected, 1e-4f, cases[i].what);

    // Bounds the sphere does not reach skip the zone, whatever the particles.
    ParticleSystem* apart = SystemWith({Vector3f(8, 0, 0)});
    apart->GetState().boundsMin = Vector3f(100, 100, 100);
    apart->GetState().boundsMax = Vector3f(101, 101, 101);
    Step(*apart, 0.5f);
    EXPECT_EQ(Velocity(*apart, 0), Vector3f(0, 0, 0));
}

TEST_F(WindZoneTest, ThePulseVariesTheMainStrengthByItsMagnitude)
{
    // With magnitude 0 the wave term vanishes, so the result must equal the main strength exactly
    // at any time.
    for (float time : {0.0f, 1.7f, 40.0f})
        EXPECT_EQ(WindZoneModule::PulsedStrength(time, 2.0f, 0.0f, 3.0f), 2.0f) << time;
    // All three waves at their crest at time 0.
    EXPECT_FLOAT_EQ(WindZoneModule::PulsedStrength(0.0f, 2.0f, 0.5f, 1.0f),
                    (3.0f * WindZoneModule::PulseScale * 0.5f + 1.0f) * 2.0f);
    // The product is formed in double and narrowed once. The last argument of PulsedStrength, 0.2
    // here, scales the time before the three cosines are taken.
    const float t = float(1.25 * WindZoneModule::PulseTime * 0.2);
    const float p = std::cos(t * WindZoneModule::PulseA) + std::cos(t) + std::cos(t * WindZoneModule::PulseB);
    EXPECT_NEAR(WindZoneModule::PulsedStrength(1.25f, 3.0f, 0.8f, 0.2f), (p * WindZoneModule::PulseScale * 0.8f + 1.0f) * 3.0f,
                1e-5f);
}

TEST_F(WindZoneTest, TheFrameStepTakesTheSnapshotBeforeTheUpdateAndFreesItAfter)
{
    WindZoneRecord zone;
    Place(zone, Vector3f(0, 0, 0), WindZoneRecord::Directional, 1.0f);
    WindZoneRecord far;
    // Out of the measured bounds of every sub-step.
    Place(far, Vector3f(0, 0, 100), WindZoneRecord::Spherical, 1.0f);
    far.radius = 0.5f;
    ParticleSystem* system = SystemWith({Vector3f(0, 0, 0)});
    system->Play();
    system->PreUpdate(0.1f);
    // Both zones are in the snapshot, the distant one too: zones out of reach are skipped during
    // the update, not while collecting.
    ASSERT_EQ(system->GetState().windZones.Size(), 2u);
    system->Update(0.1f, 0, 0);
    system->PostUpdate();
    EXPECT_EQ(system->GetState().windZones.Size(), 0u);
    // Strength 1 over 0.1 s gives 0.1 along z; a pull from the distant zone would have added to
    // it.
    EXPECT_NEAR(Velocity(*system, 0).z, 0.1f, 1e-5f);

    // Settings written from an animation, a NaN one too, never crash the step.
    ParticlePropertyAccessor& accessor = WindZoneModule::PropertyAccessor();
    // A NaN survives each multiplication and addition, so it is expected to come out in the
    // particle's velocity after the next step.
    accessor.Set(*system, 0, std::nanf(""));
    EXPECT_TRUE(std::isnan(accessor.Get(*system, 0)));
    EXPECT_EQ(accessor.Get(*system, 1), 0.0f);
    system->PreUpdate(0.1f);
    system->Update(0.1f, 0, 0);
    system->PostUpdate();
    EXPECT_TRUE(std::isnan(Velocity(*system, 0).z));
}

TEST_F(WindZoneTest, AZoneIsReadAtItsEntitysCurrentTransformAfterTheTransformIsSwapped)
{
    // The record's owner stands in for the zone component: it stays while an anchored
    // transform added at run time replaces and destroys the entity's plain one.
    Entity* entity = Entity::CreateWithComponents("zone", {"Transform", "ParticleSystem"});
    WindZoneRecord zone;
    // The owner is the particle system component, not the transform as in Place, because the swap
    // below destroys the first transform and a pointer to it would dangle.
    zone.owner = static_cast<Component*>(entity->QueryComponentByTypeRange(ParticleSystem::typeRecord));
    zone.mode = WindZoneRecord::Spherical;
    zone.Link();
    CoreString error;
    ASSERT_NE(AddComponentByName(entity, "AnchoredTransform", &error), nullptr) << error.c_str();
    // The position is set after the swap, so just the new transform holds (4, 5, 6); finding these
    // numbers in the snapshot shows that the zone looks up its entity's transform when collected.
    entity->GetTransform()->SetPosition(Vector3f(4, 5, 6));

    ParticleSystemState& state = SystemWith({Vector3f(0, 0, 0)})->GetState();
    WindZoneModule::CollectZones(state);
    ASSERT_EQ(state.windZones.Size(), 1u);
    EXPECT_EQ(state.windZones[0].zonePosition[0], 4.0f);
    EXPECT_EQ(state.windZones[0].zonePosition[1], 5.0f);
    EXPECT_EQ(state.windZones[0].zonePosition[2], 6.0f);
    // No frame step runs here to free the snapshot, so the test releases it itself.
    WindZoneModule::ReleaseZones(state);
}

}  // namespace
