// Light volumes: the swept planes and the light depth map, the set-up from a finished camera
// query, and the collection of casters over a large room seen from above.

#include "modules/visibility/light_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/visibility/geometry_primitives.h"
#include "modules/visibility/visibility_runtime.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

// Follows light volumes from their parts to complete runs. The first tests work on a bare query:
// its planes, its depth map and the planes swept along the light. The others use a rig, where a
// camera query must finish first, since set-up takes the occlusion buffer and depths from that
// context; set-up then prepares the query storage, and collection lists the objects that may cast
// into the seen region. The room is lit straight down, so a caster matters when it hangs over
// floor the camera saw.
const float Down[3] = {0.0f, -1.0f, 0.0f};

// Room [0, 40] x [0, 10] x [0, 40]. Object 0 floats high above the floor the camera sees,
// out of the camera's view; object 1 stands above floor behind the camera; object 2 stands
// on the floor in view.
Scene LargeRoom()
{
    Scene scene;
    scene.bounds = {Vector3f(0, 0, 0), Vector3f(40, 10, 40)};
    Tile tile;
    tile.box = scene.bounds;
    Cell cell;
    cell.box = scene.bounds;
    // These are indices into scene.objects below, so the order of the two lists has to stay in
    // step.
    cell.objects = {0, 1, 2};
    tile.cells.push_back(cell);
    scene.tiles.push_back(tile);
    scene.objects = {
        {{Vector3f(19.5f, 9.0f, 17.5f), Vector3f(20.5f, 9.8f, 18.5f)}, 100},
        {{Vector3f(19.5f, 4.5f, 1.5f), Vector3f(20.5f, 5.5f, 2.5f)}, 101},
        {{Vector3f(19.5f, 0.0f, 17.5f), Vector3f(20.5f, 1.0f, 18.5f)}, 102},
    };
    return scene;
}

// The view drops one unit for each unit forward, so the centre ray meets the floor at (20, 0, 18).
// Object 2 stands at that spot, object 0 hangs above it and higher than the eye, and object 1 is
// at z = 2, behind the eye at z = 10.
const Vector3f RoomEye(20, 8, 10);
const Vector3f RoomForward(0, -1, 1);

// A finished camera query through the runtime, and a light volume query set up from it.
struct LightRig {
    VisibilityRuntime runtime;
    Built built;
    uint8_t* block = nullptr;
    VisibilityContext* context = nullptr;
    CameraDesc camera;
    CameraCullingInput input;
    void* storage = nullptr;
    bool dropped = true;

    LightRig(const Scene& scene, const CameraDesc& view) : built(BuildBlock(scene)), camera(view)
    {
        block = runtime.LoadBlock(built.bytes.data(), built.bytes.size());
        if (block == nullptr)
            return;
        context = runtime.CreateContext(block, nullptr, LabelTempShared);
        // The input is built from the member, not from the constructor argument, because set-up
        // and collection use it again long after the constructor has returned.
        input = CameraInputFor(camera, block);
        dropped = runtime.QueryCamera(context, input, 0, 0, 1);
        storage = runtime.CreateLightVolumeQuery();
    }
    ~LightRig()
    {
        // The teardown reverses the order of creation: the context was created for the block, so
        // the block is released last.
        runtime.DestroyLightVolumeQuery(storage);
        runtime.DestroyContext(context, true, LabelTempShared);
        runtime.ReleaseBlock(block);
    }
    // The storage is raw memory, and AtAligned finds the query at its aligned position inside it.
    LightVolumeQuery& Query() { return *LightVolumeQuery::AtAligned(storage); }
    int32_t SetUp(const float* direction = Down) { return runtime.QueryLightVolume(storage, context, input, direction, nullptr, 0); }
    // Runs one collection as a single job and returns the indices sorted, so that callers compare
    // contents and not order. The count is both the length of the range and the room in the
    // output, so with slot boxes it must equal the number of boxes.
    std::vector<int32_t> Collect(int32_t slot = 0, const float* slotBoxes = nullptr, int32_t count = 16)
    {
        std::vector<int32_t> output(size_t(count), -1);
        LightCullingJob job{&input, static_cast<LightVolumeQuery*>(storage), slot, slotBoxes, output.data()};
        const int32_t stored = runtime.CollectLightObjects(job, CullingRange{0, count, 1}, 0);
        output.resize(size_t(stored));
        std::sort(output.begin(), output.end());
        return output;
    }
};

