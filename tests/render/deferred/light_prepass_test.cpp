/*
 * Runs RenderLightPrePass on small hand-made queues and checks what reached a recording device
 * (draws, clears, stencil references, surface calls) and which shader values were left behind. A
 * test adds nodes with pre-pass materials, and lights where it needs them, then calls Render,
 * which rebuilds the loop and its lists before running the pass. Where device calls matter, the
 * test notes the length of the call list before Render and passes it as the from index, so calls
 * of earlier runs are not counted. Tests that render several times release the camera's targets
 * after each run, so the next one does not start from them. The last test needs no fixture: it
 * checks the arithmetic of SplitShadowFadeValues alone.
 */
#include "render/deferred/light_prepass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/texture/render_texture.h"
#include "render/deferred/deferred_lights.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/deferred/prepass_depth_target.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_device_access.h"
#include "objects/transform/transform.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/light_probe_volume_manager.h"
#include "render/pipeline/builtin_property_numbers.h"
#include "render/pipeline/scene_lighting_context.h"
#include "render/probes/reflection_probe_manager.h"
#include "render/render_settings.h"
#include "render/renderers/renderer_node.h"
#include "tests/render/lighting/probe_mesh_builder.h"
#include "render/lighting/light_shader_setup.h"
#include "render/lighting/light_shared_data.h"
#include "tests/render/deferred/deferred_pass_fixture.h"

namespace {

// The pre-pass sub-shader's two passes: 0 draws the geometry, 1 the final colour.
constexpr int32_t GeometryPass = 0;
constexpr int32_t FinalPass = 1;

// The camera, culling results, node queue and recording device come from the base fixture. This
// class adds the pre-pass shaders and materials, and helpers that turn the recorded calls into
// counts and lists that can be compared.
class LightPrePassTest : public DeferredPassFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the rendering path written after it is the one the tests
        // render with.
        DeferredPassFixture::SetUp();
        results.parameters.renderingPath = RenderingPathValue::LightPrePass;
    }

    void UseLightShader()
    {
        Shader* shader = StoredShader({0, 0}, "Pre-pass lights test");
        // The slot refers to the shader by instance id, so the shader has to be one that can be
        // found by that id.
        builtins->GetSlot(PrePassShaderSlot::Lights)->shader.instanceId = shader->GetInstanceId();
    }

    // A material whose shader has a pre-pass sub-shader (or draws forward only).
    MaterialSharedData* PrePassMaterial(int32_t id, bool prePass = true)
    {
        // The forward-only shader keeps the slots MakeShader gave it, so nothing leads the
        // pre-pass to a sub-shader of it.
        if (!prePass)
            return MakeMaterial(MakeShader({4}), id);
        // Both passes have the same type. What sets pass 1 apart as the final one is the flag
        // added below, so without it the two could not be told from each other.
        Shader& shader = MakeShader({PrePassPassType, PrePassPassType});
        ShaderRuntime& runtime = *shader.GetRuntime();
        runtime.subShaders[0]->passes[FinalPass]->flags |= PassFlagDeferredWord;
        // The slot table is edited by hand: sub-shader 0 is taken out of slot 0 and entered in the
        // pre-pass slot, so the material is reachable through the pre-pass alone of these two.
        runtime.slotSubShader[0] = -1;
        runtime.slotSubShader[PrePassRenderingSlot] = 0;
        return MakeMaterial(shader, id);
    }

    // Builds the loop and its lists anew on each call, so nodes, lights, clear flags and device
    // changes made since the last call take effect. The items the pass could not draw are put into
    // the caller's array.
    void Render(DynamicArray<RenderPassItem>& leftovers)
    {
        MakeLoop();
        BuildLists();
        ASSERT_TRUE(RenderLightPrePass(*loop, loop->opaqueItems, leftovers, results, outputs));
    }

    // Lets the fixture append a point light, then turns that last record into the wanted kind. The
    // type is written to both the culled record and the shared data, so that code reading either
    // one sees the same kind. The returned reference lets a test change further values before it
    // renders.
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
        // SetStencilState records the reference but not the masks, so the read mask is taken from
        // the latest CreateStencilState before it. This relies on a light's state being created
        // just before it is set. The mask starts at 0xFF, which is never counted, so a state set
        // before any creation in the range adds nothing.
        int32_t count = 0;
        uint32_t readMask = 0xFF;
        for (size_t index = from; index < device->calls.size(); ++index) {
            const RecordingGraphicsDevice::Call& call = device->calls[index];
            const std::string name = call.name;
            if (name == "CreateStencilState") {
                // A description without a read mask counts as reading all eight bits, and the test
                // below then leaves it out.
                const size_t read = call.arguments.find("read ");
                readMask = read != std::string::npos ? uint32_t(std::stoul(call.arguments.substr(read + 5))) : 0xFFu;
            } else if (name == "SetStencilState") {
                // The reference is the last argument; the 2 steps over the comma and the space
                // before it.
                const uint32_t reference = uint32_t(std::stoul(call.arguments.substr(call.arguments.rfind(',') + 2)));
                // This is the device's equal test done by hand. For value 0xE0, reference 192 with
                // read mask 192 gives 0xC0 on both sides and counts; reference 128 with the same
                // mask gives 0x80 against 0xC0 and does not. Requiring a partial read mask keeps
                // out the geometry pass, whose references are also 0x80 or more.
                if (reference >= 0x80 && readMask != 0xFF && (reference & readMask) == (value & readMask))
                    ++count;
            }
        }
        return count;
    }

    // The device clears from call index from on.
    std::vector<std::string> Clears(size_t from) const
    {
        // Keeps the calls whose text begins with "Clear(", so a longer call name that starts with
        // the same letters cannot slip in. Searching backwards from position 0 can match at the
        // start of the text only.
        std::vector<std::string> out;
        for (const std::string& call : CallsNamed("Clear", from))
            if (call.rfind("Clear(", 0) == 0)
                out.push_back(call);
        return out;
    }

    // Filled by the pass on each run, so after several runs it holds the results of the last one.
    LightPrePassOutputs outputs;
};

