// The mesh's script calls on the fake runtime, over one mesh of six vertices and three
// triangle submeshes: channel writes the mesh refuses or the count check stops, conversions on
// read, straight copies of channels packed or interleaved, submesh rules, blend shape frame
// order, skinning data of a mesh without any, combining with a record without mesh, and the
// device buffer entries.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// Calls the mesh's script entries by name through the fixture and checks each outcome twice where
// it can: in what the script gets back and in the native mesh. SetUp builds, fills and wraps one
// mesh and clears the reports, so a test counts just the reports of its own calls. Failures come
// out in two ways that the tests keep apart: a raised script exception, read by its kind, and a
// report, counted in the shared list. The class prefix is a macro because adjacent string literals
// join at compile time, which a constant would not do.
#define MESH "Engine.Core.Mesh::"

class MeshBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be asked for here before its objects are used.
        if (HasFatalFailure())
            return;
        // The order matters to later steps: the script class is made first, the native class index
        // is rebuilt with it in place, and the wrapper is asked for only at the end.
        meshClass = EngineClass("Mesh", engineObject);
        core->RebuildNativeClassIndex();
        mesh = Mesh::CreateRuntime();
        ASSERT_NE(mesh, nullptr);
        mesh->SetName("Three");
        // Six vertices give valid indices 0 to 5; the tests use index 6 as the first one past the
        // end, and arrays of five as one element short.
        const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
        ASSERT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
        // Two floats per vertex, so vertex v owns entries 2v and 2v + 1: vertex 0 has (0.5, 0.25)
        // and vertex 4 has entries 8 and 9, (0.5, 0.5). Later tests compare against these values.
        const float uvs[12] = {0.5f, 0.25f, 1, 0, 0, 1, 1, 1, 0.5f, 0.5f, 0, 0};
        ASSERT_TRUE(mesh->SetUVs(0, uvs, 2, 6));
        // The submeshes have to exist before the loop below fills them by number. Each row of the
        // table becomes one submesh with three indices, the count that later checks expect.
        mesh->SetSubMeshCount(3, false);
        const uint32_t triangles[3][3] = {{0, 1, 2}, {3, 4, 5}, {0, 2, 4}};
        for (uint32_t subMesh = 0; subMesh < 3; ++subMesh)
            ASSERT_TRUE(mesh->SetIndices(triangles[subMesh], 3, subMesh, MeshTopology::Triangles, 0));
        wrapper = WrapperOf(mesh);
        ASSERT_NE(wrapper, nullptr);
        // Drops whatever building the mesh may have reported, so that counts in a test start at
        // zero.
        reports.Clear();
    }
    void TearDown() override
    {
        // Both pointers start null, so a SetUp that stopped early or a test without a second mesh
        // leaves nothing to destroy. The meshes go before the base TearDown takes down what they
        // were made on.
        for (Mesh* made : {mesh, other})
            if (made != nullptr)
                NativeObject::Destroy(made);
        GraphicsBindingsTest::TearDown();
    }

    // Takes the positions from the native mesh and not through a script call, so a check of a
    // script write does not depend on the script read. The vector is sized first because the
    // extraction writes one element per vertex.
    std::vector<Vector3f> Positions() const
    {
        std::vector<Vector3f> out(mesh->GetVertexCount());
        mesh->ExtractPositions(out.data());
        return out;
    }
    // Compares bytes, not values: 0.0f and -0.0f count as different. The size test comes first so
    // that memcmp never runs past the shorter vector, and the empty test keeps it from being
    // handed null data pointers.
    static bool Same(const std::vector<Vector3f>& a, const std::vector<Vector3f>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3f)) == 0);
    }
    // Fills all three components of each element with one value, so a single component is enough
    // to tell which array a result came from.
    ScriptArrayPtr Vectors3(uint32_t count, float value = 0.0f)
    {
        return Array(vector3Class, std::vector<Vector3f>(count, Vector3f{value, value, value}));
    }

    ScriptClassPtr meshClass = nullptr;
    Mesh* mesh = nullptr;
    // A test that makes a second mesh stores it here at once, so TearDown destroys it even when an
    // assertion ends the test early.
    Mesh* other = nullptr;
    ScriptObjectPtr wrapper = nullptr;
};

