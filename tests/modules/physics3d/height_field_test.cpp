// Height fields in the SDK layer: which grids make one, where their surface lies for rays,
// sweeps, overlaps and bounds, bodies resting on them, and their life beside the shapes.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_fixture.h"

namespace {

using PhysicsSdk::Vec3;

class HeightFieldTest : public Physics3DFixture {
protected:
    // 3 x 3 samples half a unit apart, flat at height 0 but for a raised middle (sample 4 with a
    // height scale of 0.25: 1 unit up).
    PhysicsSdk::HeightField* MakeField()
    {
        const int16_t samples[9] = {0, 0, 0, 0, 4, 0, 0, 0, 0};
        PhysicsSdk::HeightFieldDescription description;
        description.rows = 3;
        description.columns = 3;
        description.samples = samples;
        return PhysicsSdk::CreateHeightField(Physics3D::GetSdk(), description);
    }
    static PhysicsSdk::Geometry GeometryOf(PhysicsSdk::HeightField* field, float rowScale = 1.0f)
    {
        PhysicsSdk::Geometry geometry;
        geometry.kind = PhysicsSdk::GeometryKind::HeightField;
        geometry.heightField = field;
        geometry.heightScale = 0.25f;
        geometry.rowScale = rowScale;
        geometry.columnScale = 1.0f;
        return geometry;
    }
    // A static collider at the position whose shape takes the height field (a test geometry:
    // no collider class makes one), so that the module's filter words go with it.
    PhysicsSdk::Shape* PlaceField(PhysicsSdk::HeightField* field, const Vector3f& position)
    {
        Entity* entity = MakeEntity("Terrain", position, {"BoxCollider"});
        PhysicsSdk::Shape* shape = Get<Collider>(entity)->GetShape();
        PhysicsSdk::SetGeometry(shape, GeometryOf(field));
        return shape;
    }
    static PhysicsSdk::Pose At(const Vec3& p)
    {
        PhysicsSdk::Pose pose;
        pose.p = p;
        return pose;
    }
};

}  // namespace

TEST_F(HeightFieldTest, OnlyAGridOfAtLeastTwoByTwoWithSamplesMakesAHeightField)
{
    const int16_t samples[4] = {1, 2, 3, 4};
    struct Case {
        int32_t rows, columns;
        const int16_t* samples;
        bool made;
    };
    const Case cases[] = {
        {2, 2, samples, true},
        {1, 4, samples, false},
        {4, 1, samples, false},
        {2, 2, nullptr, false},
        {-2, -2, samples, false},
        {PhysicsSdk::HeightFieldMaxSide + 1, 2, samples, false},
    };
    for (const Case& c : cases) {
        PhysicsSdk::HeightFieldDescription description{c.rows, c.columns, c.samples};
        PhysicsSdk::HeightField* field = PhysicsSdk::CreateHeightField(Physics3D::GetSdk(), description);
        EXPECT_EQ(field != nullptr, c.made) << c.rows << " x " << c.columns;
        if (field != nullptr) {
            EXPECT_EQ(PhysicsSdk::GetHeightFieldRows(field), 2);
            PhysicsSdk::ReleaseHeightField(field);
        }
    }
}

