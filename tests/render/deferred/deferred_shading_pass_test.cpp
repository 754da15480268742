/*
 * Runs the deferred shading pass on a recording graphics device and judges it by what it leaves
 * behind: the logged device calls, the node draws, the targets in the camera's pass state and the
 * list of leftover items. A fixture test picks a deferred shader, fills the prepared queue with
 * nodes and lights, calls Render and then reads the results, often only the calls logged after a
 * remembered position. Camera settings, pass targets and device answers outlive a single Render,
 * so tests that loop over cases release the targets after each row and put changed settings back.
 * The last two tests need no device and check how items are split into chunks and copied between
 * arrays.
 */
#include "render/deferred/deferred_shading_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "render/deferred/deferred_depth_copy.h"
#include "render/deferred/deferred_depth_normals.h"
#include "render/deferred/deferred_lights.h"
#include "render/lighting/shadow_map_cache.h"
#include "render/pipeline/per_draw_state.h"
#include "render/renderers/renderer_node.h"
#include "render/shadows/shadow_map_job.h"
#include "tests/render/deferred/deferred_pass_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using DeferredShadingPassTest = DeferredPassFixture;

// The device's built-in texture slot of the shadow map, and the sun's instance id in the cache.
constexpr int32_t ShadowMapTextureSlot = 1;
// The shadow tests give this id both to the light as its owner and to the cache insertion; the
// pass finds the map only if the two agree.
constexpr int32_t SunInstanceId = 7;
constexpr int32_t SpotInstanceId = 8;

// Covers two ways of having no usable shader: none selected at all, and one with a single pass
// where two are needed. In both the node is neither drawn nor handed over as a leftover.
TEST_F(DeferredShadingPassTest, WithoutADeferredShaderOfTwoPassesThePassDrawsNothing)
{
    AddNode({GeometryMaterial(1)});
    for (int32_t passes : {0, 1}) {
        // The row for 0 skips the call, so it runs with the fixture as it was set up, before any
        // deferred shader is chosen.
        if (passes != 0)
            UseDeferredShader(passes);
        ReportCapture reports;
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        // The device log only grows, so the current length marks where this render's calls begin.
        const size_t before = device->calls.size();
        Render(leftovers);
        EXPECT_TRUE(drawn.empty()) << passes;
        EXPECT_EQ(leftovers.Size(), 0u) << passes;
        EXPECT_TRUE(CallsNamed("SetStencilState", before).empty()) << passes;
        // An empty first slot shows that no geometry buffer was left in the pass state, which
        // other code could take for a filled one.
        EXPECT_EQ(loop->passState->GetTarget(CameraPassState::FirstGeometryBufferSlot), nullptr) << passes;
    }
}

// Follows three kinds of node through one render: two that differ only in their stencil bits and
// one whose material cannot fill the geometry buffers and so must come back in the leftovers.
TEST_F(DeferredShadingPassTest, NodesWriteTheirStencilBitsAndTheForwardOnlyItemsAreLeftOver)
{
    UseDeferredShader(2);
    AddNode({GeometryMaterial(1)});  // no lightmap, no probes: 0xC0
    const uint32_t lightmapped = AddNode({GeometryMaterial(2)}, {0, 0, -6});
    // Any real lightmap index counts as baked lighting, which drops bit 6 (0x40) from the node's
    // stencil value.
    prepared->mainQueue.Node(lightmapped).lightmapIndices[0] = 3;  // 0x80
    AddNode({GeometryMaterial(3, false)}, {0, 0, -7});  // no geometry-buffer sub-shader
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);

    ASSERT_EQ(leftovers.Size(), 1u);
    // Node indices count from 0 in the order of adding, so 2 is the third node, the forward-only
    // one.
    EXPECT_EQ(leftovers[0].nodeIndex, 2);
    std::vector<uint32_t> geometryDraws;
    for (const Drawn& draw : drawn)
        geometryDraws.push_back(draw.node);
    std::sort(geometryDraws.begin(), geometryDraws.end());
    EXPECT_EQ(geometryDraws, (std::vector<uint32_t>{0, 1})) << "the leftover is not drawn here";
    // Write mask 239 is 0xEF, everything but bit 4, which belongs to the light volumes. Compare 8
    // passes every pixel and operation 2 replaces the stored value with the node's reference.
    const std::string geometryState = "{enabled 1 read 255 write 239 front (compare 8 fail 0 depthfail 0 pass 2) "
                                      "back (compare 8 fail 0 depthfail 0 pass 2)}";
    size_t made = 0;
    for (const std::string& call : CallsNamed("CreateStencilState", before))
        made += call.find(geometryState) != std::string::npos ? 1 : 0;
    // Two nodes with different bits share a single state, because their difference lies in the
    // reference passed when the state is set.
    EXPECT_EQ(made, 1u) << "one geometry-buffer state for the pass";
    // The passes' own states are set with reference 0; the nodes' references have bit 7. Without
    // quality settings the shadow distance, and so the classification distance, is 0: every node
    // lies beyond it (bit 5).
    std::vector<std::string> references;
    // Node references have bit 7 set, so a threshold of 0x80 drops the zero references of the
    // pass's own states.
    for (const std::string& reference : StencilReferences(before))
        if (std::stoi(reference) >= 0x80)
            references.push_back(reference);
    // The order in which nodes are drawn is not part of this check. The values are sorted as
    // strings, which works here because all have three digits.
    std::sort(references.begin(), references.end());
    // 160 is 0x80 + 0x20 for the lightmapped node, and 224 is 0x80 + 0x40 + 0x20 for the one
    // without baked lighting.
    EXPECT_EQ(references, (std::vector<std::string>{"160", "224"}));
}