// ======== Geometry and the depth map ========

TEST(LightVolumeTest, AFreshQueryAcceptsEveryBoxInsideItsPlanes)
{
    // The three extra bytes shift the start off any alignment and still leave a full allocation
    // behind it. Construct then has to move the query up to a 16-byte boundary by itself.
    std::unique_ptr<uint8_t[]> storage(new uint8_t[LightVolumeQueryAllocation + 3]);
    LightVolumeQuery* query = LightVolumeQuery::Construct(storage.get() + 3);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(query) % 16, 0u);
    EXPECT_EQ(query->ObjectSet(), nullptr);
    const float far[3] = {1e6f, -1e6f, 3e5f};
    const float farther[3] = {1e6f + 1, -1e6f + 1, 3e5f + 1};
    // With no planes set, even a box a million units away has to pass.
    EXPECT_TRUE(query->TestBox(far, farther));
    const float plane[1][4] = {{1, 0, 0, 0}};  // x >= 0
    query->volumeView.SetFromPlanes(plane, 1);
    const float inside[2][3] = {{1, 1, 1}, {2, 2, 2}};
    const float outside[2][3] = {{-3, 1, 1}, {-2, 2, 2}};
    EXPECT_TRUE(query->TestBox(inside[0], inside[1]));
    EXPECT_FALSE(query->TestBox(outside[0], outside[1]));
}

