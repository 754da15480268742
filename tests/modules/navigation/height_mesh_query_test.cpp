// The height snap over height meshes and terrain sources: which surface wins, the sample
// square's edges, the node tree against sampling every triangle, registration, and meshes
// from files whose indices, leaves or skips are broken.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/terrain_interface.h"
#include "fuzz/nav_height_mesh_builder.h"
#include "modules/navigation/height_mesh_query.h"
#include "tests/support/engine_test_libraries.h"

namespace {

// Answers a fixed height per terrain data object; the others get none.
class FakeTerrain : public TerrainInterface {
public:
    // The pointer serves only as a map key and is never followed, so null can have a height as
    // well. On false, outHeight is left as it was.
    bool SampleHeight(NativeObject* terrainData, const Vector3f&, const Vector3f&, float& outHeight) const override
    {
        const auto found = heights.find(terrainData);
        if (!answers || found == heights.end())
            return false;
        outHeight = found->second;
        return true;
    }
    std::map<const NativeObject*, float> heights;
    bool answers = true;
};

// A horizontal square from -5 to 5 on x and z at height y, as two triangles.
NavHeightMesh Floor(float y)
{
    NavHeightMesh mesh;
    for (const Vector3f& vertex : {Vector3f(-5, y, -5), Vector3f(5, y, -5), Vector3f(5, y, 5), Vector3f(-5, y, 5)})
        EXPECT_TRUE(mesh.vertices.PushBack(vertex));
    for (const int32_t index : {0, 1, 2, 0, 2, 3})
        EXPECT_TRUE(mesh.indices.PushBack(index));
    // The box is given as centre and half sizes: 5, 0, 5 reaches from -5 to 5 on x and z and has
    // no thickness on y.
    mesh.bounds = AABB(Vector3f(0, y, 0), Vector3f(5, 0, 5));
    return mesh;
}

// One triangle with its box taken from the least and greatest of each coordinate. Corners (0.4,
// 0.25, 0.4), (2, 0, 1) and (1, 0, 2) give low (0.4, 0, 0.4) and high (2, 0.25, 2), so the centre
// is (1.2, 0.125, 1.2) and the half size (0.8, 0.125, 0.8).
NavHeightMesh Triangle(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    NavHeightMesh mesh;
    for (const Vector3f& vertex : {a, b, c})
        EXPECT_TRUE(mesh.vertices.PushBack(vertex));
    for (const int32_t index : {0, 1, 2})
        EXPECT_TRUE(mesh.indices.PushBack(index));
    const Vector3f low(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z}));
    const Vector3f high(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z}));
    mesh.bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    return mesh;
}

// Runs enough of the engine to create one real object, whose instance id the height sources can
// name. Tests fill meshes and sources and hand the query pointers to these lists.
class HeightMeshQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        options.libraries.push_back(EngineTestLibrary{});
        options.libraries.back().registerClasses = [] { NavMeshData::RegisterClass(); };
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        // Any live object stands for a terrain data asset.
        terrainData = ProduceObject(&NavMeshData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        ASSERT_NE(terrainData, nullptr);
        query.SetParameters(1.0f, 0.5f);
    }
    void TearDown() override
    {
        // The slot is global and may point at this fixture's terrain member, so it is emptied
        // before the fixture goes. The object is destroyed while the engine is still running.
        SetTerrainManagerSlot(nullptr);
        NativeObject::Destroy(terrainData);
        startup.Stop();
    }
    // The source holds an instance id while the fake looks heights up by pointer, so the height is
    // found only if the query turns the id back into terrainData.
    void AddTerrain(float height)
    {
        NavHeightSource source;
        source.terrainData.instanceId = terrainData->GetInstanceId();
        ASSERT_TRUE(sources.PushBack(source));
        terrain.heights[terrainData] = height;
    }

    EngineTestStartup startup;
    NativeObject* terrainData = nullptr;
    FakeTerrain terrain;
    HeightMeshQuery query;
    NavDataVector<NavHeightMesh> meshes;
    DynamicArray<NavHeightSource> sources{Label68};
};

}  // namespace

