// The seeds of the navigation tile fuzz target: an options byte and a tile blob each. The test
// checks how the store answers each seed's blob; with ENGINE_WRITE_FUZZ_SEEDS set to a folder
// (fuzz/nav_tile_corpus) it also writes them there.

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/modules/navigation/nav_test_support.h"

namespace {

// A 4 x 4-quad tile with a BV tree and a detail vertex on the first edge of every quad.
NavTileBuilder::Tile DetailedTile()
{
    NavTileBuilder::Tile tile = NavTileBuilder::Grid(0, 0, 10.0f, 4, {}, [](float x, float z) { return 0.01f * (x + z); },
                                                     true);
    for (NavTileBuilder::Poly& poly : tile.polys) {
        const Vector3f a = tile.verts[poly.verts[0]];
        const Vector3f b = tile.verts[poly.verts[1]];
        poly.detailVerts.push_back((a + b) * 0.5f + Vector3f(0, 0.05f, 0));
    }
    return tile;
}

TEST_F(NavMeshTest, TileFuzzSeedsAreAnsweredAsTheirNamesSay)
{
    const std::vector<uint8_t> square = NavTileBuilder::Build(OneSquare());
    const std::vector<uint8_t> detailed = NavTileBuilder::Build(DetailedTile());
    std::vector<uint8_t> foreign = detailed;
    ASSERT_TRUE(NavMesh::SwapTileDataEndian(foreign.data(), int32_t(foreign.size())));
    ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(foreign.data()));
    const std::vector<uint8_t> truncated(detailed.begin(), detailed.begin() + std::ptrdiff_t(detailed.size() / 2));
    std::vector<uint8_t> version = square;
    reinterpret_cast<NavTileHeader*>(version.data())->version = 15;

    struct Seed {
        const char* name;
        uint8_t options;
        const std::vector<uint8_t>& blob;
        NavStatus status;
    };
    const Seed seeds[] = {
        {"one_square", 0, square, NavSuccess},
        {"quads_bv_detail_neighbour_link", 2 | 4, detailed, NavSuccess},
        {"quads_foreign_neighbour_link", 1 | 2 | 4, foreign, NavSuccess},
        {"truncated", 0, truncated, NavFailure},
        {"wrong_version", 0, version, NavFailure | NavWrongVersion},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    int32_t surface = 1;
    for (const Seed& seed : seeds) {
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(char(seed.options));
            out.write(reinterpret_cast<const char*>(seed.blob.data()), std::streamsize(seed.blob.size()));
        }
        std::vector<uint8_t>& blob = Keep(seed.blob);
        if ((seed.options & 1) != 0) {
            ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(blob.data()));
            ASSERT_TRUE(NavMesh::SwapTileDataEndian(blob.data(), int32_t(blob.size())));
        }
        EXPECT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, surface++, nullptr), seed.status) << seed.name;
    }
}

}  // namespace
