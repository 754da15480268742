// The billboard asset through the stream contexts: a stored array count beyond the data fails
// the read with one error and leaves the asset empty, in either byte order.

#include <gtest/gtest.h>

#include <vector>

#include "render/renderers/billboard_asset.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class BillboardAssetTransferTest : public RenderTest {};

TEST_F(BillboardAssetTransferTest, AStoredCountBeyondTheDataLeavesTheAssetEmpty)
{
    BillboardAsset* written = Produce<BillboardAsset>();
    written->SetWidth(2.0f);
    const Vector4f images[1] = {{0, 0, 1, 1}};
    written->SetImageTexCoords(images, 1);
    const Vector2f vertices[3] = {{0, 0}, {1, 0}, {0, 1}};
    written->SetVertices(vertices, 3);
    const uint16_t indices[3] = {0, 1, 2};
    written->SetIndices(indices, 3);
    BoundWriter writer(0);
    written->TransferWrite(writer.transfer);
    std::vector<uint8_t> bytes = writer.Complete();
    // The empty name (4 bytes) and the three sizes come first; then the vertex count follows
    // the one image of 16 bytes.
    constexpr size_t VertexCountAt = 4 + 12 + 4 + 16;
    ASSERT_GT(bytes.size(), VertexCountAt + 4);
    ASSERT_EQ(bytes[VertexCountAt], 3u);
    bytes[VertexCountAt + 3] = 0x0F;

    BillboardAsset* read = Produce<BillboardAsset>();
    read->SetHeight(5.0f);
    ReportCapture capture;
    BoundReader reader(bytes, 0, LabelCoreRecords);
    read->TransferRead(reader.transfer);
    EXPECT_TRUE(reader.transfer.Failed());
    EXPECT_EQ(capture.CountContaining({"outline vertices of a billboard"}), 1u);
    EXPECT_EQ(read->GetImageCount(), 0);
    EXPECT_EQ(read->GetVertexCount(), 0);
    EXPECT_EQ(read->GetIndexCount(), 0);
    EXPECT_EQ(read->GetWidth(), 0.0f);
    EXPECT_EQ(read->GetHeight(), 0.0f);
    EXPECT_FALSE(read->GetData()->IsDrawable());
}

}  // namespace