// A device may reserve stencil bits of its own, so the pass has to combine its node bits with the
// base the device reports.
TEST_F(DeferredShadingPassTest, TheNodeBitsAreAddedToTheDevicesBaseStencilReference)
{
    UseDeferredShader(2);
    AddNode({GeometryMaterial(1)});
    // The base lies above the eight bits a node can use, so it can be told apart from them in the
    // final reference.
    device->answers.baseStencilReference = 0x100;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);
    // Put back right after the render, so that nothing later on this device sees the offset.
    device->answers.baseStencilReference = 0;
    EXPECT_EQ(Count("GetBaseStencilReference", before), 1u) << "asked once for the pass, not per chunk";
    std::vector<std::string> references;
    for (const std::string& reference : StencilReferences(before))
        if (std::stoi(reference) >= 0x100)
            references.push_back(reference);
    // 0xE0 is geometry, no baked lighting and beyond the shadow distance; with the base this makes
    // 256 + 224 = 480.
    EXPECT_EQ(references, (std::vector<std::string>{std::to_string(0x100 | 0xE0)}));
}

// The clear has to come after everything that still reads the stencil, so both its presence and
// its position are checked.
TEST_F(DeferredShadingPassTest, TheStencilIsClearedLastOnlyWhenTheCameraAsks)
{
    UseDeferredShader(2);
    AddNode({GeometryMaterial(1)});
    // The expected text of a clear that touches the stencil alone, as the recording device writes
    // it.
    const std::string stencilClear = "Clear(4, (0 0 0 0), 1, 0)";
    for (const bool clears : {false, true}) {
        SCOPED_TRACE(clears);
        camera->SetClearStencilAfterLighting(clears);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        std::vector<std::string> cleared;
        // The search by name may also return calls whose names merely begin with Clear. Looking
        // for the opening bracket right after the name, at position 0, keeps the exact ones.
        for (const std::string& call : CallsNamed("Clear", before))
            if (call.rfind("Clear(", 0) == 0)
                cleared.push_back(call);
        // Stops the test here when nothing was cleared, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(cleared.empty());
        EXPECT_EQ(std::count(cleared.begin(), cleared.end(), stencilClear), clears ? 1 : 0);
        if (clears) {
            EXPECT_EQ(cleared.back(), stencilClear);
        }
        // Without this the next row would start with the targets of this one still in their slots.
        camera->GetPassState().ReleaseTargets();
    }
    camera->SetClearStencilAfterLighting(false);
}

