// The mesh shapes: the triangle cache (submeshes, strips, unusable meshes, sorting, colours,
// the mesh's messages and the held shared data) and the sampling of vertices, edges and
// triangles (area weights, colour blends, normals), on small meshes made in the test.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/color.h"
#include "modules/particles/sub_emission.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/modules/particles/shape_mesh_fixture.h"

namespace {

using namespace ShapeMeshTesting;

// The areas fall in the order of the submeshes (8, 4.5, then 0.5 twice), so the expected ordinals
// hold for a cache sorted from the largest triangle down as well as for one in submesh order.
// Changing the vertices can break that agreement.
TEST_F(ShapeMeshTest, ListsAndStripsGiveOneRecordPerTriangleWithTheirSubmeshOrdinal)
{
    // Submesh 0: two triangles of areas 8 and 4.5; submesh 1: a strip of 5 whose middle
    // window repeats an index, two triangles of area 0.5.
    const std::vector<Vertex> vertices = {At(0, 0, 0), At(4, 0, 0), At(0, 4, 0), At(10, 0, 0), At(13, 0, 0),
                                          At(10, 3, 0), At(20, 0, 0), At(21, 0, 0), At(20, 1, 0), At(21, 1, 0)};
    // The strip's windows are (6, 7, 8), (7, 8, 7) and (8, 7, 9). The middle one names vertex 7
    // twice and must give no record, so the strip adds two triangles and the cache holds four, not
    // five.
    Mesh* mesh = MakeMesh(vertices, {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}},
                                     {MeshTopology::TriangleStrip, {6, 7, 8, 7, 9}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.resolvedMesh, mesh);
    ASSERT_EQ(shape.triangles.Size(), 4u);
    const int16_t ordinals[4] = {0, 0, 1, 1};
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(shape.triangles[t].submeshOrdinal, ordinals[t]) << t;
    EXPECT_FLOAT_EQ(shape.triangles[0].area, 8.0f);
    // The sum is 13.5. The skipped strip window has no area, so it could not show here; the record
    // count above is what catches it.
    EXPECT_FLOAT_EQ(shape.totalArea, 8.0f + 4.5f + 0.5f + 0.5f);
    EXPECT_EQ(shape.submeshColors.Size(), 2u);

    // With a single submesh chosen, ordinals count from 0 again: they index submeshColors, which
    // then has one entry, and are not submesh numbers of the mesh. Submesh 1 of the mesh therefore
    // gets ordinal 0.
    shape.useSingleSubmesh = 1;
    shape.submeshIndex = 1;
    shape.RebuildTriangleCache();
    ASSERT_EQ(shape.triangles.Size(), 2u);
    EXPECT_EQ(shape.triangles[0].submeshOrdinal, 0);
    EXPECT_EQ(shape.submeshColors.Size(), 1u);
    // An index a script stored past the submeshes is clamped at use and kept.
    shape.submeshIndex = 9;
    // The mesh has submeshes 0 and 1, so the stored 9 is used as 1 and the strip's two triangles
    // come back. The rebuild must not write the clamped value into the field.
    shape.RebuildTriangleCache();
    EXPECT_EQ(shape.triangles.Size(), 2u);
    EXPECT_EQ(shape.submeshIndex, 9);
}

// Unlike a cache rebuild, Validate writes the clamped index back into the field. The upper limit
// comes from the mesh, which is why the test first makes sure that one is resolved: three
// submeshes turn 9 into 2.
TEST_F(ShapeMeshTest, ValidationClampsTheSubmeshIndexOnceAMeshIsResolved)
{
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2}},
                                           {MeshTopology::Triangles, {3, 4, 5}},
                                           {MeshTopology::Triangles, {0, 1, 2}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.resolvedMesh, mesh);
    shape.submeshIndex = 9;
    shape.Validate();
    EXPECT_EQ(shape.submeshIndex, 2);
}