TEST_F(MeshBindingsTest, ChannelWritesTheMeshOrTheCountCheckRefusesLeaveItUnchanged)
{
    const std::vector<Vector3f> before = Positions();
    // An empty kind in raised means that no exception is expected; errors is the number of reports
    // the call has to leave.
    struct Case {
        const char* what;
        uint32_t arrayLength;
        int32_t count;
        const char* raised;
        int32_t errors;
    };
    // In the first case array and count agree, so the count check passes and the mesh itself
    // refuses, with false and one report. In the other two the count does not fit the array, 6
    // against 5 elements or below zero, and the call raises without a report.
    const Case cases[] = {
        {"65536 positions", 65536, 65536, "", 1},
        {"a count one above the array", 5, 6, "ArgumentException", 0},
        {"a negative count", 6, -1, "IndexOutOfRangeException", 0},
    };
    for (const Case& c : cases) {
        reports.Clear();
        // The value 7 occurs nowhere in the stored positions, so even a partly done write would
        // show in the comparison with the snapshot.
        const bool written = Call<bool>(MESH "SetChannel", wrapper, VertexChannel::Position, false, int32_t(3),
                                        Vectors3(c.arrayLength, 7.0f), c.count);
        EXPECT_FALSE(written) << c.what;
        EXPECT_EQ(RaisedKind(), c.raised) << c.what;
        EXPECT_EQ(int32_t(reports.Count()), c.errors) << c.what;
        EXPECT_TRUE(Same(Positions(), before)) << c.what;
        EXPECT_EQ(mesh->GetSubMeshCount(), 3u) << c.what;
    }
    // Every entry that takes a count checks it: the index array one short too.
    Call<bool>(MESH "SetTriangles", wrapper, int32_t(0), Array<int32_t>(intClass, {0, 1}), int32_t(3), true);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 3u);
}

TEST_F(MeshBindingsTest, ChannelsReadConverted)
{
    // Two stored floats read as four-float vectors, one per vertex, the rest zero.
    ScriptArrayPtr uvs = Call<ScriptArrayPtr>(MESH "GetChannelArray", wrapper, VertexChannel::TexCoord0, false, int32_t(4));
    // The length is asserted before Elements is asked for six elements, since a shorter array must
    // not be read that far.
    ASSERT_EQ(ScriptArray::Length(uvs), 6u);
    const std::vector<Vector4f> read = Elements<Vector4f>(uvs, 6);
    EXPECT_EQ(read[0].x, 0.5f);
    EXPECT_EQ(read[0].y, 0.25f);
    EXPECT_EQ(read[0].z, 0.0f);
    // Vertex 4 takes its y from entry 4 * 2 + 1 = 9 of the stored floats. A read that stepped by
    // four floats instead of two would not land there.
    EXPECT_EQ(read[4].y, 0.5f);

    // 32-bit colours are 4-byte elements, whatever dimension is asked.
    const std::vector<ColorRGBA32> colors(6, ColorRGBA32{10, 20, 30, 40});
    // The flag true selects the 32-bit colour form. Dimension 0 is accepted on this write and 9 on
    // the read below, while dimension 5 without the flag gives null further down.
    ASSERT_TRUE(Call<bool>(MESH "SetChannel", wrapper, VertexChannel::Color, true, int32_t(0),
                           Array(color32Class, colors), int32_t(6)));
    ScriptArrayPtr colors32 = Call<ScriptArrayPtr>(MESH "GetChannelArray", wrapper, VertexChannel::Color, true, int32_t(9));
    ASSERT_EQ(ScriptArray::Length(colors32), 6u);
    const std::vector<ColorRGBA32> back = Elements<ColorRGBA32>(colors32, 6);
    EXPECT_EQ(back[5].r, 10);
    EXPECT_EQ(back[5].a, 40);

    // A dimension the scripts cannot ask for reads nothing; -1 is no channel, even for no mesh.
    EXPECT_EQ(Call<ScriptArrayPtr>(MESH "GetChannelArray", wrapper, VertexChannel::Normal, false, int32_t(5)), nullptr);
    EXPECT_FALSE(Call<bool>(MESH "HasChannel", ScriptObjectPtr{}, int32_t(-1)));
    EXPECT_FALSE(Call<bool>(MESH "HasChannel", wrapper, VertexChannel::Normal));
    EXPECT_TRUE(Call<bool>(MESH "HasChannel", wrapper, VertexChannel::Position));
    EXPECT_EQ(Raised(), "");

    // The copy into the script's array wants one element per vertex.
    Call<void>(MESH "CopyChannelInto", wrapper, VertexChannel::Position, false, int32_t(3), Vectors3(5));
    // Five elements cannot hold six vertices, so the call raises. A longer array is accepted, as
    // the next test shows with two spare elements.
    EXPECT_EQ(RaisedKind(), "ArgumentException");
}

