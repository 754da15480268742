/*
 * Runs the canvas vertex fill over small hand-made meshes and compares vertices, indices, totals
 * and reference counts with values worked out by hand. MakeMesh hands the test a mesh with its
 * creating reference, and Entry takes one more for each entry that draws it. FillEntries gives the
 * entries' references back, so a count of 1 afterwards shows that none was lost or released twice,
 * and the test then drops its own. The colour cases also call FillVertices directly, which writes
 * a single entry and leaves its reference to be released by FillEntries.
 */
#include "modules/ui/canvas/ui_geometry_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "graphics/mesh/vertex_data.h"
#include "math/color_space.h"

namespace {

// A mesh of count vertices at (i, 2i, 0), with the channels of mask (colours in colourFormat),
// and the index list given.
SharedMeshData* MakeMesh(uint32_t count, uint32_t mask, uint8_t colourFormat, const std::vector<uint16_t>& indices)
{
    SharedMeshData* mesh = SharedMeshData::Create();
    ChannelFormatDim formats[VertexChannel::Count];
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    // Only the colour format differs from the defaults; it has no effect when the mask leaves
    // colours out.
    formats[VertexChannel::Color] = ChannelFormatDim{colourFormat, 4};
    uint32_t streams[VertexStreamCount];
    std::memcpy(streams, DefaultStreamMasks, sizeof(streams));
    EXPECT_TRUE(mesh->vertexData.Resize(count, mask, 0, streams, formats));
    if ((mask & (1u << VertexChannel::Position)) != 0)
        for (uint32_t i = 0; i < count; ++i) {
            // y is twice x, so each vertex can be told from the others and a swap of the two axes
            // would show.
            const float p[3] = {float(i), float(2 * i), 0.0f};
            std::memcpy(mesh->vertexData.GetChannelData(VertexChannel::Position) +
                            i * mesh->vertexData.GetChannelStride(VertexChannel::Position),
                        p, sizeof(p));
        }
    for (uint16_t index : indices) {
        // Indices are stored as bytes, low byte first, which is why entries give their first index
        // as a byte offset.
        mesh->indexBytes.PushBack(uint8_t(index & 0xFF));
        mesh->indexBytes.PushBack(uint8_t(index >> 8));
    }
    return mesh;
}

// Points into the mesh's own storage, so it is valid only for a mesh made with ColourMask. The
// caller writes four bytes or four floats there, according to the format the mesh was made with.
uint8_t* ColourAt(SharedMeshData* mesh, uint32_t vertex)
{
    return mesh->vertexData.GetChannelData(VertexChannel::Color) +
           vertex * mesh->vertexData.GetChannelStride(VertexChannel::Color);
}

// Takes a reference for the entry, which FillEntries must later release. The first index is a byte
// offset: 12 means the seventh index. Matrix and tint stay at their defaults until the test sets
// them.
UIMeshVertexJobEntry Entry(SharedMeshData* mesh, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte,
                           uint32_t indexCount, int32_t baseVertex)
{
    mesh->Retain();
    UIMeshVertexJobEntry entry;
    entry.meshData = mesh;
    entry.firstVertex = firstVertex;
    entry.vertexCount = vertexCount;
    entry.firstIndexByte = firstIndexByte;
    entry.indexCount = indexCount;
    entry.batchBaseVertex = baseVertex;
    entry.active = 1;
    return entry;
}

constexpr uint32_t PositionMask = 1u << VertexChannel::Position;
constexpr uint32_t ColourMask = 1u << VertexChannel::Color;

class UIGeometryFillTest : public ::testing::Test {
protected:
    // The active colour space is not part of the fixture and would outlast a test, so each one
    // ends by setting the same value.
    void TearDown() override { ColorSpace::SetActive(ColorSpace::NoProjectSettings); }
};

TEST_F(UIGeometryFillTest, VertexStreamLayoutIsTheSixtyByteRecord)
{
    EXPECT_EQ(UIBatching::CanvasVertexStride, 60u);
    EXPECT_EQ(UIBatching::CanvasVertexChannelMask, 0x9Fu);
    // The members follow each other without gaps: 12 bytes each for position and normal, 4 for the
    // colour, 8 for each pair of coordinates and 16 for the tangent, 60 in all. Tests that compare
    // vertices with memcmp depend on there being no padding.
    const size_t offsets[6] = {offsetof(UIMeshVertex, position), offsetof(UIMeshVertex, normal),
                               offsetof(UIMeshVertex, colour),   offsetof(UIMeshVertex, uv0),
                               offsetof(UIMeshVertex, uv1),      offsetof(UIMeshVertex, tangent)};
    EXPECT_EQ(std::vector<size_t>(offsets, offsets + 6), (std::vector<size_t>{0, 12, 24, 28, 36, 44}));
}

TEST_F(UIGeometryFillTest, ColoursAreTintedInTheirOwnChannels)
{
    struct Case {
        const char* name;
        uint8_t format;  // 0xFF: no colour channel
        // Floats in either case: for the byte format they hold whole values from 0 to 255, which
        // are cast to bytes when stored in the mesh.
        float source[4];
        bool linear;
        bool swizzle;
        float tint[4];
        uint8_t expected[4];  // bytes in memory order
    };
    // Halves round up: a tint or colour of 0.5 gives 127.5 and is written as 128. In the linear
    // case 128 is about 0.502, which linearises to 0.216 and gives 55, while alpha stays 128. In
    // the swizzled byte case the zero blue tint clears byte 0, where blue is kept, and in the
    // swizzled float case the full red ends up in byte 2.
    const std::vector<Case> cases = {
        {"no colours: white tinted", 0xFF, {}, false, false, {0.5f, 1.0f, 0.0f, 1.0f}, {128, 255, 0, 255}},
        {"float colours clamped", VertexChannelFormat::Float32, {2.0f, -1.0f, 0.5f, 1.0f}, false, false,
         {1, 1, 1, 1}, {255, 0, 128, 255}},
        {"bytes as stored", VertexChannelFormat::UNorm8, {10, 20, 30, 40}, false, false, {1, 1, 1, 1}, {10, 20, 30, 40}},
        {"linear mid-grey is linearised, not re-encoded", VertexChannelFormat::UNorm8, {128, 128, 128, 128}, true,
         false, {1, 1, 1, 1}, {55, 55, 55, 128}},
        {"swizzled bytes keep their positions", VertexChannelFormat::UNorm8, {10, 20, 30, 40}, false, true,
         {1, 1, 0, 1}, {0, 20, 30, 40}},
        {"swizzled floats are packed in device order", VertexChannelFormat::Float32, {1.0f, 0.0f, 0.0f, 1.0f}, false,
         true, {1, 1, 1, 1}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        const bool hasColour = c.format != 0xFF;
        // 0xFF is only this table's mark for no colours and must not reach the mesh, so a real
        // format is passed in its place; the mask already leaves the channel out.
        SharedMeshData* mesh = MakeMesh(1, PositionMask | (hasColour ? ColourMask : 0u),
                                        hasColour ? c.format : VertexChannelFormat::UNorm8, {0});
        if (c.format == VertexChannelFormat::Float32)
            std::memcpy(ColourAt(mesh, 0), c.source, sizeof(c.source));
        else if (c.format == VertexChannelFormat::UNorm8)
            for (int32_t i = 0; i < 4; ++i)
                ColourAt(mesh, 0)[i] = uint8_t(c.source[i]);
        UIMeshVertexJobEntry entry = Entry(mesh, 0, 1, 0, 1, 0);
        std::memcpy(entry.colour, c.tint, sizeof(c.tint));
        UIBatching::FillSettings settings;
        settings.linearColour = c.linear ? 1 : 0;
        settings.swizzle = c.swizzle ? 1 : 0;
        UIMeshVertex vertex;
        UIBatching::FillVertices(entry, 0, &vertex, settings);
        uint8_t bytes[4];
        // Read as raw memory, because the expected values are given in memory order and not by
        // channel name.
        std::memcpy(bytes, &vertex.colour, 4);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(c.expected, c.expected + 4)) << c.name;
        // With null outputs this call writes nothing and only releases the entry's reference,
        // which FillVertices left in place. Without it the mesh would outlive the Release below.
        UIBatching::FillEntries(&entry, 1, nullptr, nullptr, settings);
        mesh->Release();
    }
}

TEST_F(UIGeometryFillTest, EntriesWriteTransformedVerticesAndBaseRelativeIndices)
{
    // Holds two submeshes in one index list: the first six indices use vertices 4 to 7, the last
    // three use 0 to 2.
    SharedMeshData* mesh = MakeMesh(8, PositionMask, VertexChannelFormat::UNorm8, {4, 5, 6, 6, 7, 4, 0, 1, 2});
    std::vector<UIMeshVertexJobEntry> entries;
    // First entry: submesh of vertices 4..7, indices 0..5; second: vertices 0..2, indices 6..8.
    entries.push_back(Entry(mesh, 4, 4, 0, 6, 0));
    entries.push_back(UIMeshVertexJobEntry{});  // a nested place: writes nothing
    entries.push_back(Entry(mesh, 0, 3, 12, 3, 0));
    entries[0].matrix.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
    std::vector<UIMeshVertex> vertices(7);
    // Starts from a value no index here can have, so an index left unwritten would show.
    std::vector<uint16_t> indices(9, 0xFFFF);
    const UIBatching::FillTotals totals =
        UIBatching::FillEntries(entries.data(), 3, vertices.data(), indices.data(), UIBatching::FillSettings{});
    // The active entries add up to 4 + 3 vertices and 6 + 3 indices; the empty one between them
    // adds nothing.
    EXPECT_EQ(totals.vertices, 7u);
    EXPECT_EQ(totals.indices, 9u);
    // The first entry starts at mesh vertex 4 and is written at 0, so its index 4 becomes 0. The
    // second starts at mesh vertex 0 and is written after four vertices, so its index 0 becomes 4.
    // Both belong to a batch with base 0.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6}));
    // Mesh vertex 4 lies at (4, 8) and is moved by 100 along x. Output vertex 6 is mesh vertex 2
    // of the unmoved entry, hence its y of 4.
    EXPECT_EQ(vertices[0].position.x, 104.0f);
    EXPECT_EQ(vertices[0].position.y, 8.0f);
    EXPECT_EQ(vertices[6].position.y, 4.0f);
    // The mesh has neither normals nor tangents, so these are the defaults, which a pure
    // translation does not change.
    EXPECT_EQ(vertices[0].normal.z, UIBatching::DefaultNormalZ);
    EXPECT_EQ(vertices[0].tangent.x, 1.0f);
    EXPECT_EQ(mesh->RefCount(), 1) << "every entry's reference is released";
    mesh->Release();
}

TEST_F(UIGeometryFillTest, ConsecutiveEntriesOfOneMeshKeepTheirOwnMatrixAndTint)
{
    // One mesh drawn four times: the channel layout is shared, the turn, scale and tint are not.
    SharedMeshData* mesh = MakeMesh(1, PositionMask | ColourMask, VertexChannelFormat::UNorm8, {0});
    // The temporary array lives until the end of the full statement, so its data is still valid
    // while memcpy reads it.
    std::memcpy(ColourAt(mesh, 0), std::array<uint8_t, 4>{200, 100, 50, 255}.data(), 4);
    struct Case {
        Matrix4x4f matrix;
        float tint[4];
        Vector3f normal;
        ColorRGBA32 colour;
    };
    Matrix4x4f turned;
    turned.SetIdentity();
    turned.data[0] = 0.0f;  // a quarter turn about z: x goes to y, y to -x
    turned.data[1] = 1.0f;
    turned.data[4] = -1.0f;
    turned.data[5] = 0.0f;
    Matrix4x4f scaled;
    scaled.SetIdentity();
    // The same scale on all three axes, so dividing by the length of the first column, 2, takes it
    // out of normals and tangents completely.
    scaled.data[0] = scaled.data[5] = scaled.data[10] = 2.0f;
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    // The first and last cases are equal, with a turn and a scale in between: if anything of those
    // were kept, the last entry would differ from the first. A red of 200 under 0.5 gives 100, and
    // an alpha of 255 gives 127.5, written as 128. The normals all agree because a turn about z
    // leaves the z axis alone, so it is the tangents below that tell the matrices apart.
    const Case cases[] = {
        {moved, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, ColorRGBA32(200, 100, 50, 255)},
        {turned, {0.5f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, ColorRGBA32(100, 100, 50, 255)},
        {scaled, {1.0f, 1.0f, 1.0f, 0.5f}, {0.0f, 0.0f, -1.0f}, ColorRGBA32(200, 100, 50, 128)},
        {moved, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, ColorRGBA32(200, 100, 50, 255)},
    };
    std::vector<UIMeshVertexJobEntry> entries;
    for (const Case& test : cases) {
        entries.push_back(Entry(mesh, 0, 1, 0, 1, 0));
        entries.back().matrix = test.matrix;
        std::memcpy(entries.back().colour, test.tint, sizeof(test.tint));
    }
    std::vector<UIMeshVertex> vertices(4);
    std::vector<uint16_t> indices(4);
    UIBatching::FillEntries(entries.data(), 4, vertices.data(), indices.data(), UIBatching::FillSettings{});
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].normal, cases[i].normal) << i;
        EXPECT_EQ(vertices[i].colour, cases[i].colour) << i;
    }
    // The default tangent turns with the entry's own matrix; the scale is taken out of it.
    EXPECT_EQ(vertices[1].tangent.y, 1.0f);
    // The scaled first column is (2, 0, 0) and its length 2, so the default tangent comes out as
    // 0.5 * 2 = 1 on x.
    EXPECT_EQ(vertices[2].tangent.x, 1.0f);
    // Back on x after the turned entry had it on y, so the earlier turn was not carried along.
    EXPECT_EQ(vertices[3].tangent.x, 1.0f);
    EXPECT_EQ(vertices[0].position.x, 3.0f);
    mesh->Release();
}