// One bad submesh or index rejects the mesh as a whole. The valid triangle (0, 1, 2) that both
// cases also contain must not survive in the cache, and the total area has to be zero along with
// it.
TEST_F(ShapeMeshTest, AMeshWithALineSubmeshOrAnIndexPastItsVerticesIsUnusable)
{
    const std::vector<Vertex> vertices = TwoTriangles();
    struct Case {
        const char* what;
        std::vector<SubMeshSpec> subMeshes;
    };
    // The six vertices have indices 0 to 5, so 60 is out of range while the five other indices
    // beside it are valid.
    const Case cases[] = {
        {"a line submesh", {{MeshTopology::Triangles, {0, 1, 2}}, {MeshTopology::Lines, {3, 4}}}},
        {"an index past the vertices", {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 60}}}},
    };
    for (const Case& c : cases) {
        Mesh* mesh = MakeMesh(vertices, c.subMeshes);
        ParticleSystem* system = SystemOn(mesh);
        ParticleShape& shape = system->shape;
        EXPECT_EQ(shape.resolvedMesh, nullptr) << c.what;
        EXPECT_EQ(shape.triangles.Size(), 0u) << c.what;
        EXPECT_EQ(shape.totalArea, 0.0f) << c.what;
        // Emission from an unusable mesh must leave the particles where they were. Neither
        // triangle touches x = 0 (one spans -3 to -1, the other 10 to 12), so an x of exactly 0
        // proves that no particle was placed.
        EmitInto(shape, 8);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(Position(i).x, 0.0f) << c.what;
    }
}

TEST_F(ShapeMeshTest, AMeshWithoutThreeFloatPositionsIsUnusableAndOneWithoutSubmeshesHasNoTriangles)
{
    struct Case {
        const char* what;
        uint8_t format;
        uint8_t dimension;
    };
    // Each case breaks one half of the requirement: the first has the right format with too few
    // components, the second has three components in the wrong format.
    for (const Case& c : {Case{"two float components", VertexChannelFormat::Float32, 2},
                          Case{"half floats", VertexChannelFormat::Float16, 3}}) {
        ChannelInfo layout[VertexChannel::Count];
        layout[VertexChannel::Position] = {0, 0, c.format, c.dimension};
        // Twelve bytes for each of the six vertices is room enough for both layouts, which need
        // less. The fill is not zero, so a particle placed from these bytes would leave the origin
        // and fail the check below.
        const std::vector<uint8_t> bytes(6 * 12, 0x3C);
        Mesh* mesh = MakeMeshWithLayout(layout, bytes, 6, {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}});
        ParticleSystem* system = SystemOn(mesh);
        ParticleShape& shape = system->shape;
        EXPECT_EQ(shape.resolvedMesh, nullptr) << c.what;
        EXPECT_EQ(shape.triangles.Size(), 0u) << c.what;
        EmitInto(shape, 8);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(Magnitude(Position(i)), 0.0f) << c.what;
    }

    // This mesh has good vertices but no submesh, so there is nothing to build triangles or
    // submesh colours from.
    Mesh* bare = MakeMesh(TwoTriangles(), {});
    ParticleSystem* system = SystemOn(bare);
    ParticleShape& shape = system->shape;
    EXPECT_EQ(shape.triangles.Size(), 0u);
    EXPECT_EQ(shape.submeshColors.Size(), 0u);
    // The default box, not the vertices' box.
    EXPECT_EQ(Magnitude(shape.meshBounds.center), 0.0f);
    EXPECT_EQ(Magnitude(shape.meshBounds.extents), 0.0f);
    // With an empty cache there is no triangle to pick, and the pass has to run through without
    // moving a particle.
    EmitInto(shape, 8);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Magnitude(Position(i)), 0.0f);
}