TEST(LightVolumeTest, TheDepthMapRejectsBoxesOutsideItAndNeverLowersATexel)
{
    std::unique_ptr<uint8_t[]> storage(new uint8_t[LightVolumeQueryAllocation]);
    LightVolumeQuery& query = *LightVolumeQuery::Construct(storage.get());
    // With the identity projection, light coordinates are world coordinates.
    query.hasOccluderData = 1;
    // Every texel now says that the farthest receiver lies at half depth. A caster can matter only
    // if its near side comes before that: 0.1 passes and 0.9 does not, while the box at x = 2 to 3
    // lies beside the map's range of -1 to 1.
    std::fill(query.depthMap, query.depthMap + LightMapTexels, uint16_t{0x8000});
    const float inMap[2][3] = {{-0.5f, -0.5f, 0.1f}, {0.5f, 0.5f, 0.2f}};
    const float besideMap[2][3] = {{2.0f, -0.5f, 0.1f}, {3.0f, 0.5f, 0.2f}};
    const float behindReceivers[2][3] = {{-0.5f, -0.5f, 0.9f}, {0.5f, 0.5f, 0.95f}};
    EXPECT_TRUE(query.TestBox(inMap[0], inMap[1]));
    EXPECT_FALSE(query.TestBox(besideMap[0], besideMap[1]));
    EXPECT_FALSE(query.TestBox(behindReceivers[0], behindReceivers[1]));

    // A splat of texels (64 .. 64) at a nearer depth keeps them; a farther one raises them.
    DepthMap::SplatBox(query, Vector3f(0.0f, 0.0f, 0.25f), Vector3f(0.001f, 0.001f, 0.3f));
    EXPECT_EQ(query.depthMap[64 * LightMapSize + 64], 0x8000);
    DepthMap::SplatBox(query, Vector3f(0.0f, 0.0f, 0.75f), Vector3f(0.001f, 0.001f, 0.8f));
    // The stored depth comes from the box's near side, 0.75 and not 0.8, rounded up to the next
    // step so that rounding cannot reject a caster at that depth.
    const uint16_t raised = uint16_t(std::floor(0.75f * LightDepthScale) + 1);
    EXPECT_EQ(query.depthMap[64 * LightMapSize + 64], raised);
    // The coordinate 0 maps to texel (0 + 1) * 64 = 64, and 0.001 stays within the same texel, so
    // the neighbours in column and row must keep their value.
    EXPECT_EQ(query.depthMap[64 * LightMapSize + 65], 0x8000);
    EXPECT_EQ(query.depthMap[63 * LightMapSize + 64], 0x8000);

    TexelRect rect;
    uint16_t depth16 = 0;
    EXPECT_TRUE(ProjectToTexels(-1.0f, -1.0f, 1.0f, 1.0f, 1.0f, rect, depth16));
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.x1, 128);
    EXPECT_EQ(depth16, 0xFFFF);
    EXPECT_FALSE(ProjectToTexels(-0.5f, -0.5f, 0.5f, 0.5f, -0.1f, rect, depth16));
    // Converting a NaN to an integer is undefined in C++, so it has to be turned away before texel
    // indices are formed.
    const float nan = std::nanf("");
    EXPECT_FALSE(ProjectToTexels(nan, nan, nan, nan, 0.5f, rect, depth16));

    std::vector<float> allFar(DepthBufferPixels, 1.0f);
    float maxima[256];
    DownsampleDepthMax(allFar.data(), maxima);
    // A depth of 1 means nothing was seen there, and it is left out of the maximum, so a group
    // holding nothing else yields 0.
    EXPECT_TRUE(std::all_of(maxima, maxima + 256, [](float m) { return m == 0.0f; }));
    // Each result covers 4 x 4 pixels, so pixel (5, 6) belongs to group (1, 1). Its 0.25 must win
    // although the other 15 pixels hold 1, which a plain maximum would return.
    allFar[DepthIndex(5, 6)] = 0.25f;
    DownsampleDepthMax(allFar.data(), maxima);
    EXPECT_EQ(maxima[1 + 16 * 1], 0.25f);
}

TEST(LightVolumeTest, ALightAlongTheViewKeepsTheFarFaceAndAddsItsFourEdges)
{
    const CameraDesc camera = LookingCamera(Vector3f(1, 2, 3), Vector3f(0, 0, 1));
    float planes[6][4];
    ASSERT_TRUE(FrustumPlanesFromMatrix(camera.matrix, planes));
    const float light[3] = {0, 0, 1};
    float output[MaxShadowVolumePlanes][4];
    // Only the far face is kept, and each of its four edges swept along the light adds one plane,
    // which makes 1 + 4 = 5.
    ASSERT_EQ(BuildShadowVolumePlanes(light, planes, output), 5);
    EXPECT_EQ(0, std::memcmp(output[0], planes[1], sizeof(output[0])));
    Vector3f corners[8];
    FrustumCornersFromPlanes(planes, corners);
    const Vector3f far[4] = {corners[4], corners[5], corners[6], corners[7]};
    for (int32_t i = 1; i < 5; ++i) {
        // The light is (0, 0, 1), so the dot product with the normal is simply its z component.
        EXPECT_NEAR(output[i][2], 0.0f, 1e-6f) << i;  // the plane holds the light direction
        int32_t onPlane = 0;
        for (const Vector3f& p : far)
            onPlane += std::fabs(output[i][0] * p.x + output[i][1] * p.y + output[i][2] * p.z + output[i][3]) < 1e-4f;
        EXPECT_EQ(onPlane, 2) << i;
        // The camera itself lies inside every plane.
        EXPECT_GT(output[i][0] * 1 + output[i][1] * 2 + output[i][2] * 3 + output[i][3], 0.0f) << i;
    }
}

// ======== Set-up ========