// The lighting buffer of a byte target is a temporary and the composition covers only the
// geometry's pixels, so the camera's own clear must still reach its target, before the buffers.
TEST_F(DeferredShadingPassTest, AByteTargetCameraIsClearedAsItsClearFlagsSayBeforeTheGeometryBuffers)
{
    // The geometry buffers are cleared in every row, so the camera's clear is recognised by its
    // colour and must be the first one logged.
    UseDeferredShader(2);
    AddNode({GeometryMaterial(1)});
    const uint32_t savedFlags = camera->GetClearFlags();
    // A colour no other clear uses. Its components are exact binary fractions, so they appear in
    // the log without rounding digits.
    camera->SetBackgroundColor(ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f});
    const std::string background = "(0.25 0.5 0.75 1)";
    struct Case {
        uint32_t clearFlags;
        const char* cameraClear;  // the clear of the camera's target, or null for none
    };
    // Flags 2 and 3 both carry the background colour into the call and differ only in the first
    // argument, 7 against 6. Flag 4 leaves the camera's target untouched.
    const Case cases[] = {{2, "Clear(7, (0.25 0.5 0.75 1), 1, 0)"}, {3, "Clear(6, (0.25 0.5 0.75 1), 1, 0)"}, {4, nullptr}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.clearFlags);
        camera->SetClearFlags(row.clearFlags);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        std::vector<std::string> cleared;
        for (const std::string& call : CallsNamed("Clear", before))
            if (call.rfind("Clear(", 0) == 0)
                cleared.push_back(call);
        ASSERT_FALSE(cleared.empty());
        // Counting by colour separates the camera's clear from the buffers' own, and also notices
        // if it were issued twice.
        const size_t withBackground = size_t(std::count_if(cleared.begin(), cleared.end(), [&](const std::string& call) {
            return call.find(background) != std::string::npos;
        }));
        // The buffers' clears still happen in this row, as the assertion above demands; just none
        // of them may use the camera's background.
        if (row.cameraClear == nullptr) {
            EXPECT_EQ(withBackground, 0u);
        } else {
            EXPECT_EQ(withBackground, 1u);
            EXPECT_EQ(cleared[0], row.cameraClear) << "the camera's clear comes before the geometry buffers' own";
        }
        camera->GetPassState().ReleaseTargets();
    }
    camera->SetClearFlags(savedFlags);
}

// Goes through device kinds and checks that the decision to copy, the returned texture, the pass
// state's slot and the logged device call all tell the same story.
TEST_F(DeferredShadingPassTest, TheDeviceKindsThatCopyTheDepthKeepTheCopyInItsSlot)
{
    struct Case {
        GraphicsDeviceType type;
        bool copies;
    };
    // The two OpenGL family levels differ: level 1 makes no copy while level 2 does, so the family
    // alone does not decide it.
    const Case cases[] = {{GraphicsDeviceType::Null, false},
                          {GraphicsDeviceType::Type1, false},
                          {GraphicsDeviceType::Type2, true},
                          {GraphicsDeviceType::OpenGLFamilyLevel1, false},
                          {GraphicsDeviceType::OpenGLFamilyLevel2, true},
                          {GraphicsDeviceType::Type14, true},
                          {GraphicsDeviceType::OpenGLCore, true},
                          {GraphicsDeviceType::Type18, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(int32_t(test.type));
        // The copy is asked of the device of that kind; the texture comes from the thread's.
        RecordingGraphicsDevice* kind = CreateRecordingGraphicsDevice(test.type);
        // A state of its own for each row keeps the camera's slots out of the comparison.
        CameraPassState state;
        const DeferredDepthCopy copy = CreateDeferredDepthCopy(*kind, &state, 2);
        EXPECT_EQ(copy.made, test.copies);
        // Checked for the kinds that do not copy as well: the slot has to agree with the returned
        // texture in either case.
        EXPECT_EQ(state.GetTarget(CameraPassState::DeferredDepthCopySlot), copy.texture);
        size_t copies = 0;
        for (const RecordingGraphicsDevice::Call& call : kind->calls)
            if (std::string(call.name) == "CopyCurrentDepth") {
                ++copies;
                // The pointer list is indexed below, so a wrong length has to end the test first.
                ASSERT_EQ(call.pointers.size(), 2u);
                // The second pointer is the destination, which must be the depth surface of the
                // very texture that was returned.
                EXPECT_EQ(call.pointers[1], static_cast<const void*>(copy.texture->GetDepthSurface()));
            }
        EXPECT_EQ(copies, test.copies ? 1u : 0u);
        if (test.copies) {
            EXPECT_TRUE(copy.texture->IsDepthFormat());
            EXPECT_EQ(copy.nativeTexture, copy.texture->GetTextureId());
        }
        // The row's targets are given back before its device is destroyed, so nothing is carried
        // into the next kind.
        state.ReleaseTargets();
        DestroyGraphicsDevice(kind);
    }
}

// With no node to draw the pass still has to fill the slots and compose, since lights and later
// steps read those targets.
TEST_F(DeferredShadingPassTest, AnEmptyListStillMakesTheFourTargetsAndComposes)
{
    UseDeferredShader(2);
    // Switches the wide format on explicitly, because the expected formats below depend on this
    // capability.
    GetGraphicsCaps().renderTextures.supportsFormat[GeometryBuffer::WideFormat] = 1;
    // A copy taken before the render, not a reference, so the comparison at the end can detect a
    // keyword that the pass set and failed to restore.
    const ShaderKeywordSet keywords = GlobalShaderProperties::Get()->keywords;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);
    // Only the last two targets are wide; the first two keep the byte format 0 even when wide
    // formats are supported.
    const int32_t formats[GeometryBuffer::TargetCount] = {0, 0, 8, 8};
    for (int32_t index = 0; index < GeometryBuffer::TargetCount; ++index) {
        // The buffers occupy consecutive slots, so the index is simply added to the first one.
        RenderTexture* target = loop->passState->GetTarget(CameraPassState::FirstGeometryBufferSlot + index);
        ASSERT_NE(target, nullptr) << index;
        EXPECT_EQ(target->colorFormat, formats[index]) << index;
    }
    EXPECT_FALSE(CallsNamed("ImmediateBegin", before).empty()) << "the composition's quad";
    EXPECT_TRUE(GlobalShaderProperties::Get()->keywords == keywords);
}

