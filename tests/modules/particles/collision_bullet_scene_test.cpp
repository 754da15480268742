// Particles falling onto a static box through the 3D physics module (Bullet behind its layer),
// updated by the component for a second at fixed steps: each bounces once, half as fast and
// straight up, every event names the box, and none ends inside the box; the same scene against
// a plane at the box's top agrees. Some particles end a step a hair above the top, within the
// sweep's contact tolerance, so that their next sweep starts touching the box.

#include <cmath>
#include <vector>

#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "objects/object_destruction.h"
#include "objects/type_registry.h"
#include "tests/modules/particles/collision_test_support.h"

namespace {

constexpr uint32_t Count = 200;
constexpr float FrameStep = 1.0f / 60.0f;
constexpr int32_t Frames = 60;
// The box is the unit cube at the origin: its top is at 0.5.
constexpr float BoxTop = 0.5f;

class CollisionBulletSceneTest : public ParticleCollisionTest {
protected:
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        EngineTestLibrary physics;
        physics.registerClasses = &Physics3D::RegisterClasses;
        physics.registerTransfers = &Physics3D::RegisterTransfers;
        options.libraries.push_back(physics);
    }
    void SetUp() override
    {
        ParticleCollisionTest::SetUp();
        manager = static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(PhysicsManager::Slot, manager);
        box = Entity::CreateWithComponents("box", {"Transform"});
        Entity::AddComponentsByName(box, {"BoxCollider"});
        boxCollider = box->QueryComponentByTypeRange(*TypeRegistry::FindByPersistentID(ParticleTrigger::Collider3DClassId));
        system->GetMain().simulationSpace = MainModule::WorldSpace;
        system->emission.enabled = 0;
        ParticleCollision& collision = Module();
        collision.bounce.SetScalar(0.5f);
        collision.dampen.SetScalar(0.0f);
        collision.sendCollisionEvents = 1;
    }

    // 200 particles of radius 0.05 over the box's top, 0.2 to 1.5 m above it, falling at 2 m/s.
    void FillScene()
    {
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < Count; ++i) {
            const float x = -0.4f + 0.8f * float(i % 20) / 19.0f;
            const float z = -0.4f + 0.8f * float(i / 20) / 9.0f;
            positions.push_back(Vector3f(x, BoxTop + 0.2f + 1.3f * float((i * 37) % Count) / float(Count - 1), z));
        }
        Fill(positions, std::vector<Vector3f>(Count, Vector3f(0, -2, 0)));
        for (uint32_t i = 0; i < ParticleData::Pad4(Count); ++i) {
            Data().size[0].Floats()[i] = 0.1f;
            Data().inverseStartLifetime.Floats()[i] = 0.1f;
        }
    }

    // One second of frames; answers every event's collider id.
    std::vector<int32_t> Play()
    {
        system->GetState().playState = ParticleSystemState::Playing;
        std::vector<int32_t> colliders;
        for (int32_t frame = 0; frame < Frames; ++frame) {
            system->PreUpdate(FrameStep);
            system->Update(FrameStep, 0, int32_t(Count));
            for (uint32_t k = 0; k < Data().collisionEvents.Count(); ++k)
                colliders.push_back(Data().collisionEvents[k].colliderId);
            system->PostUpdate();
        }
        return colliders;
    }

    PhysicsManager* manager = nullptr;
    Entity* box = nullptr;
    Component* boxCollider = nullptr;
};

TEST_F(CollisionBulletSceneTest, ParticlesBounceOffABoxAsOffAPlane)
{
    ASSERT_NE(Get3DPhysicsQueryInterface(), nullptr);
    ASSERT_NE(boxCollider, nullptr);
    Module().collisionType = ParticleCollision::World;
    FillScene();
    const std::vector<int32_t> colliders = Play();
    ASSERT_EQ(Data().ParticleCount(), Count);
    EXPECT_EQ(colliders.size(), Count) << "every particle hit once";
    for (int32_t id : colliders)
        EXPECT_EQ(id, boxCollider->GetInstanceId());
    std::vector<Vector3f> worldPositions;
    for (uint32_t i = 0; i < Count; ++i) {
        ExpectNear3(Velocity(i), Vector3f(0, 1, 0), 1e-4f, "through Bullet");
        const Vector3f p = Position(i);
        EXPECT_FALSE(std::fabs(p.x) < 0.5f && std::fabs(p.y) < 0.5f && std::fabs(p.z) < 0.5f) << "inside the box";
        worldPositions.push_back(p);
    }

    DestroyEntityHierarchy(box);
    Module().collisionType = ParticleCollision::Planes;
    Module().planes[0].instanceId = PlaneAt(Vector3f(0, BoxTop, 0))->GetInstanceId();
    FillScene();
    Play();
    for (uint32_t i = 0; i < Count; ++i) {
        ExpectNear3(Velocity(i), Vector3f(0, 1, 0), 1e-4f, "off the plane");
        ExpectNear3(Position(i), worldPositions[i], 0.01f, "off the plane");
    }
}

}  // namespace
