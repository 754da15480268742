// Mesh combining: the instance checks, the channels through the transforms, the texture sets
// padded and generated, the joined skin and the merged or separate submeshes.

#include "graphics/mesh/mesh_combine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/graphics/mesh/mesh_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr uint32_t TexCoord1Bit = 1u << VertexChannel::TexCoord1;

Matrix4x4f Scaled(const Vector3f& scale)
{
    Matrix4x4f matrix;
    matrix.SetScale(scale);
    return matrix;
}

Matrix4x4f Identity() { return Matrix4x4f{}; }

// The fields not set here keep their defaults, and tests change them on the returned instance. The
// mesh is held by pointer only.
MeshCombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = Identity())
{
    MeshCombineInstance instance;
    instance.mesh = mesh;
    instance.transform = transform;
    return instance;
}

// Builds small source meshes whose combined result can be worked out by hand. The EXPECT checks in
// the builders record a failure and still return the mesh.
class MeshCombineTest : public MeshStoredTest {
protected:
    // A unit quad in the xy plane, two triangles (0 1 2, 0 2 3), normals along z.
    Mesh* MakeQuad(const char* name = "Quad")
    {
        Mesh* mesh = MakeMesh();
        mesh->SetName(name);
        const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        EXPECT_TRUE(mesh->SetVertices(positions, 4));
        const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        EXPECT_TRUE(mesh->SetNormals(normals, 4));
        // The highest index is 3, so a second quad merged behind this one uses vertices 4 to 7.
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
        return mesh;
    }
    // A quad skinned to bindPoses bones: vertex v to bone v % bindPoses at weight 1, the bind
    // poses translations along x by their index, the path hashes 100 + index.
    Mesh* MakeSkinnedQuad(uint32_t bindPoses, uint32_t rootHash)
    {
        Mesh* mesh = MakeQuad("Skinned");
        std::vector<BoneWeights4> weights(4);
        for (int32_t v = 0; v < 4; ++v) {
            weights[v].weight[0] = 1.0f;
            // With 3 bind poses the four vertices use bones 0, 1, 2, 0; with 2 they use 0, 1, 0,
            // 1. Both bone ranges are used to the end, so a wrong offset shows after joining.
            weights[v].boneIndex[0] = v % int32_t(bindPoses);
            weights[v].boneIndex[1] = 0;
        }
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), 4));
        std::vector<Matrix4x4f> poses(bindPoses);
        for (uint32_t bone = 0; bone < bindPoses; ++bone)
            poses[bone].SetTranslate(Vector3f(float(bone), 0, 0));
        mesh->SetBindPoses(poses.data(), bindPoses);
        // The hashes start at 100 for every mesh, so two skinned quads share some of them; the
        // joined list has to keep such duplicates to stay in step with the bind poses.
        for (uint32_t bone = 0; bone < bindPoses; ++bone)
            mesh->bonePathHashes.PushBack(100 + bone);
        mesh->rootBonePathHash = rootHash;
        return mesh;
    }
    // Reads the indices as 32-bit values and narrows them to 16 bits, which loses nothing for the
    // small meshes compared here.
    static std::vector<uint16_t> SubMeshIndices(const Mesh& mesh, uint32_t subMesh)
    {
        DynamicArray<uint32_t> values(LabelTempThread);
        mesh.GetIndices(values, subMesh);
        return {values.begin(), values.end()};
    }
    // Fits channels with three floats per vertex, such as positions and normals: vertex 6 starts
    // at float 18. Tangents have four and are indexed directly in the tests.
    static Vector3f At3(const std::vector<float>& values, uint32_t vertex)
    {
        return {values[vertex * 3], values[vertex * 3 + 1], values[vertex * 3 + 2]};
    }
};

