#include "render/deferred/light_prepass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/texture/render_texture.h"
#include "render/deferred/deferred_lights.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/deferred/prepass_depth_target.h"
#include "render/lighting/active_light.h"
#include "tests/render/deferred/deferred_pass_fixture.h"

namespace {

// The pre-pass sub-shader's two passes: 0 draws the geometry, 1 the final colour.
constexpr int32_t GeometryPass = 0;
constexpr int32_t FinalPass = 1;

class LightPrePassTest : public DeferredPassFixture {
protected:
    void SetUp() override
    {
        DeferredPassFixture::SetUp();
        results.parameters.renderingPath = RenderingPathValue::LightPrePass;
    }

    void UseLightShader()
    {
        Shader* shader = StoredShader({0, 0}, "Pre-pass lights test");
        builtins->GetSlot(PrePassShaderSlot::Lights)->shader.instanceId = shader->GetInstanceId();
    }

    // A material whose shader has a pre-pass sub-shader (or draws forward only).
    MaterialSharedData* PrePassMaterial(int32_t id, bool prePass = true)
    {
        if (!prePass)
            return MakeMaterial(MakeShader({4}), id);
        Shader& shader = MakeShader({PrePassPassType, PrePassPassType});
        ShaderRuntime& runtime = *shader.GetRuntime();
        runtime.subShaders[0]->passes[FinalPass]->flags |= PassFlagDeferredWord;
        runtime.slotSubShader[0] = -1;
        runtime.slotSubShader[PrePassRenderingSlot] = 0;
        return MakeMaterial(shader, id);
    }

    void Render(DynamicArray<RenderPassItem>& leftovers)
    {
        MakeLoop();
        BuildLists();
        ASSERT_TRUE(RenderLightPrePass(*loop, loop->opaqueItems, leftovers, results, outputs));
    }

    ActiveLight& AddLight(LightType type, int32_t lightmapState)
    {
        AddPointLight({0, 0, -5}, 2.0f);
        ActiveLight& light = prepared->visibleLights[prepared->visibleLights.Size() - 1];
        light.type = int32_t(type);
        light.sharedData->type = int32_t(type);
        light.lightmapState = lightmapState;
        light.screenRect[0] = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        return light;
    }

    // The light passes that draw over a pixel whose stencil holds value: each light stencil state
    // set from call index from on (reference 0x80 or more, compare equal) whose masked reference
    // matches the masked value.
    int32_t LightPassesOver(uint32_t value, size_t from) const
    {
        int32_t count = 0;
        uint32_t readMask = 0xFF;
        for (size_t index = from; index < device->calls.size(); ++index) {
            const RecordingGraphicsDevice::Call& call = device->calls[index];
            const std::string name = call.name;
            if (name == "CreateStencilState") {
                const size_t read = call.arguments.find("read ");
                readMask = read != std::string::npos ? uint32_t(std::stoul(call.arguments.substr(read + 5))) : 0xFFu;
            } else if (name == "SetStencilState") {
                const uint32_t reference = uint32_t(std::stoul(call.arguments.substr(call.arguments.rfind(',') + 2)));
                if (reference >= 0x80 && readMask != 0xFF && (reference & readMask) == (value & readMask))
                    ++count;
            }
        }
        return count;
    }

    // The device clears from call index from on.
    std::vector<std::string> Clears(size_t from) const
    {
        std::vector<std::string> out;
        for (const std::string& call : CallsNamed("Clear", from))
            if (call.rfind("Clear(", 0) == 0)
                out.push_back(call);
        return out;
    }

    LightPrePassOutputs outputs;
};

TEST_F(LightPrePassTest, AnItemWithoutAPrePassSubShaderIsLeftOverOnceAndDrawnByNeitherPass)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    AddNode({PrePassMaterial(2, false)}, {0, 0, -6});
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    Render(leftovers);
    ASSERT_EQ(leftovers.Size(), 1u);
    EXPECT_EQ(leftovers[0].nodeIndex, 1);
    std::vector<Drawn> actual = drawn;
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, (std::vector<Drawn>{{0, GeometryPass}, {0, FinalPass}}));
    EXPECT_EQ(loop->passState->GetTarget(CameraPassState::PrePassNormalsSlot), outputs.firstTexture);
    EXPECT_NE(outputs.firstTexture, nullptr);
}

