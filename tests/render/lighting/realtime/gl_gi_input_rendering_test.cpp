// The realtime lighting's albedo and emission drawn on the OpenGL device with a meta pass that
// places a quad (whose positions are its lightmap coordinates) by the atlas scale and offset,
// and writes the material's colour or emission: the inputs texel for texel, the emission render
// taking only materials flagged for realtime emission, and a material without a meta pass
// drawing nothing while the default material has none either. The skips happen only when no OpenGL context can
// be made.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "math/color_space.h"
#include "render/lighting/realtime/gi_input_rendering.h"
#include "render/lighting/realtime/gi_object_lookups.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/sky/sky_test_support.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace {

// The material's colours are set under these names and the program recipe lists the same names, so
// a material value reaches the shader only while the two uses agree.
constexpr const char* AlbedoName = "_Color";
constexpr const char* EmissionName = "_EmissionColor";
// Inputs are rendered 8 x 8. An atlas scale of 0.5 therefore puts the unit quad on texels 0 to 3
// of each axis, the quarter that ExpectQuarter looks at.
constexpr int32_t Size = 8;

// The quad's own x and y serve as its lightmap coordinates, so scale and offset alone decide the
// place. With scale 0.5 and offset 0.5 a corner at x = 1 lands at 1.0 and one at x = 0 lands at
// 0.5.
const char* const MetaVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform vec4 atlasScaleOffset;\n"
    "layout(location = 0) in vec3 inPosition;\n"

    "void main() {\n"
    "    vec2 p = inPosition.xy * atlasScaleOffset.xy + atlasScaleOffset.zw;\n"
    "    gl_Position = modelViewProjection * vec4(p, 0.0, 1.0);\n"
    "}\n";
// One pass serves both inputs: a selector x above 0.5 writes the albedo, anything else the
// emission. Alpha is written as 1 either way, which lets the tests tell a covered texel from a
// cleared one even where the colour is black.
const char* const MetaFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 albedo;\n"
    "layout(location = 9) uniform vec4 emission;\n"
    "layout(location = 10) uniform vec4 outputSelector;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    fragment = vec4(outputSelector.x > 0.5 ? albedo.rgb : emission.rgb, 1.0);\n"
    "}\n";

CompiledParameterRecipe VectorParameter(const char* name, uint32_t location) { return {name, 0, 1, 4, 0, 0, location}; }

// Builds the bytes that MakeMetaMaterial copies into the shader: one compiled program holding both
// GLSL stages and the parameters they read.
std::vector<uint8_t> MetaProgramData()
{
    CompiledProgramRecipe recipe;
    recipe.programType = OpenGLProgramType;
    recipe.code = GlslStageCode(MetaVertex, MetaFragment);
    recipe.channels = {{VertexChannel::Position, 12}};
    // The last number of each entry has to equal the explicit uniform location in the GLSL above:
    // 0 for the matrix, 4 for the scale and offset, 8 and 9 for the colours, 10 for the selector.
    // A mismatch would feed a value to the wrong uniform.
    recipe.constantBuffers = {{"$Globals",
                               0,
                               {{"eg_MatrixMVP", 0, 4, 4, 1, 0, 0}, VectorParameter("eg_DynamicLightmapScaleOffset", 4),
                                VectorParameter(AlbedoName, 8), VectorParameter(EmissionName, 9),
                                VectorParameter(GIMetaProperty::OutputSelector, 10)}}};
    return WriteProgramData({WriteCompiledProgram(recipe)});
}

int32_t ToByte(float value) { return int32_t(std::lround(value * 255.0f)); }

