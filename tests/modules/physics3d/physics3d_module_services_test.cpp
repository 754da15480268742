// The module interface other modules reach physics through: collider shapes described in the
// world, colliders collected down a hierarchy, and body state read and written back.

#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/mesh_shape_collider.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "tests/modules/physics3d/physics3d_render_fixture.h"

namespace {

// Drives the physics module's interface as another module would, through the object that
// GetPhysics3DInterface returns. Tests build entities with the fixture's helpers, go through
// Services() for the call in question and compare plain result structs with what the transforms
// and bodies were given. The interface exists once the fixture has started the module, so
// Services() dereferences it unchecked and the first test asserts that it is not null.
class ModuleServicesTest : public Physics3DRenderFixture {
protected:
    Physics3DModuleInterface& Services() { return *GetPhysics3DInterface(); }
};

}  // namespace

TEST_F(ModuleServicesTest, ShapesAreDescribedWithTheirWorldSizes)
{
    ASSERT_NE(GetPhysics3DInterface(), nullptr);
    Entity* sphere = MakeEntity("Sphere", {1, 2, 3}, {});
    // The scale is set before the collider is added, so the shape is made at its scaled size. The
    // expected 3, 3, 3 shows a sphere following its largest axis, here y, since it cannot stretch
    // unevenly, while the box below keeps its scale axis by axis as 2, 1, 3.
    sphere->GetTransform()->SetLocalScale({1, 3, 2});
    Entity::AddComponentsByName(sphere, {"SphereCollider"});
    Entity* box = MakeEntity("Box", {0, 0, 0}, {});
    box->GetTransform()->SetLocalScale({2, 1, 3});
    Entity::AddComponentsByName(box, {"BoxCollider"});
    Entity* capsule = MakeEntity("Capsule", {0, 0, 0}, {"CapsuleCollider"});
    Entity* meshless = MakeEntity("Mesh", {0, 0, 0}, {"MeshCollider"});
    struct Case {
        const char* name;
        Component* collider;
        bool described;
        int32_t kind;
        Vector3f size;
    };
    // The last three rows are inputs that must be refused: a collider with no geometry, a null
    // pointer and a component that is no collider. Their kind and size are placeholders that the
    // loop does not compare.
    const Case cases[] = {
        {"sphere", Get<SphereShapeCollider>(sphere), true, ColliderShapeInfo::SphereKind, {3, 3, 3}},
        {"box", Get<BoxShapeCollider>(box), true, ColliderShapeInfo::BoxKind, {2, 1, 3}},
        {"capsule", Get<CapsuleShapeCollider>(capsule), true, ColliderShapeInfo::CapsuleKind, {1, 1, 1}},
        {"mesh collider without a mesh", Get<MeshShapeCollider>(meshless), false, 0, {}},
        {"null", nullptr, false, 0, {}},
        {"a transform", capsule->GetTransform(), false, 0, {}},
    };
    for (const Case& c : cases) {
        ColliderShapeInfo info;
        ASSERT_EQ(Services().DescribeColliderShape(c.collider, info), c.described) << c.name;
        if (!c.described)
            continue;
        EXPECT_EQ(info.collider, c.collider) << c.name;
        EXPECT_EQ(info.kind, c.kind) << c.name;
        EXPECT_NEAR(info.size[0], c.size.x, 1e-4f) << c.name;
        EXPECT_NEAR(info.size[1], c.size.y, 1e-4f) << c.name;
        EXPECT_NEAR(info.size[2], c.size.z, 1e-4f) << c.name;
    }
    ColliderShapeInfo info;
    ASSERT_TRUE(Services().DescribeColliderShape(Get<SphereShapeCollider>(sphere), info));
    // The height is the entity's own y of 2, so the scale of 3 on that axis does not move the
    // shape.
    EXPECT_FLOAT_EQ(info.position[1], 2.0f);
}

TEST_F(ModuleServicesTest, CollectingCollidersDropsTheDisabledOnesUnlessAsked)
{
    Entity* parent = MakeEntity("Parent", {0, 0, 0}, {"BoxCollider", "SphereCollider"});
    Entity* child = MakeEntity("Child", {0, 0, 0}, {"CapsuleCollider"});
    Transform::SetParent(child->GetTransform(), parent->GetTransform(), 0);
    // Leaves the parent's box and the child's capsule enabled, so a count of 2 below also proves
    // that the walk reaches the child.
    Get<SphereShapeCollider>(parent)->SetEnabled(false);
    DynamicArray<Component*> colliders(LabelTempThread);
    Services().CollectColliders(*parent, false, false, colliders);
    ASSERT_EQ(colliders.Size(), 2u);
    for (Component* collider : colliders)
        EXPECT_TRUE(static_cast<Collider*>(collider)->GetEnabled());
    // Emptied so that the next count stands for the second call alone. With disabled colliders
    // asked for, the sphere joins the other two.
    colliders.Resize(0);
    Services().CollectColliders(*parent, false, true, colliders);
    EXPECT_EQ(colliders.Size(), 3u);
}

TEST_F(ModuleServicesTest, BodyStateWrittenBackUnchangedLeavesTheMotionAlone)
{
    Entity* entity = MakeEntity("Body", {1, 2, 3}, {"Rigidbody", "BoxCollider"});
    auto* body = Get<RigidBody3D>(entity);
    body->SetVelocity({1, 0, 2});
    body->SetAngularVelocity({0, 0.5f, 0});
    RigidBodyState before;
    Services().GetBodyState(*body, before);
    EXPECT_FLOAT_EQ(before.position[1], 2.0f);
    EXPECT_FLOAT_EQ(before.velocity[2], 2.0f);
    // Position, rotation and both velocities go back exactly as read. A write that altered the
    // motion, for instance by clearing velocities when the pose is set, would show in the second
    // read.
    Services().SetBodyState(*body, before);
    RigidBodyState after;
    Services().GetBodyState(*body, after);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(after.position[i], before.position[i]);
        EXPECT_FLOAT_EQ(after.velocity[i], before.velocity[i]);
        EXPECT_FLOAT_EQ(after.angularVelocity[i], before.angularVelocity[i]);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(after.rotation[i], before.rotation[i]);
}