TEST_F(ShapeMeshTest, AZeroAreaTriangleStaysAtTheEndAndColoursTurnWhiteWithMeshColoursOff)
{
    // Vertices 0, 1 and 2 lie on the x axis, so the first triangle has no area; the second, (0, 1,
    // 3), has 0.5. The flat one is listed first on purpose: finding it in slot 1 shows that the
    // cache puts larger triangles first and does not drop empty ones.
    Mesh* mesh = MakeMesh({At(0, 0, 0), At(1, 0, 0), At(2, 0, 0), At(0, 1, 0)},
                          {{MeshTopology::Triangles, {0, 1, 2, 0, 1, 3}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.triangles.Size(), 2u);
    EXPECT_EQ(shape.triangles[1].area, 0.0f);
    // The third index tells the two triangles apart: 2 belongs to the flat one, 3 to the other.
    EXPECT_EQ(shape.triangles[1].index2, 2);
    // A marker colour goes in first, so that white afterwards can come from nothing but the
    // rebuild.
    shape.submeshColors[0] = 0x12345678u;
    shape.useMeshColors = 0;
    shape.RebuildTriangleCache();
    EXPECT_EQ(shape.submeshColors[0], ParticleShape::White);
}

// A sub-emitter child whose own pass has ended (its mesh let go) still places the particles
// of its records on its mesh, and lets the mesh go again after the spawn.
TEST_F(ShapeMeshTest, ASubEmitterChildPlacesOnItsMeshAfterItsOwnPassHasEnded)
{
    // The triangle covers x >= 0, y >= 0 and x + y <= 1 in the plane z = 0, which are the limits
    // checked for each particle below.
    Mesh* mesh = MakeMesh({At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {{MeshTopology::Triangles, {0, 1, 2}}});
    ParticleSystem* child = SystemOn(mesh);
    // The child emits nothing by itself, so the 16 particles counted at the end all come from the
    // parent's record.
    child->emission.enabled = 0;
    // In world space the child's stored positions can be compared directly with the record's
    // position.
    child->GetMain().simulationSpace = MainModule::WorldSpace;
    child->shape.meshMode = int32_t(MeshEmissionMode::Triangle);
    // A full update of the child, begun and finished, brings about the starting condition: its
    // shape no longer holds the mesh's shared data.
    child->PreUpdate(0.02f, true);
    child->PostUpdate();
    ASSERT_EQ(child->shape.sharedData, nullptr);

    ParticleSystem* parent = MakeSystem("parent");
    // The parent's own emission is off too, so the record written by hand below is the one under
    // test.
    parent->emission.enabled = 0;
    parent->shape.enabled = 0;
    parent->subEmitters->enabled = 1;
    SubEmitterEntry entry;
    entry.emitter.instanceId = child->GetInstanceId();
    entry.kind = int32_t(SubEmitterKind::Birth);
    parent->subEmitters->entries.PushBack(entry);
    // The record has to be added between the parent's two update calls: after PreUpdate there is
    // room for it, and PostUpdate is what turns it into particles of the child.
    parent->PreUpdate(0.02f, true);
    ParticleSystemState& state = parent->GetState();
    ASSERT_GE(state.subEmissionCapacity, 1u);
    // Taking the slot also raises the count, without which the record would not be seen. The slot
    // is then reset before its fields are filled, so no old values remain in it.
    SubEmissionRecord& record = state.subEmissions[state.subEmissionCount++];
    record = SubEmissionRecord{};
    record.emissionState.Reset(3);
    record.position[0] = 10.0f;
    record.color = 0xFFFFFFFFu;
    record.size[0] = record.size[1] = record.size[2] = 1.0f;
    record.count = 16;
    parent->PostUpdate();

    ASSERT_EQ(child->ParticleCount(), 16u);
    const ParticleData& data = child->GetData();
    float spread = 0.0f;
    for (uint32_t i = 0; i < 16; ++i) {
        // The record sits at x = 10, so taking 10 off gives the place on the child's triangle.
        const float x = data.position[0].Floats()[i] - 10.0f;
        const float y = data.position[1].Floats()[i];
        EXPECT_NEAR(data.position[2].Floats()[i], 0.0f, 1e-5f) << "particle " << i;
        EXPECT_GE(x, -1e-5f) << "particle " << i;
        EXPECT_GE(y, -1e-5f) << "particle " << i;
        EXPECT_LE(x + y, 1.0f + 1e-5f) << "particle " << i;
        // If each particle stayed at the record's position, x + y would be 0 for all of them and
        // would still pass the limits above. The largest sum rules that out.
        spread = std::max(spread, x + y);
    }
    EXPECT_GT(spread, 0.1f) << "placed over the triangle, not at the record's position";
    EXPECT_EQ(child->shape.sharedData, nullptr);
}

// The shape is registered with its mesh as a user. This test follows the messages it gets that
// way, for an edit and for the mesh's destruction, and then the reference that an emission pass
// takes on the shared data.
TEST_F(ShapeMeshTest, MeshMessagesRebuildOrForgetAndAPassHoldsOneReference)
{
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.triangles.Size(), 1u);
    // An edit tells the users: the cache follows.
    const uint16_t both[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), both, 6));
    // The new submesh repeats the triangle already present and adds the other, so the cache must
    // grow from one record to three: triangles are counted per submesh, even when they coincide.
    mesh->SetDirtyFlags(0, true);
    EXPECT_EQ(shape.triangles.Size(), 3u);

    // The count is compared with its value before the pass, because the shape is not the sole
    // holder of the shared data.
    const int32_t before = mesh->GetSharedData().RefCount();
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.PrepareEmission(identity);
    EXPECT_EQ(mesh->GetSharedData().RefCount(), before + 1);
    // A second preparation without an end between must not take another reference. Otherwise the
    // single EndEmission below would leave the count one too high and keep the data alive.
    shape.PrepareEmission(identity);
    EXPECT_EQ(mesh->GetSharedData().RefCount(), before + 1);
    shape.EndEmission();
    EXPECT_EQ(mesh->GetSharedData().RefCount(), before);

    // The destroyed mesh must be forgotten at once, and the shape's node must leave the list of
    // users, or both would refer to freed memory.
    DestroyObjectById(mesh->GetInstanceId());
    EXPECT_EQ(shape.resolvedMesh, nullptr);
    EXPECT_FALSE(shape.meshUser.IsInList());
    // A later pass must not bring the mesh back, and has no shared data to hold.
    shape.PrepareEmission(identity);
    EXPECT_EQ(shape.resolvedMesh, nullptr);
    EXPECT_EQ(shape.sharedData, nullptr);
}