// Node 0 can draw in the pre-pass and node 1 cannot. Node 1 must come back exactly once, although
// the pass draws the geometry in two rounds, or the caller would draw it twice.
TEST_F(LightPrePassTest, AnItemWithoutAPrePassSubShaderIsLeftOverOnceAndDrawnByNeitherPass)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    AddNode({PrePassMaterial(2, false)}, {0, 0, -6});
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    Render(leftovers);
    ASSERT_EQ(leftovers.Size(), 1u);
    EXPECT_EQ(leftovers[0].nodeIndex, 1);
    // Compared as a sorted copy: the check is that node 0 was drawn once by each pass and node 1
    // by none, whatever the order.
    std::vector<Drawn> actual = drawn;
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, (std::vector<Drawn>{{0, GeometryPass}, {0, FinalPass}}));
    // The normals target must be the same texture in the camera's pass state and in the outputs,
    // since either may be used to reach it.
    EXPECT_EQ(loop->passState->GetTarget(CameraPassState::PrePassNormalsSlot), outputs.firstTexture);
    EXPECT_NE(outputs.firstTexture, nullptr);
}

// The first argument of a recorded clear is its mask: 1 for colour alone, 7 for everything. With
// clear flags 4 the depth and stencil already in the target have to survive the normals clear.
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
        // Only the first clear is compared, because the light buffer is cleared later in the same
        // run.
        EXPECT_EQ(cleared[0], row.normalsClear);
        // Without this the second row would start with the targets of the first.
        camera->GetPassState().ReleaseTargets();
    }
    // The camera's flags go back to what they were before the rows changed them.
    camera->SetClearFlags(savedFlags);
}

