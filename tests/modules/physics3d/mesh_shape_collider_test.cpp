// The mesh collider: the mesh's shared shape under scales the SDK carries, private cooks where
// it cannot, the refusals of triangle meshes, and rays that name the source triangle.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/mesh/mesh.h"
#include "math/ray.h"
#include "modules/physics3d/mesh_shape_collider.h"
#include "modules/physics3d/physics_query.h"
#include "modules/physics3d/ray_hit_record.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "tests/modules/physics3d/physics3d_render_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Exercises the mesh collider on one small mesh, made anew in the set-up and given to every
// collider in a test. The helper builds an entity with a scale and a convex setting and then
// assigns the mesh, after which the tests look at the SDK shape behind the collider. They check
// whether that shape uses the mesh's shared cooked form or a private one, when it is remade or
// withheld, and which source triangle a ray reports. A null shape is an expected result in several
// tests, so the geometry is read only after a check.
class MeshShapeColliderTest : public Physics3DRenderFixture {
protected:
    void SetUp() override
    {
        Physics3DRenderFixture::SetUp();
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        mesh->SetName("Ramp");
        std::vector<Vector3f> corners;
        for (int i = 0; i < 8; ++i)
            corners.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
        EXPECT_TRUE(mesh->SetVertices(corners.data(), 8));
        // The bottom face twice over, the first copy degenerate, then the top face.
        const uint16_t indices[] = {0, 0, 1, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7};
        // Source triangle 0 is the degenerate (0, 0, 1). Triangles 1 and 2 form the face at y =
        // -0.5, and 3 and 4 the one at y = 0.5. There are no side faces, and the ray tests count
        // on this numbering.
        EXPECT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices, 15));
    }

    // Scale and convex setting go in before the mesh, so both are settled when it arrives. Extra
    // components such as a rigid body are handed to the entity's creation and so come before the
    // collider.
    MeshShapeCollider* MakeCollider(const Vector3f& scale, bool convex, std::initializer_list<const char*> more = {})
    {
        Entity* entity = MakeEntity("Piece", {0, 0, 0}, more);
        entity->GetTransform()->SetLocalScale(scale);
        Entity::AddComponentsByName(entity, {"MeshCollider"});
        auto* collider = Get<MeshShapeCollider>(entity);
        collider->SetConvex(convex);
        collider->SetMesh(ObjectRef{mesh->GetInstanceId()});
        return collider;
    }

    // The collider must already have a shape, since the pointer is passed on unchecked.
    static PhysicsSdk::Geometry GeometryOf(const MeshShapeCollider& collider)
    {
        return PhysicsSdk::GetGeometry(collider.GetShape());
    }

    Mesh* mesh = nullptr;
};

}  // namespace

TEST_F(MeshShapeColliderTest, ScalesTheSdkCarriesShareTheMeshShapeAndTheRestCookPrivately)
{
    struct Case {
        Vector3f scale;
        bool shared;
        PhysicsSdk::Vec3 meshScale;
    };
    // The sharing cases must stay first: they fill in the pointer that the mirrored case is
    // compared against. For the mirrored case the SDK scale is 1 on each axis because the whole
    // scale, not just the sign, is cooked into the vertices.
    const Case cases[] = {
        {{2, 2, 2}, true, {2, 2, 2}},
        {{1, 2, 3}, true, {1, 2, 3}},
        {{-1, 2, 1}, false, {1, 1, 1}},
    };
    PhysicsSdk::ConvexMesh* shared = nullptr;
    for (const Case& c : cases) {
        MeshShapeCollider* collider = MakeCollider(c.scale, true);
        ASSERT_NE(collider->GetShape(), nullptr) << c.scale.x;
        const PhysicsSdk::Geometry geometry = GeometryOf(*collider);
        EXPECT_EQ(geometry.kind, PhysicsSdk::GeometryKind::ConvexMesh);
        EXPECT_EQ(collider->UsesSharedMesh(), c.shared) << c.scale.x;
        EXPECT_FLOAT_EQ(geometry.meshScale.x, c.meshScale.x) << c.scale.x;
        EXPECT_FLOAT_EQ(geometry.meshScale.y, c.meshScale.y) << c.scale.x;
        EXPECT_FLOAT_EQ(geometry.meshScale.z, c.meshScale.z) << c.scale.x;
        if (c.shared) {
            // Cooked once: every sharing collider holds the same mesh.
            if (shared == nullptr)
                shared = geometry.convexMesh;
            EXPECT_EQ(geometry.convexMesh, shared);
        } else {
            EXPECT_NE(geometry.convexMesh, shared);
            // The mirror is in the vertices: the hull spans x from -0.5 to 0.5 and y to 1.
            EXPECT_NEAR(PhysicsSdk::GetConvexVolume(geometry.convexMesh), 2.0f, 1e-4f);
        }
    }
}

