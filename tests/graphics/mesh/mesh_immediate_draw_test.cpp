// Immediate mesh draws on the recording device: the submesh choice (all, clamped, negative, none,
// empty), the world matrix set and put back, the TRS form, and text meshes through the dynamic
// geometry buffer on the device type that takes them.

#include "graphics/mesh/mesh_immediate_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/vertex_format.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "tests/support/report_capture.h"

namespace {

// The recording device logs calls by slot number, and MatrixAndDrawSlots keeps just these two.
// Both constants have to match the numbers the device writes, or the order check compares
// filtered-out entries.
constexpr int32_t SetWorldMatrixSlot = 26;
constexpr int32_t DrawBuffersSlot = 69;
// One bit per vertex channel. The draws take this mask as their request, and the expected
// declaration is looked up with the same mask.
constexpr uint32_t PositionAndNormal = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal);

// Position in stream 0 and normal in stream 1, Float x3 each.
void TwoStreamLayout(ChannelInfo (&layout)[VertexChannel::Count])
{
    // Callers pass an array they have not filled, so channels not set below must be reset here to
    // count as absent.
    for (ChannelInfo& channel : layout)
        channel = ChannelInfo{};
    // The fields are stream, byte offset, format and component count. Both channels start at
    // offset 0 because each has a stream of its own.
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Normal] = {1, 0, VertexChannelFormat::Float32, 3};
}

// Holds one recording device and the meshes made on it. A test takes a mark (the size of a log on
// the device) before a draw and compares the entries added after it, so earlier draws do not
// disturb the check.
class MeshImmediateDrawTest : public ::testing::Test {
protected:
    void SetUp() override { MakeDevice(GraphicsDeviceType::Null); }
    void TearDown() override
    {
        DropMeshes();
        DropDevice();
    }
    // Meshes release their buffers through the device that made them: before it goes.
    void DropMeshes()
    {
        for (Mesh* mesh : meshes)
            delete mesh;
        // A test may drop its meshes halfway to change the device, and TearDown then runs this
        // again. Without the clear the second run would delete the same pointers twice.
        meshes.clear();
    }
    void MakeDevice(GraphicsDeviceType type)
    {
        device = CreateRecordingGraphicsDevice(type);
        // Draw calls are given no device, so the new one is set as the thread's device before a
        // mesh is made or drawn.
        SetThreadGraphicsDevice(device);
    }
    void DropDevice()
    {
        device->FrameHook();
        // The format cache goes while the device is still alive and set for the thread. The
        // thread's pointer is then cleared before the device is destroyed, so it never points at a
        // dead device.
        DestroyVertexFormatCache();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        device = nullptr;
    }

    // Four uploaded vertices 0..23 (positions, then normals) and three triangle submeshes at
    // index bytes 0, 6 and 12, with a fourth empty one when asked.
    Mesh& MakeMesh(bool withEmptySubmesh = false)
    {
        Mesh* mesh = new Mesh(Label68, CreateMode::Normal);
        // Stored at once, so the fixture deletes the mesh even when an expectation below fails.
        meshes.push_back(mesh);
        ChannelInfo layout[VertexChannel::Count];
        TwoStreamLayout(layout);
        // Four vertices of 3 + 3 floats, stream after stream: positions take values 0 to 11 and
        // normals 12 to 23. Vertex 1 thus has position 3, 4, 5 and normal 15, 16, 17, which lets a
        // test tell where each float came from.
        std::vector<float> data(24);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = float(i);
        EXPECT_TRUE(mesh->SetVertexData(layout, data.data(), 4));
        // Three 16-bit indices fill 6 bytes, so every submesh has a different first index byte,
        // and that byte alone shows which submesh was drawn.
        const uint16_t indices[3][3] = {{0, 1, 2}, {1, 2, 3}, {0, 2, 3}};
        for (const auto& submesh : indices)
            EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, submesh, 3));
        const uint16_t unused = 0;
        if (withEmptySubmesh) {
            EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, &unused, 0));
        }
        mesh->UploadGpuBuffers();
        return *mesh;
    }

    // The first index byte of each DrawBuffers since the mark, one range each.
    std::vector<uint32_t> DrawnFirstBytes(size_t mark) const
    {
        std::vector<uint32_t> out;
        // The mark is the size of bufferDraws before the draw under test. A mark of 0 takes
        // everything since the device was made.
        for (size_t i = mark; i < device->bufferDraws.size(); ++i) {
            EXPECT_EQ(device->bufferDraws[i].ranges.size(), 1u);
            out.push_back(device->bufferDraws[i].ranges[0].firstIndexByte);
        }
        return out;
    }
    // The slots of the world matrix sets and buffer draws since the call index.
    std::vector<int32_t> MatrixAndDrawSlots(size_t from) const
    {
        std::vector<int32_t> out;
        for (size_t i = from; i < device->calls.size(); ++i) {
            const int32_t slot = device->calls[i].slot;
            // Other calls logged in between are skipped, so the result shows just the order of
            // matrix sets and draws.
            if (slot == SetWorldMatrixSlot || slot == DrawBuffersSlot)
                out.push_back(slot);
        }
        return out;
    }

    RecordingGraphicsDevice* device = nullptr;
    // Owned here and deleted by DropMeshes.
    std::vector<Mesh*> meshes;
};