// The reference a node writes is a sum of bits. The plain node gives 0x80 + 0x40 + 0x20 = 0xE0,
// the bit 0x40 saying that it has no baked lighting; the lightmapped node lacks that bit and gives
// 0xA0.
TEST_F(LightPrePassTest, NodesWriteBit7BakedLightingInBit6AndTheDistanceInBit5)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});  // no lightmap, no probes
    const uint32_t lightmapped = AddNode({PrePassMaterial(2)}, {0, 0, -6});
    // A lightmap index is enough to make the node count as lightmapped; no lightmap texture is
    // involved.
    prepared->mainQueue.Node(lightmapped).lightmapIndices[0] = 3;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);
    // Without quality settings the lighting distance is 0: both lie beyond it (bit 5).
    std::vector<std::string> references;
    // References below 0x80 do not mark geometry and are dropped. No light is added here, so no
    // light reference mixes with those of the nodes.
    for (const std::string& reference : StencilReferences(before))
        if (std::stoi(reference) >= 0x80)
            references.push_back(reference);
    // The references are sorted as text. That agrees with their numeric order here because both,
    // 160 and 224, have three digits.
    std::sort(references.begin(), references.end());
    EXPECT_EQ(references, (std::vector<std::string>{std::to_string(0xA0), std::to_string(0xE0)}));
}

// With nothing to light, the final pass still samples a light buffer, so a small one cleared to
// the neutral value must exist and be bound under the shader's name.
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
    // Other clears happen in the same run, so the expected one is looked for anywhere in the list.
    EXPECT_NE(std::find(cleared.begin(), cleared.end(), "Clear(7, (1 1 1 1), 1, 0)"), cleared.end())
        << "a byte buffer holds 1: nothing multiplied";
    GlobalShaderProperties& globals = *GlobalShaderProperties::Get();
    // The position is checked before it is used as an index: a negative one means the property was
    // never set.
    const int32_t position = globals.sheet.Find(PropertyKind::Texture, ShaderPropertyNameToID(LightBufferTextureName));
    ASSERT_GE(position, 0);
    EXPECT_EQ(globals.sheet.GetTextureAt(position).textureId, buffer->GetTextureId());
}

// Mode 0 reads bit 7 alone and so reaches every geometry pixel. Mode 1 reads bits 7 and 6 and
// wants both, which leaves only pixels without baked lighting. Mode 2 splits the pixels between
// two sub-passes by bit 6, so it needs two references under one read mask.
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
        // Lights of the previous row would add their own references, so each row begins with an
        // empty list and one light.
        prepared->visibleLights.Clear();
        AddLight(row.type, row.mode);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        std::vector<std::string> lightReferences;
        // The node here writes 224, being unlit by baked data and beyond the lighting distance, so
        // 128 and 192 can only come from light passes.
        for (const std::string& reference : StencilReferences(before))
            if (reference == "128" || reference == "192")
                lightReferences.push_back(reference);
        EXPECT_EQ(lightReferences, row.references);
        // Counts the enabled states created with the row's masks. One is expected for each
        // sub-pass, which also shows that no sub-pass used another read mask.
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
    // The value the geometry pass is shown to write for such a node in the test of the stencil
    // bits above.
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