// Swaps the base fixture's device for a real OpenGL one during each test, and notes which shared
// tables already existed so that TearDown removes just what SetUp brought in. The tests build
// materials and quads with the helpers, render them through RenderAlbedo or RenderEmission into a
// byte image, and compare that image with ExpectQuarter.
class GLGIInputRenderingTest : public SkyTest {
protected:
    void SetUp() override
    {
        SkyTest::SetUp();
        PrepareOpenGLTestEnvironment();
        // Noted before the device and shader system are made, since either step could start the
        // property ids and hide whether this test was the one that did.
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        // The skip leaves SetUp at this point but TearDown still runs, which is why TearDown does
        // its own work only when gl is set.
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, 16, 16);
        hadTables = ShaderNameTable::Exists();
        // Shader tables left by an earlier user of the process are reused. Initialising is paired
        // with the cleanup in TearDown through hadTables.
        if (!hadTables)
            InitShaderSystem();
        savedColorSpace = ColorSpace::GetActive();
        // Gamma space writes the colours as they are, so bytes hold them exactly.
        ColorSpace::SetActive(ColorSpace::Gamma);
    }
    void TearDown() override
    {
        // A null gl means SetUp skipped before changing the devices, the shader tables or the
        // colour space, so there is nothing here to undo.
        if (gl != nullptr) {
            ColorSpace::SetActive(savedColorSpace);
            // The objects and the pooled render textures go while the OpenGL device is still the
            // current one, because they may hold resources that belong to it. Destroying the
            // device first would leave them without it.
            for (NativeObject* object : made)
                NativeObject::Destroy(object);
            RenderTexturePool::Get()->DestroyAll();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            if (!hadTables)
                CleanupShaderSystem();
            SetRealGraphicsDevice(nullptr);
            // Puts the base fixture's device back before the OpenGL device is destroyed, so the
            // thread is not left pointing at a dead device when SkyTest::TearDown runs.
            SetThreadGraphicsDevice(device);
            DestroyGraphicsDevice(gl);
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            ReportOnce::Clear();
        }
        SkyTest::TearDown();
    }

    // Registers an object for destruction in TearDown and hands it back, so creation can stay in
    // one expression. Components are not registered; they are attached to an entity that is.
    template <class T>
    T* Keep(T* object)
    {
        made.push_back(object);
        return object;
    }

    // Without programs the meta pass is found but cannot be bound.
    Material* MakeMetaMaterial(const ColorRGBAf& albedo, const ColorRGBAf& emission, int32_t giFlags, bool withMetaPass,
                               bool withPrograms = true)
    {
        Shader* shader = Keep(Produce<Shader>());
        ShaderPassDescription pass = GlslPassDescription(1, false);
        // The pass type tag is the sole difference between a material with a meta pass and one
        // without: the same program is attached either way, but GetMetaPassIndex gives 0 for the
        // first and -1 for the second.
        pass.state.tags.tags[ShaderTagWord::PassType] =
            ShaderNameToIndex(PassTypeNames[withMetaPass ? MetaPassType : 4]);
        SubShaderDescription subShader;
        subShader.passes.push_back(pass);
        ShaderDescription& description = shader->EditDescription();
        description.name = "Test/Meta";
        description.subShaders = {subShader};
        if (withPrograms) {
            const std::vector<uint8_t> data = MetaProgramData();
            shader->GetProgramData().Resize(uint32_t(data.size()));
            std::memcpy(shader->GetProgramData().Data(), data.data(), data.size());
        }
        // Loading comes after the description and the program bytes are in place, because it works
        // from what the shader holds at that moment.
        shader->OnLoaded(LoadMode::AfterRead);
        Material* material = Keep(Produce<Material>());
        material->Reset();
        material->SetShader(shader);
        material->SetColor(ShaderPropertyNameToID(AlbedoName), albedo);
        material->SetColor(ShaderPropertyNameToID(EmissionName), emission);
        // The tests pass 1, the value the realtime emission render accepts and the baked emission
        // render leaves out.
        material->SetPersistentFlags(giFlags);
        return material;
    }

    // A unit quad whose positions are its lightmap coordinates, drawn by a renderer with the
    // material, or with one submesh of the quad for each material.
    MeshRenderer* MakeQuadRenderer(Material& material) { return MakeQuadRenderer(std::vector<Material*>{&material}); }
    // Builds the whole chain a render item needs, from mesh and entity to holder and renderer, and
    // returns the renderer whose instance id goes into the item. Slot i of the renderer takes
    // materials[i] and draws submesh i.
    MeshRenderer* MakeQuadRenderer(const std::vector<Material*>& materials)
    {
        auto* mesh = Keep(Produce<Mesh>());
        // Each vertex is five floats: a position of three, then a texture coordinate of two that
        // repeats the position's x and y. The coordinate thus starts at byte 12, as the layout
        // below says.
        const float vertices[] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        ChannelInfo layout[VertexChannel::Count] = {};
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        layout[VertexChannel::TexCoord1] = {0, 12, VertexChannelFormat::Float32, 2};
        EXPECT_TRUE(mesh->SetVertexData(layout, vertices, 4));
        // Every submesh uses the same six indices, so with two materials both cover exactly the
        // same texels, and either one alone is enough to fill the quarter.
        for (size_t slot = 0; slot < materials.size(); ++slot)
            EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, indices, 6));
        mesh->RecalculateBounds();
        Entity* entity = Keep(Produce<Entity>());
        auto* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        entity->SetActive(true);
        auto* holder = Produce<MeshHolder>();
        entity->AddComponentInternal(holder);
        auto* renderer = Produce<MeshRenderer>();
        renderer->Reset();
        renderer->SetMaterialCount(uint32_t(materials.size()));
        for (size_t slot = 0; slot < materials.size(); ++slot)
            renderer->SetMaterialRefAt(materials[slot]->GetInstanceId(), uint32_t(slot));
        entity->AddComponentInternal(renderer);
        holder->SetMeshObject(mesh);
        // Flushes the renderer's pending state now, as no frame loop runs in the test to do it
        // before the draw.
        Renderer::ProcessPendingUpdates(true);
        return renderer;
    }

    // Texels inside the quad's bottom-left quarter hold the colour, those clear of its edges
    // nothing.
    static void ExpectQuarter(const std::vector<uint8_t>& image, const int32_t (&colour)[4], const char* what)
    {
        for (int32_t y = 0; y < Size; ++y) {
            for (int32_t x = 0; x < Size; ++x) {
                const uint8_t* texel = &image[size_t(y * Size + x) * 4];
                // With Size 8 the colour is checked on texels 0 to 2 of both axes, and emptiness
                // wherever x or y is 5 or more. Texels 3 and 4 touch the quad's edge, where
                // dilation or rasterisation may differ, and are left unchecked.
                if (x < Size / 2 - 1 && y < Size / 2 - 1) {
                    for (int32_t c = 0; c < 4; ++c)
                        EXPECT_NEAR(texel[c], colour[c], 1) << what << " " << x << "," << y << " channel " << c;
                } else if (x > Size / 2 || y > Size / 2) {
                    EXPECT_EQ(texel[3], 0) << what << " " << x << "," << y;
                }
            }
        }
    }

    GraphicsDevice* gl = nullptr;
    bool hadTables = false;
    bool hadPropertyIds = false;
    int32_t savedColorSpace = ColorSpace::NoProjectSettings;
    // Holds what Keep was given, in creation order, until TearDown destroys it.
    std::vector<NativeObject*> made;
};

}  // namespace

