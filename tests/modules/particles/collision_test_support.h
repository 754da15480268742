#pragma once
// The collision tests' fixture: a system whose store the test fills with particles of size 1
// (radius 0.5), the collision module driven one update at a time, and a plane transform.

#include <vector>

#include "math/quaternion.h"
#include "tests/modules/particles/fake_particle_physics.h"
#include "tests/modules/particles/particle_system_test_support.h"

class ParticleCollisionTest : public ParticleSystemTest {
protected:
    static constexpr float Step = 0.1f;

    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        system = MakeSystem();
        system->collision->enabled = 1;
    }

    ParticleData& Data() { return system->GetData(); }
    ParticleSystemState& State() { return system->GetState(); }
    ParticleCollision& Module() { return *system->collision; }

    // Particles at the positions with the velocities, lifetime 10 s, size 1.
    void Fill(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& velocities)
    {
        WriteParticles(*system, positions, velocities, std::vector<float>(positions.size(), 10.0f));
        for (uint32_t i = 0; i < ParticleData::Pad4(uint32_t(positions.size())); ++i)
            Data().size[0].Floats()[i] = 1.0f;
    }
    // n particles along x, one metre apart, at height y, all with the velocity.
    void FillRow(uint32_t n, float y, const Vector3f& velocity)
    {
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < n; ++i)
            positions.push_back(Vector3f(float(i), y, 0.0f));
        Fill(positions, std::vector<Vector3f>(n, velocity));
    }

    // A transform whose up axis is the plane's normal, at the point.
    Transform* PlaneAt(const Vector3f& point, const Quaternionf& rotation = Quaternionf::Identity())
    {
        Entity* entity = Entity::CreateWithComponents("plane", {"Transform"});
        Transform* transform = entity->GetTransform();
        transform->SetPositionAndRotation(point, rotation);
        return transform;
    }

    // BuildPlanes, PlanesToLocal and one update from firstIndex, as a frame runs them.
    void Frame(uint32_t firstIndex = 0)
    {
        Module().BuildPlanes(system->GetMain(), State());
        Module().PlanesToLocal(system->GetMain(), State());
        Module().Update(system->GetMain(), State(), Data(), firstIndex, Step);
        ParticleCollision::ReleasePlanes(State());
    }

    Vector3f Position(uint32_t i)
    {
        return Vector3f(Data().position[0].Floats()[i], Data().position[1].Floats()[i], Data().position[2].Floats()[i]);
    }
    Vector3f Velocity(uint32_t i)
    {
        return Vector3f(Data().velocity[0].Floats()[i], Data().velocity[1].Floats()[i], Data().velocity[2].Floats()[i]);
    }

    ParticleSystem* system = nullptr;
};

inline void ExpectNear3(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