TEST_F(UIGeometryFillTest, SecondBatchIndicesAreRelativeToItsBaseVertex)
{
    SharedMeshData* mesh = MakeMesh(4, PositionMask, VertexChannelFormat::UNorm8, {0, 1, 2, 0, 2, 3});
    // The same quad twice. The second entry is written at vertex 4 and opens a batch whose base is
    // also 4.
    UIMeshVertexJobEntry entries[2] = {Entry(mesh, 0, 4, 0, 6, 0), Entry(mesh, 0, 4, 0, 6, 4)};
    std::vector<UIMeshVertex> vertices(8);
    std::vector<uint16_t> indices(12);
    UIBatching::FillEntries(entries, 2, vertices.data(), indices.data(), UIBatching::FillSettings{});
    // The position and the base cancel in the second half: index 3 becomes 3 + 4 - 4 = 3. With a
    // base of 0 it would be 7.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3}));
    mesh->Release();
}

TEST_F(UIGeometryFillTest, UnreadableSourcesNeverReadOutOfTheMesh)
{
    // No position channel: the origin. A range past the mesh: zeroed vertices and indices.
    SharedMeshData* bare = MakeMesh(2, ColourMask, VertexChannelFormat::UNorm8, {0, 1});
    SharedMeshData* small = MakeMesh(2, PositionMask, VertexChannelFormat::UNorm8, {0, 1});
    // The second entry fails on both ranges: vertices 1 to 4 of a mesh that has two, and index
    // bytes 2 to 7 of a list that has four.
    UIMeshVertexJobEntry entries[2] = {Entry(bare, 0, 2, 0, 2, 0), Entry(small, 1, 4, 2, 3, 0)};
    // The translation is there to show that it is not applied: a mesh without positions yields the
    // plain origin, not (5, 5, 5).
    entries[0].matrix.SetTranslate(Vector3f(5.0f, 5.0f, 5.0f));
    // Room for 2 + 4 vertices and 2 + 3 indices: the unreadable entry keeps its full share of the
    // output.
    std::vector<UIMeshVertex> vertices(6);
    std::vector<uint16_t> indices(5, 0xFFFF);
    UIBatching::FillEntries(entries, 2, vertices.data(), indices.data(), UIBatching::FillSettings{});
    EXPECT_EQ(vertices[0].position.x, 0.0f);
    EXPECT_EQ(vertices[1].position.z, 0.0f);
    EXPECT_EQ(vertices[3].position.x, 0.0f);
    // The last three were 0xFFFF before the call, so their zeros prove that the fill wrote them
    // and did not merely skip the entry.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 0, 0, 0}));
    // The unreadable entry gives back its reference just as the readable one does.
    EXPECT_EQ(bare->RefCount(), 1);
    EXPECT_EQ(small->RefCount(), 1);
    bare->Release();
    small->Release();
}

