// The light pre-pass's own depth target: the pre-pass passes of the items' pre-pass sub-shaders
// drawn node by node in the order array's sequence into a cleared depth temporary.

#include "render/deferred/prepass_depth_target.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/texture/render_texture.h"
#include "tests/render/deferred/deferred_pass_fixture.h"

namespace {

using PrePassDepthTargetTest = DeferredPassFixture;

TEST_F(PrePassDepthTargetTest, ThePrePassPassesDrawInTheOrdersSequenceIntoAClearedDepthTarget)
{
    // Two pre-pass passes around a geometry-buffer one; then a shader without a pre-pass
    // sub-shader.
    Shader& prePass = MakeShader({PrePassPassType, GeometryBufferPassType, PrePassPassType});
    prePass.GetRuntime()->slotSubShader[PrePassRenderingSlot] = 0;
    Shader& forwardOnly = MakeShader({PrePassPassType});
    AddNode({MakeMaterial(prePass, 1)}, {0, 0, -5});
    AddNode({MakeMaterial(forwardOnly, 2)}, {0, 0, -6});
    AddNode({MakeMaterial(prePass, 3)}, {0, 0, -7});
    MakeLoop();
    BuildLists();
    const DynamicArray<RenderPassItem>& items = loop->opaqueItems;
    ASSERT_EQ(items.Size(), 3u);
    // The order walks the items backwards.
    DynamicArray<uint32_t> order(LabelTempShared);
    for (uint32_t position = items.Size(); position-- > 0;)
        order.PushBack(position);
    std::vector<uint32_t> expected;
    for (const uint32_t index : order)
        if (items[index].nodeIndex != 1)
            expected.insert(expected.end(), 2, uint32_t(items[index].nodeIndex));
    drawn.clear();
    const size_t before = device->calls.size();

    RenderTexture* target = RenderPrePassDepthTarget(*loop, items, order, *GlobalShaderProperties::Get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(loop->passState->GetTarget(CameraPassState::PrePassDepthSlot), target);
    EXPECT_TRUE(target->IsDepthFormat());
    std::vector<uint32_t> nodes;
    std::vector<int32_t> passes;
    for (const Drawn& draw : drawn) {
        nodes.push_back(draw.node);
        passes.push_back(draw.pass);
    }
    EXPECT_EQ(nodes, expected);
    EXPECT_EQ(passes, (std::vector<int32_t>{0, 2, 0, 2})) << "only the pre-pass passes";
    std::vector<std::string> clears;
    for (const std::string& call : CallsNamed("Clear", before))
        if (call.rfind("Clear(", 0) == 0)
            clears.push_back(call);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].rfind("Clear(7,", 0), 0u) << clears[0];
    // The passes set their own states; the target adds no stencil value of its own.
    for (const std::string& reference : StencilReferences(before))
        EXPECT_EQ(reference, "0");
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}

}  // namespace
