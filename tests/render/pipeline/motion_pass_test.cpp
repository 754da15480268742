/*
 * Runs small scenes through RenderMotionPass on a test device and checks which nodes are drawn,
 * with which pass, into what target and in how many jobs. A test first adds nodes and sets the
 * camera; Render then builds the loop and lists from them, and the results are read from the draw
 * log, the camera's motion target and the recorded device calls. The built-in motion shader is
 * replaced by one whose camera passes carry marked stencil references, so the calls show which was
 * used. The order of records is tested apart, by comparing hand-made ones on a job.
 */
#include "render/pipeline/motion_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <mutex>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "render/renderers/renderer_node.h"
#include "tests/render/deferred/deferred_pass_fixture.h"

namespace {

// The motion shader's passes: 0 unused here, 1 and 2 the camera motion, 3 the objects' motion.
constexpr int32_t BuiltinObjectPass = 3;

// SetUp asks for motion vectors, so a test renders them unless it changes the camera's mode. The
// motion shader is not set up here: a test calls UseMotionShader itself.
class MotionPassTest : public DeferredPassFixture {
protected:
    void SetUp() override
    {
        DeferredPassFixture::SetUp();
        camera->SetDepthTextureMode(DepthTextureMode::Depth | DepthTextureMode::MotionVectors);
    }
    void TearDown() override
    {
        // The camera lets go of its target before the textures are destroyed, so it does not keep
        // a pointer to a dead one. The base TearDown comes last because the camera is still needed
        // here.
        camera->SetCurrentRenderTarget(nullptr);
        for (RenderTexture* texture : targets)
            NativeObject::Destroy(texture);
        DeferredPassFixture::TearDown();
    }

    // Passes 1 and 2 tell themselves apart by the stencil reference they bind with.
    Shader* UseMotionShader()
    {
        // Four passes, of which the one at index 3 has the motion type; that is the index
        // BuiltinObjectPass expects.
        Shader* shader = StoredShader({0, 0, 0, MotionPassType}, "Motion test");
        // The slot names the shader by instance id, not by pointer, and keeps it until something
        // else is written there.
        builtins->GetSlot(MotionShaderSlot)->shader.instanceId = shader->GetInstanceId();
        // Pass 1 gets reference 101 and pass 2 gets 102, as constants rather than material
        // properties.
        for (uint32_t pass : {CameraMotionSharedDepthPass, CameraMotionOwnDepthPass})
            shader->GetRuntime()->subShaders[0]->passes[pass]->stencilReference =
                ShaderStateValue{float(PassReferenceBase + pass), NoShaderPropertyId};
        return shader;
    }

    // The camera-motion passes bound from call index from on, by their stencil references.
    std::vector<int32_t> CameraMotionPassesDrawn(size_t from) const
    {
        std::vector<int32_t> passes;
        for (const std::string& reference : StencilReferences(from)) {
            const int32_t value = std::stoi(reference);
            // Other passes bind stencil references too; those outside 101 and 102 are dropped. The
            // subtraction turns 102 back into pass 2.
            if (value > PassReferenceBase && value <= PassReferenceBase + 2)
                passes.push_back(value - PassReferenceBase);
        }
        return passes;
    }
    // Has to stay clear of the references other passes bind with, or their bindings would be
    // counted as camera motion.
    static constexpr int32_t PassReferenceBase = 100;

    // A node of a material whose shader draws forward only, or with a motion pass of its own at
    // pass index 1.
    uint32_t AddMotionNode(uint32_t mode, bool moved, bool deforming = false, bool ownPass = false)
    {
        Shader& shader = MakeShader(ownPass ? std::vector<int32_t>{4, MotionPassType} : std::vector<int32_t>{4});
        const uint32_t index = AddNode({MakeMaterial(shader, int32_t(materials.size()) + 1)});
        RenderNode& node = prepared->mainQueue.Node(index);
        // The mode is written into its own field and the deforming bit is ORed in afterwards, so
        // the node's other flags survive.
        node.flags = RendererFlags::WithField(node.flags, RendererFlags::MotionVectorShift, mode);
        if (deforming)
            node.flags |= RendererFlags::DeformingBit;
        // No flag says that a node moved; the shifted world matrix is the sole sign of it.
        if (moved)
            node.worldMatrix.SetTranslate(Vector3f(0.0f, 0.5f, 0.0f));
        return index;
    }