TEST_F(ShapeMeshTest, ReleasingTheScenesResourcesLeavesTheMeshUntilTheNextPass)
{
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_TRUE(shape.meshUser.IsInList());
    // The shape lets go of the mesh in the same way as when the mesh is destroyed, but here the
    // mesh lives on, so the next preparation can find it again and register as its user once more.
    system->ReleaseSceneResources();
    EXPECT_FALSE(shape.meshUser.IsInList());
    EXPECT_EQ(shape.resolvedMesh, nullptr);
    Matrix4x4f identity;
    identity.SetIdentity();
    shape.PrepareEmission(identity);
    EXPECT_EQ(shape.resolvedMesh, mesh);
    EXPECT_TRUE(shape.meshUser.IsInList());
    shape.EndEmission();
}

// ---- Sampling -----------------------------------------------------------------------------------

TEST_F(ShapeMeshTest, CornerColoursBlendByTruncatedWeightBytesWithoutPassing255)
{
    // The weights add up to 1, but cutting each one down to a byte loses a little, so white comes
    // out as 254 (0xFE) in each channel instead of 255.
    const uint32_t white[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const float weights[3] = {0.34f, 0.33f, 0.33f};
    EXPECT_EQ(ParticleShape::BlendCornerColors(white, weights), 0xFEFEFEFEu);
    // These weights add up to 2. Each channel has to stop at 255; a plain sum would overflow into
    // the neighbouring channel of the packed word.
    const float full[3] = {1.0f, 1.0f, 0.0f};
    EXPECT_EQ(ParticleShape::BlendCornerColors(white, full), 0xFFFFFFFFu);
}

TEST_F(ShapeMeshTest, AreaWeightsSplitTrianglesAndEdgesAsTheModeSays)
{
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    shape.Reseed(2024u);
    const uint32_t n = 100000;
    struct Case {
        MeshEmissionMode mode;
        double largerShare;
    };
    // The areas are 3 and 1, so the larger triangle should get 3 / 4 of the particles in triangle
    // and edge mode. Vertex mode ignores area: each triangle owns three of the six vertices, which
    // gives one half.
    for (const Case& c : {Case{MeshEmissionMode::Triangle, 0.75}, Case{MeshEmissionMode::Edge, 0.75},
                          Case{MeshEmissionMode::Vertex, 0.5}}) {
        shape.meshMode = int32_t(c.mode);
        EmitInto(shape, n);
        uint32_t larger = 0;
        // Any x between -1 and 10 separates the triangles, since the larger one ends at -1 and the
        // smaller one starts at 10.
        for (uint32_t i = 0; i < n; ++i)
            larger += Position(i).x < 5.0f ? 1u : 0u;
        // For 100000 independent draws the standard deviation of the share is about 0.0015, so
        // 0.01 leaves ample room, and the fixed seed makes the result repeatable.
        EXPECT_NEAR(double(larger) / n, c.largerShare, 0.01) << int(c.mode);
    }
}

TEST_F(ShapeMeshTest, EdgeModeGivesEveryEdgeAThirdWhateverItsLength)
{
    // Edges 0-1 (length 100), 1-2 and 2-0.
    Mesh* mesh = MakeMesh({At(0, 0, 0), At(100, 0, 0), At(0, 1, 0)}, {{MeshTopology::Triangles, {0, 1, 2}}});
    // Edges 0-1 and 1-2 are about 100 long and 2-0 is 1 long. A choice weighted by length would
    // give the short edge about 0.5 percent of the particles, far from the third expected here.
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    shape.meshMode = int32_t(MeshEmissionMode::Edge);
    const uint32_t n = 30000;
    EmitInto(shape, n);
    uint32_t onBase = 0;
    uint32_t onSide = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Vector3f p = Position(i);
        // Edge 0-1 lies on y = 0 and edge 2-0 on x = 0; what matches neither is on the slanted
        // edge 1-2. A particle at the shared corner counts for the base, as that is tested first.
        if (std::fabs(p.y) < 1e-6f)
            ++onBase;
        else if (std::fabs(p.x) < 1e-6f)
            ++onSide;
    }
    EXPECT_NEAR(double(onBase) / n, 1.0 / 3.0, 0.01);
    EXPECT_NEAR(double(onSide) / n, 1.0 / 3.0, 0.01);
}