// The counterpart of the test above: with the capability off, targets 2 and 3 fall back from
// format 8 to 0 and the slots are still all filled.
TEST_F(DeferredShadingPassTest, WithoutWideFormatsEveryTargetIsOfTheByteFormat)
{
    UseDeferredShader(2);
    GetGraphicsCaps().renderTextures.supportsFormat[GeometryBuffer::WideFormat] = 0;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    Render(leftovers);
    for (int32_t index = 0; index < GeometryBuffer::TargetCount; ++index) {
        RenderTexture* target = loop->passState->GetTarget(CameraPassState::FirstGeometryBufferSlot + index);
        ASSERT_NE(target, nullptr) << index;
        EXPECT_EQ(target->colorFormat, 0) << index;
    }
}

// When the main light is in lightmap state 1, lightmapped nodes leave the deferred path, while the
// node without a lightmap stays in it. Exactly one leftover proves both halves.
TEST_F(DeferredShadingPassTest, TheMainLightLitForwardSendsLightmappedNodesToTheLeftovers)
{
    UseDeferredShader(2);
    AddNode({GeometryMaterial(1)});
    const uint32_t lightmapped = AddNode({GeometryMaterial(2)}, {0, 0, -6});
    prepared->mainQueue.Node(lightmapped).lightmapIndices[0] = 3;
    AddPointLight({0, 0, -5});
    // The fixture only adds point lights, so the light is turned into a directional one. The type
    // is stored both in the visible light and in its shared data, and the two must match.
    ActiveLight& main = prepared->visibleLights[0];
    main.type = int32_t(LightType::Directional);
    main.sharedData->type = int32_t(LightType::Directional);
    main.lightmapState = 1;
    prepared->visibleLights.hasMainLight = 1;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    Render(leftovers);
    ASSERT_EQ(leftovers.Size(), 1u);
    // A forward-only material is not the reason here: both nodes have geometry-buffer materials,
    // and only the lightmap index sets them apart.
    EXPECT_EQ(uint32_t(leftovers[0].nodeIndex), lightmapped);
    for (const Drawn& draw : drawn)
        EXPECT_NE(draw.node, lightmapped) << "no chunk draws it";
}

