/*
 * Runs camera culls over groups of bounding spheres and checks the state byte that results for a
 * sphere: its distance band in the low bits and a visible bit, 0x80, on top. A test hands its
 * sphere array and thresholds to a group, Cull sends one plane through UpdateBoundingSphereGroups,
 * and the current states are read back. When the culled camera is the group's target, the current
 * states are also delivered, and later deliveries report differences from that copy. The remaining
 * tests cover refused input, erasing, index queries, and the agreement of block-of-four results
 * with values worked out per sphere.
 */
#include "render/pipeline/bounding_sphere_group.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/threads/job_fence.h"
#include "render/camera/culling_parameters.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class BoundingSphereGroupTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        camera = MakeCamera();
        other = MakeCamera();
    }
    void TearDown() override
    {
        // Groups go before the base class tears down the rest of the render set-up, the reverse of
        // the order in which they were made.
        for (BoundingSphereGroup* group : made)
            BoundingSphereGroup::Destroy(group);
        RenderTest::TearDown();
    }
    // The group works on the vector's own storage without a copy: EraseSwapBack later changes the
    // caller's elements. The vector must therefore not reallocate or go away while the group is
    // culled or queried.
    BoundingSphereGroup* MakeGroup(std::vector<Vector4f>& spheres, Camera* target)
    {
        BoundingSphereGroup* group = BoundingSphereGroup::Create();
        made.push_back(group);
        group->SetSphereStorage(spheres.data(), int32_t(spheres.size()));
        group->SetTargetCamera(target);
        return group;
    }
    // A cull with the planes x >= 0 (so spheres at negative x are outside) for the camera.
    void Cull(Camera* camera)
    {
        CullingParameters parameters;
        const Plane keepPositiveX(Vector3f(1, 0, 0), 0.0f);
        parameters.SetPlanes(CullingViewDescription{}, 0xFFFFFFFFu, &keepPositiveX, 1);
        // No group is passed in; the update finds the existing groups itself, so a group left over
        // from earlier would be culled too.
        UpdateBoundingSphereGroups(parameters, camera, nullptr, JobFence{});
    }
    std::vector<BoundingSphereGroup*> made;
    Camera* camera = nullptr;
    Camera* other = nullptr;
};

