/*
 * Drives a NavMesh tile store through adding, refusing, byte swapping, referencing, removing and
 * querying tiles. Blobs come from NavTileBuilder, are sometimes spoiled at fixed byte offsets, and
 * go to AddTile, whose exact status is compared. A refusal must leave the store untouched, which
 * is checked by comparing a StoreImage taken before with one taken after. Blobs added with flags 0
 * remain the caller's memory, while NavTileFreeData hands them to the store. AddTile gives out the
 * references that link walks and queries return, and RemoveTile makes them stale.
 */
#include <cmath>
#include <cstring>
#include <functional>

#include "tests/modules/navigation/nav_test_support.h"

namespace {

using NavTileBuilder::Build;
using NavTileBuilder::Grid;

bool SamePoolState(const NavMeshPoolState& a, const NavMeshPoolState& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What the store looks like from outside: pools, tiles at the fixture's positions, links.
struct StoreImage {
    NavMeshPoolState pools;
    std::vector<const NavMeshTile*> tilesAt;
    std::vector<NavLink> links;
};

// Links are copied by value, so an earlier image still shows the old state after the store
// changes. Only the links of polyRef are followed, so callers pass a polygon next to the position
// under test.
StoreImage Image(const NavMeshTest& test, const NavMesh& mesh, NavPolyRef polyRef)
{
    StoreImage image{mesh.GetPoolState(), {}, {}};
    const NavMeshTile* found[8];
    for (int32_t x = -1; x <= 2; ++x) {
        const int count = mesh.GetTilesAt(x, 0, found, 8);
        image.tilesAt.insert(image.tilesAt.end(), found, found + count);
    }
    for (const NavLink* link = mesh.GetFirstLink(polyRef); link != nullptr; link = mesh.GetLink(link->next))
        image.links.push_back(*link);
    (void)test;
    return image;
}

void ExpectSameImage(const StoreImage& a, const StoreImage& b, const char* what)
{
    EXPECT_TRUE(SamePoolState(a.pools, b.pools)) << what;
    EXPECT_EQ(a.tilesAt, b.tilesAt) << what;
    // ASSERT leaves only this helper, not the calling test; it keeps the loop below from indexing
    // past the shorter list.
    ASSERT_EQ(a.links.size(), b.links.size()) << what;
    for (size_t i = 0; i < a.links.size(); ++i)
        EXPECT_TRUE(SameLink(a.links[i], b.links[i])) << what;
}

TEST_F(NavMeshTest, TileBlobsAreAcceptedOrRefusedWithTheirStatusAndRefusalsChangeNothing)
{
    const std::vector<uint8_t> built = Build(OneSquare());
    // 72 bytes of header, 4 vertices of 12, one polygon of 32, one detail mesh of 12 and 2
    // triangles of 8 make 180.
    ASSERT_EQ(built.size(), 180u);
    // A neighbour already in the store, so that refusals have links and pools to disturb.
    NavPolyRef neighbour = AddOrFail(Grid(1, 0, 10.0f, 1));
    ASSERT_NE(neighbour, 0u);
    const StoreImage before = Image(*this, *mesh, neighbour);

    struct Case {
        const char* what;
        std::vector<uint8_t> blob;
        int32_t sizeDelta;
        NavStatus status;
    };
    std::vector<uint8_t> longer = built;
    longer.push_back(0);
    std::vector<uint8_t> foreign = built;
    // The data goes before the header because SwapTileDataEndian refuses a foreign header; the
    // other way round the data could no longer be swapped.
    ASSERT_TRUE(NavMesh::SwapTileDataEndian(foreign.data(), int32_t(foreign.size())));
    ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(foreign.data()));
    std::vector<uint8_t> version15 = built;
    reinterpret_cast<NavTileHeader*>(version15.data())->version = 15;
    std::vector<uint8_t> corrupt = built;
    reinterpret_cast<NavPoly*>(corrupt.data() + 72 + 48)->verts[2] = 4;  // vertex index past vertCount
    const Case cases[] = {
        {"one byte more", longer, 0, NavFailure},
        {"one byte less", built, -1, NavFailure},
        {"foreign", foreign, 0, NavFailure | NavWrongMagic},
        {"version 15", version15, 0, NavFailure | NavWrongVersion},
        {"structurally corrupt", corrupt, 0, NavFailure | NavInvalidParam},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t>& blob = Keep(c.blob);
        // For "one byte less" the buffer keeps its 180 bytes and only the stated size drops to
        // 179. The whole status is compared, so a plain NavFailure must carry no detail bit.
        EXPECT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()) + c.sizeDelta, 0, 1, nullptr), c.status) << c.what;
        ExpectSameImage(before, Image(*this, *mesh, neighbour), c.what);
    }

    // Foreign data converts back (header first) and then adds; its bytes are the original's.
    std::vector<uint8_t>& converted = Keep(foreign);
    ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(converted.data()));
    ASSERT_TRUE(NavMesh::SwapTileDataEndian(converted.data(), int32_t(converted.size())));
    EXPECT_EQ(converted, built);
    NavPolyRef first = 0;
    // The refused blobs asked for this same position, so success also shows that none of them left
    // it taken.
    EXPECT_EQ(mesh->AddTile(converted.data(), int32_t(converted.size()), 0, 1, &first), NavSuccess);

    // The same x, y and surfaceId again is refused; another surfaceId is accepted unlinked.
    const StoreImage withFirst = Image(*this, *mesh, neighbour);
    EXPECT_EQ(Add(OneSquare(), 1), NavFailure);
    ExpectSameImage(withFirst, Image(*this, *mesh, neighbour), "duplicate position");
    NavPolyRef other = 0;
    EXPECT_EQ(Add(OneSquare(), 2, &other), NavSuccess);
    for (const NavLink& link : LinksOf(other))
        ADD_FAILURE() << "a tile of another surface links to " << link.ref;
    for (const NavLink& link : LinksOf(first))
        EXPECT_NE(link.ref, other);
}