    void Render()
    {
        MakeLoop();
        BuildLists();
        RenderMotionPass(*loop);
    }

    // Null when the pass made no target, which the tests for skipped rendering rely on.
    RenderTexture* MotionTarget() const { return camera->GetPassState().GetTarget(CameraPassState::MotionTargetSlot); }

    // A camera target of 64 x 32 with the sample count.
    RenderTexture* UseCameraTarget(int32_t antiAliasing)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->SetWidth(64);
        texture->SetHeight(32);
        texture->SetAntiAliasing(antiAliasing);
        EXPECT_TRUE(texture->Create());
        // Listed for TearDown, which destroys it; a test that switches targets leaves the earlier
        // ones alive until then.
        targets.push_back(texture);
        camera->SetCurrentRenderTarget(texture);
        return texture;
    }

    std::vector<RenderTexture*> targets;
};

TEST_F(MotionPassTest, OnlyObjectsThatMoveDeformForceOrBringTheirOwnPassAreDrawn)
{
    UseMotionShader();
    struct Case {
        uint32_t mode;
        bool moved;
        bool deforming;
        bool ownPass;
        int32_t drawnPass;  // -1: not drawn
    };
    const Case cases[] = {
        {1, false, false, false, -1},              // static under "when moved"
        {2, false, false, false, BuiltinObjectPass},  // static but forced
        {1, true, false, false, BuiltinObjectPass},   // moved
        {0, true, true, true, -1},                 // mode 0 is never drawn
        {1, false, true, false, BuiltinObjectPass},   // deforming
        {1, false, false, true, 1},                // its own motion pass, with its own material
    };
    // One node per row, added in order, so a row's index is also its node index in the expected
    // draws.
    for (const Case& row : cases)
        AddMotionNode(row.mode, row.moved, row.deforming, row.ownPass);
    Render();
    std::vector<Drawn> expected;
    // Gives nodes 1, 2 and 4 with pass 3 and node 5 with pass 1. The list comes out in node order,
    // which is why the real draws are sorted before the comparison.
    for (uint32_t index = 0; index < std::size(cases); ++index)
        if (cases[index].drawnPass >= 0)
            expected.push_back(Drawn{index, cases[index].drawnPass});
    std::vector<Drawn> actual = drawn;
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
}

TEST_F(MotionPassTest, TheTargetIsAHalfFloatPairInSlot15PublishedAsTheMotionTexture)
{
    UseMotionShader();
    AddMotionNode(2, false);
    Render();
    RenderTexture* target = MotionTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->colorFormat, MotionTargetFormat);
    GlobalShaderProperties& globals = *GlobalShaderProperties::Get();
    const int32_t position = globals.sheet.Find(PropertyKind::Texture, ShaderPropertyNameToID(MotionTextureName));
    // A name that was never published gives a negative position, which must not reach
    // GetTextureAt.
    ASSERT_GE(position, 0);
    EXPECT_EQ(globals.sheet.GetTextureAt(position).textureId, target->GetTextureId());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the camera's own target (the back buffer) is bound again";
}