TEST_F(BoundingSphereGroupTest, BandsAreCheckedBeforeTheyAreTaken)
{
    std::vector<Vector4f> spheres(1);
    BoundingSphereGroup* group = MakeGroup(spheres, camera);
    // The limit fits the state byte: a band is the number of thresholds passed, so 127 thresholds
    // give bands 0 to 127, which fill the seven bits below the visible bit.
    std::vector<float> ascending(128);
    for (size_t i = 0; i < ascending.size(); ++i)
        ascending[i] = float(i);
    struct Case {
        const char* what;
        std::vector<float> values;
        const char* report;  // null: accepted
        int32_t bands;       // the count afterwards
    };
    // The cases build on one another, as the group is shared. A refused call leaves the earlier
    // bands in place: the count is still 0 after the 128 values, and still 127 after {10, 5}.
    const Case cases[] = {
        {"128 values", ascending, "at most 127", 0},
        {"127 values", std::vector<float>(ascending.begin(), ascending.end() - 1), nullptr, 127},
        {"not ascending", {10, 5}, "ascending", 127},
        {"equal values ascend", {5, 5}, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        group->SetBands(c.values.data(), int32_t(c.values.size()));
        EXPECT_EQ(reports.Count(), c.report != nullptr ? 1u : 0u);
        if (c.report != nullptr) {
            EXPECT_EQ(reports.CountContaining({c.report}), 1u);
        }
        EXPECT_EQ(group->GetBandCount(), c.bands);
    }
}

TEST_F(BoundingSphereGroupTest, AFiniteLastBandHidesWhatLiesBeyondIt)
{
    std::vector<Vector4f> spheres = {{5, 0, 0, 1}, {15, 0, 0, 1}, {30, 0, 0, 1}, {-30, 0, 0, 1}};
    BoundingSphereGroup* group = MakeGroup(spheres, camera);
    const float thresholds[2] = {10, 20};
    group->SetBands(thresholds, 2);
    Cull(camera);
    // A threshold counts as passed when its square is below the squared distance less the squared
    // radius. The spheres give 24, 224, 899 and 899 against 100 and 400, hence bands 0, 1, 2 and
    // 2. Band 2 equals the number of thresholds, which means beyond the last one.
    EXPECT_EQ(std::vector<int32_t>({group->GetDistanceBand(0), group->GetDistanceBand(1), group->GetDistanceBand(2),
                                    group->GetDistanceBand(3)}),
              (std::vector<int32_t>{0, 1, 2, 2}));
    EXPECT_TRUE(group->IsVisible(0));
    EXPECT_TRUE(group->IsVisible(1));
    EXPECT_FALSE(group->IsVisible(2)) << "beyond the last band";
    EXPECT_FALSE(group->IsVisible(3)) << "outside the planes";

    const float infinite[2] = {10, BoundingSphereGroup::InfiniteDistance};
    group->SetBands(infinite, 2);
    Cull(camera);
    EXPECT_TRUE(group->IsVisible(2)) << "an infinite last band hides nothing";
}

TEST_F(BoundingSphereGroupTest, AnotherCamerasCullUpdatesOnlyTheBands)
{
    std::vector<Vector4f> spheres = {{5, 0, 0, 1}, {15, 0, 0, 1}};
    BoundingSphereGroup* group = MakeGroup(spheres, other);
    const float thresholds[1] = {10};
    group->SetBands(thresholds, 1);
    Cull(camera);
    // Sphere 0 lies in front of the plane, yet its state is plain 0 with no visible bit, since the
    // group belongs to the other camera. Sphere 1 still gets its band: 225 - 1 = 224 is above 100.
    EXPECT_EQ(group->GetCurrentState(0), 0);
    EXPECT_EQ(group->GetCurrentState(1), 1);
    EXPECT_EQ(group->GetDeliveredState(1), 0) << "nothing is delivered for another camera";
}

TEST_F(BoundingSphereGroupTest, CountsIndicesAndErasingStayInsideTheSpheres)
{
    // Zero radii make the thresholds compare with the plain distances 0 to 4.
    std::vector<Vector4f> spheres = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}};
    BoundingSphereGroup* group = MakeGroup(spheres, camera);
    ReportCapture reports;
    group->SetSphereCount(6);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(group->GetSphereCount(), 5);

    const float thresholds[2] = {2.5f, BoundingSphereGroup::InfiniteDistance};
    group->SetBands(thresholds, 2);
    Cull(camera);  // spheres 3 and 4 lie beyond 2.5: band 1; 0 to 2 in band 0, all visible
    // The last sphere moves into the freed place and its current and delivered states move with
    // it, so x = 4 is now at index 3.
    group->EraseSwapBack(3);
    EXPECT_EQ(group->GetSphereCount(), 4);
    EXPECT_EQ(spheres[3].x, 4.0f);
    EXPECT_EQ(group->GetCurrentState(3), SphereGroupState::VisibleBit | 1);
    EXPECT_EQ(group->GetDeliveredState(3), SphereGroupState::VisibleBit | 1);
    reports.Clear();
    // Index 4 was valid before the erase but now equals the count, so it is reported.
    group->EraseSwapBack(4);
    EXPECT_EQ(reports.CountContaining({"index 4"}), 1u);

    // Now x = 0, 1, 2, 4: bands 0, 0, 0, 1.
    EXPECT_EQ(group->QueryIndices(true, 0, 0, nullptr, 0, 1, 0), 2) << "without results: from first to the end";
    EXPECT_EQ(group->QueryIndices(true, 0, SphereGroupQuery::AnyBand, nullptr, 0, 0, 0), 4);
    int32_t found[2] = {-1, -1};
    // max is clamped to the result's length: [0, 2) holds no sphere of band 1, [2, 4) one.
    EXPECT_EQ(group->QueryIndices(true, 1, 0, found, 2, 0, 100), 0);
    EXPECT_EQ(group->QueryIndices(true, 1, 0, found, 2, 2, 100), 1);
    // Results are sphere indices, not offsets from the start of the searched range: 3, not 1.
    EXPECT_EQ(found[0], 3);
    EXPECT_EQ(group->QueryIndices(true, 0, SphereGroupQuery::AnyBand, found, 2, 0, 100), 2);
    reports.Clear();
    // A negative first and a negative max are each reported and give 0 results.
    EXPECT_EQ(group->QueryIndices(true, 0, 0, found, 2, -1, 2), 0);
    EXPECT_EQ(group->QueryIndices(true, 0, 0, found, 2, 0, -3), 0);
    EXPECT_EQ(reports.Count(), 2u);
}