TEST_F(MeshBindingsTest, ChannelsInTheScriptsFormCopyStraightWhetherInterleavedOrAloneInTheirStream)
{
    // The six-vertex mesh interleaves its positions with its texture set; the other mesh holds
    // positions only, packed.
    other = Mesh::CreateRuntime();
    ASSERT_NE(other, nullptr);
    ScriptObjectPtr packed = WrapperOf(other);
    const std::vector<Vector3f> stored = {{1, 2, 3}, {-4, 5, -6}, {7.5f, 8, 9}};
    ASSERT_TRUE(Call<bool>(MESH "SetChannel", packed, VertexChannel::Position, false, int32_t(3),
                           Array(vector3Class, stored), int32_t(3)));
    // These two assertions hold the premise of the test: one mesh has a position stride equal to
    // the element size, the other a larger one. If the layout rules changed so that both strides
    // matched, the loop would no longer cover two different copies, and the test stops here.
    ASSERT_EQ(other->GetVertexData().GetChannelStride(VertexChannel::Position), sizeof(Vector3f));
    ASSERT_GT(mesh->GetVertexData().GetChannelStride(VertexChannel::Position), sizeof(Vector3f));

    const std::vector<Vector3f> moved = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}, {0, -1, -2}, {-3, -4, -5}, {-6, -7, -8}};
    ASSERT_TRUE(Call<bool>(MESH "SetChannel", wrapper, VertexChannel::Position, false, int32_t(3),
                           Array(vector3Class, moved), int32_t(6)));
    // The expected values are held by pointer, so the vectors have to outlive the loop; both are
    // locals of the test.
    struct Case {
        const char* what;
        ScriptObjectPtr target;
        const std::vector<Vector3f>* expected;
    };
    for (const Case& c : {Case{"packed", packed, &stored}, Case{"interleaved", wrapper, &moved}}) {
        ScriptArrayPtr read =
            Call<ScriptArrayPtr>(MESH "GetChannelArray", c.target, VertexChannel::Position, false, int32_t(3));
        const uint32_t count = uint32_t(c.expected->size());
        ASSERT_EQ(ScriptArray::Length(read), count) << c.what;
        EXPECT_TRUE(Same(Elements<Vector3f>(read, count), *c.expected)) << c.what;
        // The target is two elements longer than the vertex count and filled with -1. For the
        // packed mesh that is 3 + 2 = 5 elements: the copy fills 0 to 2, and element 4, the last,
        // must still hold -1.
        ScriptArrayPtr into = Vectors3(count + 2, -1.0f);
        Call<void>(MESH "CopyChannelInto", c.target, VertexChannel::Position, false, int32_t(3), into);
        const std::vector<Vector3f> copied = Elements<Vector3f>(into, count + 2);
        // Same also compares sizes, so the copied array is cut to its first count elements before
        // the comparison.
        EXPECT_TRUE(Same({copied.begin(), copied.begin() + count}, *c.expected)) << c.what;
        EXPECT_EQ(copied[count + 1].x, -1.0f) << c.what << ": the array's tail is kept";
    }
    // The positions' write left the texture set beside them as it was; read in its stored two
    // floats it comes back as written.
    ScriptArrayPtr uvs = Call<ScriptArrayPtr>(MESH "GetChannelArray", wrapper, VertexChannel::TexCoord0, false, int32_t(2));
    ASSERT_EQ(ScriptArray::Length(uvs), 6u);
    const std::vector<Vector2f> back = Elements<Vector2f>(uvs, 6);
    EXPECT_EQ(back[0].x, 0.5f);
    EXPECT_EQ(back[0].y, 0.25f);
    EXPECT_EQ(back[5].x, 0.0f);
    EXPECT_EQ(back[4].y, 0.5f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(MeshBindingsTest, SubmeshRulesReportAndChangeNothingOrRaiseNothing)
{
    // Submesh -1 leaves one submesh.
    EXPECT_TRUE(Call<bool>(MESH "SetTriangles", wrapper, int32_t(-1), Array<int32_t>(intClass, {5, 4, 3}), int32_t(3),
                           true));
    // The mesh had three submeshes, so this shows that the write replaced them all. One submesh
    // with three indices is also the state that each case below has to leave untouched.
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    ScriptArrayPtr triangles = Call<ScriptArrayPtr>(MESH "GetTriangles", wrapper, int32_t(-1));
    EXPECT_EQ(Elements<int32_t>(triangles, ScriptArray::Length(triangles)), (std::vector<int32_t>{5, 4, 3}));
    EXPECT_EQ(reports.Count(), 0u);

    // The calls differ in arguments and result type, so each case wraps its own call and checks
    // its own return value; the loop checks what they share.
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    // Each call is wrong in one way and has to end in exactly one report without an exception. The
    // topology query still answers 0, and a count of -1 is reported even with no mesh behind it.
    // With one submesh, number 4 does not exist, and index 6 is one past the last vertex.
    const Case cases[] = {
        {"topology of -1", [this] { EXPECT_EQ(Call<int32_t>(MESH "GetTopology", wrapper, int32_t(-1)), 0); }},
        {"submesh count -1 on no mesh",
         [this] { Call<void>(MESH "SetSubMeshCount", ScriptObjectPtr{}, int32_t(-1)); }},
        {"submesh count -1", [this] { Call<void>(MESH "SetSubMeshCount", wrapper, int32_t(-1)); }},
        {"indices of submesh 4",
         [this] {
             EXPECT_FALSE(Call<bool>(MESH "SetIndices", wrapper, int32_t(4), int32_t(0),
                                     Array<int32_t>(intClass, {0, 1, 2}), int32_t(3), true));
         }},
        {"an index past the vertices",
         [this] {
             EXPECT_FALSE(Call<bool>(MESH "SetTriangles", wrapper, int32_t(0), Array<int32_t>(intClass, {0, 1, 6}),
                                     int32_t(3), true));
         }},
    };
    for (const Case& c : cases) {
        // The list is shared by the whole test, so it is cleared before each case to make the
        // count of one belong to that call.
        reports.Clear();
        c.call();
        EXPECT_EQ(Raised(), "") << c.what;
        EXPECT_EQ(reports.Count(), 1u) << c.what;
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u) << c.what;
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 3u) << c.what;
    }
}