// The point is the origin and the reach 1, so the search starts at q.y = 1; the square is
// x and z in [-0.5, 0.5].
TEST_F(HeightMeshQueryTest, TheClosestSurfaceBelowTheRaisedPointWins)
{
    // Each case lists functions that build meshes, not the meshes themselves, so every run of the
    // loop gets its own. Lambdas without captures convert to these plain function pointers.
    struct Case {
        const char* what;
        std::vector<NavHeightMesh (*)()> meshes;
        float terrainHeight;  // NAN: no height source
        bool slotFilled;
        bool terrainAnswers;
        bool snapped;
        float height;
    };
    const float none = NAN;
    // The winner is the highest surface strictly below 1: a mesh at 0.8 beats terrain at 0.5, and
    // a floor at exactly 1 does not count. The reach does not limit the way down, as the floor at
    // -2 is found 3 below the start. Sharing only a corner or a side with the square gives
    // nothing, while a vertex at (0.4, 0.4) lies inside it and gives its own height of 0.25,
    // although the triangle does not cover the origin.
    const Case cases[] = {
        {"nothing registered", {}, none, true, true, false, 0.0f},
        {"mesh 0.2 below, terrain 0.5 below", {[] { return Floor(0.8f); }}, 0.5f, true, true, true, 0.8f},
        {"mesh and terrain equally far below", {[] { return Floor(0.5f); }}, 0.5f, true, true, true, 0.5f},
        {"terrain above the mesh", {[] { return Floor(0.2f); }}, 0.6f, true, true, true, 0.6f},
        {"two stacked floors", {[] { return Floor(-1.0f); }, [] { return Floor(0.3f); }}, none, true, true, true, 0.3f},
        {"a floor wholly above q.y", {[] { return Floor(1.5f); }}, none, true, true, false, 0.0f},
        {"a floor exactly at q.y", {[] { return Floor(1.0f); }}, none, true, true, false, 0.0f},
        {"a floor above q.y over a lower one",
         {[] { return Floor(1.5f); }, [] { return Floor(-2.0f); }},
         none, true, true, true, -2.0f},
        {"a triangle touching the square at one corner",
         {[] { return Triangle(Vector3f(0.5f, 0, 0.5f), Vector3f(2, 0, 1), Vector3f(1, 0, 2)); }},
         none, true, true, false, 0.0f},
        {"a triangle touching the square along a side",
         {[] { return Triangle(Vector3f(0.5f, 0, 0), Vector3f(2, 0, 0), Vector3f(0.5f, 0, 2)); }}, none, true, true,
         false, 0.0f},
        {"a triangle reaching into the square",
         {[] { return Triangle(Vector3f(0.4f, 0.25f, 0.4f), Vector3f(2, 0, 1), Vector3f(1, 0, 2)); }}, none, true, true,
         true, 0.25f},
        {"terrain slot empty", {[] { return Floor(0.1f); }}, 0.9f, false, true, true, 0.1f},
        {"terrain answering false", {[] { return Floor(0.1f); }}, 0.9f, true, false, true, 0.1f},
        {"terrain only, slot empty", {}, 0.9f, false, true, false, 0.0f},
        {"terrain only, above q.y", {}, 1.2f, true, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new query for each case, so no surface registered by the case before can answer.
        HeightMeshQuery fresh;
        fresh.SetParameters(1.0f, 0.5f);
        meshes.clear();
        for (NavHeightMesh (*make)() : c.meshes)
            meshes.push_back(make());
        // Both halves of the terrain setup are emptied, the sources and the fake's heights; a
        // leftover source would give terrain to a case that should have none.
        sources.Resize(0);
        terrain.heights.clear();
        // NAN compares unequal even to itself, so a test with == could not pick out the cases
        // without terrain.
        if (!std::isnan(c.terrainHeight))
            AddTerrain(c.terrainHeight);
        terrain.answers = c.terrainAnswers;
        SetTerrainManagerSlot(c.slotFilled ? &terrain : nullptr);
        fresh.AddSurface(1, &meshes, &sources);

        Vector3f point(0, 0, 0);
        EXPECT_EQ(fresh.SnapHeight(point), c.snapped);
        // A snap that fails must leave the point alone, so y is still 0; x and z stay put in
        // either case.
        EXPECT_FLOAT_EQ(point.y, c.snapped ? c.height : 0.0f);
        EXPECT_EQ(point.x, 0.0f);
        EXPECT_EQ(point.z, 0.0f);
    }
}

// Two empty lists leave id 4 unregistered. Adding id 4 again must drop its earlier meshes: the
// expected height is -0.5, yet the floor at 0.5 is nearer to the starting height of 1 and would
// win if both were kept.
TEST_F(HeightMeshQueryTest, RegistrationKeepsOnlySurfacesWithDataAndReplacesById)
{
    SetTerrainManagerSlot(&terrain);
    query.AddSurface(4, &meshes, &sources);  // both lists empty
    EXPECT_FALSE(query.HasSurface(4));
    Vector3f point(0, 0, 0);
    EXPECT_FALSE(query.SnapHeight(point));

    meshes.push_back(Floor(0.5f));
    query.AddSurface(4, &meshes, &sources);
    EXPECT_TRUE(query.HasSurface(4));
    NavDataVector<NavHeightMesh> others;
    others.push_back(Floor(-0.5f));
    query.AddSurface(4, &others, nullptr);  // replaces
    // SnapHeight takes its starting height from y and writes the result there, so the point is put
    // back at the origin before another try.
    point = Vector3f(0, 0, 0);
    ASSERT_TRUE(query.SnapHeight(point));
    EXPECT_EQ(point.y, -0.5f);

    query.RemoveSurface(4);
    query.RemoveSurface(4);  // absent: nothing happens
    EXPECT_FALSE(query.HasSurface(4));
    point = Vector3f(0, 0, 0);
    EXPECT_FALSE(query.SnapHeight(point));

    // The fallback includes the limit: a radius of exactly NavEpsilonV already gives the default,
    // as 0 does, while the reach of 2 given with it is kept.
    query.SetParameters(2.0f, NavEpsilonV);
    EXPECT_EQ(query.Reach(), 2.0f);
    EXPECT_EQ(query.Radius(), HeightMeshQuery::DefaultRadius);
    query.SetParameters(2.0f, 0.0f);
    EXPECT_EQ(query.Radius(), HeightMeshQuery::DefaultRadius);
    query.SetParameters(2.0f, 0.3f);
    EXPECT_EQ(query.Radius(), 0.3f);
}


// Two meshes come from the same builder call and one loses its nodes. The query then has to try
// each of that mesh's triangles, which makes it the reference for the one that walks the tree.
TEST_F(HeightMeshQueryTest, TheNodeTreeGivesWhatSamplingEveryTriangleGives)
{
    meshes.push_back(NavHeightMeshBuilder::BumpyLayers(12));  // 288 triangles
    // With a single node there would be no branch to skip, and the comparison would say nothing
    // about the tree.
    ASSERT_GT(meshes[0].nodes.Size(), 1u);
    NavDataVector<NavHeightMesh> flat;
    flat.push_back(NavHeightMeshBuilder::BumpyLayers(12));
    flat[0].nodes.ClearAndFree();
    query.SetParameters(0.5f, 0.2f);
    HeightMeshQuery everyTriangle;
    everyTriangle.SetParameters(0.5f, 0.2f);
    query.AddSurface(1, &meshes, nullptr);
    everyTriangle.AddSurface(1, &flat, nullptr);

    // The fixed seed repeats the same points on each run, so the sample number printed by a
    // failure can be found again.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(-1.0f, 13.0f);
    std::uniform_real_distribution<float> up(-1.0f, 5.0f);
    int snapped = 0;
    for (int sample = 0; sample < 2000; ++sample) {
        // C++ leaves open in which order the three arguments draw their numbers. The point is
        // therefore drawn once and copied, which gives both queries the same start.
        Vector3f withTree(across(random), up(random), across(random));
        Vector3f withoutTree = withTree;
        const bool a = query.SnapHeight(withTree);
        const bool b = everyTriangle.SnapHeight(withoutTree);
        ASSERT_EQ(a, b) << sample;
        // Exact equality is intended: the tree may leave out only triangles that cannot win, so
        // the winning height comes from the same arithmetic on both sides.
        ASSERT_EQ(withTree.y, withoutTree.y) << sample;
        snapped += a ? 1 : 0;
    }
    // Two queries that never found anything would agree as well, so more than half of the 2000
    // samples have to hit.
    EXPECT_GT(snapped, 1000) << "most samples find a layer";
}

TEST_F(HeightMeshQueryTest, BrokenMeshesGiveNoHeightAndNeverReadOutside)
{
    struct Case {
        const char* what;
        void (*breakMesh)(NavHeightMesh&);
        bool givesHeight;
    };
    // The floor has 4 vertices and 2 triangles, so 4 is the first index out of range. Each bad
    // index spoils one triangle only, and the other alone would give 0.5; the expected failure
    // means that one bad index rules out the whole mesh. The trailing 99 makes 7 indices, which is
    // still 2 whole triangles, so it is ignored and the height is found.
    const Case cases[] = {
        {"an index past the vertices", [](NavHeightMesh& mesh) { mesh.indices[4] = 4; }, false},
        {"a negative index", [](NavHeightMesh& mesh) { mesh.indices[0] = -1; }, false},
        {"a trailing partial triangle", [](NavHeightMesh& mesh) { EXPECT_TRUE(mesh.indices.PushBack(99)); }, true},
        {"a leaf past the triangles",
         [](NavHeightMesh& mesh) {
             NavHeightMeshNode node;
             node.min = Vector3f(-5, 0, -5);
             node.max = Vector3f(5, 1, 5);
             // Triangle 1 exists, but 1 + 2 = 3 goes past the 2 triangles. The leaf is refused as
             // a whole and not cut down to the part that fits.
             node.start = 1;
             node.count = 2;
             EXPECT_TRUE(mesh.nodes.PushBack(node));
         },
         false},
        {"a leaf of INT_MAX triangles",
         [](NavHeightMesh& mesh) {
             NavHeightMeshNode node;
             node.max = Vector3f(5, 1, 5);
             // 1 + INT_MAX does not fit in an int, so a range check that adds start and count
             // would overflow before it could compare.
             node.start = 1;
             node.count = INT_MAX;
             EXPECT_TRUE(mesh.nodes.PushBack(node));
         },
         false},
        {"a skip far past the nodes, then a leaf",
         [](NavHeightMesh& mesh) {
             NavHeightMeshNode skip;
             skip.min = Vector3f(100, 100, 100);  // never overlaps: the skip is taken
             skip.max = Vector3f(101, 101, 101);
             // A negative start holds the distance to skip. INT_MIN is the extreme, because its
             // positive counterpart does not fit in an int.
             skip.start = INT_MIN;
             EXPECT_TRUE(mesh.nodes.PushBack(skip));
             // This leaf is valid on its own, covering triangles 0 and 1, and would give 0.5.
             // Finding no height shows that the walk ended at the skip.
             NavHeightMeshNode node;
             node.min = Vector3f(-5, 0, -5);
             node.max = Vector3f(5, 1, 5);
             node.start = 0;
             node.count = 2;
             EXPECT_TRUE(mesh.nodes.PushBack(node));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        meshes.clear();
        meshes.push_back(Floor(0.5f));
        c.breakMesh(meshes[0]);
        HeightMeshQuery fresh;
        fresh.SetParameters(1.0f, 0.5f);
        fresh.AddSurface(1, &meshes, nullptr);
        Vector3f point(0, 0, 0);
        EXPECT_EQ(fresh.SnapHeight(point), c.givesHeight);
        EXPECT_EQ(point.y, c.givesHeight ? 0.5f : 0.0f);
    }
}

// The id belongs to no object, so the terrain is asked with null and the fake answers from its
// null key. The source is not dropped, and sources alone, with a null mesh list, are enough to
// register a surface.
TEST_F(HeightMeshQueryTest, ATerrainThatIsNotLoadedIsSampledAsNull)
{
    NavHeightSource source;
    source.terrainData.instanceId = 123456;  // no such object
    ASSERT_TRUE(sources.PushBack(source));
    terrain.heights[nullptr] = 0.25f;
    SetTerrainManagerSlot(&terrain);
    query.AddSurface(1, nullptr, &sources);
    Vector3f point(0, 0, 0);
    ASSERT_TRUE(query.SnapHeight(point));
    EXPECT_EQ(point.y, 0.25f);
}