TEST_F(BoundingSphereGroupTest, DeliveryReportsChangesIntoVisibleStatesFirst)
{
    std::vector<Vector4f> spheres = {{-5, 0, 0, 1}, {5, 0, 0, 1}, {6, 0, 0, 1}};
    BoundingSphereGroup* group = MakeGroup(spheres, camera);
    Cull(camera);  // delivers 1 and 2 becoming visible
    EXPECT_EQ(group->GetDeliveredState(1), SphereGroupState::VisibleBit);
    DynamicArray<SphereGroupStateChange> changes(LabelTempThread);
    group->DeliverChanges(&changes);
    EXPECT_TRUE(changes.Empty()) << "the cull delivered already";

    // As a later cull would leave them: 0 comes into view, 1 leaves it, 2 changes band in view.
    uint8_t* states = group->CurrentStates();
    // Writing the current states directly leaves the delivered ones as the cull left them, 0, 0x80
    // and 0x80, so all three spheres now differ.
    states[0] = SphereGroupState::VisibleBit;
    states[1] = 0;
    states[2] = SphereGroupState::VisibleBit | 1;
    group->DeliverChanges(&changes);
    ASSERT_EQ(changes.Size(), 3u);
    const int32_t visible = SphereGroupState::VisibleBit;
    // Spheres whose new state is visible come first, in index order, and then those that went out
    // of view: 0 and 2, then 1.
    EXPECT_EQ((std::vector<int32_t>{changes[0].index, changes[1].index, changes[2].index}),
              (std::vector<int32_t>{0, 2, 1}));
    // The old state sits in the low byte and the new one in the byte above. Sphere 0 gives 0x8000,
    // sphere 2 gives 0x8180, and sphere 1, whose new state is 0, gives 0x80.
    EXPECT_EQ(changes[0].states, 0 | visible << 8);
    EXPECT_EQ(changes[1].states, visible | (visible | 1) << 8);
    EXPECT_EQ(changes[2].states, visible);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(group->GetDeliveredState(i), group->GetCurrentState(i));
}

