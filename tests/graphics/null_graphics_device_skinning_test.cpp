// The null device's device skinning: a state keeps the matrices it was last given, SkinOnDevice
// moves the source stream's vertices into the destination buffer by them, and a call whose sizes,
// influence count or bone indices do not fit is reported and leaves the destination as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/mesh/skin_kernels.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "graphics/null_graphics_device.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/stream_setup.h"
#include "tests/support/report_capture.h"

namespace {

constexpr uint32_t PositionNormalMask = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal);
// Three floats of position, then three of normal: 24 bytes a vertex.
constexpr uint32_t PositionNormalStride = 6 * sizeof(float);
constexpr uint32_t VertexCount = 2;
// A byte no skinned vertex holds, to see that a refused call writes nothing.
constexpr uint8_t Untouched = 0xAB;

// Builds one small skinning job that fits in every respect: two vertices, their two-bone records,
// a stream over the source, a destination and a state with two matrices. The first test runs it as
// it is; the second spoils one input at a time.
class NullDeviceSkinningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = static_cast<NullGraphicsDevice*>(CreateNullGraphicsDevice());
        // Vertex 0 at the origin, vertex 1 at (1, 0, 0); both with normal (0, 1, 0).
        const float vertices[VertexCount * 6] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0};
        source = Buffer(vertices, sizeof(vertices));
        // Vertex 0 by bone 0 alone, vertex 1 half by each bone.
        const BoneWeights2 skin[VertexCount] = {{{1, 0}, {0, 1}}, {{0.5f, 0.5f}, {0, 1}}};
        records = Buffer(skin, sizeof(skin));
        // As large as the source, since a skinned vertex keeps the source's layout.
        const std::vector<uint8_t> filler(sizeof(vertices), Untouched);
        destination = Buffer(filler.data(), uint32_t(filler.size()));
        streams.Append({source, PositionNormalStride});
        state = device->CreateSkinState();
        Matrix4x4f bones[2];
        bones[0].SetTranslate(Vector3f(0, 2, 0));
        bones[1].SetTranslate(Vector3f(0, 0, 4));
        // The tests pass the state alone to SkinOnDevice, so the matrices and their count must be
        // set on it beforehand.
        device->SetSkinBoneMatrices(state, bones, 2);
    }
    void TearDown() override
    {
        // The state and the buffers are given back through the device, so it has to be destroyed
        // last.
        device->ReleaseSkinState(state);
        for (GraphicsBuffer* buffer : {source, records, destination})
            device->DeleteBuffer(buffer);
        DestroyGraphicsDevice(device);
    }

    GraphicsBuffer* Buffer(const void* bytes, uint32_t size)
    {
        GraphicsBuffer* buffer = device->CreateVertexBuffer();
        device->UpdateBuffer(buffer, 0, 0, size, bytes, 0);
        return buffer;
    }
    // Reads the skinned result through the pointer the device hands out for writing; floats 0 to 5
    // are vertex 0 and 6 to 11 vertex 1.
    const float* Destination() { return static_cast<const float*>(device->BeginBufferWrite(destination, 0, 0)); }

    NullGraphicsDevice* device = nullptr;
    GraphicsBuffer* source = nullptr;
    GraphicsBuffer* records = nullptr;
    GraphicsBuffer* destination = nullptr;
    StreamSetup streams;
    void* state = nullptr;
};

TEST_F(NullDeviceSkinningTest, TheStatesMatricesMoveTheSourceVerticesIntoTheDestination)
{
    ReportCapture reports;
    device->SkinOnDevice(&streams, records, state, destination, VertexCount, 2, PositionNormalMask, true);
    EXPECT_EQ(reports.Count(), 0u);
    const float* out = Destination();
    // Vertex 0 moves by bone 0 to (0, 2, 0). Vertex 1 takes half of each translation: (1, 0, 0) +
    // (0, 1, 0) + (0, 0, 2) = (1, 1, 2). The normals stay (0, 1, 0), because a translation does
    // not turn a direction.
    const float expected[VertexCount * 6] = {0, 2, 0, 0, 1, 0, 1, 1, 2, 0, 1, 0};
    for (uint32_t index = 0; index < VertexCount * 6; ++index)
        EXPECT_FLOAT_EQ(out[index], expected[index]) << "float " << index;

    // New matrices replace the old ones: both bones at rest leave the vertices where they are.
    Matrix4x4f rest[2];
    device->SetSkinBoneMatrices(state, rest, 2);
    device->SkinOnDevice(&streams, records, state, destination, VertexCount, 2, PositionNormalMask, true);
    // The height of vertex 0 drops from 2 to 0, which shows the first matrices are gone; the x of
    // vertex 1 stays 1, which matrices of zeros would not give.
    EXPECT_FLOAT_EQ(Destination()[1], 0.0f);
    EXPECT_FLOAT_EQ(Destination()[6], 1.0f);
}

// Each row departs from the fitting call in one respect. Three vertices need 72 bytes where the
// buffers hold 48, and with a single matrix the records still name bone 1.
TEST_F(NullDeviceSkinningTest, ACallThatDoesNotFitIsReportedAndWritesNothing)
{
    struct Case {
        const char* what;
        uint32_t vertexCount;
        int32_t bonesPerVertex;
        uint32_t channelMask;
        uint32_t stride;
        int32_t matrixCount;
        bool withRecords;
    };
    const Case cases[] = {
        {"three influences", VertexCount, 3, PositionNormalMask, PositionNormalStride, 2, true},
        {"no positions", VertexCount, 2, 1u << VertexChannel::Normal, PositionNormalStride, 2, true},
        {"a stride narrower than the channels", VertexCount, 2, PositionNormalMask, 3 * sizeof(float), 2, true},
        {"more vertices than the buffers hold", VertexCount + 1, 2, PositionNormalMask, PositionNormalStride, 2, true},
        {"four-bone records the buffer is too small for", VertexCount, 4, PositionNormalMask, PositionNormalStride, 2,
         true},
        {"a bone index past the matrices", VertexCount, 2, PositionNormalMask, PositionNormalStride, 1, true},
        {"no skin records", VertexCount, 2, PositionNormalMask, PositionNormalStride, 2, false},
    };
    Matrix4x4f bones[2];
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // State and stream outlast a round, so both are set again for each row; otherwise one
        // row's matrix count or stride would carry over into the next.
        device->SetSkinBoneMatrices(state, bones, item.matrixCount);
        streams.streams[0].stride = item.stride;
        // Made inside the loop so that the count of reports starts at zero for each row.
        ReportCapture reports;
        device->SkinOnDevice(&streams, item.withRecords ? records : nullptr, state, destination, item.vertexCount,
                             item.bonesPerVertex, item.channelMask, true);
        EXPECT_EQ(reports.CountContaining({"Device skinning refused"}), 1u);
        const auto* bytes = reinterpret_cast<const uint8_t*>(Destination());
        // The destination is not refilled between rows, so all 48 bytes must still hold the filler
        // from SetUp; the first changed byte ends the test.
        for (uint32_t index = 0; index < VertexCount * PositionNormalStride; ++index)
            ASSERT_EQ(bytes[index], Untouched) << "byte " << index;
    }
}

}  // namespace
