// The mesh's upload and draw setup on the recording device: the trace of each upload case, the
// release of the CPU copy, lost buffers, the draw input of a mesh with an extra-streams mesh,
// the four-slot limit and the native buffer queries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/vertex_format.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the mesh's GPU side by comparing what it asks of the device with exact call traces. The
// fixture makes a recording device the thread's device, Fill gives a local mesh six vertices and
// its submeshes, and an upload or SetupStreams then turns that CPU data into buffers and a draw
// record. Tests note the length of the device's call list before a step and read the trace from
// there, so the order of steps matters. Device, capabilities and vertex format cache outlive a
// single mesh, which is why TearDown puts them back in a fixed order.
constexpr uint32_t Dirty = MeshFlag::VerticesDirty | MeshFlag::IndicesDirty;

// A layout of count streams, one channel each: Position, Normal, TexCoord0, TexCoord1 (Float x3,
// x3, x2, x2), each at offset 0 of its stream.
void StreamLayout(uint32_t count, ChannelInfo (&layout)[VertexChannel::Count])
{
    // Fill hands over an array it has not set, so channels outside the first count must be cleared
    // here or the mesh would see leftover values as channels.
    for (ChannelInfo& channel : layout)
        channel = ChannelInfo{};
    const int32_t channels[4] = {VertexChannel::Position, VertexChannel::Normal, VertexChannel::TexCoord0,
                                 VertexChannel::TexCoord1};
    // Strides follow from these: 12, 12, 8 and 8 bytes. The 72 and 12 expected in the tests come
    // from the first, so a change here changes those numbers too.
    const uint8_t dimensions[4] = {3, 3, 2, 2};
    // count must stay within 0 to 4, the length of both tables.
    for (uint32_t stream = 0; stream < count; ++stream)
        layout[channels[stream]] = {uint8_t(stream), 0, VertexChannelFormat::Float32, dimensions[stream]};
}

// Each test gets its own fixture and device. Meshes are locals of the test body, so they are
// destroyed before TearDown runs, while the device is still the thread's device.
class MeshUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        // Restored here rather than at the end of a test, so a failed ASSERT that leaves the body
        // early cannot carry changed capabilities into the next test. Only these two fields are
        // put back; a test that changes another must restore it as well.
        GetGraphicsCaps().requiredChannels = savedCaps.requiredChannels;
        GetGraphicsCaps().defaultableChannels = savedCaps.defaultableChannels;
        // Ending the frame drops the shared mesh blocks the device still holds from uploads. This
        // and the clearing of the format cache come before the device is unset and destroyed.
        device->FrameHook();
        DestroyVertexFormatCache();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    // Six vertices over the streams given, with the submeshes given.
    static void Fill(Mesh& mesh, uint32_t streams, std::initializer_list<std::pair<int32_t, std::vector<uint16_t>>> subMeshes)
    {
        ChannelInfo layout[VertexChannel::Count];
        StreamLayout(streams, layout);
        // Ten floats a vertex is the sum of the four dimensions, 3 + 3 + 2 + 2, so the block is
        // large enough for the four-stream layout; smaller layouts use less of it.
        std::vector<float> data(6 * 10);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = float(i);
        // A failed ASSERT returns from Fill only, not from the calling test, which goes on with a
        // partly filled mesh. Calling Fill again replaces the vertex layout and adds submeshes to
        // those already there.
        ASSERT_TRUE(mesh.SetVertexData(layout, data.data(), 6));
        for (const auto& [topology, indices] : subMeshes)
            ASSERT_TRUE(mesh.AddSubMesh(topology, indices.data(), uint32_t(indices.size())));
    }

    std::vector<uint16_t> UploadedIndices(const Mesh& mesh)
    {
        GraphicsBuffer* buffer = mesh.GetGpuBuffers().indexBuffer;
        if (buffer == nullptr)
            return {};
        // The write pointer is used only to read back what the device received. The result is a
        // copy, with two bytes to an index: a 40-byte buffer gives 20 values. A mesh without an
        // index buffer gives an empty list.
        const auto* bytes = static_cast<const uint16_t*>(device->BeginBufferWrite(buffer, 0, buffer->byteSize));
        return std::vector<uint16_t>(bytes, bytes + buffer->byteSize / 2);
    }

    RecordingGraphicsDevice* device = nullptr;
    // Copied when the fixture is constructed, before SetUp and the test body, so it holds the
    // values from before the test's changes.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
};