// The camera motion is drawn with pass 1 when the target shares the camera's depth, else with
// pass 2; a multisampled target cannot share its depth.
TEST_F(MotionPassTest, TheTargetHasItsOwnDepthForTheBackBufferAndAMultisampledTarget)
{
    UseMotionShader();
    struct Case {
        int32_t antiAliasing;  // 0: the back buffer
        bool ownDepth;
    };
    // The back-buffer row has to come first: a row with 0 sets no target, and nothing returns the
    // camera to the back buffer after another row has given it a texture.
    for (const Case& row : {Case{0, true}, Case{1, false}, Case{4, true}}) {
        SCOPED_TRACE(row.antiAliasing);
        RenderTexture* cameraTarget = row.antiAliasing != 0 ? UseCameraTarget(row.antiAliasing) : nullptr;
        const size_t before = device->calls.size();
        // No node is added in this test, so the camera motion is drawn even when there are no
        // objects.
        Render();
        RenderTexture* target = MotionTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->depthFormat != 0, row.ownDepth);
        // With shared depth the motion target must match the camera target's 64 x 32, as the two
        // are bound together.
        if (cameraTarget != nullptr && !row.ownDepth) {
            EXPECT_EQ(target->GetWidth(), 64);
            EXPECT_EQ(target->GetHeight(), 32);
        }
        EXPECT_EQ(CameraMotionPassesDrawn(before), (std::vector<int32_t>{row.ownDepth ? 2 : 1}));
        // The next row needs a target made anew, with or without depth of its own.
        camera->GetPassState().ReleaseTargets();
    }
}

TEST_F(MotionPassTest, NothingIsDrawnWithoutTheMotionBitAShaderOrTheTargetFormat)
{
    // Mode 2 forces the node to be drawn, so an empty draw log in a row comes from what that row
    // takes away. The node stays for each row.
    AddMotionNode(2, false);
    struct Case {
        const char* what;
        bool shader;
        uint32_t depthTextureMode;
        bool format;
    };
    // Each row lacks one condition and meets the other two. The one without a shader must be
    // first, because UseMotionShader fills the slot for the rows after it.
    const Case cases[] = {{"no motion shader", false, DepthTextureMode::Depth | DepthTextureMode::MotionVectors, true},
                          {"depth only", true, DepthTextureMode::Depth, true},
                          {"no half-float pairs", true, DepthTextureMode::Depth | DepthTextureMode::MotionVectors, false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.shader)
            UseMotionShader();
        camera->SetDepthTextureMode(row.depthTextureMode);
        GetGraphicsCaps().renderTextures.supportsFormat[MotionTargetFormat] = row.format ? 1 : 0;
        drawn.clear();
        Render();
        EXPECT_EQ(MotionTarget(), nullptr);
        EXPECT_TRUE(drawn.empty());
    }
}

// A job over nodes whose keys the rows set: a is node 0, b node 1.
class MotionRecordOrderTest : public MotionPassTest {};