TEST_F(UIGeometryFillTest, NullWritePointerWritesNothingAndReleasesEveryReference)
{
    SharedMeshData* mesh = MakeMesh(4, PositionMask, VertexChannelFormat::UNorm8, {0, 1, 2});
    UIMeshVertexJobEntry entries[3] = {Entry(mesh, 0, 4, 0, 3, 0), UIMeshVertexJobEntry{}, Entry(mesh, 0, 4, 0, 3, 0)};
    std::vector<uint16_t> indices(6, 0xAAAA);
    const UIBatching::FillTotals totals =
        UIBatching::FillEntries(entries, 3, nullptr, indices.data(), UIBatching::FillSettings{});
    // The totals count what was written, not what the entries ask for, which would be 8 vertices.
    EXPECT_EQ(totals.vertices, 0u);
    // A missing vertex output stops the indices too, although their buffer is valid: they would
    // refer to vertices that were never written.
    EXPECT_EQ(indices[0], 0xAAAA);
    EXPECT_EQ(mesh->RefCount(), 1);
    mesh->Release();
}

// Runs of one mesh give their references back together: over runs of two meshes, split by the
// other mesh and by an entry without a mesh, each keeps exactly its holder's reference after.
TEST_F(UIGeometryFillTest, RunsOfOneMeshReleaseEveryReferenceTheyHeld)
{
    SharedMeshData* first = MakeMesh(4, PositionMask, VertexChannelFormat::UNorm8, {0, 1, 2});
    SharedMeshData* second = MakeMesh(4, PositionMask, VertexChannelFormat::UNorm8, {0, 1, 2});
    // Run lengths differ on purpose: two entries of the first mesh, then single ones, with a
    // change of mesh or an empty entry between them. The last run ends with the list, so it has to
    // be released without another mesh following it.
    UIMeshVertexJobEntry entries[7] = {Entry(first, 0, 4, 0, 3, 0),  Entry(first, 0, 4, 0, 3, 0),
                                       Entry(second, 0, 4, 0, 3, 0), Entry(first, 0, 4, 0, 3, 0),
                                       UIMeshVertexJobEntry{},       Entry(first, 0, 4, 0, 3, 0),
                                       Entry(second, 0, 4, 0, 3, 0)};
    // The holder's reference plus one for each entry: 1 + 4 for the first mesh and 1 + 2 for the
    // second.
    EXPECT_EQ(first->RefCount(), 5);
    EXPECT_EQ(second->RefCount(), 3);
    // Six active entries of 4 vertices and 3 indices each; the empty one needs no room.
    std::vector<UIMeshVertex> vertices(24);
    std::vector<uint16_t> indices(18);
    UIBatching::FillEntries(entries, 7, vertices.data(), indices.data(), UIBatching::FillSettings{});
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(second->RefCount(), 1);
    // The pointers are cleared along with the release, so a filled entry no longer refers to a
    // mesh it has no reference to.
    for (const UIMeshVertexJobEntry& entry : entries)
        EXPECT_EQ(entry.meshData, nullptr);
    first->Release();
    second->Release();
}