// After the final pass has read it, the light buffer's surfaces go back to the plain state;
// the 16 x 16 buffer of no light, bound without the camera's depth, tells the device that depth
// is still in use.
TEST_F(LightPrePassTest, TheLightBufferSurfacesAreHandedBackAndTheEmptyBufferKeepsTheCameraDepth)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    RenderSurface* backDepth = nullptr;
    // Fetched up front as the depth to expect when the camera draws to the back buffer and has no
    // render target of its own.
    device->GetBackBufferDepthSurface(&backDepth);
    ASSERT_NE(backDepth, nullptr);
    for (const bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "a light" : "no light");
        prepared->visibleLights.Clear();
        if (lit)
            AddLight(LightType::Point, 0);
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        const size_t before = device->calls.size();
        Render(leftovers);
        RenderTexture* buffer = loop->passState->GetTarget(CameraPassState::LightBufferSlot);
        ASSERT_NE(buffer, nullptr);
        // Confirms that the run took the intended path before its surface calls are judged: the
        // 16-wide buffer stands for no light.
        ASSERT_EQ(buffer->GetWidth() != EmptyLightBufferSize, lit);
        // The two kinds of call are gathered apart, each in recorded order, so a repeated or
        // misplaced call fails the comparison as well as a missing one.
        std::vector<const void*> handedBack;
        std::vector<const void*> marked;
        for (size_t index = before; index < device->calls.size(); ++index) {
            const RecordingGraphicsDevice::Call& call = device->calls[index];
            if (std::string(call.name) == "SetSurfaceState") {
                EXPECT_EQ(call.arguments, "ptr, 0, -4");
                handedBack.push_back(call.pointers[0]);
            } else if (std::string(call.name) == "MarkSurface") {
                marked.push_back(call.pointers[0]);
            }
        }
        // Colour comes first, then depth if the buffer has a depth surface. The order matters
        // because the whole lists are compared.
        std::vector<const void*> surfaces{buffer->GetColorSurface()};
        if (buffer->GetDepthSurface() != nullptr)
            surfaces.push_back(buffer->GetDepthSurface());
        EXPECT_EQ(handedBack, surfaces);
        RenderTexture* target = camera->GetCurrentRenderTarget();
        RenderSurface* cameraDepth = target != nullptr ? target->GetDepthSurface() : backDepth;
        // With a light no surface may be marked; without one, the camera's depth must be marked
        // exactly once.
        EXPECT_EQ(marked, lit ? std::vector<const void*>{} : std::vector<const void*>{cameraDepth});
        camera->GetPassState().ReleaseTargets();
    }
}

// A directional light has no bounds to draw a volume from, so it must cover the screen whatever
// its culled record says.
TEST_F(LightPrePassTest, ADirectionalLightIsAlwaysAFullScreenQuad)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    ActiveLight& light = AddLight(LightType::Directional, 0);
    // A light that does not cross the near plane is the case where drawing a volume would be
    // possible; setting this shows that the quad is chosen by the light's type.
    light.crossesNear = 0;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    const size_t before = device->calls.size();
    Render(leftovers);
    GlobalShaderProperties& globals = *GlobalShaderProperties::Get();
    const int32_t position = globals.sheet.FindVector(ShaderPropertyNameToID(DeferredLightAsQuadName));
    ASSERT_GE(position, 0);
    // The global keeps the last value written, and this is the only light, so the value read here
    // belongs to it.
    EXPECT_EQ(globals.sheet.GetFloatAt(position), 1.0f);
    // At least one, since other steps of the run may draw in immediate mode too.
    EXPECT_GE(Count("ImmediateBegin", before), 1u);
}

// The separate depth target depends on the device kind alone, so the same scene is rendered on two
// recording devices. When that target exists, it replaces the normals texture as the first output.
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
        // The device is swapped for the render only. The result is kept in a variable so that the
        // fixture's own device is current again before anything is checked.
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
        // The camera's targets were made while the other device was current, so they are released
        // before that device is destroyed.
        camera->GetPassState().ReleaseTargets();
        DestroyGraphicsDevice(kind);
    }
}

// What a node found in the device's built-in values when it was drawn.
struct DrawnValues {
    uint32_t node;
    int32_t pass;
    float redShConstant, greenShConstant, blueShConstant;
    float firstProbeBoxMaximum[4];
    float volumeMinimum[4], volumeInverseSize[4], volumeSettings[4];
};

// RecordValues is installed as a plain function pointer and gets no test object, so it reaches its
// list through this function. The list outlives a test and must be cleared before use.
std::vector<DrawnValues>& DrawnProbeValues()
{
    static std::vector<DrawnValues> drawn;
    return drawn;
}

