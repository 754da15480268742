// One frame of dynamic batches on the OpenGL device on headless Mesa: three runs of small
// coloured fixture meshes (triangle lists, quads, and strips of odd and even length, joined by
// degenerate indices) drawn by DrawMeshNodesBatched equal their golden image.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "render/batched_node_draw.h"
#include "tests/graphics/opengl_frame_test.h"
#include "tests/support/report_capture.h"

namespace {

// Draws nine small meshes as three batched runs and compares the resulting frame with a stored
// image. AddMeshNode builds a mesh, its draw record and a node that points at both, and the
// fixture keeps all three alive past the draws. The test fills the nodes, clears, sets the camera,
// submits one run per row and presents before it reads the frame. Runs name their nodes by index,
// so the order of the AddMeshNode calls decides which meshes share a run.
struct ColoredVertex {
    float position[3];
    uint8_t color[4];
};
// The colour channel is declared at byte offset 12, so the struct must be twelve bytes of position
// and four of colour, without padding.
static_assert(sizeof(ColoredVertex) == 16);

class DynamicBatchFrame : public OpenGLFrameTest {
protected:
    // The draw records were initialised from the meshes, so they are released before the meshes
    // are destroyed.
    void ReleaseDeviceObjects() override
    {
        for (MeshRenderData& record : records)
            record.Release();
        meshes.clear();
        DestroyVertexFormatCache();
    }

    // A mesh of the vertices and one submesh, uploaded, keeping its CPU copy; and its node.
    void AddMeshNode(int32_t topology, const std::vector<ColoredVertex>& vertices, const std::vector<uint16_t>& indices,
                     float x, float y)
    {
        meshes.push_back(std::make_unique<Mesh>(Label68, CreateMode::Normal));
        Mesh& mesh = *meshes.back();
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        layout[VertexChannel::Color] = {0, 12, VertexChannelFormat::UNorm8, 4};
        ASSERT_TRUE(mesh.SetVertexData(layout, vertices.data(), uint32_t(vertices.size())));
        ASSERT_TRUE(mesh.AddSubMesh(topology, indices.data(), uint32_t(indices.size())));
        mesh.SetKeepsCpuVertices(true);
        mesh.UploadGpuBuffers();
        records.emplace_back();
        records.back().Init(mesh, nullptr, 0);
        RenderNode node;
        node.worldMatrix.SetTranslate(Vector3f(x, y, 0));
        node.rendererKind = RenderNodeKind::LastNonMeshKind + 1;
        node.meshKey = reinterpret_cast<uintptr_t>(&mesh);
        node.meshDrawRecord = &records.back();
        nodes.push_back(node);
    }

    std::vector<std::unique_ptr<Mesh>> meshes;
    // Nodes hold pointers to these records. Appending to a deque keeps them valid, where a growing
    // vector could move the records and leave earlier nodes dangling.
    std::deque<MeshRenderData> records;
    std::vector<RenderNode> nodes;
};

ColoredVertex V(float x, float y, uint8_t r, uint8_t g, uint8_t b) { return ColoredVertex{{x, y, 0}, {r, g, b, 255}}; }

TEST_F(DynamicBatchFrame, RunsOfListsQuadsAndStripsMatchTheirGoldenImage)
{
    // Top row: three triangles. Middle row: three quads. Bottom row: two strips of five
    // vertices and one of four.
    for (int32_t k = 0; k < 3; ++k) {
        const uint8_t shade = uint8_t(90 + 80 * k);
        AddMeshNode(GeometryTopology::Triangles, {V(-0.4f, -0.3f, shade, 40, 40), V(0.4f, -0.3f, shade, 200, 40),
                                                  V(0.0f, 0.4f, 255, shade, 90)},
                    {0, 1, 2}, -1.2f + 1.2f * float(k), 1.2f);
        AddMeshNode(GeometryTopology::Quads,
                    {V(-0.35f, -0.3f, 40, shade, 60), V(0.35f, -0.3f, 40, shade, 200), V(0.35f, 0.3f, 230, 230, 60),
                     V(-0.35f, 0.3f, 40, 90, shade)},
                    {0, 1, 2, 3}, -1.2f + 1.2f * float(k), 0.0f);
        std::vector<ColoredVertex> band;
        std::vector<uint16_t> strip;
        // The lengths run 5, 4, 5, so the row joins an odd strip to an even one and then an even
        // strip to an odd one.
        const int32_t count = k == 1 ? 4 : 5;
        for (int32_t i = 0; i < count; ++i) {
            // Integer division places the vertices in pairs: i = 0 and 1 at x = -0.45, 2 and 3 at
            // 0, and 4 alone at 0.45.
            band.push_back(V(-0.45f + 0.9f * float(i / 2) / 2.0f, i % 2 == 0 ? -0.3f : 0.3f, 60, 60 + 40 * uint8_t(i), shade));
            strip.push_back(uint16_t(i));
        }
        AddMeshNode(GeometryTopology::TriangleStrip, band, strip, -1.2f + 1.2f * float(k), -1.2f);
    }
    // A failed ASSERT_TRUE in AddMeshNode returns only from that helper, before its node is added.
    // Without this check the runs below could index past the end of nodes.
    if (HasFatalFailure())
        return;

    device->BeginFrameRendering();
    const ColorRGBAf background{0.05f, 0.05f, 0.1f, 1.0f};
    device->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    Matrix4x4f view;
    // The meshes lie at z = 0, so this puts them five units in front of the camera, between the
    // projection's 0.5 and 50 planes.
    view.SetTranslate(Vector3f(0, 0, -5));
    device->SetViewMatrix(view);
    Matrix4x4f projection;
    projection.SetPerspective(45.0f, 1.0f, 0.5f, 50.0f);
    device->SetProjectionMatrix(projection);

    ReportCapture reports;
    InstancedPassState pass;
    pass.channelMask = (1u << VertexChannel::Position) | (1u << VertexChannel::Color);
    for (uint32_t row = 0; row < 3; ++row) {
        // The loop adds one node per row for each k, so a row's nodes are row + 3k: the quads, row
        // 1, are nodes 1, 4 and 7.
        const RenderNodeRunItem items[3] = {{row, 0}, {row + 3, 0}, {row + 6, 0}};
        RenderNodeRun run;
        run.items = items;
        run.itemCount = 3;
        run.allowDynamicBatching = 1;
        DrawMeshNodesBatched(nodes.data(), run, pass);
    }
    device->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    const std::string mismatch = CompareWithGolden("dynamic_batch_runs", Read());
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