TEST_F(MeshBindingsTest, BlendShapeFramesGrowInWeightOnTheLastShapeOnly)
{
    // Deltas come one per vertex, hence six, and the normal and tangent arrays may be null. The
    // fill values 1 and 2 mark the two frames, so the read further down can tell which one it got.
    Call<void>(MESH "AddBlendShapeFrame", wrapper, Text("smile"), 10.0f, Vectors3(6, 1.0f), ScriptArrayPtr{},
               ScriptArrayPtr{});
    Call<void>(MESH "AddBlendShapeFrame", wrapper, Text("smile"), 20.0f, Vectors3(6, 2.0f), ScriptArrayPtr{},
               ScriptArrayPtr{});
    EXPECT_EQ(Raised(), "");

    // Equal weight, then a frame for a shape no longer last, then arrays of the wrong length.
    Call<void>(MESH "AddBlendShapeFrame", wrapper, Text("smile"), 20.0f, Vectors3(6), ScriptArrayPtr{},
               ScriptArrayPtr{});
    // The last frame already has weight 20, so another 20 is refused: weights within a shape must
    // strictly grow.
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // Weight 5 is below the 20 just stored, yet it is accepted, because the growth rule applies
    // within one shape and a new name starts a new shape.
    Call<void>(MESH "AddBlendShapeFrame", wrapper, Text("frown"), 5.0f, Vectors3(6, 3.0f), Vectors3(6),
               ScriptArrayPtr{});
    EXPECT_EQ(Raised(), "");
    // Weight 30 would pass the growth rule after 20, so the refusal comes from the shape's place:
    // frames can be added only to the last shape, which is now the other one.
    Call<void>(MESH "AddBlendShapeFrame", wrapper, Text("smile"), 30.0f, Vectors3(6), ScriptArrayPtr{},
               ScriptArrayPtr{});
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // Shape, weight and position count are all in order here (9 follows 5, six deltas); only the
    // five normals are wrong, which shows that the optional arrays are checked as well once given.
    Call<void>(MESH "AddBlendShapeFrame", wrapper, Text("frown"), 9.0f, Vectors3(6), Vectors3(5), ScriptArrayPtr{});
    EXPECT_EQ(RaisedKind(), "ArgumentException");

    // The new shape's first frame follows the last shape's two.
    ASSERT_EQ(Call<int32_t>(MESH "GetBlendShapeCount", wrapper), 2);
    // The frames of all shapes lie in one list: entries 0 and 1 belong to the first shape, so the
    // second starts at 2. A total of three weights also shows that the refused calls added none.
    EXPECT_EQ(mesh->blendShapes.channels[1].frameIndex, 2);
    EXPECT_EQ(mesh->blendShapes.frameWeights.Size(), 3u);
    EXPECT_EQ(Call<int32_t>(MESH "GetBlendShapeFrameCount", wrapper, int32_t(0)), 2);
    EXPECT_EQ(Call<float>(MESH "GetBlendShapeFrameWeight", wrapper, int32_t(1), int32_t(0)), 5.0f);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(MESH "GetBlendShapeName", wrapper, int32_t(1))), "frown");
    EXPECT_EQ(Call<int32_t>(MESH "GetBlendShapeIndex", wrapper, Text("frown")), 1);

    // Reads with a null normal and tangent array fill only the positions.
    ScriptArrayPtr deltas = Vectors3(6);
    // Frame 1 of shape 0 is the one added with weight 20 and deltas of 2. The target starts out as
    // zeros, so the 2.0 found below must have been written by this call.
    Call<void>(MESH "GetBlendShapeFrameVertices", wrapper, int32_t(0), int32_t(1), deltas, ScriptArrayPtr{},
               ScriptArrayPtr{});
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Elements<Vector3f>(deltas, 6)[3].y, 2.0f);
    // Two shapes exist, so 2 is the first index past the end. The call after it does the same for
    // the frames of shape 0, numbered 0 and 1.
    Call<int32_t>(MESH "GetBlendShapeFrameCount", wrapper, int32_t(2));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    Call<float>(MESH "GetBlendShapeFrameWeight", wrapper, int32_t(0), int32_t(2));
    EXPECT_EQ(RaisedKind(), "ArgumentException");
}

