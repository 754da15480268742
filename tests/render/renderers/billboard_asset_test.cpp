// The billboard asset: copy before write while a node holds the data, the notifications, the
// index check of its outline and the version-1 rotated images.

#include "render/renderers/billboard_asset.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class BillboardAssetTest : public RenderTest {};

struct CountingUser : BillboardAssetUser {
    explicit CountingUser(std::vector<int>& log, int name) : log(log), name(name) { node.user = this; }
    void OnAssetDestroyed() override { log.push_back(-name); }
    void OnAssetChanged() override { log.push_back(name); }
    std::vector<int>& log;
    int name;
    BillboardAssetUserNode node;
};

// A quad outline of 4 vertices and 6 indices.
void SetQuad(BillboardAsset& asset)
{
    const Vector2f vertices[4] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {-0.5f, 1.0f}, {0.5f, 1.0f}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    asset.SetVertices(vertices, 4);
    asset.SetIndices(indices, 6);
}

TEST_F(BillboardAssetTest, SizeSettersCopyOnlyWhenChangedAndTellUsersOldestFirst)
{
    BillboardAsset* asset = Produce<BillboardAsset>();
    std::vector<int> log;
    CountingUser first(log, 1);
    CountingUser second(log, 2);
    asset->AddUser(first.node);
    asset->AddUser(second.node);

    // A node holds the block: an equal width neither copies nor notifies.
    BillboardData* held = asset->GetData();
    held->Retain();
    asset->SetWidth(0.0f);
    EXPECT_EQ(asset->GetData(), held);
    EXPECT_TRUE(log.empty());

    // A new height: the asset takes a copy, the node's block keeps its value.
    asset->SetHeight(4.0f);
    EXPECT_NE(asset->GetData(), held);
    EXPECT_EQ(held->height, 0.0f);
    EXPECT_EQ(asset->GetHeight(), 4.0f);
    EXPECT_EQ(log, (std::vector<int>{1, 2})) << "oldest user first";
    held->Release();

    // Destruction: every user hears it, oldest first, and is unlinked.
    log.clear();
    DestroyObjectById(asset->GetInstanceId());
    EXPECT_EQ(log, (std::vector<int>{-1, -2}));
    EXPECT_FALSE(first.node.IsInList());
    EXPECT_FALSE(second.node.IsInList());
}

TEST_F(BillboardAssetTest, BoundsStandOnTheBottomEdge)
{
    BillboardAsset* asset = Produce<BillboardAsset>();
    asset->SetWidth(2.0f);
    asset->SetHeight(4.0f);
    asset->SetBottom(1.0f);
    const AABB box = asset->GetBounds();
    EXPECT_EQ(box.center, Vector3f(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(box.extents, Vector3f(1.0f, 2.0f, 1.0f));
}

TEST_F(BillboardAssetTest, ArraysCopyExactlyTheCountGivenAndAnIndexPastTheVerticesIsRefusedForDrawing)
{
    BillboardAsset* asset = Produce<BillboardAsset>();
    asset->SetName("Tree impostor");
    SetQuad(*asset);
    EXPECT_EQ(asset->GetVertexCount(), 4);
    EXPECT_EQ(asset->GetIndexCount(), 6);
    EXPECT_TRUE(asset->GetData()->IsDrawable());

    ReportCapture reports;
    const uint16_t outOfRange[3] = {0, 1, 9};
    asset->SetIndices(outOfRange, 3);
    EXPECT_EQ(asset->GetIndexCount(), 3);
    EXPECT_FALSE(asset->GetData()->IsDrawable());
    EXPECT_EQ(reports.CountContaining({"Tree impostor", "not drawn"}), 1u);
    // Still failing: not reported again; enough vertices again: drawable.
    asset->SetIndices(outOfRange, 3);
    EXPECT_EQ(reports.CountContaining({"Tree impostor"}), 1u);
    std::vector<Vector2f> ten(10);
    asset->SetVertices(ten.data(), 10);
    EXPECT_TRUE(asset->GetData()->IsDrawable());

    asset->SetIndices(outOfRange, -1);
    EXPECT_EQ(asset->GetIndexCount(), 3) << "a negative count changes nothing";
    EXPECT_EQ(reports.CountContaining({"BillboardAsset.SetIndices"}), 1u);

    // No vertices or no indices: nothing to draw.
    asset->Clear();
    EXPECT_FALSE(asset->GetData()->IsDrawable());
}

}  // namespace
