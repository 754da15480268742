// Primitive colliders fitted to the bounds of their entity's renderer, in the frame of the
// renderer's transform, and to their defaults without a renderer; a box fitted to a renderer
// that draws in world space warns.

#include <gtest/gtest.h>

#include <vector>

#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "render/polyline_renderer.h"
#include "tests/modules/physics3d/physics3d_render_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the size and centre that box, sphere and capsule colliders take from a line renderer's
// bounds, read in the transform's frame. MakeDrawn builds the entity with its line first; a test
// then adds the collider by name, calls FitToRendererBounds and reads the numbers back. A bare
// sphere shows the fall back to defaults. The last test follows a warning from the fit, where the
// manager holds it, to the next Simulate, where it comes out.
class RendererFittingTest : public Physics3DRenderFixture {
protected:
    // An entity at the position whose polyline spans the points (world points, so the bounds
    // in the transform's frame are the points less the position).
    static Entity* MakeDrawn(const std::vector<Vector3f>& points, const Vector3f& position)
    {
        Entity* entity = MakeEntity("Drawn", position, {"PolylineRenderer"});
        auto* renderer = Get<PolylineRenderer>(entity);
        renderer->Reset();
        renderer->SetPositionCount(static_cast<int32_t>(points.size()));
        renderer->SetPositions(points.data(), static_cast<int32_t>(points.size()));
        return entity;
    }
};

void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

}  // namespace

TEST_F(RendererFittingTest, EachPrimitiveTakesTheRenderersBoundsInItsOwnWay)
{
    // Bounds centre (1, 1, 0), extents (1, 1, 0) around the transform.
    const std::vector<Vector3f> points{{10, 0, 0}, {12, 2, 0}};
    Entity* boxed = MakeDrawn(points, {10, 0, 0});
    Entity::AddComponentsByName(boxed, {"BoxCollider"});
    auto* box = Get<BoxShapeCollider>(boxed);
    box->FitToRendererBounds();
    // The size is twice the extents, so (1, 1, 0) gives (2, 2, 0); the flat z axis stays 0 and is
    // not padded.
    ExpectVector(box->GetSize(), {2, 2, 0}, "box size");
    ExpectVector(box->GetCenter(), {1, 1, 0}, "box centre");

    Entity* sphered = MakeDrawn(points, {10, 0, 0});
    Entity::AddComponentsByName(sphered, {"SphereCollider"});
    auto* sphere = Get<SphereShapeCollider>(sphered);
    sphere->FitToRendererBounds();
    // The radius is the extent of 1 on x and y, not the half diagonal of about 1.41, so the
    // corners of the bounds lie outside the sphere.
    EXPECT_NEAR(sphere->GetRadius(), 1.0f, 1e-4f);
    ExpectVector(sphere->GetCenter(), {1, 1, 0}, "sphere centre");

    // A taller line, local x 0 to 2 and y 0 to 4, so that radius (half of 2) and height (all of 4)
    // can be told apart.
    Entity* capsuled = MakeDrawn({{10, 0, 0}, {12, 4, 0}}, {10, 0, 0});
    Entity::AddComponentsByName(capsuled, {"CapsuleCollider"});
    auto* capsule = Get<CapsuleShapeCollider>(capsuled);
    capsule->FitToRendererBounds();
    EXPECT_NEAR(capsule->GetRadius(), 1.0f, 1e-4f);
    EXPECT_NEAR(capsule->GetHeight(), 4.0f, 1e-4f);
    // Direction 1 is the y axis, the longer side of these bounds.
    EXPECT_EQ(capsule->GetDirection(), 1);
    ExpectVector(capsule->GetCenter(), {1, 2, 0}, "capsule centre");
}

TEST_F(RendererFittingTest, WithoutARendererTheDefaultsReturn)
{
    Entity* entity = MakeEntity("Bare", {0, 0, 0}, {"SphereCollider"});
    auto* sphere = Get<SphereShapeCollider>(entity);
    // Radius and centre are moved off their defaults first, so the checks below cannot pass on
    // untouched values.
    sphere->SetRadius(3.0f);
    sphere->SetCenter(Vector3f{1, 1, 1});
    sphere->FitToRendererBounds();
    EXPECT_EQ(sphere->GetRadius(), Physics3DConstants::DefaultRadius);
    ExpectVector(sphere->GetCenter(), {0, 0, 0}, "sphere centre");
}

TEST_F(RendererFittingTest, ABoxFittedToAWorldSpaceLineWarnsOnceAtTheNextStep)
{
    const std::vector<Vector3f> points{{0, 0, 0}, {2, 2, 0}};
    struct Case {
        const char* name;
        bool worldSpace;
        bool enabled;  // a disabled collider has no shape
        int32_t expectedReports;
    };
    for (const Case& c : {Case{"world space", true, true, 1}, Case{"local space", false, true, 0},
                          Case{"world space, no shape", true, false, 0}}) {
        Entity* entity = MakeDrawn(points, {0, 0, 0});
        Get<PolylineRenderer>(entity)->SetUseWorldSpace(c.worldSpace);
        Entity::AddComponentsByName(entity, {"BoxCollider"});
        auto* box = Get<BoxShapeCollider>(entity);
        // Disabled before the fit, since the third case needs the collider to have no shape when
        // the warning would be recorded.
        box->SetEnabled(c.enabled);
        box->FitToRendererBounds();
        box->FitToRendererBounds();  // fitted again: still one record
        EXPECT_EQ(manager->CountDeferredReports(), c.expectedReports) << c.name;

        // The capture opens after the fits, so it counts only what the step itself reports.
        ReportCapture reports;
        manager->Simulate();
        // An ASSERT, because the first report is indexed below.
        ASSERT_EQ(reports.Count(), size_t(c.expectedReports)) << c.name;
        if (c.expectedReports != 0) {
            EXPECT_EQ(reports.Reports()[0].mode, 0x200u) << c.name;
            EXPECT_EQ(reports.CountContaining({"world space"}), 1u) << c.name;
            EXPECT_EQ(reports.Reports()[0].context, box->GetInstanceId()) << c.name;
        }
        // The step empties the held reports, so the next case starts from zero.
        EXPECT_EQ(manager->CountDeferredReports(), 0) << c.name;
        DestroyEntityHierarchy(entity);
    }
}