TEST_F(MeshCombineTest, MergedInstancesFollowEachOtherAndSeparateOnesGetASubMeshEach)
{
    Mesh* quad = MakeQuad();
    Mesh* target = MakeMesh();
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(5, 0, 0));
    // The first flag merges all triangles into one submesh, the second applies the instance
    // transforms.
    ASSERT_TRUE(CombineMeshes({Instance(quad), Instance(quad, moved)}, *target, true, true));
    EXPECT_EQ(target->GetVertexCount(), 8u);
    ASSERT_EQ(target->GetSubMeshCount(), 1u);
    EXPECT_EQ(SubMeshIndices(*target, 0), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    const std::vector<float> positions = Floats(*target, VertexChannel::Position);
    // Vertex 6 is vertex 2 of the second quad, so its x is 1 + 5 = 6. The joined x range is 0 to
    // 6, which makes the half extent checked below 3.
    EXPECT_EQ(At3(positions, 6).x, 6.0f) << "the second instance moved";
    EXPECT_EQ(At3(positions, 2).x, 1.0f);
    EXPECT_FLOAT_EQ(target->GetBounds().extents.x, 3.0f) << "the bounds are recomputed";

    // The direct stages keep a null middle instance's place as an empty submesh.
    const std::vector<MeshCombineInstance> withGap = {Instance(quad), Instance(nullptr), Instance(quad)};
    ASSERT_TRUE(CombineVertices(withGap, "Direct", *target, false));
    CombineIndices(withGap, *target, false, false);
    EXPECT_STREQ(target->GetName(), "Direct");
    ASSERT_EQ(target->GetSubMeshCount(), 3u);
    EXPECT_EQ(SubMeshIndices(*target, 0), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(SubMeshIndices(*target, 1).empty());
    // The null instance takes a submesh but adds no vertices, so the third instance's indices
    // start at 4 and not at 8.
    EXPECT_EQ(SubMeshIndices(*target, 2), (std::vector<uint16_t>{4, 5, 6, 4, 6, 7}));

    // The checked road drops the null instance first, with a warning.
    ReportCapture reports;
    ASSERT_TRUE(CombineMeshes(withGap, *target, false, false));
    EXPECT_EQ(target->GetSubMeshCount(), 2u);
    EXPECT_EQ(reports.CountContaining({"instance 1"}), 1u);
    EXPECT_STREQ(target->GetName(), "Direct") << "the target keeps its own name";
}

TEST_F(MeshCombineTest, MirroringTransformsReverseTheTriangleOrderWithOrWithoutMatrices)
{
    Mesh* quad = MakeQuad();
    Mesh* target = MakeMesh();
    struct Case {
        const char* what;
        Vector3f scale;
        bool useMatrices;
        std::vector<uint16_t> indices;
        float secondVertexX;
    };
    // Mirroring is decided by the sign of the transform's determinant: two negative axes give a
    // positive one and keep the order. A mirrored instance has its whole index list read
    // backwards, so 0 1 2 0 2 3 becomes 3 2 0 2 1 0. The second case shows that this happens even
    // when the positions are left untransformed.
    const Case cases[] = {
        {"mirrored, transformed", {-1, 1, 1}, true, {3, 2, 0, 2, 1, 0}, -1.0f},
        {"mirrored, not transformed", {-1, 1, 1}, false, {3, 2, 0, 2, 1, 0}, 1.0f},
        {"two mirrors cancel", {-1, -1, 1}, true, {0, 1, 2, 0, 2, 3}, -1.0f},
        {"not mirrored", {2, 2, 2}, true, {0, 1, 2, 0, 2, 3}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same target serves all cases, so each call must replace what the previous one left
        // there.
        ASSERT_TRUE(CombineMeshes({Instance(quad, Scaled(c.scale))}, *target, true, c.useMatrices));
        EXPECT_EQ(SubMeshIndices(*target, 0), c.indices);
        EXPECT_EQ(At3(Floats(*target, VertexChannel::Position), 1).x, c.secondVertexX);
    }
}

TEST_F(MeshCombineTest, NormalsAndTangentsGoThroughTheInstancesThreeByThree)
{
    Mesh* quad = MakeQuad();
    // A normal along one axis would keep its direction under these scales; with both x and y set,
    // a wrong matrix changes the result. Its length is 1, as 0.36 + 0.64 = 1.
    const Vector3f slanted[] = {{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}};
    ASSERT_TRUE(quad->SetNormals(slanted, 4));
    const float tangents[] = {1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1};
    ASSERT_TRUE(quad->SetTangents(tangents, 4));
    Mesh* target = MakeMesh();
    struct Case {
        const char* what;
        Vector3f scale;
        Vector3f normal;
        Vector3f tangent;
    };
    // For the scale (2, 1, 1) the normal becomes (0.3, 0.8, 0) with length sqrt(0.09 + 0.64) =
    // 0.8544. The tangent goes through the matrix itself and is normalised: (2, 0, 0) returns to
    // (1, 0, 0).
    const Case cases[] = {
        {"uniform scale keeps the length", {2, 2, 2}, {0.6f, 0.8f, 0}, {1, 0, 0}},
        // The inverse transpose of diag(2, 1, 1) halves x before the renormalisation.
        {"non-uniform scale renormalises", {2, 1, 1}, {0.3f / 0.8544f, 0.8f / 0.8544f, 0}, {1, 0, 0}},
        {"mirror", {-1, 1, 1}, {-0.6f, 0.8f, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CombineMeshes({Instance(quad, Scaled(c.scale))}, *target, true, true));
        // Looks at the last vertex of the quad, so a loop that stops early is noticed. Its tangent
        // takes floats 12 to 15, with w last; the mirror flips the tangent's x but not w.
        const Vector3f normal = At3(Floats(*target, VertexChannel::Normal), 3);
        EXPECT_NEAR(normal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(normal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(normal.z, c.normal.z, 1e-4f);
        const std::vector<float> tangent = Floats(*target, VertexChannel::Tangent);
        ASSERT_EQ(tangent.size(), 16u);
        EXPECT_NEAR(tangent[12], c.tangent.x, 1e-5f);
        EXPECT_EQ(tangent[15], -1.0f) << "w is kept";
    }

    // A mesh without normals or tangents beside one with them gets the defaults.
    Mesh* bare = MakeMesh();
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    ASSERT_TRUE(bare->SetVertices(positions, 3));
    const uint16_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(bare->SetIndices(triangle, 3, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
    ASSERT_TRUE(CombineMeshes({Instance(quad), Instance(bare)}, *target, true, true));
    // Vertex 5 is the second vertex of the bare mesh, behind the quad's four. Its default normal
    // points along y, and its default tangent, floats 20 to 23, is (1, 0, 0, 1).
    const Vector3f defaultNormal = At3(Floats(*target, VertexChannel::Normal), 5);
    EXPECT_EQ(defaultNormal.y, 1.0f);
    const std::vector<float> tangent = Floats(*target, VertexChannel::Tangent);
    EXPECT_EQ(std::vector<float>(tangent.begin() + 20, tangent.begin() + 24), (std::vector<float>{1, 0, 0, 1}));
}

TEST_F(MeshCombineTest, TextureSetsArePaddedToTheWidestAndLightmapSetsGenerated)
{
    Mesh* flat = MakeQuad();
    const float uv2[] = {0, 0, 1, 0, 1, 1, 0, 1};
    ASSERT_TRUE(flat->SetUVs(0, uv2, 2, 4));
    Mesh* deep = MakeQuad();
    // The third component is 7 throughout, a value the flat mesh does not have, so padding with 0
    // can be told from data copied out of the wrong source.
    const float uv3[] = {0, 0, 7, 1, 0, 7, 1, 1, 7, 0, 1, 7};
    ASSERT_TRUE(deep->SetUVs(0, uv3, 3, 4));
    Mesh* target = MakeMesh();

    ASSERT_TRUE(CombineMeshes({Instance(flat), Instance(deep)}, *target, true, true));
    ASSERT_EQ(target->GetVertexData().channels[VertexChannel::TexCoord0].dimension, 3);
    std::vector<float> set0 = Floats(*target, VertexChannel::TexCoord0);
    ASSERT_EQ(set0.size(), 24u);
    // Three floats per vertex put vertex 2 of the flat quad at float 6 and vertex 2 of the deep
    // quad, vertex 6 of the target, at float 18.
    EXPECT_EQ(std::vector<float>(set0.begin() + 6, set0.begin() + 9), (std::vector<float>{1, 1, 0}))
        << "the missing third component is 0";
    EXPECT_EQ(std::vector<float>(set0.begin() + 18, set0.begin() + 21), (std::vector<float>{1, 1, 7}));
    EXPECT_EQ(target->GetChannelMask() & TexCoord1Bit, 0u) << "no lightmap set without a scale-offset";

    MeshCombineInstance lightmapped = Instance(flat);
    // The first two numbers scale and the last two shift, so the corner (1, 1) becomes (1 * 0.5 +
    // 0.1, 1 * 0.25 + 0.2) = (0.6, 0.45). The quad has no second set of its own, so the values
    // come from set 0.
    const float scaleOffset[4] = {0.5f, 0.25f, 0.1f, 0.2f};
    std::copy(std::begin(scaleOffset), std::end(scaleOffset), lightmapped.lightmapScaleOffset);
    ASSERT_TRUE(CombineMeshes({lightmapped}, *target, true, true));
    ASSERT_NE(target->GetChannelMask() & TexCoord1Bit, 0u);
    const std::vector<float> set1 = Floats(*target, VertexChannel::TexCoord1);
    const float expected[] = {0.1f, 0.2f, 0.6f, 0.2f, 0.6f, 0.45f, 0.1f, 0.45f};
    ASSERT_EQ(set1.size(), 8u);
    for (size_t index = 0; index < 8; ++index)
        EXPECT_NEAR(set1[index], expected[index], 1e-6f) << index;
    EXPECT_EQ(Floats(*target, VertexChannel::TexCoord0), (std::vector<float>(std::begin(uv2), std::end(uv2))))
        << "set 0 stays as it was";
}

TEST_F(MeshCombineTest, ExtraStreamsTakePrecedenceAndColoursAreFilledOpaque)
{
    Mesh* quad = MakeQuad();
    Mesh* extra = MakeMesh();
    // Four positions, one for each vertex of the quad it goes with, all at 9 where the quad itself
    // stays within 0 to 1. The extra mesh has no triangles; those come from the instance's main
    // mesh.
    const Vector3f positions[] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    ASSERT_TRUE(extra->SetVertices(positions, 4));
    const ColorRGBA32 colors[] = {{10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}};
    ASSERT_TRUE(extra->SetColors32(colors, 4));
    Mesh* target = MakeMesh();
    MeshCombineInstance withExtra = Instance(quad);
    withExtra.extraStreamsMesh = extra;
    ASSERT_TRUE(CombineMeshes({withExtra, Instance(quad)}, *target, true, false));
    EXPECT_EQ(At3(Floats(*target, VertexChannel::Position), 1).x, 9.0f) << "the extra mesh's positions";
    // ExtractColors32 receives only a pointer, so the buffer must already have room for all 8
    // vertices. Entries 0 to 3 belong to the instance with the extra mesh, 4 to 7 to the plain
    // quad.
    std::vector<ColorRGBA32> combined(8);
    target->ExtractColors32(combined.data());
    EXPECT_EQ(combined[0].r, 10);
    EXPECT_EQ(combined[0].a, 40);
    EXPECT_EQ(combined[5].r, 255) << "a source without colours is opaque white";
    EXPECT_EQ(combined[5].a, 255);
}

TEST_F(MeshCombineTest, SkinsJoinWithBoneIndicesRaisedPastTheEarlierBindPoses)
{
    // The two skinned quads bring 3 + 2 = 5 bind poses, and the plain one brings none. Bones of
    // the second are raised by 3: its vertices 0 and 1, records 4 and 5, name bones 3 and 4.
    Mesh* three = MakeSkinnedQuad(3, 77);
    Mesh* two = MakeSkinnedQuad(2, 88);
    Mesh* plain = MakeQuad();
    Mesh* target = MakeMesh();
    ASSERT_TRUE(CombineMeshes({Instance(three), Instance(two), Instance(plain)}, *target, true, false));
    const SharedMeshData& data = target->GetSharedData();
    ASSERT_EQ(data.skin.Size(), 12u);
    ASSERT_EQ(data.bindPoses.Size(), 5u);
    EXPECT_EQ(data.skin[3].boneIndex[0], 0) << "vertex 3 of the first mesh names its bone 0";
    EXPECT_EQ(data.skin[4].boneIndex[0], 3);
    EXPECT_EQ(data.skin[5].boneIndex[0], 4);
    EXPECT_EQ(data.skin[5].weight[0], 1.0f);
    EXPECT_EQ(data.skin[9].weight[0], 0.0f) << "an unskinned source gets empty records";
    // Row 0, column 3 holds the x translation, which MakeSkinnedQuad sets to the bone's own index.
    // Poses 3 and 4 read 0 and 1, so they are the second mesh's poses, copied unchanged and in
    // order.
    EXPECT_EQ(data.bindPoses[3].Get(0, 3), 0.0f);
    EXPECT_EQ(data.bindPoses[4].Get(0, 3), 1.0f);
    EXPECT_EQ(std::vector<uint32_t>(target->bonePathHashes.begin(), target->bonePathHashes.end()),
              (std::vector<uint32_t>{100, 101, 102, 100, 101}));
    // Of the two root hashes, 77 and 88, the first skinned instance's is kept.
    EXPECT_EQ(target->rootBonePathHash, 77u);
    // The highest bone used is 4, so 5 is the smallest limit that passes.
    EXPECT_TRUE(target->SkinBoneIndicesBelow(5));
    EXPECT_FALSE(target->SkinBoneIndicesBelow(4));
}

TEST_F(MeshCombineTest, RefusedCombinationsLeaveTheTargetAndUnusableInstancesAreSkipped)
{
    Mesh* quad = MakeQuad();
    Mesh* target = MakeQuad("Target");
    const std::vector<uint16_t> before = Indices(*target);
    Mesh* big = MakeMesh();
    // Half the limit plus one: a single mesh of this size is accepted, but two together exceed
    // MaxMeshVertexCount by at least one.
    std::vector<Vector3f> many(MaxMeshVertexCount / 2 + 1);
    ASSERT_TRUE(big->SetVertices(many.data(), uint32_t(many.size())));

    // A combination that must fail as a whole: its instances, whether the target is readable, and
    // a piece of the message expected once.
    struct Refusal {
        const char* what;
        std::vector<MeshCombineInstance> instances;
        bool readable;
        const char* fragment;
    };
    const Refusal refusals[] = {
        {"target not readable", {Instance(quad)}, false, "not readable"},
        {"target among the instances", {Instance(quad), Instance(target)}, true, "into itself"},
        {"more vertices than 16-bit indices reach", {Instance(big), Instance(big)}, true, "at most 65535"},
    };
    // The target is never rebuilt between cases, so the vertex count and indices checked at the
    // end of each one also cover the refusals before it.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        target->cpuReadable = r.readable ? 1 : 0;
        ReportCapture reports;
        EXPECT_FALSE(CombineMeshes(r.instances, *target, true, true));
        EXPECT_EQ(reports.CountContaining({r.fragment}), 1u);
        EXPECT_EQ(target->GetVertexCount(), 4u);
        EXPECT_EQ(Indices(*target), before);
    }
    target->cpuReadable = 1;

    Mesh* locked = MakeQuad("Locked");
    // Cleared after MakeQuad has filled the mesh; here the flag is on a source, which costs just
    // that instance, while on the target it refused the whole call.
    locked->cpuReadable = 0;
    Mesh* mismatched = MakeMesh();
    // Three vertices against the quad's four: extra streams whose vertex count differs from the
    // main mesh make the instance unusable.
    ASSERT_TRUE(mismatched->SetVertices(many.data(), 3));
    MeshCombineInstance wrongExtra = Instance(quad);
    wrongExtra.extraStreamsMesh = mismatched;
    MeshCombineInstance badSubMesh = Instance(quad);
    badSubMesh.subMeshIndex = 1;
    Mesh* empty = MakeMesh();
    ReportCapture reports;
    // Of the five instances only the last is usable, so even with separate submeshes the target
    // ends with one submesh and four vertices.
    ASSERT_TRUE(CombineMeshes({Instance(locked), wrongExtra, badSubMesh, Instance(empty), Instance(quad)}, *target,
                              false, true));
    EXPECT_EQ(reports.Count(), 3u) << "one warning each; the empty mesh is skipped silently";
    EXPECT_EQ(reports.CountContaining({"Locked"}), 1u);
    EXPECT_EQ(reports.CountContaining({"submesh index 1"}), 1u);
    EXPECT_EQ(target->GetVertexCount(), 4u);
    EXPECT_EQ(target->GetSubMeshCount(), 1u);
}

TEST_F(MeshCombineTest, PresetOffsetsPlaceTheTrianglesAndNeverStoreATruncatedIndex)
{
    Mesh* quad = MakeQuad();
    DynamicArray<uint32_t> scratch(LabelTempThread);
    DynamicArray<uint16_t> out(LabelTempThread);
    uint32_t running = 0;
    MeshCombineInstance placed = Instance(quad);
    // With the flag set to true the triangles are placed at this preset offset, not at the running
    // one: 0 1 2 becomes 10 11 12. The result is the number of indices appended.
    placed.vertexOffset = 10;
    EXPECT_EQ(AppendInstanceTriangles(scratch, placed, true, running, out), 6u);
    EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end()), (std::vector<uint16_t>{10, 11, 12, 10, 12, 13}));
    EXPECT_EQ(running, 4u) << "the running offset moves past the instance";

    // The quad's vertex 3 would land on MaxMeshVertexCount + 1. The first vertices would still
    // fit, yet the instance is refused as a whole, so no partial triangles are left in the list.
    placed.vertexOffset = int32_t(MaxMeshVertexCount) - 2;
    ReportCapture reports;
    EXPECT_EQ(AppendInstanceTriangles(scratch, placed, true, running, out), 0u);
    EXPECT_EQ(out.Size(), 6u) << "nothing appended";
    EXPECT_EQ(reports.CountContaining({"16-bit"}), 1u);

    MeshCombineInstance outOfRange = Instance(quad);
    outOfRange.subMeshIndex = 4;
    EXPECT_EQ(AppendInstanceTriangles(scratch, outOfRange, false, running, out), 0u);
    // The offset was 4 after the first call and went to 8 with the instance refused for its 16-bit
    // range, whose four vertices still count. The bad submesh index adds nothing to it.
    EXPECT_EQ(running, 8u) << "an invalid instance does not move the offset";
}

}  // namespace