TEST(LightVolumeTest, SetUpArgumentsViewsAndTheFarLimit)
{
    LightRig rig(LargeRoom(), LookingCamera(RoomEye, RoomForward));
    ASSERT_FALSE(rig.dropped);
    HeapWorkArea work(rig.block);
    const CameraDesc view = LookingCamera(RoomEye, RoomForward);
    const CameraDesc* views[9] = {&view, &view, &view, &view, &view, &view, &view, &view, &view};
    // Only the view list and the maximum distance vary between calls. The work area is separate
    // from the runtime's own, but the storage and the context are the rig's.
    auto setUp = [&](const CameraDesc* const* list, int32_t count, const float* maximum = nullptr) {
        return SetupLightVolumeQuery(work.area, rig.storage, rig.context, Down, nullptr, 0, maximum, 0, list, count);
    };
    EXPECT_EQ(setUp(views, 9), 3);
    EXPECT_EQ(setUp(views, 8), 0);
    EXPECT_EQ(rig.Query().extraViewCount, 8);
    // The list is checked entry by entry, so one null pointer fails the call even when the count
    // is in range.
    const CameraDesc* withNull[2] = {&view, nullptr};
    EXPECT_EQ(setUp(withNull, 2), 3);
    EXPECT_EQ(setUp(nullptr, 1), 3);
    EXPECT_EQ(setUp(views, -1), 3);

    // Without a maximum distance the camera's farthest depth closes the volume.
    ASSERT_EQ(setUp(nullptr, 0), 0);
    const OcclusionBuffer* buffer = static_cast<const OcclusionBuffer*>(rig.context->outputBuffer);
    float inverse[16];
    InvertMatrix4x4(buffer->view.clipMatrix, inverse);
    float p[4];
    for (int r = 0; r < 4; ++r)
        p[r] = inverse[4 * r + 2] * buffer->farDepth + inverse[4 * r + 3];
    const float distance = std::sqrt(std::pow(p[0] / p[3] - RoomEye.x, 2.0f) + std::pow(p[1] / p[3] - RoomEye.y, 2.0f) +
                                     std::pow(p[2] / p[3] - RoomEye.z, 2.0f));
    EXPECT_EQ(rig.Query().hasFarPlane, 1);
    EXPECT_NEAR(rig.Query().farDepth, distance, 1e-3f * distance);
    EXPECT_LT(rig.Query().farDepth, 50.0f);
    EXPECT_EQ(rig.Query().hasOccluderData, 1);
    // The given maximum of 5 is nearer than the distance derived from the depth buffer and
    // replaces it.
    const float nearer = 5.0f;
    ASSERT_EQ(setUp(nullptr, 0, &nearer), 0);
    EXPECT_EQ(rig.Query().farDepth, 5.0f);

    // The camera's result must carry a depth buffer.
    OcclusionBuffer* output = static_cast<OcclusionBuffer*>(rig.context->outputBuffer);
    float* depth = output->depth;
    output->depth = nullptr;
    EXPECT_EQ(setUp(nullptr, 0), 7);
    // The pointer goes back because the later set-ups on this context need the depth again.
    output->depth = depth;
    EXPECT_EQ(SetupLightVolumeQuery(work.area, rig.storage, nullptr, Down, nullptr, 0, nullptr, 0, nullptr, 0), 7);
    HeapWorkArea unbound(nullptr);
    EXPECT_EQ(SetupLightVolumeQuery(unbound.area, rig.storage, rig.context, Down, nullptr, 0, nullptr, 0, nullptr, 0), 6);
    const float zero[3] = {0, 0, 0};
    EXPECT_EQ(rig.SetUp(zero), 3);

    // The object count alone decides whether the set holds every object.
    ASSERT_EQ(rig.SetUp(), 0);
    EXPECT_NE(rig.Query().ObjectSet(), nullptr);
    // Set-up still succeeds with this many objects and merely goes without a set, so callers have
    // to be ready for a null ObjectSet.
    const uint32_t count = 58753;
    std::memcpy(rig.block + BlockField::ObjectCount, &count, 4);
    EXPECT_EQ(rig.SetUp(), 0);
    EXPECT_EQ(rig.Query().ObjectSet(), nullptr);
    // Only the count field was changed. It is restored so that the block agrees with its contents
    // before the rig is torn down.
    const uint32_t real = 3;
    std::memcpy(rig.block + BlockField::ObjectCount, &real, 4);
}