TEST_F(ShapeMeshTest, WithoutNormalsParticlesTakeTheDefaultNormalAndTheOffsetMovesAlongIt)
{
    // The last argument leaves the normal channel out of the layout, so the normals stored in the
    // test's vertices never reach the mesh.
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}}, false);
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    shape.meshMode = int32_t(MeshEmissionMode::Triangle);
    shape.normalOffset = 0.5f;
    EmitInto(shape, 64, 2.0f);
    const float* n = ParticleShape::DefaultNormal;
    for (uint32_t i = 0; i < 64; ++i) {
        // The triangles lie in z = 0, so the whole z comes from the offset of 0.5 along the
        // normal. The velocity started as (0, 0, 2); it must turn to the normal's direction and
        // keep its speed of 2.
        EXPECT_NEAR(Position(i).z, 0.5f * n[2], 1e-6f);
        EXPECT_NEAR(Velocity(i).x, 2.0f * n[0], 1e-5f);
        EXPECT_NEAR(Velocity(i).z, 2.0f * n[2], 1e-5f);
    }
}

TEST_F(ShapeMeshTest, VertexColoursTintAndTheColourOrderFlagSwapsRedAndBlue)
{
    std::vector<Vertex> vertices = TwoTriangles();
    for (Vertex& v : vertices) {
        v.color[0] = 255;
        v.color[1] = 0;
        v.color[2] = 0;
        v.color[3] = 255;
    }
    Mesh* mesh = MakeMesh(vertices, {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}}, true, true);
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    EmitInto(shape, 8);
    // Red is the lowest byte of the packed word and alpha the highest, so (255, 0, 0, 255) reads
    // 0xFF0000FF. With the flag set, the 255 moves to the blue byte and gives 0xFFFF0000.
    EXPECT_EQ(data.color.Words()[0], 0xFF0000FFu);
    // The flag is changed on the mesh without a call to RebuildTriangleCache, and the next pass
    // must still follow it.
    mesh->flags |= MeshFlag::ColorsSwizzled;
    EmitInto(shape, 8);
    EXPECT_EQ(data.color.Words()[0], 0xFFFF0000u);
    shape.useMeshColors = 0;
    shape.RebuildTriangleCache();
    // EmitInto makes the particles white again before each pass, so tints do not build up, and
    // white here means that no vertex colour was applied.
    EmitInto(shape, 8);
    EXPECT_EQ(data.color.Words()[0], 0xFFFFFFFFu);
}