TEST_F(MeshShapeColliderTest, InflatedHullsCookPrivatelyAndTheSkinWidthRecreatesOnlyThem)
{
    MeshShapeCollider* inflated = MakeCollider({1, 1, 1}, true);
    inflated->SetInflateHull(true);
    ASSERT_NE(inflated->GetShape(), nullptr);
    EXPECT_FALSE(inflated->UsesSharedMesh());
    // A mark on the SDK shape survives only while the shape is not made again (a new shape may
    // take the old one's address).
    constexpr float Marked = 0.125f;
    PhysicsSdk::SetContactOffset(inflated->GetShape(), Marked);
    // The skin width is how far each face moves out, so the side becomes 1 + 2 * 0.1 = 1.2. The
    // hull has to be cooked again for that, and the mark disappears with the old shape.
    inflated->SetSkinWidth(0.1f);
    ASSERT_NE(inflated->GetShape(), nullptr);
    EXPECT_NE(PhysicsSdk::GetContactOffset(inflated->GetShape()), Marked);
    EXPECT_NEAR(PhysicsSdk::GetConvexVolume(GeometryOf(*inflated).convexMesh), 1.2f * 1.2f * 1.2f, 1e-3f);

    MeshShapeCollider* plain = MakeCollider({1, 1, 1}, true);
    PhysicsSdk::SetContactOffset(plain->GetShape(), Marked);
    // Without inflation the width does not enter the hull, so the existing shape stays and keeps
    // its mark.
    plain->SetSkinWidth(0.2f);
    EXPECT_EQ(PhysicsSdk::GetContactOffset(plain->GetShape()), Marked);
    // The range: not a number and too small become the smallest, too large the largest.
    plain->SetSkinWidth(NAN);
    EXPECT_EQ(plain->GetSkinWidth(), MeshShapeCollider::SmallestSkinWidth);
    plain->SetSkinWidth(50.0f);
    EXPECT_EQ(plain->GetSkinWidth(), MeshShapeCollider::LargestSkinWidth);
}

TEST_F(MeshShapeColliderTest, AnUnreadableMeshOnThePrivatePathGivesAnErrorAndNoShape)
{
    // The negative x scale below rules out the shared shape, and cooking a private one needs the
    // mesh's readable data. The flag is cleared before the collider is made, because the cook
    // happens while it is set up.
    mesh->cpuReadable = 0;
    ReportCapture reports;
    MeshShapeCollider* collider = MakeCollider({-1, 2, 1}, true);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_EQ(reports.CountContaining({"readable"}), 1u);
}

TEST_F(MeshShapeColliderTest, TriangleMeshesWaitForAKinematicBodyWithOneDeferredError)
{
    MeshShapeCollider* collider = MakeCollider({1, 1, 1}, false, {"Rigidbody"});
    EXPECT_EQ(collider->GetShape(), nullptr);
    {
        ReportCapture reports;
        // The error comes with the simulation step. One capture spans both steps, so the count
        // staying at one shows that the second step does not repeat it.
        manager->Simulate();
        EXPECT_EQ(reports.CountContaining({"Non-convex mesh colliders are not supported"}), 1u);
        manager->Simulate();
        EXPECT_EQ(reports.CountContaining({"Non-convex"}), 1u);
    }
    // Only the body is touched here. Making it kinematic is enough for the collider to gain the
    // shape it was refused before.
    Get<RigidBody3D>(collider->GetEntity())->SetKinematic(true);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(GeometryOf(*collider).kind, PhysicsSdk::GeometryKind::TriangleMesh);
}

TEST_F(MeshShapeColliderTest, TriggersMustBeConvex)
{
    MeshShapeCollider* collider = MakeCollider({1, 1, 1}, true);
    collider->SetTrigger(true);
    ReportCapture reports;
    // The change is refused as a whole: the collider stays convex and keeps a shape, instead of
    // becoming a trigger without one.
    collider->SetConvex(false);
    EXPECT_TRUE(collider->GetConvex());
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(reports.CountContaining({"must be convex"}), 1u);

    MeshShapeCollider* triangles = MakeCollider({1, 1, 1}, false);
    // The same rule from the other side: a triangle mesh refuses to become a trigger. The capture
    // is still the first one, so the total is now two.
    triangles->SetTrigger(true);
    EXPECT_FALSE(triangles->GetTrigger());
    EXPECT_EQ(reports.CountContaining({"must be convex"}), 2u);
}

TEST_F(MeshShapeColliderTest, RayHitsNameTheSourceTriangleAndAClearedMeshReleasesTheShape)
{
    MeshShapeCollider* collider = MakeCollider({1, 1, 1}, false);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->UsesSharedMesh());
    RayHitRecord hit;
    // Down onto the top face's second triangle (3, 6, 7), source triangle 4.
    ASSERT_TRUE(collider->Raycast(Ray({0.3f, 5, 0.4f}, {0, -1, 0}), hit, 10.0f));
    // The top face is split along x + z = 0. The ray has x + z = 0.7, on the side of corner 7, and
    // it falls from y = 5 to 0.5, a distance of 4.5.
    EXPECT_EQ(hit.triangleIndex, 4);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    // Up onto the bottom face from below: source triangle 1, past the degenerate one.
    ASSERT_TRUE(collider->Raycast(Ray({-0.3f, -5, -0.4f}, {0, 1, 0}), hit, 10.0f));
    // Here x + z = -0.7, on the side of corner 0, which belongs to (0, 1, 4).
    EXPECT_EQ(hit.triangleIndex, 1);

    // The collider is not told directly, yet its shape must go, because it is built on the cooked
    // form the mesh owns.
    mesh->ReleaseAll();
    EXPECT_EQ(collider->GetShape(), nullptr);
}

TEST_F(MeshShapeColliderTest, SceneRaycastsNameTheSourceTriangleOfAStaticMesh)
{
    MeshShapeCollider* collider = MakeCollider({2, 1, 2}, false);
    ASSERT_NE(collider->GetShape(), nullptr);
    RayHitRecord hit;
    // Under the scale (2, 1, 2) the world point (0.6, 0.8) is (0.3, 0.4) in the mesh, so the hit
    // is source triangle 4 again. The y scale of 1 leaves the top face at 0.5.
    ASSERT_TRUE(manager->GetQuery().RaycastClosest(Ray({0.6f, 5, 0.8f}, {0, -1, 0}), 10.0f, hit, 0xFFFFFFFFu,
                                                   int32_t(QueryTriggerMode::UseGlobal)));
    EXPECT_EQ(hit.collider, collider);
    EXPECT_EQ(hit.triangleIndex, 4);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-5f);
}