// ======== Collection ========

TEST(LightVolumeTest, CastersAboveTheSeenFloorAreListedAndThoseBehindTheCameraAreNot)
{
    LightRig rig(LargeRoom(), LookingCamera(RoomEye, RoomForward));
    ASSERT_FALSE(rig.dropped);
    // The camera saw the object on the floor, not the one above it.
    EXPECT_EQ(std::vector<int32_t>(rig.context->objectList->data,
                                   rig.context->objectList->data + rig.context->objectList->StoredCount()),
              (std::vector<int32_t>{2}));
    ASSERT_EQ(rig.SetUp(), 0);
    // Object 0 is listed although the camera did not see it, because its shadow falls on seen
    // floor. Object 1 shades floor near z = 2, behind the camera.
    EXPECT_EQ(rig.Collect(), (std::vector<int32_t>{0, 2}));

    // Another light slot tests the slot's boxes (centre, half-extents) and lists their indices.
    const float boxes[2][6] = {{20, 9.4f, 18, 0.5f, 0.4f, 0.5f}, {20, 5, 2, 0.5f, 0.5f, 0.5f}};
    EXPECT_EQ(rig.Collect(1, &boxes[0][0], 2), (std::vector<int32_t>{0}));
}

TEST(LightVolumeTest, CollectionArgumentsViewMasksAndCapacity)
{
    LightRig rig(LargeRoom(), LookingCamera(RoomEye, RoomForward));
    ASSERT_FALSE(rig.dropped);
    HeapWorkArea work(rig.block);
    std::vector<int32_t> data(8, -1);
    IndexList output{data.data(), 8, 0, 0};
    std::vector<int32_t> maskData(8, -1);
    IndexList masks{maskData.data(), 8, 0, 0};
    ASSERT_EQ(rig.SetUp(), 0);
    // Valid jobs run from 0 to one less than the job count, so job 1 of 1 and job -1 are refused.
    // The third call asks for view masks although the query was set up without extra views.
    EXPECT_EQ(CollectVolumeObjects(work.area, rig.storage, &output, nullptr, 1, 1, nullptr), 3);
    EXPECT_EQ(CollectVolumeObjects(work.area, rig.storage, &output, nullptr, -1, 1, nullptr), 3);
    EXPECT_EQ(CollectVolumeObjects(work.area, rig.storage, &output, nullptr, 0, 1, &masks), 3);

    // A view that looks away from the room accepts no tile: nothing is listed.
    const CameraDesc away = LookingCamera(Vector3f(20, 5, -10), Vector3f(0, 0, -1));
    const CameraDesc* awayList[1] = {&away};
    ASSERT_EQ(SetupLightVolumeQuery(work.area, rig.storage, rig.context, Down, nullptr, 0, nullptr, 0, awayList, 1), 0);
    EXPECT_EQ(CollectVolumeObjects(work.area, rig.storage, &output, nullptr, 0, 1, &masks), 0);
    EXPECT_EQ(output.count, 0);
    EXPECT_EQ(masks.count, 0);
    // The camera's own view and the away one: each listed object touches view 0 only.
    const CameraDesc* both[2] = {&rig.camera, &away};
    ASSERT_EQ(SetupLightVolumeQuery(work.area, rig.storage, rig.context, Down, nullptr, 0, nullptr, 0, both, 2), 0);
    EXPECT_EQ(CollectVolumeObjects(work.area, rig.storage, &output, nullptr, 0, 1, &masks), 0);
    // The masks run parallel to the output, entry for entry. A value of 1 has only bit 0 set, the
    // bit of the first view.
    EXPECT_EQ(output.count, masks.count);
    ASSERT_GT(output.count, 0);
    for (int32_t i = 0; i < masks.count; ++i)
        EXPECT_EQ(maskData[size_t(i)], 1) << i;

    IndexList small{data.data(), 1, 0, 0};
    // A new set-up replaces the query that was limited to the two extra views.
    ASSERT_EQ(rig.SetUp(), 0);
    EXPECT_EQ(CollectVolumeObjects(work.area, rig.storage, &small, nullptr, 0, 1, nullptr), 2);
    // The count goes on past the capacity of 1, so together with result 2 it tells the caller how
    // much room the full list needs.
    EXPECT_EQ(small.count, 2);
    // Split over jobs, the shares together list the same objects.
    std::vector<int32_t> joined;
    // The jobs reuse one array, so each share is copied out before the next one starts. Sorting
    // the joined list would also bring out an object listed by two jobs.
    for (int32_t job = 0; job < 3; ++job) {
        IndexList part{data.data(), 8, 0, 0};
        EXPECT_EQ(CollectVolumeObjects(work.area, rig.storage, &part, nullptr, job, 3, nullptr), 0);
        joined.insert(joined.end(), data.begin(), data.begin() + part.count);
    }
    std::sort(joined.begin(), joined.end());
    EXPECT_EQ(joined, (std::vector<int32_t>{0, 2}));
}

