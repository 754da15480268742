// The rigid body sample of a system simulating in world space: the velocity comes through the
// 3D physics interface, the body's motion is taken out of the emitter's own, and without the
// physics slot (or outside world space) nothing is sampled.

#include "core/services/module_interface_slots.h"
#include "core/services/particle_query_blocks.h"
#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_module_interface.h"
#include "math/vector2.h"
#include "objects/native_class_registration.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// A stand-in for the 3D rigid body class, under its persistent id.
class FakeRigidBody final : public Component {
public:
    static constexpr int32_t PersistentId = 54;
    static inline TypeRecord typeRecord{};
    // Registration makes the class known by name, which the tests need in order to add it to an
    // entity through AddComponentsByName.
    static void RegisterClass() { RegisterNativeClass<FakeRigidBody, Component>("FakeRigidBody"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FakeRigidBody(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

// And for the 2D one.
class FakeRigidBody2D final : public Component {
public:
    static constexpr int32_t PersistentId = 50;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<FakeRigidBody2D, Component>("FakeRigidBody2D"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FakeRigidBody2D(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

// Only the velocity and the kinematic answer matter to these tests. The other overrides do nothing
// or answer zero, false or null.
class FakePhysics2D final : public Physics2DInterface {
public:
    void FixedStep() override {}
    void InterpolateBodies() override {}
    void* CollisionScriptObject(const void*) override { return nullptr; }
    bool IntersectRay3D(const Vector3f&, const Vector3f&, float, uint32_t, QueryHit2D&) override { return false; }
    Entity* GetHitEntity(const QueryHit2D&) override { return nullptr; }
    Entity* RaycastEntity(const Vector3f&, const Vector3f&, float, uint32_t) override { return nullptr; }
    void CollideParticles(const ParticleQueryBlock*, uint32_t, uint32_t, DynamicArray<ParticleCollisionRecord>&,
                          uint32_t) override
    {
    }
    int32_t ResolveTriggerColliders(const int32_t*, Component**, int32_t) override { return 0; }
    void ParticleTriggerTest(TriggerQueryBlock*, uint32_t, Component* const*, int32_t) override {}
    // The component is ignored, so whichever body is found reports the same velocity. Unequal x
    // and y would expose swapped axes.
    void GetRigidBodyVelocity(Vector2f& out, Component&) override { out = Vector2f(3.0f, 4.0f); }
    bool IsRigidBodyKinematic(Component&) override { return false; }
};

// Answers the two body questions with fixed values; the mesh functions are inert and hand out
// handle 0.
class FakePhysics3D final : public Physics3DModuleInterface {
public:
    PhysicsShapeHandle CookAndCreateMesh(Mesh&, bool, int32_t, const Matrix4x4f&, uint32_t, float) override { return 0; }
    void ReleaseTriangleMesh(PhysicsShapeHandle) override {}
    void ReleaseConvexMesh(PhysicsShapeHandle) override {}
    PhysicsShapeHandle CreateMeshFromCookedData(bool, const uint8_t*, uint32_t) override { return 0; }
    bool IsBodyKinematic(Component&) override { return kinematic; }
    // Writes all three components, so the caller's array needs no initial values. The zero in y
    // shows that no axis is mixed into another.
    void GetBodyVelocity(float (&out)[3], Component&) override
    {
        out[0] = 2.0f;
        out[1] = 0.0f;
        out[2] = -1.0f;
    }
    // Tests set this to make the body kinematic, in which case its velocity must not be sampled.
    bool kinematic = false;
};

// Adds the two body classes to the engine startup and owns the 3D physics fake. The slots start
// unset here, so each test installs the interface it wants before calling PreUpdate, where the
// body is sampled.
class ParticleBodyVelocityTest : public ParticleSystemTest {
protected:
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        // The classes are registered through the startup hook, because they must exist before a
        // test creates components by their names.
        options.registerClasses = [] {
            FakeRigidBody::RegisterClass();
            FakeRigidBody2D::RegisterClass();
        };
    }
    void TearDown() override
    {
        // The slots are emptied before the base class shuts the engine down, so neither the
        // shutdown nor a later test can reach a fake that belongs to this one.
        SetPhysics3DInterface(nullptr);
        Set2DPhysicsInterface(nullptr);
        ParticleSystemTest::TearDown();
    }

    // Puts the body on the system's own entity and selects world space. That leaves the physics
    // slot and the kinematic flag as the conditions a test has to vary.
    ParticleSystem* WorldSystemWithBody()
    {
        ParticleSystem* system = MakeSystem("body");
        system->GetMain().simulationSpace = MainModule::WorldSpace;
        Entity::AddComponentsByName(system->GetEntity(), {"FakeRigidBody"});
        return system;
    }

    FakePhysics3D physics;
};

TEST_F(ParticleBodyVelocityTest, AWorldSpaceSystemTakesTheBodysVelocityAndMotion)
{
    SetPhysics3DInterface(&physics);
    ParticleSystem* system = WorldSystemWithBody();
    Transform* transform = system->GetEntity()->GetTransform();
    system->Play();
    system->PreUpdate(0.1f);
    // This is a reference into the system, so the checks after the second PreUpdate read the new
    // values without fetching the state again.
    ParticleSystemState& state = system->GetState();
    ASSERT_TRUE(state.hasBodyVelocity);
    EXPECT_EQ(state.bodyVelocity, Vector3f(2.0f, 0.0f, -1.0f));
    system->Update(0.1f, 0, 0);

    // The emitter moves 0.5 with its body: what is left of the velocity is the body's.
    transform->SetPosition(Vector3f(0.5f, 0.0f, 0.0f));
    // The second sample moves the old position into bodyPreviousPosition and stores the new one,
    // which gives the body's own motion for this step.
    system->PreUpdate(0.1f);
    EXPECT_EQ(state.bodyPreviousPosition, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(state.bodyPosition, Vector3f(0.5f, 0.0f, 0.0f));
    system->Update(0.1f, 0, 0);
    // The emitter moved 0.5 in 0.1 seconds, which is 5 per second, and so did its body. The two
    // cancel and the reported velocity of 2 remains; counting the move as well would give 7.
    EXPECT_NEAR(state.emitterVelocity.x, 2.0f, 1e-5f);
    EXPECT_NEAR(state.emitterVelocity.z, -1.0f, 1e-5f);
}

TEST_F(ParticleBodyVelocityTest, A2DBodyOnAnAncestorGivesItsPlanarVelocity)
{
    FakePhysics2D physics2D;
    // Only the 2D slot is filled in this test, so the velocity can come from nowhere else.
    Set2DPhysicsInterface(&physics2D);
    Entity* parent = Entity::CreateWithComponents("parent", {"Transform", "FakeRigidBody2D"});
    ParticleSystem* system = MakeSystem("child");
    // The body sits on the parent, so the system must be attached before PreUpdate for the search
    // up the hierarchy to find it.
    ASSERT_TRUE(Transform::SetParent(system->GetEntity()->GetTransform(), parent->GetTransform(), 0));
    system->GetMain().simulationSpace = MainModule::WorldSpace;
    system->PreUpdate(0.1f);
    ASSERT_TRUE(system->GetState().hasBodyVelocity);
    // A 2D body has no z velocity, so the third component is filled with 0.
    EXPECT_EQ(system->GetState().bodyVelocity, Vector3f(3.0f, 4.0f, 0.0f));
}

TEST_F(ParticleBodyVelocityTest, NoSlotAKinematicBodyOrLocalSpaceSampleNothing)
{
    // Each step below breaks one condition and keeps the others fulfilled. Here the system has a
    // body and world space, but no physics interface is installed.
    ParticleSystem* system = WorldSystemWithBody();
    system->PreUpdate(0.1f);
    EXPECT_FALSE(system->GetState().hasBodyVelocity);

    SetPhysics3DInterface(&physics);
    physics.kinematic = true;
    system->PreUpdate(0.1f);
    EXPECT_FALSE(system->GetState().hasBodyVelocity);

    // The body is made dynamic again, so local space is the only reason left for taking no sample.
    physics.kinematic = false;
    system->GetMain().simulationSpace = MainModule::LocalSpace;
    system->PreUpdate(0.1f);
    EXPECT_FALSE(system->GetState().hasBodyVelocity);

    // The default answers of an interface that does not sample bodies give no velocity.
    class Silent final : public Physics3DModuleInterface {
    public:
        // Only the mesh functions are overridden. The two body questions fall through to the base
        // class, whose default answers are what is being tested.
        PhysicsShapeHandle CookAndCreateMesh(Mesh&, bool, int32_t, const Matrix4x4f&, uint32_t, float) override
        {
            return 0;
        }
        void ReleaseTriangleMesh(PhysicsShapeHandle) override {}
        void ReleaseConvexMesh(PhysicsShapeHandle) override {}
        PhysicsShapeHandle CreateMeshFromCookedData(bool, const uint8_t*, uint32_t) override { return 0; }
    } silent;
    SetPhysics3DInterface(&silent);
    // World space is restored first; otherwise local space alone would explain the missing
    // velocity.
    system->GetMain().simulationSpace = MainModule::WorldSpace;
    system->PreUpdate(0.1f);
    EXPECT_FALSE(system->GetState().hasBodyVelocity);
    // The slot points at a local object, so it is cleared before that object goes out of scope.
    SetPhysics3DInterface(nullptr);
}

}  // namespace
