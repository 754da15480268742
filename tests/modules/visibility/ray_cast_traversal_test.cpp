// The ray-cast depth query on the two rooms with a regular door: depths computed by hand
// from each pixel's ray, the visible objects, the window out of the data, and the split
// independence of the depth image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "modules/visibility/ray_cast_traversal.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

Scene RegularDoorScene(TwoRoomsLayout layout) { return DoorScene(layout, false); }

// Members are built in the order they are declared: the block's bytes, the loaded block that reads
// them, the work area over that block. The two lists point into the vectors above them, so the
// vectors must keep their size while the rig is in use.
struct RayRig {
    Built built;
    LoadedBlock loaded;
    HeapWorkArea work;
    std::vector<int32_t> objectData = std::vector<int32_t>(8, -1);
    std::vector<int32_t> cellData = std::vector<int32_t>(8, -1);
    IndexList objects{objectData.data(), 8, 0, 0};
    IndexList cells{cellData.data(), 8, 0, 0};
    std::unique_ptr<uint8_t[]> bufferMemory{new uint8_t[OcclusionBufferAllocation]};
    OcclusionBuffer* buffer = nullptr;
    int32_t result = -1;

    explicit RayRig(const Scene& scene) : built(BuildBlock(scene)), loaded(built.bytes), work(loaded.block) {}

    // A failed ASSERT_NE leaves only this function, so result stays -1 and the caller's own check
    // for 0 is what stops the test.
    void Run(const CameraDesc& camera, int32_t splitIndex = 0, int32_t splitCount = 1)
    {
        QueryScope scope;
        scope.Init(work.area, QueryFlag::RayCast);
        QueryView view;
        view.Init(camera, 0.0f, splitIndex, splitCount, 0);
        VisibilityContext context;
        context.objectList = &objects;
        context.cellList = &cells;
        buffer = OcclusionBuffer::InitInPlace(bufferMemory.get());
        context.outputBuffer = buffer;
        ResultWriter writer;
        writer.Init(scope, context, view, true);
        RayCastTraversal* rays = RayCastTraversal::Construct(scope, view, nullptr);
        ASSERT_NE(rays, nullptr);
        result = rays->Run(writer);
        // The traversal is handed back to the scope it was constructed from, so this has to come
        // before scope.Release().
        RayCastTraversal::Release(scope, rays);
        writer.Finish();
        scope.Release();
    }
    // Pixels are not stored row by row. Pixel (5, 6) would then be at 6 * 64 + 5 = 389 rather than
    // 281, so a read by coordinates has to go through DepthIndex.
    float Depth(int32_t x, int32_t y) const { return buffer->depth[DepthIndex(x, y)]; }
};

const Vector3f Eye(2, 1.5f, 5);
const float Tan30 = std::tan(3.14159265358979f / 6.0f);

// Gives 0 at forward distance 0.1 and 1 at 50. The far wall of room A, 8 in front of Eye, comes to
// about 0.9895.
float WallDepth(float forward) { return 50.0f / 49.9f * (1.0f - 0.1f / forward); }

// Forward distance at which a ray from eye leaves the box (the camera looks along +x, +z to
// the right, +y up).
float ExitForward(const Vector3f& eye, float dy, float dz, const Box& box)
{
    // The ray direction is (1, dy, dz), so t is the distance along +x and not the length of the
    // ray. The nearest of the three walls ahead wins, and a zero slope is skipped because that ray
    // never meets the wall pair.
    float t = box.maximum.x - eye.x;
    if (dy != 0.0f)
        t = std::min(t, ((dy < 0 ? box.minimum.y : box.maximum.y) - eye.y) / dy);
    if (dz != 0.0f)
        t = std::min(t, ((dz < 0 ? box.minimum.z : box.maximum.z) - eye.z) / dz);
    return t;
}