// No nodes are added, so each reference from 0x80 up comes from a light. The expected references
// are listed in drawing order and compared without sorting.
TEST_F(DeferredShadingPassTest, LightsDrawThePassesOfTheirModeRestrictedByTheStencil)
{
    UseDeferredShader(2);
    struct Case {
        int32_t type;
        int32_t lightmapState;
        std::vector<std::string> references;
        const char* readMask;
    };
    // 128 is geometry with bit 6 clear and 192 is geometry with bit 6 set. State 0 reads bit 7
    // alone and so accepts both kinds of pixel, while states 1 and 2 read both bits.
    const Case cases[] = {
        {int32_t(LightType::Point), 0, {"128"}, "read 128 write 255"},
        {int32_t(LightType::Point), 1, {"192"}, "read 192 write 255"},
        // Both passes of a baked light test bit 6: the unbaked pixels, then the baked ones.
        {int32_t(LightType::Spot), 2, {"192", "128"}, "read 192 write 255"},
        {int32_t(LightType::Directional), 0, {"128"}, "read 128 write 255"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.lightmapState);
        // Every row starts from an empty list, so index 0 below is the light just added.
        prepared->visibleLights.Clear();
        AddPointLight({0, 0, -5}, 2.0f);
        ActiveLight& light = prepared->visibleLights[0];
        light.type = test.type;
        light.sharedData->type = test.type;
        light.lightmapState = test.lightmapState;
        light.screenRect[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        std::vector<std::string> references;
        for (const std::string& reference : StencilReferences(before))
            if (std::stoi(reference) >= 0x80)
                references.push_back(reference);
        EXPECT_EQ(references, test.references);
        size_t states = 0;
        // Compare 3 with all operations 0 is an equality test that changes nothing, so a light
        // leaves the stencil as the nodes wrote it.
        for (const std::string& call : CallsNamed("CreateStencilState", before))
            states += call.find(std::string("{enabled 1 ") + test.readMask +
                                " front (compare 3 fail 0 depthfail 0 pass 0)") != std::string::npos
                          ? 1
                          : 0;
        // Each pass creates its own state, even the two of the baked light whose descriptors are
        // the same: two references give two calls.
        EXPECT_EQ(states, test.references.size());
        camera->GetPassState().ReleaseTargets();
    }
}

// Renders twice with the same camera request, first without the packing shader and then with it,
// so the shader is the only thing that changes.
TEST_F(DeferredShadingPassTest, TheDepthNormalsTextureIsPackedFromTheGeometryBuffers)
{
    UseDeferredShader(2);
    camera->SetDepthTextureMode(DepthTextureMode::DepthNormals);
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    Render(leftovers);
    EXPECT_EQ(outputs.depthNormals, nullptr) << "no shader of its own yet";
    camera->GetPassState().ReleaseTargets();

    // From here on the shader can be found by name, which is all the second render needs to
    // produce the texture.
    AddNamedShader(DeferredDepthNormalsShaderName);
    const size_t before = device->calls.size();
    Render(leftovers);
    ASSERT_NE(outputs.depthNormals, nullptr);
    // The output is the same object the pass state holds, so releasing the state's targets also
    // ends the use of the output.
    EXPECT_EQ(loop->passState->GetTarget(CameraPassState::DeferredDepthNormalsSlot), outputs.depthNormals);
    EXPECT_EQ(outputs.depthNormals->colorFormat, 0);
    const std::vector<std::string> clears = CallsNamed("Clear", before);
    // Searches for this clear colour anywhere in the log, because the geometry buffers issue
    // clears of their own and the position is not fixed.
    EXPECT_NE(std::find_if(clears.begin(), clears.end(),
                           [](const std::string& call) { return call.find("(0.5 0.5 1 1)") != std::string::npos; }),
              clears.end());
    camera->SetDepthTextureMode(0);
}

// Leftovers are missing from the geometry buffers' depth, so their caster pass has to add it when
// something reads that depth. Which leftovers are drawn depends on who the reader is.
TEST_F(DeferredShadingPassTest, LeftoversThatReceiveShadowsDrawTheirDepthForTheLights)
{
    UseDeferredShader(2);
    // Forward-only shaders whose second pass is the caster pass.
    const auto leftoverMaterial = [&](int32_t id) {
        Shader& shader = MakeShader({4, 0});
        // Taking away the sub-shader of this slot is what makes the material forward-only and
        // sends its node to the leftovers.
        shader.GetRuntime()->slotSubShader[2] = -1;
        shader.GetRuntime()->subShaders[0]->typedPassIndex = 1;
        return MakeMaterial(shader, id);
    };
    const uint32_t receiver = AddNode({leftoverMaterial(1)});
    prepared->mainQueue.Node(receiver).flags |= 1u << RendererFlags::ReceiveShadowsShift;
    const uint32_t other = AddNode({leftoverMaterial(2)}, {0, 0, -6});
    // Cleared explicitly, so the test does not depend on the flags a new node starts with.
    prepared->mainQueue.Node(other).flags &= ~(1u << RendererFlags::ReceiveShadowsShift);
    // This node takes the deferred path and must show up neither among the leftovers nor among the
    // caster draws.
    AddNode({GeometryMaterial(3)}, {0, 0, -7});
    AddPointLight({0, 0, -5});
    ActiveLight& main = prepared->visibleLights[0];
    main.type = int32_t(LightType::Directional);
    main.sharedData->type = int32_t(LightType::Directional);
    struct Case {
        const char* name;
        uint32_t depthTextureMode;
        int32_t mainShadowType;
        std::vector<uint32_t> casterDraws;
    };
    // A depth texture is needed for every leftover, so it outweighs the receive flag; a shadowed
    // sun needs only the receivers. The last row also leaves the camera's depth mode at 0.
    const Case cases[] = {
        {"a depth texture: every leftover", DepthTextureMode::Depth, 0, {receiver, other}},
        {"a shadowed sun: the receivers", 0, 1, {receiver}},
        {"neither", 0, 0, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        camera->SetDepthTextureMode(test.depthTextureMode);
        main.sharedData->shadows.shadowType = test.mainShadowType;
        prepared->visibleLights.hasMainLight = 1;
        // The draw log is shared by all renders of the test, so an earlier row's casters would
        // otherwise be counted again.
        drawn.clear();
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        Render(leftovers);
        // The leftovers are the same two in every row; drawing their depth does not take them off
        // the list.
        EXPECT_EQ(leftovers.Size(), 2u);
        std::vector<uint32_t> casterDraws;
        // Pass 1 is the caster pass set up above, so this ignores the draws that fill the geometry
        // buffers.
        for (const Drawn& draw : drawn)
            if (draw.pass == 1)
                casterDraws.push_back(draw.node);
        std::sort(casterDraws.begin(), casterDraws.end());
        EXPECT_EQ(casterDraws, test.casterDraws);
        camera->GetPassState().ReleaseTargets();
    }
}

// The map is put in the cache by hand, so the test needs no shadow rendering: the pass only has to
// find it by the light's owner and bind it.
TEST_F(DeferredShadingPassTest, AShadowedLightBindsItsMapTakenFromTheCamerasCache)
{
    UseDeferredShader(2);
    const uint32_t node = AddNode({GeometryMaterial(1)});
    prepared->mainQueue.Node(node).flags |= 1u << RendererFlags::ReceiveShadowsShift;
    AddPointLight({0, 0, -5});
    ActiveLight& sun = prepared->visibleLights[0];
    sun.type = int32_t(LightType::Directional);
    sun.sharedData->type = int32_t(LightType::Directional);
    sun.sharedData->shadows.shadowType = 1;
    sun.sharedData->ownerInstanceId = SunInstanceId;
    prepared->visibleLights.hasMainLight = 1;
    RenderTexture* map = RenderTexturePool::Get()->GetTemporary(TemporaryTextureDescriptor{16, 16, 0, 0, 0, 1, 0, 1});
    ASSERT_NE(map, nullptr);
    // Created before it is cached, because its texture id is what the slot is compared with later.
    map->Create();
    CachedShadowMap entry;
    entry.texture = map;
    // The kind and shadow type repeat what the light above says, so the entry describes that same
    // light.
    entry.lightKind = ShadowMapJob::LightKindDirectional;
    entry.shadowType = 1;
    ShadowMapCache& cache = camera->GetShadowMapCache();
    ShadowMapCache::Insert(cache, entry, SunInstanceId);
    BuiltinValueBlock& block = device->GetBuiltinValues();
    // The order matters: UseShadows is not undone, so the row without shadows has to run first.
    for (const bool shadows : {false, true}) {
        SCOPED_TRACE(shadows);
        if (shadows)
            UseShadows(100.0f);
        // Zeroed before each render, so a value left by an earlier one cannot pass for a binding.
        block.textures[ShadowMapTextureSlot].words[0] = 0;
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        Render(leftovers);
        EXPECT_EQ(block.textures[ShadowMapTextureSlot].words[0], shadows ? int32_t(map->GetTextureId()) : 0);
        EXPECT_EQ(cache.Size(), 1u) << "the cache keeps the map for the forward leftovers";
        camera->GetPassState().ReleaseTargets();
    }
    // Empties the camera's cache, so the entry does not outlive the test.
    ShadowMapCache::Clear(cache);
}

// The build configuration's local-light-shadows switch: off, a spot light's cached map is not
// bound (the light draws unshadowed); on, it is.
TEST_F(DeferredShadingPassTest, ASpotLightIsShadowedOnlyWhileLocalLightShadowsAreOn)
{
    // The set-up matches the sun's test apart from the light's kind and id, and shadows are on for
    // both rows, so the switch alone decides the result.
    UseDeferredShader(2);
    const uint32_t node = AddNode({GeometryMaterial(1)});
    prepared->mainQueue.Node(node).flags |= 1u << RendererFlags::ReceiveShadowsShift;
    AddPointLight({0, 0, -5}, 2.0f);
    ActiveLight& spot = prepared->visibleLights[0];
    spot.type = int32_t(LightType::Spot);
    spot.sharedData->type = int32_t(LightType::Spot);
    spot.sharedData->shadows.shadowType = 1;
    spot.sharedData->ownerInstanceId = SpotInstanceId;
    spot.screenRect[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
    RenderTexture* map = RenderTexturePool::Get()->GetTemporary(TemporaryTextureDescriptor{16, 16, 0, 0, 0, 1, 0, 1});
    ASSERT_NE(map, nullptr);
    map->Create();
    CachedShadowMap entry;
    entry.texture = map;
    entry.lightKind = ShadowMapJob::LightKindSpot;
    entry.shadowType = 1;
    ShadowMapCache& cache = camera->GetShadowMapCache();
    ShadowMapCache::Insert(cache, entry, SpotInstanceId);
    UseShadows(100.0f);
    // Held by reference: the loop changes the switch in the configuration that the pass reads.
    BuildConfiguration& configuration = UseBuildConfiguration();
    EXPECT_EQ(configuration.localLightShadows, 1) << "on by default";
    BuiltinValueBlock& block = device->GetBuiltinValues();
    for (const bool localShadows : {true, false}) {
        SCOPED_TRACE(localShadows);
        configuration.localLightShadows = localShadows ? 1 : 0;
        block.textures[ShadowMapTextureSlot].words[0] = 0;
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        Render(leftovers);
        EXPECT_EQ(block.textures[ShadowMapTextureSlot].words[0], localShadows ? int32_t(map->GetTextureId()) : 0);
        camera->GetPassState().ReleaseTargets();
    }
    ShadowMapCache::Clear(cache);
}

// What the device's baked-lightmap slot held when each node drew, by node.
std::vector<std::pair<uint32_t, uint32_t>> bakedAtDraw;
// A node's draw entry is a plain function pointer and cannot capture anything, which is why the
// results go to a variable at namespace level and the device is fetched from the thread.
void LogBakedLightmap(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState*, uint32_t)
{
    const GraphicsDevice* device = GetThreadGraphicsDevice();
    const uint32_t slot = ShaderPropertyIndex(LightmapTextureId::BakedColor);
    bakedAtDraw.emplace_back(nodeIndex, uint32_t(device->GetBuiltinValues().textures[slot].words[0]));
}

// Every node draws its geometry-buffer pass with its own lightmaps from the lighting settings'
// shared block: the baked colour of its index, and none for an index past the lightmaps.
TEST_F(DeferredShadingPassTest, EachNodeDrawsWithTheLightmapOfItsIndex)
{
    UseDeferredShader(2);
    struct Case {
        uint16_t bakedIndex;
        uint32_t texture;
    };
    // With two lightmaps, index 1 gives 52, index 0 gives 42 and index 7 is out of range, so it
    // must give 0 and not the texture of the node drawn before it.
    const Case cases[] = {{1, 52}, {0, 42}, {7, 0}};
    std::vector<uint32_t> nodes;
    for (const Case& test : cases) {
        // The count is read before the node is appended, so the materials get ids 1, 2 and 3 and
        // the nodes stand at x = 0, 1 and 2.
        nodes.push_back(AddNode({GeometryMaterial(int32_t(nodes.size()) + 1)}, {float(nodes.size()), 0, -5}));
        RenderNode& node = prepared->mainQueue.Node(nodes.back());
        node.lightmapIndices[0] = test.bakedIndex;
        // 0xFFFF is past the two lightmaps as well, so only the baked index can have an effect.
        node.lightmapIndices[1] = 0xFFFF;
        node.draw = &LogBakedLightmap;
    }
    UseLightmaps({{42, 43}, {52, 53}}, 1);
    // The log outlives a single test, so it has to be emptied before the render.
    bakedAtDraw.clear();
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    Render(leftovers);
    // One entry per node: each is drawn exactly once through the callback.
    ASSERT_EQ(bakedAtDraw.size(), std::size(cases));
    for (const auto& [node, texture] : bakedAtDraw) {
        // Nodes may be drawn in another order than they were added, so the row is looked up. An
        // unknown node yields the size of the list, which the next assertion catches before it is
        // used as an index.
        const size_t which = size_t(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
        ASSERT_LT(which, std::size(cases));
        EXPECT_EQ(texture, cases[which].texture) << "baked index " << cases[which].bakedIndex;
    }
}

// Ranges are half-open and follow one another without gaps: each end is the next one's first.
TEST(DeferredChunks, ChunksHoldAtLeast128ItemsAndOneWorkerTakesOneChunk)
{
    struct Case {
        uint32_t items;
        uint32_t chunks;
        std::vector<DeferredChunkRange> ranges;
    };
    // 1000 items over 4 chunks use a size of 251, one above the quotient 250, and leave 247 for
    // the last. For 300 items a quarter would be far below 128, so the minimum applies and three
    // chunks are enough. No items still give one empty range.
    const Case cases[] = {
        {100, 4, {{0, 100}}},
        {1000, 1, {{0, 1000}}},
        {1000, 4, {{0, 251}, {251, 502}, {502, 753}, {753, 1000}}},
        {300, 4, {{0, 128}, {128, 256}, {256, 300}}},
        {0, 4, {{0, 0}}},
    };
    for (const Case& test : cases) {
        // Eight entries are more than any row needs, and the same number is passed as the
        // capacity.
        std::vector<DeferredChunkRange> out(8);
        const uint32_t count = ComputeDeferredChunks(test.items, test.chunks, out.data(), 8);
        ASSERT_EQ(count, test.ranges.size()) << test.items;
        for (uint32_t index = 0; index < count; ++index) {
            EXPECT_EQ(out[index].first, test.ranges[index].first) << test.items << " chunk " << index;
            EXPECT_EQ(out[index].end, test.ranges[index].end) << test.items << " chunk " << index;
        }
    }
}

// Assigning replaces the old content instead of appending to it, and the end pointer is exclusive.
TEST(DeferredItems, AssignCopiesBySizeOfTheItem)
{
    RenderPassItem items[3];
    for (int32_t index = 0; index < 3; ++index)
        items[index].nodeIndex = index + 10;
    DynamicArray<RenderPassItem> array(LabelTempShared);
    ASSERT_TRUE(AssignRenderPassItems(array, items, items + 3));
    ASSERT_EQ(array.Size(), 3u);
    EXPECT_EQ(array[2].nodeIndex, 12);
    // A shorter range from the middle of the source: the size must shrink from 3 to 1 and the
    // first element must become 11.
    ASSERT_TRUE(AssignRenderPassItems(array, items + 1, items + 2));
    ASSERT_EQ(array.Size(), 1u);
    EXPECT_EQ(array[0].nodeIndex, 11);
}

}  // namespace