TEST_F(HeightFieldTest, RaysSweepsOverlapsAndBoundsMeetTheSurfaceWhereTheSamplesPutIt)
{
    PhysicsSdk::HeightField* field = MakeField();
    ASSERT_NE(field, nullptr);
    PhysicsSdk::Shape* shape = PlaceField(field, Vector3f{10.0f, 0.0f, 0.0f});
    // The shape keeps its height field after the owner lets it go.
    PhysicsSdk::ReleaseHeightField(field);

    // The raised middle sample, row 1 and column 1: 1 unit up at (11, 1, 1).
    PhysicsSdk::RaycastHit hit;
    const PhysicsSdk::Pose pose = PhysicsSdk::GetShapeWorldPose(shape);
    ASSERT_TRUE(PhysicsSdk::RaycastGeometry(PhysicsSdk::GetGeometry(shape), pose, Vec3{11.0f, 5.0f, 1.0f},
                                            Vec3{0.0f, -1.0f, 0.0f}, 100.0f, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_GT(hit.normal.y, 0.5f) << "facing the ray";
    // Halfway down the slope towards a corner sample: half the height.
    ASSERT_TRUE(PhysicsSdk::RaycastGeometry(PhysicsSdk::GetGeometry(shape), pose, Vec3{11.5f, 5.0f, 1.0f},
                                            Vec3{0.0f, -1.0f, 0.0f}, 100.0f, hit));
    EXPECT_NEAR(hit.position.y, 0.5f, 1e-4f);
    // Beside the grid: nothing.
    EXPECT_FALSE(PhysicsSdk::RaycastGeometry(PhysicsSdk::GetGeometry(shape), pose, Vec3{13.5f, 5.0f, 1.0f},
                                             Vec3{0.0f, -1.0f, 0.0f}, 100.0f, hit));

    // The scene's own ray finds it as well.
    PhysicsSdk::HitCallback closest(nullptr, 0);
    PhysicsSdk::QueryFilterData data;
    data.flags = PhysicsSdk::QueryStatic;
    ASSERT_TRUE(PhysicsSdk::Raycast(Physics3D::GetScene(), Vec3{11.0f, 5.0f, 1.0f}, Vec3{0.0f, -1.0f, 0.0f}, 100.0f,
                                    closest, PhysicsSdk::HitDataDefault, data, nullptr));
    EXPECT_EQ(closest.block.shape, shape);
    EXPECT_NEAR(closest.block.distance, 4.0f, 1e-4f);

    // A sphere of radius 0.25 swept down onto the flat corner stops a radius above it; one that
    // starts touching hits at once.
    PhysicsSdk::Geometry ball;
    ball.radius = 0.25f;
    PhysicsSdk::QueryHit swept;
    ASSERT_TRUE(PhysicsSdk::SweepAgainstShape(ball, At(Vec3{10.1f, 3.0f, 0.1f}), Vec3{0.0f, -1.0f, 0.0f}, 10.0f, shape,
                                              swept));
    EXPECT_NEAR(swept.distance, 2.75f, 0.02f);
    EXPECT_EQ(swept.shape, shape);
    ASSERT_TRUE(PhysicsSdk::SweepAgainstShape(ball, At(Vec3{10.1f, 0.1f, 0.1f}), Vec3{0.0f, -1.0f, 0.0f}, 10.0f, shape,
                                              swept));
    EXPECT_EQ(swept.distance, 0.0f);

    // Overlaps: a box across the surface touches it, one above it does not.
    PhysicsSdk::Geometry box;
    box.kind = PhysicsSdk::GeometryKind::Box;
    box.halfExtents = Vec3{0.2f, 0.2f, 0.2f};
    PhysicsSdk::HitCallback any(nullptr, 0);
    EXPECT_TRUE(PhysicsSdk::Overlap(Physics3D::GetScene(), box, At(Vec3{10.5f, 0.1f, 0.5f}), any, data, nullptr));
    EXPECT_FALSE(PhysicsSdk::Overlap(Physics3D::GetScene(), box, At(Vec3{10.2f, 1.5f, 0.2f}), any, data, nullptr));

    Vec3 low, high;
    PhysicsSdk::ComputeBounds(PhysicsSdk::GetGeometry(shape), pose, 1.0f, low, high);
    EXPECT_NEAR(low.x, 10.0f, 1e-4f);
    EXPECT_NEAR(high.x, 12.0f, 1e-4f);
    EXPECT_NEAR(low.y, 0.0f, 1e-4f);
    EXPECT_NEAR(high.y, 1.0f, 1e-4f);
    EXPECT_NEAR(high.z, 2.0f, 1e-4f);
}

// A box dropped on the middle of a wide field 3 units up (samples 12 at a quarter each) comes
// to rest on the surface instead of falling through, also where that surface is the field's
// lowest (a far corner raised) or its highest (a far corner lowered).
TEST_F(HeightFieldTest, ABodyComesToRestOnTheSurface)
{
    for (const int16_t corner : {int16_t(12), int16_t(40), int16_t(-40)}) {
        int16_t samples[25];
        for (int16_t& sample : samples)
            sample = 12;
        samples[24] = corner;
        PhysicsSdk::HeightFieldDescription description{5, 5, samples};
        PhysicsSdk::HeightField* field = PhysicsSdk::CreateHeightField(Physics3D::GetSdk(), description);
        PhysicsSdk::Shape* shape = PlaceField(field, Vector3f{-2.0f, 0.0f, -2.0f});
        PhysicsSdk::ReleaseHeightField(field);
        Entity* falling = MakeEntity("Falling", {0.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
        for (int i = 0; i < 150; ++i)
            manager->Simulate();
        EXPECT_NEAR(falling->GetTransform()->GetPosition().y, 3.5f, 0.05f)
            << "half the box above the surface; far corner " << corner;
        DestroyEntityHierarchy(falling);
        DestroyEntityHierarchy(static_cast<Collider*>(PhysicsSdk::GetShapeUserData(shape))->GetEntity());
    }
}
