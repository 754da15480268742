// The seeds of the query fuzz target: the fixtures with a few cameras each, in portal and ray
// mode, with gates open and closed. The test checks the camera query's result on each; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/visibility_query_corpus) it also writes them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "modules/visibility/camera_query.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

// Builds three blocks from fixture scenes and runs one camera query per table row against them,
// comparing the returned code with the row's result. A row holds what a seed file stores (eye,
// forward, split, mode, gate mask) and points at a block vector that must outlive the table. When
// a folder is set, the same row is also written out as a header followed by the block's bytes, so
// checked and written seeds come from the same values.
struct QuerySeed {
    std::string name;
    Vector3f eye, forward;
    uint8_t splitIndex, splitCount, mode;
    uint32_t gateMask;
    const std::vector<uint8_t>* block;
    int32_t result;
};

TEST(VisibilityQueryFuzzSeedsTest, SeedsRunTheQueryAsTheirNamesSay)
{
    const std::vector<uint8_t> twoTiles = BuildBlock(DoorScene(TwoRoomsLayout::TwoTiles)).bytes;
    const std::vector<uint8_t> window = BuildBlock(DoorScene(TwoRoomsLayout::OneTileWithWindow, false)).bytes;
    const std::vector<uint8_t> large = BuildBlock(LargeBlock(2)).bytes;
    const QuerySeed seeds[] = {
        {"doors_open", Vector3f(2, 1.5f, 5), Vector3f(1, 0, 0), 0, 1, 0, ~0u, &twoTiles, 0},
        {"doors_closed", Vector3f(2, 1.5f, 5), Vector3f(1, 0, 0), 0, 1, 2, 0u, &twoTiles, 0},
        {"doors_rays_split", Vector3f(15, 2, 5), Vector3f(-1, 0, 0.2f), 3, 6, 1, ~0u, &twoTiles, 0},
        {"doors_outside", Vector3f(-4, 2, 5), Vector3f(1, 0, 0), 0, 1, 0, ~0u, &twoTiles, 5},
        {"window_down", Vector3f(3, 2, 6), Vector3f(0, -0.3f, -1), 0, 1, 0, ~0u, &window, 0},
        {"window_rays", Vector3f(3, 2, 6), Vector3f(0, 0, -1), 0, 1, 1, ~0u, &window, 0},
        {"large_across", Vector3f(3, 2, 3), Vector3f(1, 0, 1), 0, 1, 2, 0x55555555u, &large, 0},
        {"large_rays", Vector3f(55, 2, 45), Vector3f(-1, 0, 0), 1, 4, 1, ~0u, &large, 0},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const QuerySeed& seed : seeds) {
        LoadedBlock loaded(*seed.block);
        ASSERT_NE(loaded.block, nullptr) << seed.name;
        HeapWorkArea work(loaded.block);
        std::vector<int32_t> objectData(size_t(BlockObjectCount(loaded.block)));
        IndexList objects{objectData.data(), BlockObjectCount(loaded.block), 0, 0};
        std::unique_ptr<uint8_t[]> output(new uint8_t[OcclusionBufferAllocation]);
        VisibilityContext context;
        context.objectList = &objects;
        context.outputBuffer = OcclusionBuffer::InitInPlace(output.get());
        GateStateBits gates;
        // The mask repeats over four words, enough for 128 gates; 0x55555555 sets the
        // even-numbered ones. bits.words points at this local array, so it has to stay alive
        // through the query.
        uint32_t words[4] = {seed.gateMask, seed.gateMask, seed.gateMask, seed.gateMask};
        gates.bits.words = words;
        gates.gateCount = BlockGateCount(loaded.block);
        WorkArea::SetGateBits(work.area, &gates);
        const CameraDesc camera = LookingCamera(seed.eye, seed.forward);
        // Bit 0 of the mode selects rays and bit 1 the near plane mode: 0 gives no flag, 1
        // RayCast, 2 NearPlaneMode.
        const int32_t flags = ((seed.mode & 1) != 0 ? QueryFlag::RayCast : 0) | ((seed.mode & 2) != 0 ? QueryFlag::NearPlaneMode : 0);
        // A mismatch does not end the loop, so the remaining seeds still run and this one is still
        // written.
        EXPECT_EQ(RunCameraQuery(work.area, flags, context, &camera, 0.0f, 1.0f, nullptr, seed.splitIndex, seed.splitCount, 0),
                  seed.result)
            << seed.name;
        if (folder != nullptr) {
            // Layout of the 32 bytes: six floats at 0 to 23, split index, split count and mode at
            // 24 to 26, a zero byte at 27, the gate mask at 28 to 31. The block starts at 32, and
            // the numbers keep the machine's byte order.
            uint8_t header[32] = {};
            const float values[6] = {seed.eye.x, seed.eye.y, seed.eye.z, seed.forward.x, seed.forward.y, seed.forward.z};
            std::memcpy(header, values, sizeof(values));
            header[24] = seed.splitIndex;
            header[25] = seed.splitCount;
            header[26] = seed.mode;
            std::memcpy(header + 28, &seed.gateMask, 4);
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(header), sizeof(header));
            out.write(reinterpret_cast<const char*>(seed.block->data()), std::streamsize(seed.block->size()));
        }
    }
}

}  // namespace