TEST_F(NavMeshTest, StructuralFaultsOfABlobAreRefusedAsInvalid)
{
    const std::vector<uint8_t> built = Build(Grid(0, 0, 10.0f, 2, {}, {}, true));
    // A 2 by 2 grid has 9 vertices of 12 bytes, 4 polygons of 32, 4 detail meshes of 12 and 8
    // triangles of 8, with no detail vertices in between. The sections after the vertices
    // therefore start at 180, 308, 356 and 420, and these offsets hold for this grid only.
    const size_t polys = 72 + 9 * 12;
    const size_t details = polys + 4 * 32;
    const size_t tris = details + 4 * 12;
    const size_t bv = tris + 8 * 8;
    auto header = [](std::vector<uint8_t>& b) { return reinterpret_cast<NavTileHeader*>(b.data()); };
    auto poly = [&](std::vector<uint8_t>& b, int i) { return reinterpret_cast<NavPoly*>(b.data() + polys + 32 * i); };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    const Case cases[] = {
        {"polyCount above 65536 with a matching size", [&](std::vector<uint8_t>& b) {
             // Both counts rise together, so the mismatch tested by the next case cannot be what
             // refuses this one. 65536 is as many polygons as the 16 index bits of a reference can
             // number.
             header(b)->polyCount = 65537;
             header(b)->detailMeshCount = 65537;
         }},
        {"detailMeshCount differs", [&](std::vector<uint8_t>& b) { header(b)->detailMeshCount = 3; }},
        {"vertCount 2", [&](std::vector<uint8_t>& b) { poly(b, 1)->vertCount = 2; }},
        {"vertCount 7", [&](std::vector<uint8_t>& b) { poly(b, 1)->vertCount = 7; }},
        {"area 32", [&](std::vector<uint8_t>& b) { poly(b, 0)->area = 32; }},
        {"neighbour past polyCount", [&](std::vector<uint8_t>& b) { poly(b, 0)->neis[1] = 5; }},
        {"border code with odd side", [&](std::vector<uint8_t>& b) { poly(b, 0)->neis[0] = 0x8001; }},
        {"detail triangles past the array", [&](std::vector<uint8_t>& b) {
             // Each square has two triangles, so the last one would read 7 and 8 while the array
             // ends at 7.
             reinterpret_cast<NavPolyDetail*>(b.data() + details + 12 * 3)->triBase = 7;
         }},
        {"detail triangle index past the vertices", [&](std::vector<uint8_t>& b) {
             reinterpret_cast<NavDetailTri*>(b.data() + tris)->verts[2] = 4;
         }},
        {"BV leaf past polyCount", [&](std::vector<uint8_t>& b) {
             // Node 1 starts 16 bytes in. A leaf holds a polygon index, and with four polygons the
             // highest is 3.
             reinterpret_cast<NavBVNode*>(b.data() + bv + 16)->index = 4;
         }},
        {"BV escape past the nodes", [&](std::vector<uint8_t>& b) {
             // A negative index is an escape offset, here a jump of 8 nodes from the root.
             reinterpret_cast<NavBVNode*>(b.data() + bv)->index = -8;
         }},
        {"non-finite bounds", [&](std::vector<uint8_t>& b) { header(b)->bmax[1] = std::nanf(""); }},
        {"non-finite vertex", [&](std::vector<uint8_t>& b) {
             reinterpret_cast<float*>(b.data() + 72)[4] = HUGE_VALF;
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t>& blob = Keep(built);
        c.spoil(blob);
        // Sized as its header says, so that only the structural checks can refuse it.
        const int32_t size = int32_t(NavComputeTileLayout(*header(blob)).size);
        blob.resize(size_t(size));
        EXPECT_EQ(mesh->AddTile(blob.data(), size, 0, 1, nullptr), NavFailure | NavInvalidParam) << c.what;
    }
    std::vector<uint8_t>& negative = Keep(built);
    header(negative)->bvNodeCount = -1;
    EXPECT_EQ(mesh->AddTile(negative.data(), int32_t(negative.size()), 0, 1, nullptr), NavFailure | NavInvalidParam);
    EXPECT_FALSE(NavMesh::SwapTileDataEndian(negative.data(), int32_t(negative.size())));
    // A blob pointer that is not 4-byte aligned.
    std::vector<uint8_t>& shifted = Keep(std::vector<uint8_t>(built.size() + 4));
    std::memcpy(shifted.data() + 2, built.data(), built.size());
    EXPECT_EQ(mesh->AddTile(shifted.data() + 2, int32_t(built.size()), 0, 1, nullptr), NavFailure | NavInvalidParam);
    EXPECT_EQ(mesh->GetPoolState().liveTiles, 0);
}

TEST_F(NavMeshTest, ByteSwapsRestoreEveryByteAndLeaveThePolygonTailAlone)
{
    NavTileBuilder::Tile tile = Grid(0, 0, 10.0f, 2, {}, {}, true);
    // The plain grid has no detail vertices; this one gives the swap such a section to work on,
    // and the check below makes sure that no section is empty.
    tile.polys[0].detailVerts = {Vector3f(0.0f, 0.1f, 2.5f)};
    tile.polys[0].flags = 0x01020304;
    tile.polys[0].area = 7;
    const std::vector<uint8_t> original = Build(tile);
    // h points into original, which stays unchanged, so the counts remain readable while the
    // header of blob is in foreign order.
    const NavTileHeader& h = *reinterpret_cast<const NavTileHeader*>(original.data());
    ASSERT_TRUE(h.vertCount > 0 && h.polyCount > 0 && h.detailMeshCount > 0 && h.detailVertCount > 0 &&
                h.detailTriCount > 0 && h.bvNodeCount > 0);

    std::vector<uint8_t> header = original;
    ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(header.data()));
    EXPECT_NE(header, original);
    ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(header.data()));
    EXPECT_EQ(header, original);

    std::vector<uint8_t> blob = original;
    ASSERT_TRUE(NavMesh::SwapTileDataEndian(blob.data(), int32_t(blob.size())));
    ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(blob.data()));
    const size_t polys = 72 + 12 * size_t(h.vertCount);
    for (int i = 0; i < h.polyCount; ++i) {
        for (size_t k = 28; k < 32; ++k)
            EXPECT_EQ(blob[polys + 32 * i + k], original[polys + 32 * i + k]) << "polygon " << i << " byte " << k;
    }
    // Four different bytes tell the kinds of swap apart: swapping within each 16-bit half would
    // give 0x02010403.
    EXPECT_EQ(reinterpret_cast<const NavPoly*>(blob.data() + polys)->flags, 0x04030201u);
    // The data swap refuses a foreign header and a size that differs, and changes nothing.
    std::vector<uint8_t> refused = blob;
    EXPECT_FALSE(NavMesh::SwapTileDataEndian(refused.data(), int32_t(refused.size())));
    EXPECT_EQ(refused, blob);
    ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(blob.data()));
    refused = blob;
    EXPECT_FALSE(NavMesh::SwapTileDataEndian(refused.data(), int32_t(refused.size()) - 1));
    EXPECT_EQ(refused, blob);
    ASSERT_TRUE(NavMesh::SwapTileDataEndian(blob.data(), int32_t(blob.size())));
    EXPECT_EQ(blob, original);
}