// Renders one flagged object as albedo, as emission, as reduced albedo and as baked emission. The
// two colours differ in each channel, so a wrong selector value cannot pass.
TEST_F(GLGIInputRenderingTest, TheMetaPassDrawsEachObjectAtItsAtlasPlaceAndEmissionOnlyWhenFlagged)
{
    ReportCapture reports;
    const ColorRGBAf albedo{0.8f, 0.4f, 0.2f, 1.0f};
    const ColorRGBAf emission{0.0f, 0.6f, 1.0f, 1.0f};
    Material* emissive = MakeMetaMaterial(albedo, emission, 1, true);
    ASSERT_TRUE(emissive->GetShader()->IsSupported());
    MeshRenderer* lamp = MakeQuadRenderer(*emissive);
    // The renderer lookup and the meta pass are checked before drawing, so that a failure in
    // either shows here and not as an empty image.
    ASSERT_EQ(FindMeshRendererById(lamp->GetInstanceId()), lamp);
    ASSERT_EQ(GetMetaPassIndex(emissive), 0);
    GIRenderItem item;
    item.instanceId = lamp->GetInstanceId();
    item.atlasScaleOffset[0] = item.atlasScaleOffset[1] = 0.5f;
    const std::vector<GIRenderItem> items{item};

    // The fill of 0xEE is neither the expected colour nor zero, so texels the render fails to
    // write back are caught. The emission render reuses this image and must replace the albedo in
    // it.
    std::vector<uint8_t> image(Size * Size * 4, 0xEE);
    ASSERT_TRUE(RenderAlbedo(Size, Size, items, image.data(), 0, 0, GIRenderFlag::Albedo, false, nullptr));
    ExpectQuarter(image, {ToByte(albedo.r), ToByte(albedo.g), ToByte(albedo.b), 255}, "albedo");
    ASSERT_TRUE(RenderEmission(Size, Size, items, image.data(), 0, 0, GIRenderFlag::RealtimeEmission, false, nullptr));
    ExpectQuarter(image, {ToByte(emission.r), ToByte(emission.g), ToByte(emission.b), 255}, "emission");

    // Reduced by one level after one dilation pass: a 4 x 4 input whose quarter is the albedo.
    std::vector<uint8_t> reduced(4 * 4 * 4, 0xEE);
    // One reduction halves 8 x 8 to 4 x 4, so the buffer holds 16 texels. Texel 0 is well inside
    // the reduced quarter, which spans texels 0 and 1.
    ASSERT_TRUE(RenderAlbedo(Size, Size, items, reduced.data(), 1, 1, GIRenderFlag::Albedo, true, nullptr));
    EXPECT_NEAR(reduced[0], ToByte(albedo.r), 1);
    EXPECT_NEAR(reduced[3], 255, 1);

    // Baked emission alone does not take a material flagged for realtime emission only.
    ASSERT_TRUE(RenderEmission(Size, Size, items, image.data(), 0, 0, GIRenderFlag::BakedEmission, false, nullptr));
    // The call still succeeds and overwrites the earlier emission with zeros, alpha included: no
    // drawable material means a cleared image, not an untouched one.
    EXPECT_EQ(image, std::vector<uint8_t>(Size * Size * 4, 0));
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
}