TEST_F(ShapeMeshTest, FloatVertexColoursAreClampedToBytesAndFollowTheColourOrderFlag)
{
    // Position, normal and a float colour of (2, 0, -1, 1) per vertex.
    ChannelInfo layout[VertexChannel::Count];
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Color] = {0, 24, VertexChannelFormat::Float32, 4};
    const std::vector<Vertex> vertices = TwoTriangles();
    // The stride is 40 bytes: 12 for the position, 12 for the normal and 16 for four floats. The
    // first copy takes 24 bytes of the vertex, which stops short of its byte colour, and the float
    // colour follows.
    std::vector<uint8_t> bytes(vertices.size() * 40);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const float color[4] = {2.0f, 0.0f, -1.0f, 1.0f};
        std::memcpy(bytes.data() + i * 40, &vertices[i], 24);
        std::memcpy(bytes.data() + i * 40 + 24, color, 16);
    }
    Mesh* mesh = MakeMeshWithLayout(layout, bytes, uint32_t(vertices.size()),
                                    {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}});
    ParticleSystem* system = SystemOn(mesh);
    ParticleShape& shape = system->shape;
    ASSERT_EQ(shape.resolvedMesh, mesh);
    // Vertex mode: each particle takes one vertex's colour unblended.
    shape.meshMode = int32_t(MeshEmissionMode::Vertex);
    EmitInto(shape, 8);
    // The 2 is clamped to 255 and the -1 to 0, so neither wraps round when converted. The swap of
    // red and blue then applies to the clamped colour.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(data.color.Words()[i], ColorRGBA32(255, 0, 0, 255).Word()) << i;
    mesh->flags |= MeshFlag::ColorsSwizzled;
    EmitInto(shape, 8);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(data.color.Words()[i], ColorRGBA32(0, 0, 255, 255).Word()) << i;
}

TEST_F(ShapeMeshTest, SubmeshesPastTheRenderersMaterialsTintWhite)
{
    // Submesh 0 is the triangle at x < 0, submesh 1 the one at x > 10; one material, red.
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2}}, {MeshTopology::Triangles, {3, 4, 5}}});
    Entity* entity = Entity::CreateWithComponents("drawn", {"Transform", "MeshRenderer"});
    auto* renderer = static_cast<MeshRenderer*>(entity->QueryComponentByTypeRange(MeshRenderer::typeRecord));
    ASSERT_NE(renderer, nullptr);
    renderer->SetMeshRef(ObjectRef{mesh->GetInstanceId()});
    auto* material = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label68, CreateMode::Normal));
    material->SetShader(nullptr);
    material->SetColor(ShaderPropertyNameToID("_Color"), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // One material slot for two submeshes leaves submesh 1 without a material, which is the case
    // under test.
    renderer->SetMaterialCount(1);
    renderer->SetMaterialRefAt(material->GetInstanceId(), 0);

    ParticleSystem* system = MakeSystem();
    ParticleShape& shape = system->shape;
    shape.type = int32_t(ParticleShapeType::MeshRendererSurface);
    // The type and the renderer's id have to be set before Attach, which resolves the mesh through
    // that renderer.
    shape.meshRenderer.instanceId = renderer->GetInstanceId();
    shape.meshMode = int32_t(MeshEmissionMode::Triangle);
    shape.Attach(*system, 5u);
    ASSERT_EQ(shape.resolvedMesh, mesh);
    EmitInto(shape, 64);
    ASSERT_EQ(shape.submeshColors.Size(), 2u);
    const uint32_t red = ColorRGBA32(255, 0, 0, 255).Word();
    EXPECT_EQ(shape.submeshColors[0], red);
    EXPECT_EQ(shape.submeshColors[1], ParticleShape::White);
    uint32_t reds = 0;
    for (uint32_t i = 0; i < 64; ++i) {
        // The position tells which submesh a particle landed on, so this checks that its colour
        // and its place come from the same triangle.
        EXPECT_EQ(data.color.Words()[i], Position(i).x < 5.0f ? red : ParticleShape::White) << i;
        reds += data.color.Words()[i] == red ? 1u : 0u;
    }
    // Both colours must occur, or the loop would have tested one submesh alone. With areas of 3
    // and 1, about 48 of the 64 particles should be red.
    EXPECT_GT(reds, 0u);
    EXPECT_LT(reds, 64u);
}

