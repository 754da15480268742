// The dispatcher: how prepared nodes become the opaque and transparent draw items, that every
// path draws the forward opaque pass (the deferred one where it has no deferred shading shader),
// that empty leftovers leave fog alone and that the device's wireframe switch comes back
// whatever a pass did.

#include <gtest/gtest.h>

#include "graphics/graphics_device_access.h"
#include "objects/global_manager_table.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "render/render_settings.h"
#include "tests/render/pipeline/forward_pass_fixture.h"

namespace {

class DispatcherTest : public ForwardPassFixture {
protected:
    struct Listed {
        int32_t node;
        uint16_t submesh;
        int16_t queue;
        bool operator==(const Listed&) const = default;
    };
    static std::vector<Listed> Of(const DynamicArray<RenderPassItem>& items)
    {
        std::vector<Listed> out;
        for (const RenderPassItem& item : items)
            out.push_back(Listed{item.nodeIndex, item.submesh, item.renderQueue});
        return out;
    }
};

TEST_F(DispatcherTest, ItemsSplitAtQueue2500SkipShadowOnlyNodesAndFollowTheStaticBatch)
{
    Shader& shader = MakeShader({4});
    MaterialSharedData* material = MakeMaterial(shader, 1);
    const uint32_t atLimit = AddNode({material});
    const uint32_t aboveLimit = AddNode({material});
    const uint32_t shadowsOnly = AddNode({material});
    const uint32_t batched = AddNode({material, material, material});
    const uint32_t plain = AddNode({material, material, material});
    RenderNodeQueue& queue = prepared->mainQueue;
    queue.Node(atLimit).materialEntries[0].customRenderQueue = 2500;
    queue.Node(aboveLimit).materialEntries[0].customRenderQueue = 2501;
    queue.Node(shadowsOnly).flags = RendererFlags::WithField(queue.Node(shadowsOnly).flags, RendererFlags::ShadowCastingShift, 3);
    queue.Node(batched).staticBatch = StaticBatchInfo{4, 2};

    MakeLoop();
    BuildLists();
    EXPECT_EQ(Of(loop->opaqueItems), (std::vector<Listed>{{int32_t(atLimit), 0, 2500},
                                                           {int32_t(batched), 4, 2000},
                                                           {int32_t(batched), 5, 2000},
                                                           {int32_t(batched), 5, 2000},
                                                           {int32_t(plain), 0, 2000},
                                                           {int32_t(plain), 1, 2000},
                                                           {int32_t(plain), 2, 2000}}));
    EXPECT_EQ(Of(loop->transparentItems), (std::vector<Listed>{{int32_t(aboveLimit), 0, 2501}}));
}

// A node's sorting bias comes off its sort key, by distance or by view depth alike, and only
// its own: the depth handed on stays the node's.
TEST_F(DispatcherTest, ANodesSortingBiasComesOffItsSortKey)
{
    Shader& shader = MakeShader({4});
    MaterialSharedData* material = MakeMaterial(shader, 1);
    const uint32_t plain = AddNode({material}, Vector3f(0, 0, -5));
    const uint32_t biased = AddNode({material}, Vector3f(0, 0, -5));
    prepared->mainQueue.Node(biased).sortingBias = 30.0f;
    for (const bool byViewDepth : {false, true}) {
        SCOPED_TRACE(byViewDepth);
        MakeLoop();
        loop->sortByViewDepth = byViewDepth ? 1 : 0;
        BuildLists();
        ASSERT_EQ(loop->opaqueItems.Size(), 2u);
        const RenderPassItem& a = loop->opaqueItems[0];
        const RenderPassItem& b = loop->opaqueItems[1];
        ASSERT_EQ(a.nodeIndex, int32_t(plain));
        ASSERT_EQ(b.nodeIndex, int32_t(biased));
        const float distanceKey =
            byViewDepth ? -a.viewDepth : -SqrMagnitude(Vector3f(0, 0, -5) - loop->cameraPosition);
        EXPECT_FLOAT_EQ(a.sortKey, distanceKey);
        EXPECT_FLOAT_EQ(b.sortKey, distanceKey - 30.0f);
        EXPECT_EQ(b.viewDepth, a.viewDepth);
    }
}

TEST_F(DispatcherTest, AReplacementWhoseSubShaderSearchFailsGivesNoItem)
{
    Shader& shader = MakeShader({4});
    Shader& replacement = MakeShader({4});
    AddNode({MakeMaterial(shader, 1)});
    MakeLoop();
    // The material's shader has no value of the tag, so no sub-shader of the replacement has it.
    BuildRenderPassLists(loop->opaqueItems, loop->transparentItems, *loop, ReplacementShader{&replacement, 7});
    EXPECT_EQ(loop->opaqueItems.Size() + loop->transparentItems.Size(), 0u);
    // Without a tag the replacement's first sub-shader draws it.
    BuildRenderPassLists(loop->opaqueItems, loop->transparentItems, *loop, ReplacementShader{&replacement, -1});
    ASSERT_EQ(loop->opaqueItems.Size(), 1u);
    EXPECT_EQ(loop->opaqueItems[0].shader, &replacement);
    EXPECT_EQ(loop->opaqueItems[0].subShader, 0);
}

TEST_F(DispatcherTest, EveryPathDrawsTheForwardOpaquePassAndTheWireframeSwitchComesBack)
{
    Shader& shader = MakeShader({4});
    const uint32_t node = AddNode({MakeMaterial(shader, 1)});
    // A draw that leaves wireframe on, as a full-screen draw would switch it.
    prepared->mainQueue.Node(node).draw = [](const RenderNode* nodes, uint32_t index, const ShaderPassBoundState* pass,
                                             uint32_t submesh) {
        LogDraw(nodes, index, pass, submesh);
        GetThreadGraphicsDevice()->SetWireframe(true);
    };
    for (int32_t path : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE(path);
        drawn.clear();
        results.parameters.renderingPath = path;
        MakeLoop();
        const size_t from = device->calls.size();
        RenderCameraPasses(camera->GetPassState(), path, results, false);
        // The vertex-lit path has no forward sub-shader to draw this shader with; the deferred
        // path, without its deferred shading shader, draws the opaque objects forward, as the
        // pre-pass path does without a normals target (no temporary pool here).
        EXPECT_EQ(drawn.size(), path == 0 ? 0u : 1u);
        // The device answered false when the dispatcher read the switch; that value is set last.
        std::string lastSet;
        for (size_t index = from; index < device->calls.size(); ++index)
            if (std::string(device->calls[index].name) == "SetWireframe")
                lastSet = device->calls[index].arguments;
        EXPECT_EQ(lastSet, "false");
        camera->GetPassState().ReleaseTargets();
    }
}

TEST_F(DispatcherTest, EmptyLeftoversLeaveFogAloneAndDeferredLeftoversGiveItBack)
{
    RenderSettings* settings = Produce<RenderSettings>();
    settings->Reset();
    SetGlobalManager(RenderSettings::Slot, settings);
    settings->SetFogEnabled(true);
    Shader& shader = MakeShader({4});
    AddNode({MakeMaterial(shader, 1)});
    MakeLoop();
    BuildLists();

    DynamicArray<RenderPassItem> none(LabelTempShared);
    RenderForwardLeftovers(*loop, none, RenderingPathValue::Deferred, results);
    EXPECT_TRUE(settings->GetFogEnabled());
    EXPECT_TRUE(drawn.empty());

    RenderForwardLeftovers(*loop, loop->opaqueItems, RenderingPathValue::Deferred, results);
    EXPECT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(settings->GetFogEnabled()) << "fog comes back after the leftovers";
    SetGlobalManager(RenderSettings::Slot, nullptr);
    NativeObject::Destroy(settings);
}

}  // namespace