// ---- Upload -----------------------------------------------------------------------------------

TEST_F(MeshUploadTest, EachUploadCaseLeavesItsTrace)
{
    struct Case {
        const char* name;
        int32_t topology;
        std::vector<uint16_t> indices;
        uint32_t flags;
        std::vector<uint16_t> appended;  // the triangle list after the submesh's own indices
        const char* indexUpdate;
    };
    // The third number of an update is its size in bytes: 3 indices make 6, 8 + 12 make 40, and 5
    // + 6 make 22. In the strip 0, 1, 3, 2, 2 the second triangle (1, 3, 2) is listed as 3, 1, 2
    // to keep its winding, and the third (3, 2, 2) is dropped for its repeated index.
    const Case cases[] = {
        {"Triangles", GeometryTopology::Triangles, {0, 1, 2}, 0, {}, "0, 0, 6, ptr, 1"},
        // 8 quad indices: 8 + 12 uploaded from a temporary (dataStaysValid 0).
        {"Quads", GeometryTopology::Quads, {0, 1, 2, 3, 1, 4, 5, 2}, 0, {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2},
         "0, 0, 40, ptr, 0"},
        // A strip of 5 whose last triangle repeats index 2: only the two whole triangles follow.
        {"Strip", GeometryTopology::TriangleStrip, {0, 1, 3, 2, 2}, 0, {0, 1, 3, 3, 1, 2}, "0, 0, 22, ptr, 0"},
        // The dynamic and usage bits reach every update.
        {"Hinted", GeometryTopology::Triangles, {0, 1, 2}, MeshFlag::Dynamic | MeshFlag::UsageHint, {},
         "1, 1, 6, ptr, 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(Label68, CreateMode::Normal);
        mesh.SetName(c.name);
        Fill(mesh, 1, {{c.topology, c.indices}});
        // Added after Fill and before the upload, so the bits join the dirty flags that Fill left
        // instead of replacing them.
        mesh.flags |= c.flags;
        // Cases share one device, so the trace starts here to leave out the calls of earlier
        // cases.
        const size_t from = device->calls.size();
        ASSERT_TRUE(mesh.UploadGpuBuffers());
        const std::string name = std::string("\"") + c.name + "\"";
        // Dynamic alone decides both numbers because a case sets both Dynamic and UsageHint or
        // neither. A case with only one of them needs this line extended; a mesh that is just
        // dynamic gives "1, 0".
        const std::string vertexHints = (c.flags & MeshFlag::Dynamic) != 0 ? "1, 1" : "0, 0";
        EXPECT_EQ(device->Trace(from), "63 CreateVertexBuffer()\n"
                                       "64 UpdateBuffer(ptr, " + vertexHints + ", 72, ptr, 1)\n"
                                       "171 SetBufferName(ptr, " + name + ")\n"
                                       "62 CreateIndexBuffer()\n"
                                       "64 UpdateBuffer(ptr, " + c.indexUpdate + ")\n"
                                       "171 SetBufferName(ptr, " + name + ")\n"
                                       "79 ReleaseSharedMeshData(ptr)\n");
        EXPECT_EQ(mesh.GetFlags() & Dirty, 0u);
        std::vector<uint16_t> expected = c.indices;
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(UploadedIndices(mesh), expected);
        const SubMesh& subMesh = mesh.GetSubMesh(0);
        if (!c.appended.empty()) {
            // The start is in bytes and the length in indices. For the quads the list begins at
            // byte 16 and has 12 indices; for the strip, at byte 10 with 6.
            EXPECT_EQ(subMesh.triangleFirstByte, 2 * c.indices.size());
            EXPECT_EQ(subMesh.triangleIndexCount, c.appended.size());
        }
        // The device holds the uploaded block until the frame ends.
        EXPECT_EQ(mesh.GetSharedData().RefCount(), 2);
        device->FrameHook();
        EXPECT_EQ(mesh.GetSharedData().RefCount(), 1);
    }
}

TEST_F(MeshUploadTest, EmptyIndicesAndNoVerticesReleaseTheirBuffers)
{
    Mesh mesh(Label68, CreateMode::Normal);
    Fill(mesh, 2, {{GeometryTopology::Triangles, {0, 1, 2}}});
    ASSERT_TRUE(mesh.UploadGpuBuffers());
    ASSERT_NE(mesh.GetGpuBuffers().indexBuffer, nullptr);

    mesh.SetSubMeshCount(0, false);
    // An empty channel mask with true marks the indices alone, so the trace has one delete and the
    // two vertex buffers stay untouched.
    mesh.SetDirtyFlags(0, true);
    size_t from = device->calls.size();
    mesh.UploadGpuBuffers();
    EXPECT_EQ(device->Trace(from), "67 DeleteBuffer(ptr)\n79 ReleaseSharedMeshData(ptr)\n");
    EXPECT_EQ(mesh.GetGpuBuffers().indexBuffer, nullptr);

    mesh.ResizeVertices(0, mesh.GetChannelMask());
    // Now the reverse: the channels are marked and the indices are not. The two deletes are the
    // two streams' vertex buffers, the index buffer having gone in the step before.
    mesh.SetDirtyFlags(mesh.GetChannelMask(), false);
    from = device->calls.size();
    mesh.UploadGpuBuffers();
    EXPECT_EQ(device->Trace(from), "67 DeleteBuffer(ptr)\n67 DeleteBuffer(ptr)\n79 ReleaseSharedMeshData(ptr)\n");
    for (const MeshGpuBuffers::Stream& stream : mesh.GetGpuBuffers().streams) {
        EXPECT_EQ(stream.vertexBuffer, nullptr);
        EXPECT_EQ(stream.stride, 0u);
    }
    // The vertex format remains although no buffer does: it describes the layout, which resizing
    // to zero vertices keeps.
    EXPECT_NE(mesh.GetGpuBuffers().vertexFormat, nullptr);
}

TEST_F(MeshUploadTest, UploadMeshDataKeepsOrFreesTheCpuCopy)
{
    struct Case {
        const char* name;
        bool skinned;
        uint8_t retainVertexData;
        uint8_t retainIndexData;
        bool withDevice;
        bool keepsVertices;
        bool keepsIndices;
    };
    const Case cases[] = {
        {"skinned", true, 0, 0, true, true, true},
        {"retained indices", false, 0, 1, true, false, true},
        {"retained vertices", false, 1, 0, true, true, false},
        {"released", false, 0, 0, true, false, false},
        // Without a device nothing reached one: the CPU copy is the only copy and stays.
        {"no device", false, 0, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(Label68, CreateMode::Normal);
        Fill(mesh, 1, {{GeometryTopology::Triangles, {0, 1, 2}}});
        if (c.skinned) {
            // The test writes to the shared block directly, so the mesh first takes a block of its
            // own. Skin data, one entry for each of the six vertices, is what makes this case keep
            // both copies with neither retain field set.
            mesh.UnshareVertexData();
            ASSERT_TRUE(mesh.sharedData->skin.Resize(6));
        }
        mesh.retainVertexData = c.retainVertexData;
        mesh.retainIndexData = c.retainIndexData;
        // The device is away only for the upload call and is set again right after it, before the
        // mesh is destroyed at the end of the pass.
        if (!c.withDevice)
            SetThreadGraphicsDevice(nullptr);
        mesh.UploadMeshData(true);
        SetThreadGraphicsDevice(device);
        EXPECT_EQ(mesh.cpuReadable, 0);
        // With no device the dirty bits stay set, so the data still counts as not uploaded.
        EXPECT_EQ(mesh.GetFlags() & Dirty, c.withDevice ? 0u : Dirty);
        EXPECT_EQ(mesh.GetVertexData().data != nullptr, c.keepsVertices);
        EXPECT_EQ(mesh.GetSharedData().indexBytes.Size() != 0, c.keepsIndices);
        // The layout, the vertex count and the submeshes stay whatever is freed.
        EXPECT_EQ(mesh.GetVertexCount(), 6u);
        // One stream holds Position alone, and its mask is 1. The bare 1 passed to SetupStreams
        // elsewhere is therefore a request for Position.
        EXPECT_EQ(mesh.GetChannelMask(), 1u);
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 3u);
    }
}

// ---- Lost buffers -------------------------------------------------------------------------------

TEST_F(MeshUploadTest, LostBuffersOfADynamicMeshAreFilledAgainOnTheNextSetup)
{
    Mesh dynamic(Label68, CreateMode::Normal), still(Label68, CreateMode::Normal);
    Fill(dynamic, 1, {{GeometryTopology::Triangles, {0, 1, 2}}});
    Fill(still, 1, {{GeometryTopology::Triangles, {0, 1, 2}}});
    dynamic.MarkDynamic();
    StreamSetup setup;
    // Neither mesh was uploaded beforehand; this first setup does it and clears the dirty bits, so
    // those seen after the loss come from the loss check.
    ASSERT_TRUE(dynamic.SetupStreams(setup, 1, nullptr, false));
    ASSERT_TRUE(still.SetupStreams(setup, 1, nullptr, false));
    GraphicsBuffer* indexBuffer = dynamic.GetGpuBuffers().indexBuffer;

    device->MarkAllBuffersLost();
    // Losing buffers on the device does not by itself change the mesh's flags here; this check
    // turns the loss into dirty bits, and for the dynamic mesh only.
    dynamic.CheckGpuBuffersLost();
    still.CheckGpuBuffersLost();
    EXPECT_EQ(dynamic.GetFlags() & Dirty, Dirty);
    EXPECT_EQ(still.GetFlags() & Dirty, 0u);

    // The next setup uploads again: a new vertex buffer, the index buffer refilled in place.
    const size_t from = device->calls.size();
    ASSERT_TRUE(dynamic.SetupStreams(setup, 1, nullptr, false));
    EXPECT_EQ(device->Trace(from), "67 DeleteBuffer(ptr)\n"
                                   "63 CreateVertexBuffer()\n"
                                   "64 UpdateBuffer(ptr, 1, 0, 72, ptr, 1)\n"
                                   "171 SetBufferName(ptr, \"\")\n"
                                   "64 UpdateBuffer(ptr, 1, 0, 6, ptr, 1)\n"
                                   "171 SetBufferName(ptr, \"\")\n"
                                   "79 ReleaseSharedMeshData(ptr)\n");
    EXPECT_EQ(dynamic.GetFlags() & Dirty, 0u);
    EXPECT_FALSE(dynamic.GetGpuBuffers().streams[0].vertexBuffer->IsLost());
    // The same pointer as before the loss shows that the index buffer was refilled, whereas the
    // vertex buffer was deleted and made anew.
    EXPECT_EQ(dynamic.GetGpuBuffers().indexBuffer, indexBuffer);
    EXPECT_FALSE(indexBuffer->IsLost());
    EXPECT_EQ(setup.streams[0].buffer, dynamic.GetGpuBuffers().streams[0].vertexBuffer);

    // Once the CPU copy is gone the setup no longer tries to upload.
    dynamic.UploadMeshData(true);
    device->MarkAllBuffersLost();
    const size_t released = device->calls.size();
    EXPECT_TRUE(dynamic.SetupStreams(setup, 1, nullptr, false));
    // Searched rather than compared whole: the setup may make other calls, but neither of these
    // two.
    EXPECT_EQ(device->Trace(released).find("UpdateBuffer"), std::string::npos);
    EXPECT_EQ(device->Trace(released).find("CreateVertexBuffer"), std::string::npos);
}

// ---- Draw setup -----------------------------------------------------------------------------------

TEST_F(MeshUploadTest, AnExtraMeshsStreamsFollowTheMeshsOwn)
{
    Mesh mesh(Label68, CreateMode::Normal), extra(Label68, CreateMode::Normal);
    Fill(mesh, 1, {{GeometryTopology::Triangles, {0, 1, 2}}});
    Fill(extra, 1, {});
    // The extra mesh is uploaded by hand, while the main mesh is left for SetupStreams to upload.
    extra.UploadGpuBuffers();
    StreamSetup setup;
    ASSERT_TRUE(mesh.SetupStreams(setup, 1, &extra, false));
    ASSERT_EQ(setup.streamCount, 2u);
    EXPECT_EQ(setup.indexBuffer, mesh.GetGpuBuffers().indexBuffer);
    EXPECT_EQ(setup.streams[0].buffer, mesh.GetGpuBuffers().streams[0].vertexBuffer);
    EXPECT_EQ(setup.streams[1].buffer, extra.GetGpuBuffers().streams[0].vertexBuffer);
    EXPECT_EQ(setup.streams[1].stride, 12u);
    // The declaration is the one of both formats: asking for that key again makes none.
    VertexFormat* own = mesh.GetGpuBuffers().vertexFormat;
    // The count of call 68 serves as the number of declarations made. Asking again with the extra
    // format leaves it at 1; asking without that format is a different key and adds one.
    const size_t declared = device->CountOf(68);
    EXPECT_EQ(declared, 1u);
    own->GetDeclaration(1, extra.GetGpuBuffers().vertexFormat);
    EXPECT_EQ(device->CountOf(68), declared);
    own->GetDeclaration(1);
    EXPECT_EQ(device->CountOf(68), declared + 1);

    // A required colour both meshes lack comes from a default stream after theirs.
    GetGraphicsCaps().requiredChannels = 1u << VertexChannel::Color;
    GetGraphicsCaps().defaultableChannels = 1u << VertexChannel::Color;
    StreamSetup defaulted;
    // Both the request and the capabilities name the colour. The three streams are one from the
    // mesh, one from the extra mesh and the default one last.
    ASSERT_TRUE(mesh.SetupStreams(defaulted, 1u | (1u << VertexChannel::Color), &extra, false));
    ASSERT_EQ(defaulted.streamCount, 3u);
    EXPECT_NE(defaulted.streams[2].buffer, nullptr);
    EXPECT_NE(defaulted.streams[2].buffer, defaulted.streams[1].buffer);

    // Streams only: appended to the caller's record, which keeps its index buffer.
    StreamSetup appended;
    ASSERT_TRUE(mesh.SetupStreams(appended, 1, nullptr, true));
    EXPECT_EQ(appended.indexBuffer, nullptr);
    EXPECT_EQ(appended.streamCount, 1u);
    EXPECT_EQ(appended.declaration, nullptr);

    // No vertices: false and a zeroed record.
    Mesh empty(Label68, CreateMode::Normal);
    // A stale count, beside the index buffer left from the earlier setup, shows that the failing
    // call clears the record and does not merely leave it alone.
    setup.streamCount = 3;
    EXPECT_FALSE(empty.SetupStreams(setup, 1, nullptr, false));
    EXPECT_EQ(setup.streamCount, 0u);
    EXPECT_EQ(setup.indexBuffer, nullptr);
}

// A mesh drawn again reuses the draw input it made last time only while nothing it follows from
// has changed: each step below changes one thing and the next setup must match the one made from
// scratch (the streams of the mesh's buffers, the declaration of its format for the key).
TEST_F(MeshUploadTest, ARepeatedSetupFollowsEveryChangeOfTheMeshTheRequestTheCapsAndTheDevice)
{
    Mesh mesh(Label68, CreateMode::Normal);
    Fill(mesh, 1, {{GeometryTopology::Triangles, {0, 1, 2}}});
    // The expected declaration is asked for after the setup, so asking cannot prepare it for the
    // setup under test. The comparison by pointer relies on the format returning the same
    // declaration for the same key. streams counts default streams too.
    const auto expectFresh = [&](uint32_t requested, uint32_t streams, const char* step) {
        SCOPED_TRACE(step);
        StreamSetup setup;
        ASSERT_TRUE(mesh.SetupStreams(setup, requested, nullptr, false));
        const MeshGpuBuffers& buffers = mesh.GetGpuBuffers();
        ASSERT_EQ(setup.streamCount, streams);
        EXPECT_EQ(setup.indexBuffer, buffers.indexBuffer);
        EXPECT_EQ(setup.streams[0].buffer, buffers.streams[0].vertexBuffer);
        EXPECT_EQ(setup.declaration, buffers.vertexFormat->GetDeclaration(requested));
    };
    expectFresh(1, 1, "first draw");
    expectFresh(1, 1, "the same draw again");
    // Taken after two equal draws, so a declaration made by the third would show as a higher
    // count.
    const size_t declared = device->CountOf(68);
    expectFresh(1, 1, "a third time");
    EXPECT_EQ(device->CountOf(68), declared);

    expectFresh(1u | (1u << VertexChannel::Normal), 1, "another request");
    // With no submeshes given, only the vertex data changes and the old triangle stays. The
    // request is the one of the step before, so the layout is the single difference.
    Fill(mesh, 2, {});
    expectFresh(1u | (1u << VertexChannel::Normal), 2, "a new layout uploaded by the setup");
    expectFresh(1u | (1u << VertexChannel::Color), 2, "a colour the mesh lacks");
    // The request stays the same as in the step above and the mesh is untouched. Draw input reused
    // without regard to the capabilities would still have 2 streams instead of 3.
    GetGraphicsCaps().requiredChannels = 1u << VertexChannel::Color;
    GetGraphicsCaps().defaultableChannels = 1u << VertexChannel::Color;
    expectFresh(1u | (1u << VertexChannel::Color), 3, "a colour the caps now default");
    GetGraphicsCaps().requiredChannels = savedCaps.requiredChannels;
    GetGraphicsCaps().defaultableChannels = savedCaps.defaultableChannels;
    expectFresh(1u | (1u << VertexChannel::Color), 2, "the caps put back");

    RecordingGraphicsDevice* second = CreateRecordingGraphicsDevice();
    SetThreadGraphicsDevice(second);
    StreamSetup onSecond;
    ASSERT_TRUE(mesh.SetupStreams(onSecond, 1, nullptr, false));
    // Read before the GetDeclaration call below, so the one declaration counted on the second
    // device was made by the setup itself and not by the check.
    EXPECT_EQ(second->CountOf(68), 1u);
    EXPECT_EQ(onSecond.declaration, mesh.GetGpuBuffers().vertexFormat->GetDeclaration(1));
    // The second device ends its frame and stops being the thread's device before it is destroyed;
    // the mesh lives on and is drawn with the first device again.
    second->FrameHook();
    SetThreadGraphicsDevice(device);
    DestroyGraphicsDevice(second);
    expectFresh(1, 2, "back on the first device");
}

TEST_F(MeshUploadTest, StreamsPastFourSlotsAreReportedOnceAndNotDrawn)
{
    Mesh mesh(Label68, CreateMode::Normal), extra(Label68, CreateMode::Normal);
    mesh.SetName("Body");
    extra.SetName("Extra");
    Fill(mesh, 3, {{GeometryTopology::Triangles, {0, 1, 2}}});
    Fill(extra, 2, {});
    extra.UploadGpuBuffers();
    // Reports already made in this process are forgotten first, or an earlier equal one could keep
    // this one from appearing.
    ReportOnce::Clear();
    ReportCapture reports;
    StreamSetup setup;
    // A nonzero count going in makes the zero expected after the refusal meaningful.
    setup.streamCount = 2;
    EXPECT_FALSE(mesh.SetupStreams(setup, 1, &extra, false));
    EXPECT_EQ(setup.streamCount, 0u);
    EXPECT_EQ(setup.indexBuffer, nullptr);
    EXPECT_EQ(reports.CountContaining({"'Body'", "'Extra'", "5 vertex streams", "3 of its own", "2 of the extra"}), 1u);
    EXPECT_EQ(reports.Count(), 1u);
    // Four streams fit.
    Mesh two(Label68, CreateMode::Normal);
    // Two streams of its own and the extra mesh's two make exactly four, the largest number that
    // is accepted. The record from the refused setup is used again.
    Fill(two, 2, {{GeometryTopology::Triangles, {0, 1, 2}}});
    ASSERT_TRUE(two.SetupStreams(setup, 1, &extra, false));
    EXPECT_EQ(setup.streamCount, 4u);
}

TEST_F(MeshUploadTest, NativeBufferQueriesAnswerTokensAndRefuseIndicesOutsideTheStreams)
{
    Mesh mesh(Label68, CreateMode::Normal);
    mesh.SetName("Queried");
    Fill(mesh, 2, {{GeometryTopology::Triangles, {0, 1, 2}}});
    // No upload or setup is called before these queries, yet they must answer with the stream
    // count and nonzero tokens.
    ASSERT_EQ(mesh.GetVertexBufferCount(), 2u);
    const uintptr_t first = mesh.GetNativeVertexBufferPtr(0);
    const uintptr_t second = mesh.GetNativeVertexBufferPtr(1);
    const uintptr_t indices = mesh.GetNativeIndexBufferPtr();
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(indices, 0u);
    EXPECT_NE(first, second);
    // Tokens, never the buffers' addresses.
    EXPECT_NE(first, reinterpret_cast<uintptr_t>(mesh.GetGpuBuffers().streams[0].vertexBuffer));
    EXPECT_NE(indices, reinterpret_cast<uintptr_t>(mesh.GetGpuBuffers().indexBuffer));

    ReportCapture reports;
    // One index below the range, the first one past the end for two streams, and one far outside.
    for (int32_t index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        // One capture spans the loop, so it is emptied for each index; otherwise the reports of
        // earlier passes would still be in it.
        reports.Clear();
        EXPECT_EQ(mesh.GetNativeVertexBufferPtr(index), 0u);
        // The text behind c_str() is a temporary that lives until the end of this full expression,
        // which covers the call. Moving the list into a variable would leave a dangling pointer.
        EXPECT_EQ(reports.CountContaining({"'Queried'", ("vertex buffer " + std::to_string(index)).c_str(),
                                           "has 2"}),
                  1u);
    }
}

}  // namespace
