// The camera query's argument checks and result codes, and the door scene through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "modules/visibility/camera_query.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

// Runs camera queries on small generated blocks and checks both the result code and what the query
// wrote. A rig builds a block from a scene, loads it, gives it a work area, and presets the output
// lists and depth buffer to marker values, so that a call rejected early can be told from one that
// had begun to write. Cases that look for those markers start from a new rig, because a query
// leaves its results in the lists and the buffer its context points to.
const Vector3f Eye(2, 1.5f, 5);
const Vector3f AlongX(1, 0, 0);

// The context holds pointers to members of this same struct, so a rig has to stay where it was
// constructed. Declaration order matters as well: loaded reads built.bytes and work reads
// loaded.block, and members are initialised in the order they are declared.
struct CameraRig {
    Built built;
    LoadedBlock loaded;
    HeapWorkArea work;
    std::vector<int32_t> objectData = std::vector<int32_t>(8, -7);
    std::vector<int32_t> cellData = std::vector<int32_t>(8, -7);
    // The count starts at 99, far above the capacity of 8, so a query that resets or fills the
    // list cannot leave it unchanged by chance.
    IndexList objects{objectData.data(), 8, 99, 0};
    IndexList cells{cellData.data(), 8, 99, 0};
    std::unique_ptr<uint8_t[]> bufferMemory{new uint8_t[OcclusionBufferAllocation]};
    OcclusionBuffer* buffer = nullptr;
    VisibilityContext context;

    explicit CameraRig(const Scene& scene) : built(BuildBlock(scene)), loaded(built.bytes), work(loaded.block)
    {
        buffer = OcclusionBuffer::InitInPlace(bufferMemory.get());
        // A pixel that still holds -1 after a run was not written by the query.
        std::fill(buffer->inlineDepth, buffer->inlineDepth + DepthBufferPixels, -1.0f);
        context.objectList = &objects;
        context.cellList = &cells;
        context.outputBuffer = buffer;
    }

    int32_t Run(const CameraDesc& camera, int32_t flags = 0, int32_t index = 0, int32_t count = 1, int32_t columns = 0)
    {
        return RunCameraQuery(work.area, flags, context, &camera, 0.0f, 0.0f, nullptr, index, count, columns);
    }
    bool Untouched() const { return objects.count == 99 && cells.count == 99 && buffer->valid == 0; }
};

TEST(CameraQueryTest, ArgumentsAndResultCodes)
{
    const CameraDesc camera = LookingCamera(Eye, AlongX);
    {
        // No bound block: 6 before anything else, even with bad split arguments.
        HeapWorkArea unbound(nullptr);
        VisibilityContext context;
        EXPECT_EQ(RunCameraQuery(unbound.area, 0, context, &camera, 0, 0, nullptr, 5, 0, 9), 6);
    }
    // The index must lie in [0, count), and a count of 16 passes where 17 fails. A non-zero column
    // count has to fit the split: 4 columns do not divide 6, and 2 columns would need 8 rows for
    // 16, while 4 columns give the accepted 4 x 4.
    struct Split {
        int32_t index, count, columns, result;
    } splits[] = {
        {0, 0, 0, 3}, {0, 17, 0, 3}, {3, 3, 0, 3}, {0, 4, 5, 3}, {0, 6, 4, 3}, {0, 16, 2, 3}, {-1, 4, 0, 3},
        {15, 16, 4, 0}, {0, 1, 0, 0},
    };
    for (const Split& s : splits) {
        CameraRig rig(DoorScene(TwoRoomsLayout::TwoTiles));
        EXPECT_EQ(rig.Run(camera, 0, s.index, s.count, s.columns), s.result) << s.index << " " << s.count << " " << s.columns;
        if (s.result == 3) {
            EXPECT_TRUE(rig.Untouched());
        }
    }

    CameraRig unset(DoorScene(TwoRoomsLayout::TwoTiles));
    // Construct alone sets no matrix, and such a description is refused as an argument error
    // before any output changes.
    CameraDesc constructed;
    constructed.Construct();
    EXPECT_EQ(unset.Run(constructed), 3);
    EXPECT_TRUE(unset.Untouched());

    CameraRig same(DoorScene(TwoRoomsLayout::TwoTiles));
    // One buffer cannot be both the occlusion input and the output, so the call ends with 3 and
    // the list keeps its marker.
    same.context.inputBuffer = same.buffer;
    EXPECT_EQ(same.Run(camera), 3);
    EXPECT_EQ(same.objects.count, 99);

    CameraRig ortho(DoorScene(TwoRoomsLayout::TwoTiles));
    CameraDesc orthographic = camera;
    // The last row is (0, 0, 0, 1), so w is 1 for every point and there is no perspective. The eye
    // (2, 1.5, 5) maps to the origin: 0.1 * 5 - 0.5, 0.1 * 1.5 - 0.15 and 0.02 * 2 - 0.04 are each
    // 0.
    const float matrix[16] = {0, 0, 0.1f, -0.5f, 0, 0.1f, 0, -0.15f, 0.02f, 0, 0, -0.04f, 0, 0, 0, 1};
    const float position[3] = {Eye.x, Eye.y, Eye.z};
    orthographic.SetMatrix(matrix, position, 0, 1);
    EXPECT_EQ(ortho.Run(orthographic, QueryFlag::RayCast), 7);
    EXPECT_TRUE(std::all_of(ortho.buffer->inlineDepth, ortho.buffer->inlineDepth + DepthBufferPixels,
                            [](float d) { return d == -1.0f; }));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two rows at x = 0.05 differ only in the flag: near plane mode needs the near corners
    // inside the data, the plain query just the eye.
    struct Place {
        Vector3f eye, forward;
        int32_t flags, result;
    } places[] = {
        {Vector3f(-3, 1.5f, 5), AlongX, 0, 5},                            // outside the data
        {Vector3f(nan, 1.5f, 5), AlongX, 0, 5},                           // NaN coordinate
        {Vector3f(0.05f, 1.5f, 5), Vector3f(-1, 0, 0), QueryFlag::NearPlaneMode, 5},  // near corners outside
        {Vector3f(0.05f, 1.5f, 5), Vector3f(-1, 0, 0), 0, 0},             // the camera itself is inside
        {Vector3f(10, 1.5f, 5), AlongX, 0, 0},                            // on the tile boundary
        {Vector3f(10, 1.5f, 5), AlongX, QueryFlag::RayCast, 0},
    };
    for (const Place& p : places) {
        CameraRig rig(DoorScene(TwoRoomsLayout::TwoTiles));
        EXPECT_EQ(rig.Run(LookingCamera(p.eye, p.forward), p.flags), p.result) << p.eye.x << " " << p.flags;
    }

    // Inside the data but in a leaf that names no cell: no start cell.
    CameraRig noCell(DoorScene(TwoRoomsLayout::OneTile));
    const uint32_t tile = noCell.built.tileOffsets[0];
    // The low five bits of this word give the width of one leaf code, and the code table's offset
    // counts from the start of the tile.
    const uint32_t width = ReadWord(noCell.loaded.block, tile + TileField::CellTreeSize) & 31u;
    uint8_t* codes = noCell.loaded.block + tile + ReadWord(noCell.loaded.block, tile + TileField::LeafCodes);
    // Leaf 1 occupies the bits from width up to 2 * width - 1. With a width of 2, for example, the
    // value ORed in is 3 << 2 = 0xC, and leaf 0 keeps its code.
    uint32_t word = ReadWord(codes, 0) | (((1u << width) - 1u) << width);  // leaf 1: every bit set
    std::memcpy(codes, &word, 4);
    EXPECT_EQ(noCell.Run(LookingCamera(Vector3f(15, 1.5f, 5), AlongX)), 5);
    EXPECT_EQ(noCell.Run(LookingCamera(Vector3f(15, 1.5f, 5), AlongX), QueryFlag::RayCast), 5);
}