TEST_F(MotionRecordOrderTest, RecordsFollowTheSevenKeys)
{
    struct Keys {
        uint32_t nodeSortKey = 0x80008000u;
        int16_t renderQueue = 2000;
        float sortKey = 1.0f;
        uint32_t sortOrder = 0;
    };
    struct Case {
        const char* key;
        Keys a;
        Keys b;
        bool aFirst;
    };
    Keys base;
    // Works on its own copy of the keys, so base stays unchanged and a row differs from it just
    // where its lambda says.
    auto with = [](Keys keys, auto change) {
        change(keys);
        return keys;
    };
    const float near = 8.0f;           // larger sort keys are nearer
    const float sameBucket = 8.5f;     // the same top 8 bits as 8
    const float otherBucket = 0.001f;  // a lower bucket
    // The bucket is the top byte of the float's bits: 0x41 for 8 and 8.5, 0x3A for 0.001. If the
    // first two differed, the "sort key descending" row would be decided by bucket and prove
    // nothing about the sort key.
    ASSERT_EQ(std::bit_cast<uint32_t>(near) >> 24, std::bit_cast<uint32_t>(sameBucket) >> 24);
    // The bucket row also fixes precedence: by sort key alone 8 would lead 0.001, but the lower
    // bucket goes first. Within one bucket 8.5 leads 8, so a comes second in that row.
    const Case cases[] = {
        {"layer ascending", with(base, [](Keys& k) { k.nodeSortKey = 1; }), base, true},
        {"queue ascending", with(base, [](Keys& k) { k.renderQueue = 2450; }), base, false},
        {"bucket ascending", with(base, [&](Keys& k) { k.sortKey = otherBucket; }), with(base, [&](Keys& k) { k.sortKey = near; }), true},
        {"sort order descending", with(base, [](Keys& k) { k.sortOrder = 5; }), base, true},
        {"sort key descending", with(base, [&](Keys& k) { k.sortKey = near; }), with(base, [&](Keys& k) { k.sortKey = sameBucket; }), false},
        {"item index ascending", base, base, true},
    };
    const Shader& shader = MakeShader({4});
    for (const Case& row : cases) {
        SCOPED_TRACE(row.key);
        MakeLoop();
        MotionJob* job = MotionJob::Create(*loop, nullptr);
        ASSERT_NE(job, nullptr);
        // The keys of a go in first and become item 0 on node 0, those of b item 1 on node 1,
        // matching the record indexes set below.
        for (const Keys* keys : {&row.a, &row.b}) {
            RenderPassItem item;
            item.shader = &shader;
            item.nodeIndex = AddNode({});
            prepared->mainQueue.Node(uint32_t(item.nodeIndex)).sortKey = keys->nodeSortKey;
            item.renderQueue = keys->renderQueue;
            item.sortKey = keys->sortKey;
            item.sortOrder = keys->sortOrder;
            ASSERT_TRUE(job->items.PushBack(item));
        }
        MotionRecord a;
        a.itemIndex = 0;
        MotionRecord b;
        b.itemIndex = 1;
        EXPECT_EQ(CompareMotionRecords(*job, a, b), row.aFirst);
        // Comparing both ways round catches an order that calls two records equal or puts each
        // before the other.
        EXPECT_EQ(CompareMotionRecords(*job, b, a), !row.aFirst) << "the order is total";
        job->Release();
        // Emptied so that the next row's nodes start again at 0.
        prepared->mainQueue.Clear();
    }
}

TEST_F(MotionPassTest, RecordsAreDrawnInChunksOfTheWorkersShareOrAtLeast128)
{
    struct Case {
        int32_t workers;
        uint32_t records;
        // The shares work out as 151 + 149, then 128 + 128 + 44. In the last row 100 / 4 + 1 = 26
        // rises to 128, and one chunk holds the 100 records.
        int32_t chunks;
    };
    // 300 / 2 + 1 = 151 a chunk; 300 / 4 + 1 = 76 rises to 128.
    const Case cases[] = {{2, 300, 2}, {4, 300, 3}, {4, 100, 1}};
    UseMotionShader();
    device->parallelRenderJobs = true;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.workers);
        UseJobQueue(row.workers);
        // Each forced node gives one record, so nodes left from the row before would raise the
        // count.
        prepared->mainQueue.Clear();
        for (uint32_t index = 0; index < row.records; ++index)
            AddMotionNode(2, false);
        // The device's counter runs on over the rows, so the difference is taken.
        const int32_t before = device->parallelRenderJobCount;
        drawn.clear();
        Render();
        EXPECT_EQ(device->parallelRenderJobCount - before, row.chunks);
        // Chunk counts alone would not show a record lost or repeated at a chunk's border; the
        // number of draws does.
        EXPECT_EQ(drawn.size(), row.records);
        camera->GetPassState().ReleaseTargets();
        // The queue goes at the end of the row so the next one can start its own with another
        // worker count. ownsQueue is cleared along with it because there is no longer a queue to
        // own.
        DestroyMainJobQueue();
        ownsQueue = false;
    }
    device->parallelRenderJobs = false;
}

}  // namespace