TEST_F(MeshBindingsTest, SkinningDataOfAMeshWithoutAnyIsEmptyAndAWrongLengthIsRefused)
{
    ScriptArrayPtr weights = Call<ScriptArrayPtr>(MESH "GetBoneWeights", wrapper);
    ScriptArrayPtr poses = Call<ScriptArrayPtr>(MESH "GetBindPoses", wrapper);
    // No skinning data means an array of length zero, not null; the lengths are read only after
    // both are known to exist.
    ASSERT_NE(weights, nullptr);
    ASSERT_NE(poses, nullptr);
    EXPECT_EQ(ScriptArray::Length(weights), 0u);
    EXPECT_EQ(ScriptArray::Length(poses), 0u);

    // Five weights for six vertices are refused with false and one report that carries the mesh's
    // name from SetUp, and the skin stays empty.
    EXPECT_FALSE(Call<bool>(MESH "SetBoneWeights", wrapper, Array(boneWeightClass, std::vector<BoneWeights4>(5))));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"Three"}), 1u);
    EXPECT_EQ(mesh->GetSharedData().skin.Size(), 0u);

    // A list whose items array is long enough keeps it: only the size and version move.
    BoneWeights4 weight;
    weight.weight[0] = 1.0f;
    weight.boneIndex[0] = 2;
    ASSERT_TRUE(Call<bool>(MESH "SetBoneWeights", wrapper, Array(boneWeightClass, std::vector<BoneWeights4>(6, weight))));
    // The list starts with an items array of eight, size 1 and version 4. Six weights fit in
    // eight, so the call has to write into that same array, set the size to 6 and move the version
    // to 5.
    ScriptObjectPtr list = List(boneWeightClass, std::vector<BoneWeights4>(8), 1, 4);
    ScriptArrayPtr items = Items(list);
    Call<void>(MESH "GetBoneWeightsIntoList", wrapper, list);
    EXPECT_EQ(Items(list), items);
    EXPECT_EQ(Word(list, sizeField), 6);
    EXPECT_EQ(Word(list, versionField), 5);
    EXPECT_EQ(Elements<BoneWeights4>(items, 6)[5].boneIndex[0], 2);
    EXPECT_EQ(Raised(), "");
}

