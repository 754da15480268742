// The seeds of the tile rebuild's fuzz target: a shape count, shape records and a tile blob of
// the tile builder. The test checks that each seed decodes as the target does it and cuts what
// its name says; with ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/nav_carve_corpus) it also
// writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/nav_carve_input.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/carving/carved_tile_rebuild.h"
#include "modules/navigation/nav_alloc.h"

namespace {

struct Seed {
    const char* name;
    std::vector<std::vector<uint8_t>> shapes;  // 8-byte records
    NavTileBuilder::Tile tile;
    CarveStatus status;
};

std::vector<uint8_t> Encode(const Seed& seed)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(uint8_t(seed.shapes.size() - 1));
    for (const std::vector<uint8_t>& record : seed.shapes)
        bytes.insert(bytes.end(), record.begin(), record.end());
    const std::vector<uint8_t> blob = NavTileBuilder::Build(seed.tile);
    bytes.insert(bytes.end(), blob.begin(), blob.end());
    return bytes;
}

TEST(NavCarveFuzzSeedsTest, SeedsCutWhatTheirNamesSay)
{
    // Record: kind, centre x, y, z (/ 8 from the tile centre), extents (+1) / 32, turn.
    const std::vector<uint8_t> centreBox = {1, 0, 4, 0, 31, 15, 31, 0};
    const std::vector<uint8_t> turnedBox = {1, 16, 4, 232, 47, 15, 15, 32};
    const std::vector<uint8_t> capsule = {0, 240, 8, 16, 23, 31, 23, 0};
    const std::vector<uint8_t> high = {1, 0, 120, 0, 31, 15, 31, 0};
    const Seed seeds[] = {
        {"floor_one_box", {centreBox}, NavTileBuilder::Grid(0, 0, 10.0f, 8), CarveStatus::Rebuilt},
        {"floor_three_shapes", {centreBox, turnedBox, capsule}, NavTileBuilder::Grid(2, 1, 10.0f, 4),
         CarveStatus::Rebuilt},
        {"floor_shape_above", {high}, NavTileBuilder::Grid(0, 0, 10.0f, 2), CarveStatus::Uncut},
        {"holed_floor_capsule", {capsule, centreBox}, NavTileBuilder::Grid(0, 0, 10.0f, 5, {6, 12, 13}),
         CarveStatus::Rebuilt},
        // Bent quads: the cut pieces snap to the detail surface and get clipped detail.
        {"bent_floor_turned_box", {turnedBox},
         NavTileBuilder::Grid(0, 0, 10.0f, 2, {}, [](float x, float z) { return 0.02f * (x - 5.0f) * (z - 5.0f); }),
         CarveStatus::Rebuilt},
    };
    NavTileBuilder::InstallCountingHooks();
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::vector<uint8_t> bytes = Encode(seed);
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        const size_t shapesEnd = 1 + seed.shapes.size() * 8;
        const std::vector<uint8_t> blob(bytes.begin() + std::ptrdiff_t(shapesEnd), bytes.end());
        const auto& header = *reinterpret_cast<const NavTileHeader*>(blob.data());
        std::vector<CarveShape> shapes;
        for (size_t s = 0; s < seed.shapes.size(); ++s)
            shapes.push_back(NavCarveInput::DecodeShape(bytes.data() + 1 + s * 8, header));
        uint8_t* carved = nullptr;
        int32_t size = 0;
        EXPECT_EQ(RebuildCarvedTile(carved, size, blob.data(), int32_t(blob.size()), int32_t(shapes.size()),
                                    shapes.data(), 2.0f, 0.5f, 10.0f),
                  seed.status);
        if (seed.status == CarveStatus::Rebuilt) {
            ASSERT_NE(carved, nullptr);
            EXPECT_EQ(NavCheckTileData(carved, size), NavSuccess);
        }
        if (carved != nullptr)
            NavFree(carved);
    }
    EXPECT_EQ(NavTileBuilder::GetCounters().live, 0);
    NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