// The layout most canvas meshes have (positions, byte colours or none, first coordinates) is
// filled four lanes wide; a second-coordinate channel of zeros sends the same mesh through the
// general path. Both give the same bytes, under a turned, scaled and moved matrix, for a white
// tint and for a tint on a mesh without colours.
TEST_F(UIGeometryFillTest, TheCommonLayoutFillsTheBytesTheGeneralPathFills)
{
    constexpr uint32_t Uv0Mask = 1u << VertexChannel::TexCoord0;
    constexpr uint32_t Uv1Mask = 1u << VertexChannel::TexCoord1;
    struct Case {
        uint32_t mask;
        std::array<float, 4> tint;
    };
    const Case cases[] = {{PositionMask | ColourMask | Uv0Mask, {1.0f, 1.0f, 1.0f, 1.0f}},
                          {PositionMask | Uv0Mask, {0.5f, 0.25f, 1.0f, 0.75f}},
                          {PositionMask, {1.0f, 1.0f, 1.0f, 1.0f}}};
    Matrix4x4f matrix;
    // Stored by columns: x goes to 2y, y to -2x and z to 2z, then (5, -3, 1.5) is added. Mesh
    // vertex 1 at (1, 2, 0) thus lands at (-4 + 5, 2 - 3, 1.5) = (1, -1, 1.5).
    const float turn[16] = {0.0f, 2.0f, 0.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 5.0f, -3.0f, 1.5f, 1.0f};
    std::memcpy(matrix.data, turn, sizeof(turn));
    for (const Case& c : cases) {
        std::vector<std::vector<UIMeshVertex>> outputs;
        // The first pass leaves second coordinates out and the second adds them, so outputs[0] and
        // outputs[1] are the two paths for the same case.
        for (uint32_t extra : {0u, Uv1Mask}) {
            SharedMeshData* mesh = MakeMesh(4, c.mask | extra, VertexChannelFormat::UNorm8, {0, 1, 2, 2, 3, 0});
            for (uint32_t v = 0; v < 4; ++v) {
                if ((c.mask & ColourMask) != 0) {
                    // Three of the four channels change from vertex to vertex, so a colour written
                    // to the wrong vertex of the group of four would be noticed.
                    const uint8_t bytes[4] = {uint8_t(10 * v), uint8_t(200 - v), 77, uint8_t(255 - 3 * v)};
                    std::memcpy(ColourAt(mesh, v), bytes, 4);
                }
                if ((c.mask & Uv0Mask) != 0) {
                    const float uv[2] = {0.25f * float(v), 1.0f - 0.125f * float(v)};
                    std::memcpy(mesh->vertexData.GetChannelData(VertexChannel::TexCoord0) +
                                    v * mesh->vertexData.GetChannelStride(VertexChannel::TexCoord0),
                                uv, sizeof(uv));
                }
                // Zeros are also what a mesh without this channel gets as its second coordinates,
                // so the extra channel may change the path taken but not the bytes. They are
                // written explicitly and do not depend on what Resize leaves in new storage.
                if (extra != 0)
                    std::memset(mesh->vertexData.GetChannelData(VertexChannel::TexCoord1) +
                                    v * mesh->vertexData.GetChannelStride(VertexChannel::TexCoord1),
                                0, 2 * sizeof(float));
            }
            UIMeshVertexJobEntry entry = Entry(mesh, 0, 4, 0, 6, 0);
            entry.matrix = matrix;
            std::copy(c.tint.begin(), c.tint.end(), entry.colour);
            std::vector<UIMeshVertex> vertices(4);
            std::vector<uint16_t> indices(6);
            UIBatching::FillEntries(&entry, 1, vertices.data(), indices.data(), UIBatching::FillSettings{});
            outputs.push_back(vertices);
            mesh->Release();
        }
        // Compared as raw bytes and not within a tolerance: both paths have to round alike in
        // every component.
        EXPECT_EQ(std::memcmp(outputs[0].data(), outputs[1].data(), 4 * sizeof(UIMeshVertex)), 0)
            << "channel mask " << c.mask;
    }
}

}  // namespace