TEST_F(MeshBindingsTest, CombiningSkipsARecordWithoutMeshAndTheTargetIsTestedAfter)
{
    other = Mesh::CreateRuntime();
    ASSERT_NE(other, nullptr);
    // Stands for the script record in raw bytes. Its size is used for the class, the array and the
    // copy alike, so the fields can change in one place, but their order has to stay the one the
    // call reads.
    struct Record {
        int32_t meshInstanceId;
        int32_t subMeshIndex;
        Matrix4x4f transform;
    };
    Record records[2];
    // Instance id 0 names no mesh, and this record comes first to show that the one after it is
    // still combined.
    records[0] = {0, 0, {}};
    records[1] = {mesh->GetInstanceId(), 1, {}};
    records[0].transform.SetIdentity();
    records[1].transform.SetIdentity();
    ScriptClassPtr recordClass = ValueClass("CombineInstance", sizeof(Record));
    ScriptArrayPtr array = ScriptArray::New(recordClass, sizeof(Record), 2);
    std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(Record)), records, sizeof(records));

    Call<void>(MESH "CombineMeshes", WrapperOf(other), array, true, true);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(reports.Count(), 1u);
    // The source's whole vertex set comes over, all six, although submesh 1 uses only vertices 3,
    // 4 and 5; of the indices only that submesh's three are taken.
    EXPECT_EQ(other->GetVertexCount(), 6u);
    EXPECT_EQ(other->GetSubMesh(0).indexCount, 3u);

    // The same array is used again, so what differs is the target: a missing source gives a
    // report, a dead target raises.
    Call<void>(MESH "CombineMeshes", DeadWrapper(meshClass), array, true, true);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(MeshBindingsTest, TheCombinerMakesAnEmptyMeshOfNoSourcesAndRefusesANullTarget)
{
    // The element size is given to the class and again to the array, and the two have to stay
    // equal. The array has length zero, yet the call still has to return a mesh.
    ScriptClassPtr sourceClass = ValueClass("MeshCombineSource", 108);
    ScriptObjectPtr made =
        Call<ScriptObjectPtr>("Engine.Core.MeshCombiner::CombineIntoNewMesh", ScriptArray::New(sourceClass, 108, 0),
                              Text("Combined"));
    auto* combined = Binding::ObjectOrNull<Mesh>(made);
    ASSERT_NE(combined, nullptr);
    // Handed to the fixture as soon as it is known not to be null, so that TearDown destroys the
    // mesh the call made.
    other = combined;
    EXPECT_EQ(combined->GetVertexCount(), 0u);
    EXPECT_STREQ(combined->GetName(), "Combined");
    EXPECT_EQ(Raised(), "");

    ScriptClassPtr targetClass = ValueClass("MeshCombineTarget", 80);
    const uint32_t before = mesh->GetVertexCount();
    Call<void>("Engine.Core.MeshCombiner::CombineIntoMesh", ScriptArray::New(targetClass, 80, 1), ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_EQ(mesh->GetVertexCount(), before);
}

TEST_F(MeshBindingsTest, DeviceBufferEntriesAnswerBufferNamesAndRefuseBadIndices)
{
    // Buffers are numbered from 0, so the count itself serves below as the first index past the
    // end.
    const int32_t count = Call<int32_t>(MESH "GetVertexBufferCount", wrapper);
    EXPECT_EQ(Call<intptr_t>(MESH "GetNativeIndexBufferPointer", wrapper), intptr_t(mesh->GetNativeIndexBufferPtr()));
    Call<intptr_t>(MESH "GetNativeVertexBufferPointer", wrapper, count);
    // Only the fact that something was raised is checked for a bad index, not its kind; a missing
    // mesh further down has to raise one certain kind.
    EXPECT_NE(RaisedKind(), "");
    Call<intptr_t>(MESH "GetNativeVertexBufferPointer", wrapper, int32_t(-1));
    EXPECT_NE(RaisedKind(), "");
    Call<int32_t>(MESH "GetVertexBufferCount", ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(MeshBindingsTest, RecalculatingANonReadableMeshReportsAndChangesNothing)
{
    // Set straight on the field, with the vertex data left in place, so the calls below refuse
    // because of the flag and not for want of vertices.
    mesh->cpuReadable = 0;
    const AABB before = mesh->GetBounds();
    mesh->StoreBounds(AABB{});
    Call<void>(MESH "RecalculateBounds", wrapper);
    Call<void>(MESH "RecalculateNormals", wrapper);
    // One report from each of the two calls. The mesh never had normals, so a channel found below
    // would mean that the second call had gone ahead.
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(VertexChannel::Normal));
    Call<void>(MESH "UploadMeshData", wrapper, true);
    // The upload call adds no report of its own, so the count stays at two.
    EXPECT_EQ(reports.Count(), 2u);
    mesh->StoreBounds(before);
}

}  // namespace
