// The seeds of the block reader's fuzz target: each fixture as given and in the other byte
// order (both through the block and through the target's swap byte), a truncated copy, a
// version-17 copy and a dead block. The test checks how each one loads; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/visibility_block_corpus) it also writes them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;

struct Seed {
    std::string name;
    uint8_t swapByte;
    std::vector<uint8_t> block;
    bool loads;
};

TEST(VisibilityBlockFuzzSeedsTest, SeedsLoadOrAreRefusedAsTheirNamesSay)
{
    Scene bsp = TwoRooms(TwoRoomsLayout::OneTile);
    bsp.tiles[0].bspLeaf = true;
    Scene tables = TwoRooms(TwoRoomsLayout::OneTileWithWindow);
    tables.rangeRecords = true;
    tables.distanceTables = true;
    tables.directionBits = true;
    tables.tileDistances = true;
    const std::pair<const char*, Scene> fixtures[] = {
        {"two_rooms_one_tile", TwoRooms(TwoRoomsLayout::OneTile)},
        {"two_rooms_two_tiles", TwoRooms(TwoRoomsLayout::TwoTiles)},
        {"two_rooms_window_tables", tables},
        {"two_rooms_bsp", bsp},
        {"large_block_small", LargeBlock(2)},
    };
    std::vector<Seed> seeds;
    for (const auto& [name, scene] : fixtures) {
        const Built native = BuildBlock(scene);
        const Built swapped = BuildBlock(scene, true);
        seeds.push_back({std::string(name), 0, native.bytes, true});
        seeds.push_back({std::string(name) + "_other_order", 0, swapped.bytes, true});
        seeds.push_back({std::string(name) + "_swapped_by_target", 1, native.bytes, true});
    }
    const Built base = BuildBlock(TwoRooms(TwoRoomsLayout::TwoTiles));
    std::vector<uint8_t> truncated(base.bytes.begin(), base.bytes.begin() + base.bytes.size() / 2);
    seeds.push_back({"truncated", 0, truncated, false});
    std::vector<uint8_t> old = base.bytes;
    const uint32_t version17 = 0xD6000011u;
    std::memcpy(old.data(), &version17, 4);
    seeds.push_back({"version_17", 0, old, true});
    std::vector<uint8_t> dead = base.bytes;
    const uint32_t deadWord = DeadBlockWord;
    std::memcpy(dead.data(), &deadWord, 4);
    seeds.push_back({"dead", 0, dead, false});

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        std::vector<uint8_t> bytes = seed.block;
        if (seed.swapByte != 0)
            SwapWords32(bytes.data(), bytes.size());
        LoadedBlock loaded(bytes);
        EXPECT_EQ(loaded.block != nullptr, seed.loads) << seed.name;
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(static_cast<char>(seed.swapByte));
            out.write(reinterpret_cast<const char*>(seed.block.data()), std::streamsize(seed.block.size()));
        }
    }
}

}  // namespace