TEST_F(LightPrePassTest, ClearModeFourClearsOnlyTheNormalsColourOthersEverything)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    const uint32_t savedFlags = camera->GetClearFlags();
    struct Case {
        uint32_t clearFlags;
        const char* normalsClear;
    };
    for (const Case& row : {Case{4, "Clear(1, (0 0 0 0), 1, 0)"}, Case{2, "Clear(7, (0 0 0 0), 1, 0)"}}) {
        SCOPED_TRACE(row.clearFlags);
        camera->SetClearFlags(row.clearFlags);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        const std::vector<std::string> cleared = Clears(before);
        ASSERT_FALSE(cleared.empty());
        EXPECT_EQ(cleared[0], row.normalsClear);
        camera->GetPassState().ReleaseTargets();
    }
    camera->SetClearFlags(savedFlags);
}

TEST_F(LightPrePassTest, NodesWriteBit7BakedLightingInBit6AndTheDistanceInBit5)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});  // no lightmap, no probes
    const uint32_t lightmapped = AddNode({PrePassMaterial(2)}, {0, 0, -6});
    prepared->mainQueue.Node(lightmapped).lightmapIndices[0] = 3;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);
    // Without quality settings the lighting distance is 0: both lie beyond it (bit 5).
    std::vector<std::string> references;
    for (const std::string& reference : StencilReferences(before))
        if (std::stoi(reference) >= 0x80)
            references.push_back(reference);
    std::sort(references.begin(), references.end());
    EXPECT_EQ(references, (std::vector<std::string>{std::to_string(0xA0), std::to_string(0xE0)}));
}

TEST_F(LightPrePassTest, WithoutLightsTheFinalPassReadsA16By16BufferOfNoLight)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);
    RenderTexture* buffer = loop->passState->GetTarget(CameraPassState::LightBufferSlot);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetWidth(), EmptyLightBufferSize);
    EXPECT_EQ(buffer->GetHeight(), EmptyLightBufferSize);
    const std::vector<std::string> cleared = Clears(before);
    EXPECT_NE(std::find(cleared.begin(), cleared.end(), "Clear(7, (1 1 1 1), 1, 0)"), cleared.end())
        << "a byte buffer holds 1: nothing multiplied";
    GlobalShaderProperties& globals = *GlobalShaderProperties::Get();
    const int32_t position = globals.sheet.Find(PropertyKind::Texture, ShaderPropertyNameToID(LightBufferTextureName));
    ASSERT_GE(position, 0);
    EXPECT_EQ(globals.sheet.GetTextureAt(position).textureId, buffer->GetTextureId());
}

TEST_F(LightPrePassTest, LightsDrawTheSubPassesOfTheirModeIntoACameraSizedBuffer)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    struct Case {
        LightType type;
        int32_t mode;
        std::vector<std::string> references;
        const char* readMask;
    };
    const Case cases[] = {
        {LightType::Point, 0, {"128"}, "read 128 write 255"},
        {LightType::Point, 1, {"192"}, "read 192 write 255"},
        // Both sub-passes of mode 2 test bit 6: the pixels without baked lighting, then the others.
        {LightType::Spot, 2, {"192", "128"}, "read 192 write 255"},
        {LightType::Directional, 0, {"128"}, "read 128 write 255"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.mode);
        prepared->visibleLights.Clear();
        AddLight(row.type, row.mode);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        std::vector<std::string> lightReferences;
        for (const std::string& reference : StencilReferences(before))
            if (reference == "128" || reference == "192")
                lightReferences.push_back(reference);
        EXPECT_EQ(lightReferences, row.references);
        size_t states = 0;
        for (const std::string& call : CallsNamed("CreateStencilState", before))
            states += call.find(std::string("{enabled 1 ") + row.readMask) != std::string::npos ? 1 : 0;
        EXPECT_EQ(states, row.references.size());
        RenderTexture* buffer = loop->passState->GetTarget(CameraPassState::LightBufferSlot);
        ASSERT_NE(buffer, nullptr);
        EXPECT_NE(buffer->GetWidth(), EmptyLightBufferSize) << "the camera's size";
        camera->GetPassState().ReleaseTargets();
    }
}