TEST(LightVolumeTest, AnObjectInTwoTilesIsListedOncePerCall)
{
    Scene scene = DoorScene(TwoRoomsLayout::TwoTiles);
    // Object 0 now belongs to cells of both tiles, so the walk can come across it more than once
    // and has to filter the repeats.
    for (Cell& cell : scene.tiles[1].cells)
        cell.objects.push_back(0);
    LightRig rig(scene, LookingCamera(Vector3f(2, 1.5f, 5), Vector3f(1, 0, 0)));
    ASSERT_FALSE(rig.dropped);
    ASSERT_EQ(rig.SetUp(), 0);
    const std::vector<int32_t> listed = rig.Collect();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 0), 1);
}

TEST(LightVolumeTest, ASeenObjectNeedsItsDirectionBitOrAnUnlimitedPaletteValue)
{
    Scene scene = LargeRoom();
    scene.directionBits = true;
    scene.distanceTables = true;
    LightRig rig(scene, LookingCamera(RoomEye, RoomForward));
    ASSERT_FALSE(rig.dropped);
    ASSERT_EQ(rig.SetUp(), 0);
    ASSERT_EQ(rig.Collect(), (std::vector<int32_t>{0, 2}));

    const uint8_t* tile = rig.block + rig.built.tileOffsets[0];
    uint8_t* bits = const_cast<uint8_t*>(TableAt(tile, TileField::DirectionBits));
    // Three objects at 1536 bits each make 4608 bits, or 144 words and 576 bytes. Clearing them
    // removes the direction bit of every object.
    std::memset(bits, 0, (3 * 1536 + 31) / 32 * 4);
    // Every sample of the fixture names palette entry 15, a distance of 1600.
    EXPECT_EQ(rig.Collect(), (std::vector<int32_t>{}));
    uint8_t* palette = const_cast<uint8_t*>(TableAt(tile, TileField::DistancePalette));
    // Palette entries are 16 bits wide, so word 7 holds entries 14 and 15. Masking with 0xFFFF
    // keeps entry 14, and the new value goes into the upper half.
    uint32_t word = ReadWord(palette, 7 * 4);
    word = (word & 0xFFFFu) | (UnlimitedLightPalette << 16);
    std::memcpy(palette + 7 * 4, &word, 4);
    // The direction bits are still zero and the query was not set up again, so the palette value
    // alone brings the objects back, and collection must be reading the table from the block at
    // this point.
    EXPECT_EQ(rig.Collect(), (std::vector<int32_t>{0, 2}));
}

}  // namespace