TEST(RayCastTraversalTest, EveryPixelHoldsTheDepthWhereItsRayLeavesTheLastRoomItEnters)
{
    for (TwoRoomsLayout layout : {TwoRoomsLayout::OneTile, TwoRoomsLayout::TwoTiles}) {
        RayRig rig(RegularDoorScene(layout));
        rig.Run(LookingCamera(Eye, Vector3f(1, 0, 0)));
        ASSERT_EQ(rig.result, 0);
        const Box roomA{Vector3f(0, 0, 0), Vector3f(10, 4, 10)};
        const Box roomB{Vector3f(10, 0, 0), Vector3f(20, 4, 10)};
        int32_t throughDoor = 0, checked = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // Pixel centres map to -1..1 and are then scaled by the tangent of half the view
                // angle, so column 0 gives -0.984375 * 0.57735, about -0.568.
                const float dz = ((x + 0.5f) / 32.0f - 1.0f) * Tan30;
                const float dy = ((y + 0.5f) / 32.0f - 1.0f) * Tan30;
                const float forwardA = ExitForward(Eye, dy, dz, roomA);
                // The door lies on x = 10 and Eye on x = 2, hence the factor 8.
                const float doorY = Eye.y + 8.0f * dy, doorZ = Eye.z + 8.0f * dz;
                const bool reachesDoor = forwardA >= 8.0f;
                // Rays within the footprint of the door's edges may go either way.
                auto inDoorBy = [&](float grow) {
                    return doorY > -grow && doorY < 3.0f + grow && doorZ > 4.0f - grow && doorZ < 6.0f + grow;
                };
                // Neighbouring pixels are about 0.144 apart at the door, so the skipped band
                // reaches a little over one pixel to each side of its edges.
                if (inDoorBy(0.2f) && !inDoorBy(-0.2f))
                    continue;
                const bool inDoor = reachesDoor && doorY > 0.0f && doorY < 3.0f && doorZ > 4.0f && doorZ < 6.0f;
                const float forward = inDoor ? ExitForward(Eye, dy, dz, roomB) : forwardA;
                EXPECT_NEAR(rig.Depth(x, y), WallDepth(forward), 2e-4f) << x << " " << y;
                throughDoor += inDoor ? 1 : 0;
                ++checked;
            }
        // These two counts keep the loop honest: enough rays must have gone through the door, and
        // no more than 195 of the 4096 pixels may have been skipped.
        EXPECT_GT(throughDoor, 20);
        EXPECT_GT(checked, 3900);
        // Pixel (5, 6) is stored at index 281.
        EXPECT_EQ(rig.buffer->depth[281], rig.Depth(5, 6));
        std::vector<int32_t> listed(rig.objectData.begin(), rig.objectData.begin() + rig.objects.StoredCount());
        // Sorting first keeps the order in which objects are found out of the expectation.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<int32_t>{0, 1}));
    }
}

TEST(RayCastTraversalTest, ARayLeavingThroughTheWindowHoldsOne)
{
    RayRig rig(RegularDoorScene(TwoRoomsLayout::OneTileWithWindow));
    rig.Run(LookingCamera(Vector3f(3, 2, 6), Vector3f(0, 0, -1)));
    ASSERT_EQ(rig.result, 0);
    // The window covers x 2 to 4 and y 1 to 3 on z = 0, centred 6 in front of the eye. The middle
    // pixel passes it, while the ray of pixel (2, 2) is over 3 off centre at that distance and
    // meets a wall.
    EXPECT_EQ(rig.Depth(32, 32), 1.0f);
    EXPECT_LT(rig.Depth(2, 2), 1.0f);
}

TEST(RayCastTraversalTest, EveryPixelIsWrittenForAnySplit)
{
    RayRig whole(RegularDoorScene(TwoRoomsLayout::TwoTiles));
    whole.Run(LookingCamera(Eye, Vector3f(1, 0, 0)));
    // The first and the last of six parts, each in a fresh rig so that no depth can be left from
    // another run.
    for (int32_t index : {0, 5}) {
        RayRig part(RegularDoorScene(TwoRoomsLayout::TwoTiles));
        part.Run(LookingCamera(Eye, Vector3f(1, 0, 0)), index, 6);
        ASSERT_EQ(part.result, 0);
        // The comparison is by bytes, so a depth that differs in its last bit fails.
        EXPECT_EQ(0, std::memcmp(whole.buffer->depth, part.buffer->depth, sizeof(float) * DepthBufferPixels)) << index;
    }
}

TEST(RayCastTraversalTest, StartFailures)
{
    struct Case {
        Vector3f eye, forward;
        bool orthographic;
        int32_t result;
    } cases[] = {
        {Vector3f(-3, 1.5f, 5), Vector3f(1, 0, 0), false, 5},
        {Eye, Vector3f(1, 0, 0), true, 7},
    };
    for (const Case& c : cases) {
        RayRig rig(RegularDoorScene(TwoRoomsLayout::TwoTiles));
        CameraDesc camera = LookingCamera(c.eye, c.forward);
        if (c.orthographic) {
            // Each row of four yields one output: at Eye the first three come to 0, as in 0.1 * 5
            // - 0.5, and the fourth is 1 everywhere, so there is no perspective divide.
            const float ortho[16] = {0, 0, 0.1f, -0.5f, 0, 0.1f, 0, -0.15f, 0.02f, 0, 0, -0.04f, 0, 0, 0, 1};
            const float position[3] = {c.eye.x, c.eye.y, c.eye.z};
            camera.SetMatrix(ortho, position, 0, 1);
        }
        rig.Run(camera);
        EXPECT_EQ(rig.result, c.result) << c.result;
    }
}

}  // namespace