// Two objects sit side by side in one render, the left with a meta pass and the right without, to
// show that skipping one does not end the loop.
TEST_F(GLGIInputRenderingTest, AMaterialWithoutAMetaPassDrawsNothingAndTheOthersStillDraw)
{
    ReportCapture reports;
    const ColorRGBAf albedo{0.2f, 1.0f, 0.4f, 1.0f};
    Material* plain = MakeMetaMaterial(albedo, albedo, 1, false);
    EXPECT_EQ(GetMetaPassIndex(plain), -1);
    Material* meta = MakeMetaMaterial(albedo, albedo, 1, true);
    GIRenderItem without;
    without.instanceId = MakeQuadRenderer(*plain)->GetInstanceId();
    without.atlasScaleOffset[0] = without.atlasScaleOffset[1] = 0.5f;
    // An x offset of 0.5 moves this object to texels 4 to 7, clear of the other object's quarter.
    without.atlasScaleOffset[2] = 0.5f;
    GIRenderItem with = without;
    with.instanceId = MakeQuadRenderer(*meta)->GetInstanceId();
    with.atlasScaleOffset[2] = 0.0f;
    std::vector<uint8_t> image(Size * Size * 4, 0xEE);
    // The object that cannot draw comes first in the list, so the second is reached only if the
    // first is passed over.
    ASSERT_TRUE(RenderAlbedo(Size, Size, {without, with}, image.data(), 0, 0, GIRenderFlag::Albedo, false, nullptr));
    ExpectQuarter(image, {ToByte(albedo.r), ToByte(albedo.g), ToByte(albedo.b), 255}, "the object with a meta pass");
    // The other object's place, right of it, stays clear.
    EXPECT_EQ(image[size_t(1 * Size + 6) * 4 + 3], 0);
}

TEST_F(GLGIInputRenderingTest, AMetaPassThatCannotBeBoundIsReportedAndTheRenderersOtherSubmeshesStillDraw)
{
    ReportCapture reports;
    const ColorRGBAf albedo{0.6f, 0.2f, 1.0f, 1.0f};
    // Red appears nowhere in the expected result, so any output from this material would be
    // visible in the comparison. It has the meta pass tag but no program bytes.
    Material* broken = MakeMetaMaterial(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, albedo, 1, true, false);
    broken->SetName("Unbindable");
    ASSERT_EQ(GetMetaPassIndex(broken), 0) << "the pass is found, only its binding fails";
    Material* meta = MakeMetaMaterial(albedo, albedo, 1, true);
    // The unbindable material takes slot 0, so the second submesh fills the quarter only if the
    // failure does not abandon the renderer.
    MeshRenderer* renderer = MakeQuadRenderer({broken, meta});
    renderer->GetEntity()->SetName("Two-slot quad");
    GIRenderItem item;
    item.instanceId = renderer->GetInstanceId();
    item.atlasScaleOffset[0] = item.atlasScaleOffset[1] = 0.5f;
    std::vector<uint8_t> image(Size * Size * 4, 0xEE);
    ASSERT_TRUE(RenderAlbedo(Size, Size, {item}, image.data(), 0, 0, GIRenderFlag::Albedo, false, nullptr));
    ExpectQuarter(image, {ToByte(albedo.r), ToByte(albedo.g), ToByte(albedo.b), 255}, "the second submesh");
    // Once for each of the two draws, filled and wireframe.
    ASSERT_EQ(reports.CountContaining({"could not be bound", "'Unbindable'", "'Two-slot quad'"}), 2u)
        << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    // Other reports may have been captured as well. The checks apply to the binding reports, which
    // must be errors and point at the renderer.
    for (const ReportCapture::Entry& report : reports.Reports()) {
        if (report.text.find("could not be bound") == std::string::npos)
            continue;
        EXPECT_EQ(report.mode, ReportMode::Error);
        EXPECT_EQ(report.context, renderer->GetInstanceId());
    }
}