// A cull's states for eleven spheres (two blocks of four and a tail of three) against the
// plane x >= 0 and the thresholds, each case worked out sphere by sphere here: visible when the
// group's camera is culled, the sphere not wholly behind the plane and, with a finite last
// threshold, not beyond it; the band counted when there are thresholds, kept otherwise.
TEST_F(BoundingSphereGroupTest, EveryCullStepGivesEachSphereItsOwnState)
{
    // Some spheres sit on the edge of the rules. Sphere 5 at x = -2 with radius 2 just touches the
    // plane and counts as visible, since -2 < -2 is false. Sphere 10 has its centre far behind but
    // a radius of 50 that reaches across, and 1600 - 2500 is negative, so it stays in band 0.
    const std::vector<Vector4f> layout = {{5, 0, 0, 1},   {-0.5f, 0, 0, 1}, {-3, 0, 0, 1},  {12, 0, 0, 0},
                                          {0, 25, 0, 2},  {-2, 0, 0, 2},    {30, 0, 0, 0},  {0, 0, 9, 0},
                                          {-1.5f, 4, 0, 1}, {7, 7, 7, 3},   {-40, 0, 0, 50}};
    struct Case {
        const char* what;
        bool targetCulled;
        std::vector<float> thresholds;
    };
    const Case cases[] = {
        {"finite bands, the group's camera", true, {10, 20}},
        {"an infinite last band", true, {10, BoundingSphereGroup::InfiniteDistance}},
        {"no bands: the kept band stays", true, {}},
        {"another camera's cull", false, {10, 20}},
        {"another camera, no bands", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vector4f> spheres = layout;
        // One group per case, gone with its spheres: a later case's cull never sees it.
        BoundingSphereGroup* group = BoundingSphereGroup::Create();
        group->SetSphereStorage(spheres.data(), int32_t(spheres.size()));
        group->SetTargetCamera(camera);
        group->SetBands(c.thresholds.data(), int32_t(c.thresholds.size()));
        // Starting from a visible state shows both effects: without thresholds the band 3 has to
        // survive, and a cull for the other camera has to clear the visible bit, turning 0x83 into
        // 3.
        const uint8_t kept = 3;  // what an earlier cull left: band 3, visible
        for (size_t i = 0; i < spheres.size(); ++i)
            group->CurrentStates()[i] = SphereGroupState::VisibleBit | kept;
        Cull(c.targetCulled ? camera : other);
        // The check for empty comes first because back() on an empty vector is undefined.
        const bool finite = !c.thresholds.empty() && c.thresholds.back() < BoundingSphereGroup::InfiniteDistance;
        for (size_t i = 0; i < spheres.size(); ++i) {
            const Vector4f& s = spheres[i];
            int32_t band = kept;
            if (!c.thresholds.empty()) {
                band = 0;
                for (float d : c.thresholds)
                    band += d * d < s.x * s.x + s.y * s.y + s.z * s.z - s.w * s.w ? 1 : 0;
            }
            const bool visible = c.targetCulled && !(s.x < -s.w) && !(finite && band >= int32_t(c.thresholds.size()));
            EXPECT_EQ(int32_t(group->GetCurrentState(int32_t(i))), band | (visible ? 0x80 : 0)) << "sphere " << i;
        }
        // This group is not in made, so TearDown would not destroy it. The checks above are
        // EXPECTs, which do not leave the loop early, so this line is reached even after a
        // failure.
        BoundingSphereGroup::Destroy(group);
    }
}

TEST_F(BoundingSphereGroupTest, FourWideBandsEqualTheScalarOnes)
{
    // Seven spheres: one block of four and a tail of three, at and around the thresholds.
    const std::vector<Vector4f> spheres = {{3, 4, 0, 0}, {0, 0, 10, 0}, {10, 0, 0, 1}, {0, 20, 0, 0.5f},
                                           {100, 0, 0, 99}, {-7, 0, 0, 0}, {0, 0, -25, 2}};
    const float distances[3] = {5, 10, 20};
    std::vector<Vector4f> bands;
    // The squared threshold is repeated in all four lanes, so that one comparison can serve four
    // spheres.
    for (const float d : distances)
        bands.emplace_back(d * d, d * d, d * d, d * d);
    // No band here can exceed 3, so an entry left at 0xFF would show a sphere that was skipped.
    std::vector<uint8_t> wide(7, 0xFF);
    std::vector<uint8_t> scalar(7, 0xFF);
    ComputeSphereBands(spheres.data(), 0, 7, Vector3f(), bands.data(), 3, wide.data());
    ComputeSphereBandsScalar(spheres.data(), 0, 7, Vector3f(), bands.data(), 3, scalar.data());
    EXPECT_EQ(wide, scalar);
    // Equality alone would miss a mistake common to both. The values compared with 25, 100 and 400
    // are 25, 100, 99, 399.75, 199, 49 and 621; one that equals a threshold has not passed it, so
    // the first is band 0 and the second band 1. Sphere 4 shows that squares are subtracted, not
    // distances: 10000 - 9801 = 199 gives band 2, though its surface is just 1 away.
    EXPECT_EQ(wide, (std::vector<uint8_t>{0, 1, 1, 2, 2, 1, 3}));
}

}  // namespace