// Stands in for a node's draw function: it draws nothing and notes the built-in values the pass
// had bound by then. A draw without a pass is noted as pass -1.
void RecordValues(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t)
{
    const BuiltinValueBlock& block = GetThreadGraphicsDevice()->GetBuiltinValues();
    DrawnValues values{nodeIndex, pass != nullptr ? pass->passIndex : -1, block.vectors[FirstShaderSHVector][3],
                       block.vectors[FirstShaderSHVector + 1][3], block.vectors[FirstShaderSHVector + 2][3]};
    // Copies all four components of one numbered vector; the reference to an array of four makes a
    // wrongly sized destination a compile error.
    const auto copy = [&](uint32_t number, float(&out)[4]) { std::copy(block.vectors[number], block.vectors[number] + 4, out); };
    copy(BuiltinVectorNumber::FirstReflectionProbe + 1, values.firstProbeBoxMaximum);
    copy(BuiltinVectorNumber::ProbeVolumeMinimum, values.volumeMinimum);
    copy(BuiltinVectorNumber::ProbeVolumeInverseSize, values.volumeInverseSize);
    copy(BuiltinVectorNumber::ProbeVolumeSettings, values.volumeSettings);
    DrawnProbeValues().push_back(values);
}

// The geometry pass binds each node's reflection probes (here the sky's, which every node without
// a box probe reflects); the final pass lights a probe-lit node with the probes blended at its
// centre, another node with the ambient, and binds a volume node's light-probe volume.
TEST_F(LightPrePassTest, ProbeLitNodesDrawWithTheirProbesReflectionsAndVolume)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supports3DTextures = 1;
    caps.supportsTextureFormat[6] = 1;
    UseLightmaps({}, 0);
    // A 3 x 3 x 3 grid over (0..2)^3 whose red, green and blue constant terms are the probe's x, y
    // and z: the blend at a point reproduces the point.
    LightProbeData* probes = Produce<LightProbeData>();
    LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(3, 0.0f, 1);
    DynamicArray<SphericalHarmonicsL2> coefficients(LabelTempThread);
    DynamicArray<ProbeOcclusionRecord> occlusion(LabelTempThread);
    // Coefficients and occlusion records are matched to the probes by position in the arrays, so
    // one of each is added per mesh position. The positions are read before the mesh is moved away
    // below.
    for (const Vector3f& position : mesh.positions) {
        SphericalHarmonicsL2 sh{};
        sh.Coefficient(0, 0) = position.x;
        sh.Coefficient(1, 0) = position.y;
        sh.Coefficient(2, 0) = position.z;
        coefficients.PushBack(sh);
        occlusion.PushBack({-1, 1.0f});
    }
    probes->SetMesh(std::move(mesh), std::move(coefficients), std::move(occlusion));
    lightingSettings->SetLightProbeData(probes);
    // One volume with a custom box, sampled by the frame's update.
    Entity* volumeEntity = Produce<Entity>();
    Transform* transform = Produce<Transform>();
    transform->Reset();
    volumeEntity->AddComponentInternal(transform);
    // Centred on (1, 1, 1) with a size of 2, the box spans 0 to 2 on each axis, the same region as
    // the probe grid.
    transform->SetPosition(Vector3f(1.0f, 1.0f, 1.0f));
    LightProbeVolume* volume = Produce<LightProbeVolume>();
    volume->Reset();
    volume->boundingMode = ProbeVolumeMode::BoundsCustom;
    volume->boxSize = Vector3f(2.0f, 2.0f, 2.0f);
    volumeEntity->AddComponentInternal(volume);
    volumeEntity->SetActive(true);
    LightProbeVolumeManager& volumes = *LightProbeVolumeManager::Get();
    // The volume gets its render record in this update, so it has to be placed, sized and active
    // before it.
    volumes.Update();
    ASSERT_EQ(volumes.GetRenderData().Size(), 1u);
    const ProbeVolumeRenderData& record = volumes.GetRenderData()[0];
    ReflectionProbeManager::Get()->RebuildSnapshot();

    // All three nodes lie inside the grid, the plain one too, so its ambient light comes from its
    // flags and not from being out of the probes' reach.
    const uint32_t plain = AddNode({PrePassMaterial(1)}, {1.5f, 0.5f, 0.5f});
    const uint32_t lit = AddNode({PrePassMaterial(2)}, {0.5f, 1.0f, 1.5f});
    const uint32_t inVolume = AddNode({PrePassMaterial(3)}, {1.0f, 1.5f, 0.5f});
    RenderNodeQueue& queue = prepared->mainQueue;
    // The light-probe field of the flags picks the case: 1 for blended probes, 2 for a probe
    // volume. The volume node also names its record, and index 0 is the only one there is.
    queue.Node(lit).flags = RendererFlags::WithField(queue.Node(lit).flags, RendererFlags::LightProbeShift, 1);
    queue.Node(inVolume).flags = RendererFlags::WithField(queue.Node(inVolume).flags, RendererFlags::LightProbeShift, 2);
    queue.Node(inVolume).probeVolumeIndex = 0;
    for (const uint32_t node : {plain, lit, inVolume})
        queue.Node(node).draw = &RecordValues;
    DrawnProbeValues().clear();
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    Render(leftovers);

    const float unbounded = ReflectionProbeManager::DefaultBoundsExtent;
    const RenderSettings* settings = RenderSettings::Get();
    const SphericalHarmonicsL2 ambient = settings != nullptr ? settings->GetAmbientProbeInUse() : SphericalHarmonicsL2{};
    // The packed constant is the first coefficient less the seventh. The probes above leave the
    // seventh at zero, so for them the constant is the plain position.
    const float ambientRed = ambient.Coefficient(0, 0) - ambient.Coefficient(0, 6);
    size_t finals = 0;
    for (const DrawnValues& drawn : DrawnProbeValues()) {
        SCOPED_TRACE(testing::Message() << "node " << drawn.node << " pass " << drawn.pass);
        if (drawn.pass == GeometryPass) {
            EXPECT_EQ(std::vector<float>(drawn.firstProbeBoxMaximum, drawn.firstProbeBoxMaximum + 4),
                      (std::vector<float>{unbounded, unbounded, unbounded, 1.0f}));
            continue;
        }
        ASSERT_EQ(drawn.pass, FinalPass);
        ++finals;
        if (drawn.node == plain) {
            EXPECT_FLOAT_EQ(drawn.redShConstant, ambientRed);
        } else {
            // For the node placed at (0.5, 1.0, 1.5) the three constants should come out as 0.5,
            // 1.0 and 1.5. Three different numbers also reveal swapped colours.
            const Vector3f centre = queue.Node(drawn.node).worldAABB.center;
            EXPECT_NEAR(drawn.redShConstant, centre.x, 1e-4f);
            EXPECT_NEAR(drawn.greenShConstant, centre.y, 1e-4f);
            EXPECT_NEAR(drawn.blueShConstant, centre.z, 1e-4f);
        }
        const bool volumeNode = drawn.node == inVolume;
        // The first component of the settings switches the volume on. It must return to 0 for the
        // other nodes, or they would sample a volume that is not theirs.
        EXPECT_EQ(drawn.volumeSettings[0], volumeNode ? 1.0f : 0.0f);
        if (volumeNode) {
            const Vector3f minimum = record.center - record.extents;
            EXPECT_EQ(std::vector<float>(drawn.volumeMinimum, drawn.volumeMinimum + 3),
                      (std::vector<float>{minimum.x, minimum.y, minimum.z}));
            // Extents are half sizes, so 0.5 / extent equals 1 / size: an extent of 1 gives 0.5.
            EXPECT_FLOAT_EQ(drawn.volumeInverseSize[0], 0.5f / record.extents.x);
            EXPECT_EQ(drawn.volumeSettings[2], record.texelWidth);
        } else {
            EXPECT_EQ(drawn.volumeInverseSize[0], 1.0f) << "no volume: the unit size";
        }
    }
    // The checks above run only for draws that were recorded, so this count proves that each of
    // the three nodes reached the final pass.
    EXPECT_EQ(finals, 3u);
}