TEST_F(ShapeMeshTest, EmissionFromARenderersMeshFollowsThatRendererWithItsFullScale)
{
    Mesh* mesh = MakeMesh(TwoTriangles(), {{MeshTopology::Triangles, {0, 1, 2, 3, 4, 5}}});
    Entity* drawn = Entity::CreateWithComponents("drawn", {"Transform", "MeshRenderer"});
    auto* meshRenderer = static_cast<MeshRenderer*>(drawn->QueryComponentByTypeRange(MeshRenderer::typeRecord));
    ASSERT_NE(meshRenderer, nullptr);
    meshRenderer->SetMeshRef(ObjectRef{mesh->GetInstanceId()});
    drawn->GetTransform()->SetPosition(Vector3f(5, 0, 0));
    drawn->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    Entity* bone = nullptr;
    SkinnedMeshRenderer* skinned = MakeSkinned(mesh, 0, bone);
    ASSERT_NE(skinned, nullptr);
    skinned->GetEntity()->GetTransform()->SetPosition(Vector3f(0, 3, 0));

    ParticleSystem* system = MakeSystem();
    system->GetMain().scalingMode = MainModule::LocalScaling;
    // The two renderers and the system stand on different axes, so the origin of the emission
    // matrix tells which transform was used.
    system->GetEntity()->GetTransform()->SetPosition(Vector3f(0, 0, -7));
    ParticleShape& shape = system->shape;
    struct Case {
        const char* what;
        ParticleShapeType type;
        int32_t renderer;
        Vector3f origin;
        float scale;
    };
    // The last two cases must fall back to the system's own transform: one has no renderer to
    // follow, the other has a valid renderer id but a shape type that takes its mesh directly. The
    // type decides, not the id.
    const Case cases[] = {
        {"a mesh renderer", ParticleShapeType::MeshRendererSurface, meshRenderer->GetInstanceId(), Vector3f(5, 0, 0),
         2.0f},
        // Without a root bone the skinned renderer's own transform.
        {"a skinned renderer", ParticleShapeType::SkinnedMeshSurface, skinned->GetInstanceId(), Vector3f(0, 3, 0),
         1.0f},
        {"no renderer", ParticleShapeType::MeshRendererSurface, 0, Vector3f(0, 0, -7), 1.0f},
        {"a mesh", ParticleShapeType::MeshSurface, meshRenderer->GetInstanceId(), Vector3f(0, 0, -7), 1.0f},
    };
    for (const Case& c : cases) {
        shape.type = int32_t(c.type);
        // The same id goes into both fields, so the shape type alone selects which of them is
        // read.
        shape.meshRenderer.instanceId = c.renderer;
        shape.skinnedMeshRenderer.instanceId = c.renderer;
        system->ComputeMatrices();
        const ParticleSystemState& state = system->GetState();
        // Elements 12 to 14 hold the translation. None of the transforms is rotated, so element 0
        // is simply the scale along x: 2 for the mesh renderer, 1 for the others.
        const float* m = state.emissionMatrix.data;
        EXPECT_NEAR(m[12], c.origin.x, 1e-5f) << c.what;
        EXPECT_NEAR(m[13], c.origin.y, 1e-5f) << c.what;
        EXPECT_NEAR(m[14], c.origin.z, 1e-5f) << c.what;
        EXPECT_NEAR(m[0], c.scale, 1e-5f) << c.what;
        // The renderer's scale must reach the particle size as well as the matrix, while the
        // shape's own scale stays at 1 so that the factor of 2 is not applied twice.
        EXPECT_NEAR(state.particleScale.x, c.scale, 1e-5f) << c.what;
        EXPECT_EQ(state.shapeScale.x, 1.0f) << c.what;
    }
}

}  // namespace