TEST_F(NavMeshTest, ReferencesEncodeSlotsAndStopValidatingOnceTheirTileGoes)
{
    const NavPolyRef ref = NavEncodePolyRef(1, 3, 5);
    // The salt starts at bit 48, the tile slot at bit 20, the type at bit 16, and the polygon
    // takes the low 16 bits: 1, 3, 5 give 0x0001000000300005.
    EXPECT_EQ(ref, (NavPolyRef(1) << 48) | (NavPolyRef(3) << 20) | 5u);
    EXPECT_EQ(NavRefSalt(ref), 1u);
    EXPECT_EQ(NavRefTile(ref), 3u);
    EXPECT_EQ(NavRefPoly(ref), 5u);

    const NavPolyRef tileRef = AddOrFail(OneSquare());
    EXPECT_EQ(NavRefSalt(tileRef), 1u);
    const NavPolyRef polyRef = tileRef | 0;
    EXPECT_TRUE(mesh->IsValidPolyRef(polyRef));
    EXPECT_FALSE(mesh->IsValidPolyRef(tileRef | 1)) << "polygon index past polyCount";
    EXPECT_FALSE(mesh->IsValidPolyRef(tileRef | (NavPolyRef(2) << 16))) << "a type other than 0 or 1";
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    EXPECT_EQ(mesh->GetTileAndPolyByRef(0, &tile, &poly), NavFailure);
    // An off-mesh link reference never decodes to a polygon of slot 0.
    EXPECT_EQ(mesh->GetTileAndPolyByRef(NavEncodeOffMeshRef(1, 0), &tile, &poly), NavFailure | NavInvalidParam);

    uint8_t* data = nullptr;
    int32_t size = -1;
    ASSERT_EQ(mesh->RemoveTile(tileRef, &data, &size), NavSuccess);
    EXPECT_EQ(data, blobs.back().data()) << "a blob the store does not own goes back to the caller";
    EXPECT_EQ(size, 180);
    EXPECT_FALSE(mesh->IsValidPolyRef(polyRef));
    EXPECT_EQ(mesh->GetTileAndPolyByRef(polyRef, &tile, &poly), NavFailure | NavInvalidParam);
    EXPECT_EQ(mesh->RemoveTile(tileRef, nullptr, nullptr), NavFailure | NavInvalidParam);

    std::vector<uint8_t>& blob = blobs.back();
    NavPolyRef again = 0;
    // The same bytes go into the same slot, so the raised salt alone separates the new reference
    // from the old one.
    ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &again), NavSuccess);
    EXPECT_EQ(NavRefTile(again), NavRefTile(tileRef));
    EXPECT_EQ(NavRefSalt(again), 2u);
    // The salt runs to 0xFFFF and wraps to 1, never to 0.
    for (uint32_t expected = 3; expected != 2; expected = NavNextSalt(expected)) {
        // The expected salt runs from 3 to 65535, then to 1, and the loop stops at 2, the salt
        // held before it: 65534 rounds. ASSERT ends the test at the first mismatch instead of
        // reporting thousands.
        ASSERT_EQ(mesh->RemoveTile(again, nullptr, nullptr), NavSuccess);
        ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &again), NavSuccess);
        ASSERT_EQ(NavRefSalt(again), expected);
        ASSERT_NE(expected, 0u);
        if (expected == 0xFFFF) {
            EXPECT_EQ(NavNextSalt(expected), 1u);
        }
    }
}