// The pre-pass lights map world points into cookie space with the offset in the matrix: a spot's
// cone onto [0, 1] after the divide, a point light's matrix its world-to-light matrix, and a
// directional light scaled by its cookie size even without a cookie. The light sits at the origin
// shining along +z (world-to-light the identity but for point's translation).
TEST_F(LightPrePassTest, EachLightKindsMatrixTakesWorldPointsIntoItsCookieSpace)
{
    UseLightShader();
    AddNode({PrePassMaterial(1)});
    struct Case {
        LightType type;
        Vector3f world;
        float u, v;  // after the perspective divide
    };
    const Case cases[] = {
        {LightType::Spot, {0.0f, 0.0f, 5.0f}, 0.5f, 0.5f},
        // A cotangent of 1: the cone's edge at x = z.
        {LightType::Spot, {5.0f, 0.0f, 5.0f}, 1.0f, 0.5f},
        {LightType::Spot, {0.0f, -2.0f, 2.0f}, 0.5f, 0.0f},
        // Cookie size 4: a quarter of the cookie per world unit around the centre.
        {LightType::Directional, {2.0f, -1.0f, 7.0f}, 1.0f, 0.25f},
        // World-to-light moves by (0, 0, -3): the point light's own matrix, nothing added.
        {LightType::Point, {1.0f, 2.0f, 3.0f}, 1.0f, 2.0f},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(int32_t(row.type));
        prepared->visibleLights.Clear();
        ActiveLight& light = AddLight(row.type, 0);
        LightSharedData& shared = *light.sharedData;
        shared.worldToLight = Matrix4x4f();
        if (row.type == LightType::Point)
            shared.worldToLight.SetTranslate(Vector3f(0.0f, 0.0f, -3.0f));
        // Far from 1, so that a point matrix wrongly divided by the range would show: u would be
        // 0.1 instead of 1.
        shared.range = 10.0f;
        shared.spotCotangent = 1.0f;
        shared.cookieSize = 4.0f;
        shared.hasCookie = 0;
        // The pass values are global and would still hold the previous row's matrix, which could
        // pass for this row's.
        GetLightPassValues().lightMatrix = Matrix4x4f();
        GetLightPassValues().lightMatrix.data[0] = 0.0f;  // a value no light writes
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        Render(leftovers);
        const Matrix4x4f& m = GetLightPassValues().lightMatrix;
        ASSERT_NE(m.data[0], 0.0f) << "the light wrote its matrix";
        const Vector3f& p = row.world;
        // The matrix is stored by columns, with the translation in elements 12 to 14. The z row is
        // left out because the cookie lookup checked here uses x, y and the divisor w.
        const float x = m.data[0] * p.x + m.data[4] * p.y + m.data[8] * p.z + m.data[12];
        const float y = m.data[1] * p.x + m.data[5] * p.y + m.data[9] * p.z + m.data[13];
        const float w = m.data[3] * p.x + m.data[7] * p.y + m.data[11] * p.z + m.data[15];
        EXPECT_NEAR(x / w, row.u, 1e-5f);
        EXPECT_NEAR(y / w, row.v, 1e-5f);
        if (row.type == LightType::Point) {
            // Neither u nor v depends on the z translation, so it is checked on its own.
            EXPECT_NEAR(m.data[14], -3.0f, 1e-6f) << "not scaled by the range";
        }
        camera->GetPassState().ReleaseTargets();
    }
}

// The first two fade values go to shadowFade in each row. The last two go to exactly one output,
// the other getting zeros: to shadow in general, and to shadowFade in the second sub-pass of mode
// 2.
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
        // The 0.6 comes back in the first component of shadow as 1 - 0.6 = 0.4, and the second
        // component repeats the fade's 2.
        SplitShadowFadeValues(fade, 0.6f, row.mode, row.pass, shadowFade, shadow);
        for (int32_t component = 0; component < 4; ++component) {
            EXPECT_FLOAT_EQ(shadowFade[component], row.shadowFade[component]) << row.mode << row.pass << component;
            EXPECT_FLOAT_EQ(shadow[component], row.shadow[component]) << row.mode << row.pass << component;
        }
    }
}

}  // namespace