TEST(CameraQueryTest, TheDoorSceneThroughTheQuery)
{
    for (int32_t flags : {0, QueryFlag::NearPlaneMode}) {
        CameraRig rig(DoorScene(TwoRoomsLayout::TwoTiles));
        ASSERT_EQ(rig.Run(LookingCamera(Eye, AlongX), flags), 0);
        // StoredCount, not count, bounds the copy, because count may run past the capacity. The
        // comparison is unsorted, so it also fixes the order of the list.
        std::vector<int32_t> listed(rig.objectData.begin(), rig.objectData.begin() + rig.objects.StoredCount());
        EXPECT_EQ(listed, (std::vector<int32_t>{0, 1})) << flags;
        EXPECT_EQ(rig.cells.count, 2);
        EXPECT_EQ(rig.buffer->valid, 1);
        EXPECT_GT(rig.buffer->farDepth, 0.99f);
    }
}

TEST(CameraQueryTest, AQueryOnTheLargeBlockFitsTheWorkArea)
{
    const Scene scene = LargeBlock(100);
    const Built built = BuildBlock(scene);
    LoadedBlock loaded(built.bytes);
    ASSERT_NE(loaded.block, nullptr);
    HeapWorkArea work(loaded.block);
    const int32_t objectCount = static_cast<int32_t>(scene.objects.size());
    // Lists as long as the block's own object and cell totals leave room for every index once, so
    // a result of 0 is not at the mercy of a small capacity.
    std::vector<int32_t> objectData(static_cast<size_t>(objectCount));
    std::vector<int32_t> cellData(size_t(BlockCellCount(loaded.block)));
    IndexList objects{objectData.data(), objectCount, 0, 0};
    IndexList cells{cellData.data(), static_cast<int32_t>(cellData.size()), 0, 0};
    std::unique_ptr<uint8_t[]> bufferMemory(new uint8_t[OcclusionBufferAllocation]);
    VisibilityContext context;
    context.objectList = &objects;
    context.cellList = &cells;
    context.outputBuffer = OcclusionBuffer::InitInPlace(bufferMemory.get());
    const CameraDesc camera = LookingCamera(Vector3f(3, 2, 3), Vector3f(1, 0, 1), 60.0f, 1.0f, 0.1f, 200.0f);
    // The second pass reuses the work area, lists and buffer just as the first one left them.
    for (int32_t flags : {QueryFlag::NearPlaneMode, QueryFlag::NearPlaneMode | QueryFlag::RayCast}) {
        EXPECT_EQ(RunCameraQuery(work.area, flags, context, &camera, 0.0f, 0.0f, nullptr, 0, 1, 0), 0) << flags;
        EXPECT_GT(objects.count, 0);
        EXPECT_LT(objects.count, objectCount);
    }
}

}  // namespace