TEST_F(NavMeshTest, OwnedBlobsAreFreedWithTheirTile)
{
    const std::vector<uint8_t> built = Build(OneSquare());
    // The memory has to come from NavAlloc, since with NavTileFreeData the store releases it
    // itself.
    uint8_t* owned = static_cast<uint8_t*>(NavAlloc(built.size()));
    std::memcpy(owned, built.data(), built.size());
    NavPolyRef ref = 0;
    ASSERT_EQ(mesh->AddTile(owned, int32_t(built.size()), NavTileFreeData, 1, &ref), NavSuccess);
    // Both variables start with other values, so RemoveTile has to write the null and the 0 that
    // tell the caller there is nothing left to release.
    uint8_t* data = owned;
    int32_t size = -1;
    ASSERT_EQ(mesh->RemoveTile(ref, &data, &size), NavSuccess);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    // A second owned blob stays in the store and goes with NavMesh::Destroy (checked in TearDown).
    owned = static_cast<uint8_t*>(NavAlloc(built.size()));
    std::memcpy(owned, built.data(), built.size());
    ASSERT_EQ(mesh->AddTile(owned, int32_t(built.size()), NavTileFreeData, 1, nullptr), NavSuccess);
}

TEST_F(NavMeshTest, BoxQueriesVisitTilesInsideTheBoundsOnlyAndTheBVTreeAgreesWithBruteForce)
{
    struct Collect : NavPolyQueryCollector {
        void ProcessPolygons(const NavMeshTile&, const NavPolyRef* refs, const NavPoly* const*, int count) override
        {
            EXPECT_GE(count, 1);
            EXPECT_LE(count, NavPolyQueryBatch);
            largest = std::max(largest, count);
            found.insert(found.end(), refs, refs + count);
        }
        std::vector<NavPolyRef> found;
        int largest = 0;
    };
    const NavPolyRef withTree = AddOrFail(Grid(0, 0, 10.0f, 8, {}, {}, true), 1);
    // The same squares at the same position, possible because the surface ids differ. One tile is
    // searched through its BV tree and the other without, so both must report the same polygon
    // indices.
    const NavPolyRef without = AddOrFail(Grid(0, 0, 10.0f, 8, {}, {}, false), 2);
    // Each pair is a centre and half sizes: the first spans -1 to 11 on x and z around a tile of 0
    // to 10, the last spans 4 to 6 in height.
    const Vector3f boxes[][2] = {
        {Vector3f(5, 0, 5), Vector3f(6, 1, 6)},        // the whole tile: more than one batch
        {Vector3f(2.6f, 0, 7.1f), Vector3f(1.2f, 1, 0.4f)},
        {Vector3f(0, 0, 0), Vector3f(0.1f, 1, 0.1f)},  // a corner
        {Vector3f(5, 5, 5), Vector3f(1, 1, 1)},        // above the tile
    };
    for (const auto& box : boxes) {
        Collect collect;
        mesh->QueryPolygons(box[0], box[1], collect);
        // Clearing the low 16 bits turns a polygon reference into that of its tile; keeping only
        // those bits makes the lists of two tiles comparable. They are sorted because the two
        // searches may report in different orders.
        std::vector<NavPolyRef> tree, brute;
        for (const NavPolyRef ref : collect.found)
            (mesh->GetTileByRef(ref & ~NavPolyRef(0xFFFF)) == mesh->GetTileByRef(withTree) ? tree : brute)
                .push_back(ref & 0xFFFF);
        std::sort(tree.begin(), tree.end());
        std::sort(brute.begin(), brute.end());
        EXPECT_EQ(tree, brute) << box[0].x << " " << box[0].z;
    }
    Collect whole;
    mesh->QueryPolygons(Vector3f(5, 0, 5), Vector3f(6, 1, 6), whole);
    EXPECT_EQ(whole.found.size(), 128u);
    EXPECT_EQ(whole.largest, NavPolyQueryBatch);
    (void)without;

    Collect outside;
    // x from 21 to 29 misses the tile. One collector serves all three queries, so the final check
    // covers each of them.
    mesh->QueryPolygons(Vector3f(25, 0, 5), Vector3f(4, 1, 4), outside);
    mesh->QueryPolygons(Vector3f(std::nanf(""), 0, 5), Vector3f(4, 1, 4), outside);
    mesh->QueryPolygons(Vector3f(5, 0, 5), Vector3f(HUGE_VALF, 1, 4), outside);
    EXPECT_TRUE(outside.found.empty());
}

TEST_F(NavMeshTest, InitRefusesATileSizeThatIsNotAPositiveNumber)
{
    for (const float size : {0.0f, -1.0f, std::nanf(""), HUGE_VALF}) {
        NavMeshParams params;
        params.tileSize = size;
        EXPECT_EQ(mesh->Init(params), NavFailure | NavInvalidParam) << size;
    }
    // The refused Init calls leave the fixture's tile size of 10 in force: -0.5 / 10 rounds down
    // to -1, not towards 0, and z = 25 gives 2.
    int32_t x = 0, y = 0;
    mesh->CalcTileLoc(Vector3f(-0.5f, 0, 25.0f), &x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 2);
    // The quotient is still far beyond int32, and converting such a float directly is undefined in
    // C++. The result must keep its sign; the NaN only has to be survived.
    mesh->CalcTileLoc(Vector3f(3.0e38f, 0, std::nanf("")), &x, &y);
    EXPECT_GT(x, 0);
}

}  // namespace