// The geometry pass writes 0xE0 for a node without lightmap or probes beyond the distance; a
// light of mode 2 must light it once, as the same light in mode 0 does.
TEST_F(LightPrePassTest, AModeTwoLightLightsASurfaceWithoutBakedLightingOnceAsModeZeroDoes)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    constexpr uint32_t surface = 0xE0;
    for (const int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        prepared->visibleLights.Clear();
        AddLight(LightType::Point, mode);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        EXPECT_EQ(LightPassesOver(surface, before), 1);
        EXPECT_EQ(LightPassesOver(0xA0, before), 1) << "a lightmapped surface, once too";
        camera->GetPassState().ReleaseTargets();
    }
}

TEST_F(LightPrePassTest, ADirectionalLightIsAlwaysAFullScreenQuad)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    ActiveLight& light = AddLight(LightType::Directional, 0);
    light.crossesNear = 0;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);
    GlobalShaderProperties& globals = *GlobalShaderProperties::Get();
    const int32_t position = globals.sheet.FindVector(ShaderPropertyNameToID(DeferredLightAsQuadName));
    ASSERT_GE(position, 0);
    EXPECT_EQ(globals.sheet.GetFloatAt(position), 1.0f);
    EXPECT_GE(Count("ImmediateBegin", before), 1u);
}

TEST_F(LightPrePassTest, DeviceKindEightDrawsASeparateDepthTargetAndSetsCombinedDepth)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    struct Case {
        GraphicsDeviceType type;
        bool separate;
    };
    for (const Case& row : {Case{GraphicsDeviceType::Null, false}, Case{GraphicsDeviceType::OpenGLFamilyLevel1, true}}) {
        SCOPED_TRACE(int32_t(row.type));
        RecordingGraphicsDevice* kind = CreateRecordingGraphicsDevice(row.type);
        SetThreadGraphicsDevice(kind);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        MakeLoop();
        BuildLists();
        const bool rendered = RenderLightPrePass(*loop, loop->opaqueItems, leftovers, results, outputs);
        SetThreadGraphicsDevice(device);
        EXPECT_TRUE(rendered);
        EXPECT_EQ(outputs.combinedDepth, row.separate);
        RenderTexture* depth = camera->GetPassState().GetTarget(CameraPassState::PrePassDepthSlot);
        EXPECT_EQ(depth != nullptr, row.separate);
        if (row.separate) {
            EXPECT_EQ(outputs.firstTexture, depth);
        }
        camera->GetPassState().ReleaseTargets();
        DestroyGraphicsDevice(kind);
    }
}

TEST(PrePassShadowFade, EachSubPassKeepsTheFadeOrTheShadowValuesDistanceTerms)
{
    const float fade[4] = {0.25f, 2.0f, 3.0f, 4.0f};
    struct Case {
        int32_t mode;
        int32_t pass;
        float shadowFade[4];
        float shadow[4];
    };
    const Case cases[] = {
        {0, 0, {0.25f, 2.0f, 0.0f, 0.0f}, {0.4f, 2.0f, 3.0f, 4.0f}},
        {1, 0, {0.25f, 2.0f, 0.0f, 0.0f}, {0.4f, 2.0f, 3.0f, 4.0f}},
        {2, 0, {0.25f, 2.0f, 0.0f, 0.0f}, {0.4f, 2.0f, 3.0f, 4.0f}},
        {2, 1, {0.25f, 2.0f, 3.0f, 4.0f}, {0.4f, 2.0f, 0.0f, 0.0f}},
    };
    for (const Case& row : cases) {
        float shadowFade[4];
        float shadow[4];
        SplitShadowFadeValues(fade, 0.6f, row.mode, row.pass, shadowFade, shadow);
        for (int32_t component = 0; component < 4; ++component) {
            EXPECT_FLOAT_EQ(shadowFade[component], row.shadowFade[component]) << row.mode << row.pass << component;
            EXPECT_FLOAT_EQ(shadow[component], row.shadow[component]) << row.mode << row.pass << component;
        }
    }
}

}  // namespace