TEST_F(MeshImmediateDrawTest, TheSubmeshChoiceClampsUnsignedAndAMeshWithoutSubmeshesHasNone)
{
    struct Case {
        uint32_t count;
        int32_t requested;
        int32_t drawn;
    };
    // A negative request is compared as unsigned: -1 becomes 4294967295, lies past the end and
    // clamps to the last submesh, 2 of 3. With a count of 0 there is nothing to clamp to, and the
    // answer is -1 whatever was requested.
    const Case cases[] = {{3, 0, 0}, {3, 2, 2}, {3, 7, 2}, {3, -1, 2}, {3, -3, 2}, {1, 5, 0}, {0, 0, -1}, {0, -1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(SelectDrawnSubmesh(c.count, c.requested), c.drawn) << c.count << " " << c.requested;
}

TEST_F(MeshImmediateDrawTest, EverySubmeshDrawsBetweenTheWorldMatrixAndItsRestore)
{
    Mesh& mesh = MakeMesh();
    // Differs from both the identity and the drawn matrix, so a draw that put back either of those
    // would fail the comparison below.
    Matrix4x4f previous;
    previous.SetTranslationRotation(Vector3f(1, 2, 3), Quaternionf::Identity());
    device->SetWorldMatrix(previous);
    Matrix4x4f matrix;
    matrix.SetTranslationRotation(Vector3f(4, 5, 6), Quaternionf::Identity());
    // Taken after the test's own SetWorldMatrix, which would otherwise appear as an extra first
    // entry.
    const size_t from = device->calls.size();
    DrawMeshNow(PositionAndNormal, &mesh, matrix, AllSubmeshes);
    // One matrix set serves all three submeshes, and the last entry is the restore.
    EXPECT_EQ(MatrixAndDrawSlots(from),
              (std::vector<int32_t>{SetWorldMatrixSlot, DrawBuffersSlot, DrawBuffersSlot, DrawBuffersSlot,
                                    SetWorldMatrixSlot}));
    EXPECT_EQ(DrawnFirstBytes(0), (std::vector<uint32_t>{0, 6, 12}));
    EXPECT_EQ(std::memcmp(&device->GetWorldMatrix(), &previous, sizeof(Matrix4x4f)), 0);

    // The TRS form logs the same as the matrix it builds (both after the declaration is made).
    const size_t trsFrom = device->calls.size();
    DrawMeshNowTRS(PositionAndNormal, &mesh, Vector3f(4, 5, 6), Quaternionf::Identity(), AllSubmeshes);
    const size_t matrixFrom = device->calls.size();
    DrawMeshNow(PositionAndNormal, &mesh, matrix, AllSubmeshes);
    const std::string both = device->Trace(trsFrom);
    const std::string matrixTrace = device->Trace(matrixFrom);
    // The trace from trsFrom runs to the end of the log and so holds both draws. Cutting the
    // length of the second draw's trace off its tail leaves the TRS draw alone.
    EXPECT_EQ(both.substr(0, both.size() - matrixTrace.size()), matrixTrace);
}

// A mesh drawn again draws from the input it kept only while that input still holds: each step
// changes the mesh's streams (fewer, more, lost and filled again) or the request, and the draw
// must pass exactly the buffers' streams and the format's declaration, never a stale stream.
TEST_F(MeshImmediateDrawTest, ARepeatedDrawPassesTheMeshsCurrentStreamsAfterEveryChange)
{
    Mesh& mesh = MakeMesh();
    Mesh& other = MakeMesh();
    // Replaces the vertex data with one or two streams. No UploadGpuBuffers follows, so the change
    // has to reach the next draw without it. A failed ASSERT leaves just the lambda, and the test
    // goes on.
    const auto setLayout = [&](uint32_t streams) {
        ChannelInfo layout[VertexChannel::Count];
        TwoStreamLayout(layout);
        if (streams == 1)
            layout[VertexChannel::Normal] = ChannelInfo{};
        const std::vector<float> data(24, 1.0f);
        ASSERT_TRUE(mesh.SetVertexData(layout, data.data(), 4));
    };
    // Draws once and compares each recorded draw with the mesh's own buffers. The stream count is
    // passed in by the step, so a leftover stream shows up even if its buffer is still valid.
    const auto expectDrawnAsBuffersSay = [&](uint32_t requested, uint32_t streams, int32_t subMesh, const char* step) {
        SCOPED_TRACE(step);
        const size_t mark = device->bufferDraws.size();
        DrawMeshNow(requested, &mesh, Matrix4x4f(), subMesh);
        ASSERT_EQ(device->bufferDraws.size(), mark + (subMesh == AllSubmeshes ? 3u : 1u));
        // Read after the draw, since the draw may have renewed the buffers; values taken before it
        // could be out of date.
        const MeshGpuBuffers& buffers = mesh.GetGpuBuffers();
        for (size_t index = mark; index < device->bufferDraws.size(); ++index) {
            const RecordingGraphicsDevice::BufferDraw& draw = device->bufferDraws[index];
            ASSERT_EQ(draw.streams.size(), streams);
            for (uint32_t stream = 0; stream < streams; ++stream) {
                EXPECT_EQ(draw.streams[stream].buffer, buffers.streams[stream].vertexBuffer);
                EXPECT_EQ(draw.streams[stream].stride, buffers.streams[stream].stride);
            }
            EXPECT_EQ(draw.indexBuffer, buffers.indexBuffer);
            EXPECT_EQ(draw.declaration, buffers.vertexFormat->GetDeclaration(requested));
        }
        // Another mesh drawn between keeps each mesh's input its own.
        DrawMeshNow(requested, &other, Matrix4x4f(), 0);
        EXPECT_EQ(device->bufferDraws.back().streams[0].buffer, other.GetGpuBuffers().streams[0].vertexBuffer);
    };
    expectDrawnAsBuffersSay(PositionAndNormal, 2, AllSubmeshes, "first draw");
    expectDrawnAsBuffersSay(PositionAndNormal, 2, AllSubmeshes, "drawn again");
    // Going from two streams to one is the case where a kept input could still carry the old
    // normal stream.
    setLayout(1);
    expectDrawnAsBuffersSay(PositionAndNormal, 1, AllSubmeshes, "after a draw with more streams");
    expectDrawnAsBuffersSay(PositionAndNormal, 1, 1, "one submesh");
    setLayout(2);
    expectDrawnAsBuffersSay(PositionAndNormal, 2, 1, "two streams again");
    // Asking for positions alone changes the declaration, yet both streams are still passed.
    expectDrawnAsBuffersSay(1u << VertexChannel::Position, 2, AllSubmeshes, "another request");
    mesh.MarkDynamic();
    expectDrawnAsBuffersSay(PositionAndNormal, 2, AllSubmeshes, "made dynamic");
    // The next draw has to fill the buffers again before using them; the check on IsLost after it
    // confirms this for stream 0.
    device->MarkAllBuffersLost();
    expectDrawnAsBuffersSay(PositionAndNormal, 2, AllSubmeshes, "lost and filled again");
    EXPECT_FALSE(mesh.GetGpuBuffers().streams[0].vertexBuffer->IsLost());
}

// A mesh drawn again from its kept input still draws the ranges its submesh records give now:
// each step changes the records (a count without a dirty bit, new indices, six submeshes) or the
// device's strips answer.
TEST_F(MeshImmediateDrawTest, ARepeatedDrawPassesTheCurrentSubmeshRangesAfterEveryChange)
{
    Mesh& mesh = MakeMesh();
    struct Range {
        int32_t topology;
        uint32_t firstIndexByte;
        uint32_t indexCount;
        bool operator==(const Range&) const = default;
    };
    // Returns the ranges of this draw alone, in submesh order, so each step can compare the whole
    // list.
    const auto drawn = [&](const char* step) {
        SCOPED_TRACE(step);
        const size_t mark = device->bufferDraws.size();
        DrawMeshNow(PositionAndNormal, &mesh, Matrix4x4f(), AllSubmeshes);
        std::vector<Range> out;
        for (size_t i = mark; i < device->bufferDraws.size(); ++i) {
            EXPECT_EQ(device->bufferDraws[i].ranges.size(), 1u);
            const DrawRange& range = device->bufferDraws[i].ranges[0];
            out.push_back({range.topology, range.firstIndexByte, range.indexCount});
        }
        return out;
    };
    constexpr int32_t Triangles = int32_t(MeshTopology::Triangles);
    constexpr int32_t Strip = int32_t(MeshTopology::TriangleStrip);
    using Ranges = std::vector<Range>;
    EXPECT_EQ(drawn("first draw"), (Ranges{{Triangles, 0, 3}, {Triangles, 6, 3}, {Triangles, 12, 3}}));
    EXPECT_EQ(drawn("drawn again"), (Ranges{{Triangles, 0, 3}, {Triangles, 6, 3}, {Triangles, 12, 3}}));

    // The records shrink with no sign to the mesh that its buffers changed. A draw that trusted
    // its kept ranges would still draw the third submesh at byte 12.
    mesh.SetSubMeshCount(2, false);
    EXPECT_EQ(drawn("fewer submeshes, no dirty bit"), (Ranges{{Triangles, 0, 3}, {Triangles, 6, 3}}));

    // Four 16-bit indices replace the three of submesh 1: they start at byte 6, take 8 bytes and
    // end at byte 14.
    const uint16_t strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(strip, 4, 1, MeshTopology::TriangleStrip, Mesh::SetIndicesOptions::Indices16));
    // The upload appends the strip's two triangles (12 bytes) behind the 14 index bytes.
    EXPECT_EQ(drawn("new indices"), (Ranges{{Triangles, 0, 3}, {Strip, 6, 4}}));
    // With this answer the strip is drawn from its triangle copy: 4 strip indices give 2
    // triangles, so 6 indices from byte 14. Switching the answer back must bring the strip range
    // back, although the mesh itself did not change in between.
    device->answers.feature4 = true;
    EXPECT_EQ(drawn("strips drawn as triangles"), (Ranges{{Triangles, 0, 3}, {Triangles, 14, 6}}));
    device->answers.feature4 = false;
    EXPECT_EQ(drawn("strips drawn again"), (Ranges{{Triangles, 0, 3}, {Strip, 6, 4}}));

    const uint16_t triangle[3] = {1, 2, 3};
    mesh.SetSubMeshCount(6, false);
    // Submeshes 0 and 1 keep their indices. The four new ones take 6 bytes each behind byte 14, so
    // they start at 14, 20, 26 and 32; the strip's triangle copy takes no room in these offsets.
    for (uint32_t index = 2; index < 6; ++index)
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, index, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
    EXPECT_EQ(drawn("six submeshes"), (Ranges{{Triangles, 0, 3},
                                              {Strip, 6, 4},
                                              {Triangles, 14, 3},
                                              {Triangles, 20, 3},
                                              {Triangles, 26, 3},
                                              {Triangles, 32, 3}}));
    EXPECT_EQ(drawn("six drawn again").size(), 6u);
}

TEST_F(MeshImmediateDrawTest, OneSubmeshIsChosenAndEmptyOnesDrawNothing)
{
    struct Case {
        const char* what;
        bool withEmptySubmesh;
        int32_t requested;
        std::vector<uint32_t> firstBytes;
    };
    // Requests 7 and -3 both clamp to submesh 2, at byte 12. In the last case index 3 exists, so
    // it is chosen without clamping, and having no indices it gives no draw.
    const Case cases[] = {
        {"past the last", false, 7, {12}},
        {"negative", false, -3, {12}},
        {"the first", false, 0, {0}},
        {"a submesh without indices", true, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh& mesh = MakeMesh(c.withEmptySubmesh);
        // All cases share one device, so each needs its own mark.
        const size_t mark = device->bufferDraws.size();
        DrawMeshNow(PositionAndNormal, &mesh, Matrix4x4f(), c.requested);
        EXPECT_EQ(DrawnFirstBytes(mark), c.firstBytes);
    }

    Mesh& bare = MakeMesh();
    // Vertices were uploaded and stay in place; just the submesh records go. Both entry points
    // must cope with that, whether one submesh or all are requested.
    bare.SetSubMeshCount(0, false);
    const size_t mark = device->bufferDraws.size();
    DrawMeshNow(PositionAndNormal, &bare, Matrix4x4f(), 0);
    DrawMeshSubset(PositionAndNormal, &bare, AllSubmeshes);
    EXPECT_EQ(device->bufferDraws.size(), mark) << "a mesh without submeshes draws nothing";
}

// Whether the once-only registry runs depends on what started before: one report at least.
TEST_F(MeshImmediateDrawTest, ANullMeshDrawsNothingAndIsReported)
{
    // A report already given by an earlier test would be held back here. The second clear, at the
    // end, does the same for tests that follow.
    ReportOnce::Clear();
    ReportCapture reports;
    DrawMeshNow(PositionAndNormal, nullptr, Matrix4x4f(), 0);
    DrawMeshSubset(PositionAndNormal, nullptr, 0);
    const ChannelInfo noChannels[VertexChannel::Count] = {};
    VertexFormat format(noChannels, false);
    DrawMeshForText(PositionAndNormal, nullptr, format);
    EXPECT_TRUE(device->bufferDraws.empty());
    EXPECT_GE(reports.CountContaining({"given no mesh"}), 1u);
    ReportOnce::Clear();
}

TEST_F(MeshImmediateDrawTest, TextMeshesGoThroughOneDynamicChunkOnlyOnTheirDeviceType)
{
    ChannelInfo interleaved[VertexChannel::Count] = {};
    interleaved[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    // Offset 12 is the size of the three position floats before it, which makes one vertex 24
    // bytes. The mesh itself keeps two streams, so the text path has to gather them into this
    // layout.
    interleaved[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    VertexFormat format(interleaved, false);

    Mesh& plain = MakeMesh();
    DrawMeshForText(PositionAndNormal, &plain, format);
    EXPECT_EQ(DrawnFirstBytes(0), (std::vector<uint32_t>{0})) << "submesh 0 through the mesh's buffers";
    EXPECT_TRUE(device->draws.empty());

    // The type is fixed when a device is made, so trying the other path takes a new device, and
    // the old meshes have to go first.
    DropMeshes();
    DropDevice();
    MakeDevice(GraphicsDeviceType(TextThroughDynamicGeometryDeviceType));
    Mesh& text = MakeMesh();
    DrawMeshForText(PositionAndNormal, &text, format);
    EXPECT_TRUE(device->bufferDraws.empty());
    ASSERT_EQ(device->draws.size(), 1u);
    const RecordingGraphicsDevice::Draw& draw = device->draws[0];
    EXPECT_EQ(draw.stride, 24u);
    EXPECT_EQ(draw.declaration, format.GetDeclaration(PositionAndNormal));
    // All nine indices of the three submeshes arrive in one draw, whereas the path through the
    // mesh's buffers drew submesh 0 alone.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 0, 2, 3}));
    // Has to stop the test on failure: the copy below takes its length from draw.bytes, and the
    // target holds exactly 24 floats, or 96 bytes.
    ASSERT_EQ(draw.bytes.size(), 4u * 24u);
    std::vector<float> vertices(24);
    std::memcpy(vertices.data(), draw.bytes.data(), draw.bytes.size());
    for (uint32_t v = 0; v < 4; ++v) {
        for (uint32_t c = 0; c < 3; ++c) {
            // Six floats per vertex: for vertex 1, floats 6 to 8 must be 3, 4, 5 from the position
            // stream and floats 9 to 11 must be 15, 16, 17 from the normal stream.
            EXPECT_EQ(vertices[v * 6 + c], float(v * 3 + c)) << "position " << v;
            EXPECT_EQ(vertices[v * 6 + 3 + c], float(12 + v * 3 + c)) << "normal " << v;
        }
    }
}

}  // namespace
