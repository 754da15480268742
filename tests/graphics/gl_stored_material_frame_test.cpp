// Two materials read through the object store from one object file, beside the shader and the
// 4 x 4 texture they use, and drawn on the OpenGL device through Material::BindPassParameters.
// The shader's one blended pass has a plain variant and one with the keyword TINT (a colour from
// a uniform block); its vertex program moves the texture coordinates by the main texture's scale
// and offset. The materials differ in their colour, in TINT and in that scale and offset. Each is
// drawn twice, the top row first and the bottom row again through the pass cache: the rows give
// the same pixels and the frame equals its golden image. The test skips only without a context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/materials/material.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_shared_state.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "graphics/texture/texture2d.h"
#include "serialize/object_copy.h"
#include "tests/graphics/golden_image.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/environment_snapshot.h"
#include "tests/support/report_capture.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace {

// Four cells of 64 x 64 pixels fill the frame: a column for each material and a row for each round
// of drawing. The offsets in DrawQuad and the pixels the test probes are worked out for this size.
constexpr int32_t FrameSize = 128;
// These ids tie the object file together: WriteObjectFile stores each object under its id,
// MaterialBytes writes the first two into the materials' references, and the test loads by the
// last two. Changing one here changes all of these places together.
constexpr int64_t TextureLocalId = 1;
constexpr int64_t ShaderLocalId = 2;
constexpr int64_t PlainMaterialLocalId = 3;
constexpr int64_t TintedMaterialLocalId = 4;

// The locations are a contract with Blob: inputs 0 and 3 are the first numbers of its channels,
// and uniform 2 is the last number of its _MainTex_SO entry. Positions pass through unchanged, so
// DrawQuad gives clip coordinates and no matrix is needed.
const char* const ScaledVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "layout(location = 2) uniform vec4 mainTextureScaleOffset;\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "    uv = inTexCoord.xy * mainTextureScaleOffset.xy + mainTextureScaleOffset.zw;\n"
    "    gl_Position = vec4(inPosition, 1.0);\n"
    "}\n";
// The padding vector pushes tint to byte 16 of the std140 block, so a value buffer written without
// regard to offsets would give a wrong colour. Blob has to state the same layout: 32 bytes, _Tint
// at 16, binding 2.
const char* const TintFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "layout(location = 1) uniform vec4 color;\n"
    "layout(std140, binding = 2) uniform TintValues { vec4 padding; vec4 tint; };\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = texture(mainTexture, uv) * color * tint; }\n";

std::vector<uint8_t> Blob(bool tinted)
{
    CompiledProgramRecipe recipe;
    recipe.programType = OpenGLProgramType;
    recipe.code = GlslStageCode(ScaledVertex, tinted ? TintFragment : BuiltinShaderText::QuadFragment);
    recipe.channels = {{0, 12}, {3, 15}};
    // The last number of each entry is the uniform's location in the GLSL text, 1 for the colour
    // and 2 for the scale and offset. In the TintValues block below, the same place holds a byte
    // offset instead.
    recipe.constantBuffers = {{"$Globals", 32, {{"_Color", 0, 1, 4, 0, 0, 1}, {"_MainTex_SO", 0, 1, 4, 0, 0, 2}}}};
    recipe.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    if (tinted) {
        // The keyword is stored in the program itself. The test later reads it back from the bound
        // vertex program to see which of the two variants was chosen.
        recipe.keywords = {"TINT"};
        recipe.constantBuffers.push_back({"TintValues", 32, {{"_Tint", 0, 1, 4, 0, 0, 16}}});
        recipe.resources.push_back({"TintValues", CompiledProgramResourceKind::ConstantBufferBinding, 2, 0});
    }
    return WriteCompiledProgram(recipe);
}

ShaderPropertyDeclaration Declare(const char* name, int32_t type)
{
    ShaderPropertyDeclaration declaration;
    declaration.name = name;
    declaration.type = type;
    // A material that failed to store its colour would draw with plain ones, which differ from the
    // tinted material's values and so would show in the frame.
    for (float& component : declaration.defaultValue)
        component = 1.0f;
    declaration.defaultTexture.name = "white";
    return declaration;
}

ShaderDescription TintableShader()
{
    SubShaderDescription subShader;
    subShader.passes.push_back(GlslPassDescription(2, true));
    ShaderDescription description;
    description.name = "Stored/Material";
    description.propertyBlock.properties = {Declare("_Color", ShaderPropertyType::Colour),
                                            Declare("_Tint", ShaderPropertyType::Colour),
                                            Declare("_MainTex", ShaderPropertyType::Texture)};
    description.subShaders = {subShader};
    return description;
}

// A reference written outside a file (the instance id, then eight zero bytes) becomes the file
// form of an object in the same file (file index 0, then the local id).
void PointReferenceAtLocalId(std::vector<uint8_t>& bytes, int32_t instanceId, int64_t localId)
{
    // With id 0x7A5E0001 and local id 1, a little-endian machine looks for 01 00 5E 7A and eight
    // zeros, and writes four zeros, then 01 and seven zeros. Both forms take 12 bytes, so nothing
    // after the reference moves.
    uint8_t memoryForm[12] = {};
    std::memcpy(memoryForm, &instanceId, 4);
    uint8_t fileForm[12] = {};
    std::memcpy(fileForm + 4, &localId, 8);
    size_t replaced = 0;
    // References are looked for at multiples of four bytes only. The bound is written as a sum, so
    // a buffer shorter than 12 bytes skips the loop instead of wrapping around below zero.
    for (size_t at = 0; at + 12 <= bytes.size(); at += 4) {
        if (std::memcmp(bytes.data() + at, memoryForm, 12) == 0) {
            std::memcpy(bytes.data() + at, fileForm, 12);
            ++replaced;
        }
    }
    // No match would leave a memory id in the file, and a second match would mean that unrelated
    // bytes equal to the pattern were overwritten too.
    EXPECT_EQ(replaced, 1u) << "reference to " << instanceId;
}

struct MaterialRecipe {
    const char* name;
    float color[4];
    bool tinted;
    Vector2f scale;
    Vector2f offset;
};

const MaterialRecipe PlainMaterial{"Plain", {1.0f, 1.0f, 1.0f, 1.0f}, false, {1.0f, 1.0f}, {0.0f, 0.0f}};
// Colour times tint is (1 x 0, 0.5 x 0.5, 1 x 1) = (0, 0.25, 1), so both factors show in the green
// channel. The texture coordinates run from 0.25 to 2.25 across and from 0 to 2 upwards, which
// shows the offset apart from the scale.
const MaterialRecipe TintedMaterial{"Tinted", {1.0f, 0.5f, 1.0f, 1.0f}, true, {2.0f, 2.0f}, {0.25f, 0.0f}};

class GLStoredMaterialFrameTest : public TextureStoreTest {
protected:
    void SetUp() override
    {
        TextureStoreTest::SetUp();
        DestroyDevice();
        // Mesa reads these variables while a context is being made, so they have to be set before
        // the device is created.
        setenv("MESA_SHADER_CACHE_DIR", ENGINE_SHADER_CACHE_DIR, 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        // The skip leaves SetUp at once, with gl still null and hadTables still false. BeforeStop
        // runs all the same and tests gl before it touches the device or the shader tables.
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameSize, FrameSize);
        // Remembered so that BeforeStop takes down the shader system only when this fixture
        // started it.
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        // The test puts its own white texture in slot 2. The former id is kept here, before that
        // happens, and goes back in BeforeStop.
        savedWhite = DefaultTextures::GetId(2);
    }
    void BeforeStop() override
    {
        // Parameters are unbound and the white texture is deleted while the device still exists.
        // The slot gets its old id back in the same step, so it does not go on naming a deleted
        // texture.
        if (gl != nullptr) {
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            gl->DeleteTexture(WhiteId);
            DefaultTextures::SetId(2, savedWhite);
        }
        // The base fixture's step runs while the OpenGL device and the shader tables are still
        // there; the shared shader runtime goes after it, and the device last of all.
        TextureStoreTest::BeforeStop();
        DestroySharedShaderRuntime();
        GetShaderRuntimeServices() = ShaderRuntimeServices{};
        GetShaderPassServices() = ShaderPassServices{};
        if (gl == nullptr)
            return;
        if (!hadTables)
            CleanupShaderSystem();
        // Both device pointers are cleared before the device is destroyed, so neither is left
        // pointing at freed memory.
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(gl);
        gl = nullptr;
        CleanupShaderPropertyIds();
        ReportOnce::Clear();
        // Creating the device overwrote the process-wide capability record. It is put back after
        // the device is gone, so that a later test finds the values from before SetUp.
        GetGraphicsCaps() = savedCaps;
    }

    // The material's stored bytes, its references pointing at the file's shader and texture.
    static std::vector<uint8_t> MaterialBytes(const MaterialRecipe& recipe, Shader& shader)
    {
        // No texture object is made while writing. The reference carries this id only so that
        // PointReferenceAtLocalId can find it in the bytes, and it must therefore not occur there
        // a second time.
        constexpr int32_t TextureStandIn = 0x7A5E0001;
        auto* material =
            static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        material->SetName(recipe.name);
        material->SetShader(&shader);
        if (recipe.tinted)
            material->EnableKeyword("TINT");
        SavedProperties& saved = material->EditSavedProperties();
        saved.colours[ShaderPropertyNameToID("_Color")] =
            ColorRGBAf{recipe.color[0], recipe.color[1], recipe.color[2], recipe.color[3]};
        // Both materials store a tint, but only the TINT variant reads it. The plain one would
        // change colour if the wrong program were chosen for it.
        saved.colours[ShaderPropertyNameToID("_Tint")] = ColorRGBAf{0.0f, 0.5f, 1.0f, 1.0f};
        SavedTexture& texture = saved.textures[ShaderPropertyNameToID("_MainTex")];
        texture.scale = recipe.scale;
        texture.offset = recipe.offset;
        texture.texture = ObjectRef{TextureStandIn};
        DynamicArray<uint8_t> written(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(written, *material, 0));
        NativeObject::Destroy(material);
        std::vector<uint8_t> bytes(written.begin(), written.end());
        // The shader is a live object with a real instance id, so the caller must keep it until
        // both materials have been written.
        PointReferenceAtLocalId(bytes, shader.GetInstanceId(), ShaderLocalId);
        PointReferenceAtLocalId(bytes, TextureStandIn, TextureLocalId);
        return bytes;
    }

    // The object file: the texture, the shader and the two materials, in local-id order.
    std::string WriteObjectFile()
    {
        StoredTexture texture;
        texture.name = "Checker";
        texture.filterMode = 0;
        texture.anisoLevel = 1;
        texture.mipMapBias = 0.0f;
        texture.wrapMode = 0;
        texture.colorSpace = 0;
        for (int32_t index = 0; index < 16; ++index) {
            // The second byte alternates like a chessboard, and the third rises from 0 to 240 in
            // steps of 16. No two texels are equal, so a flipped or shifted texture cannot give
            // the same frame.
            const bool red = ((index % 4) + (index / 4)) % 2 == 0;
            texture.pixels.insert(texture.pixels.end(), {255, uint8_t(red ? 0 : 255), uint8_t(index * 16), 255});
        }

        auto* source =
            static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        source->SetName("Stored/Material");
        source->EditDescription() = TintableShader();
        DynamicArray<uint8_t> written(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(written, *source, 0));
        // The shader was written without programs and ends in an empty tail. That tail is cut off,
        // and WriteStoredShader builds the bytes anew from the remaining head and the program
        // data.
        const std::vector<uint8_t> head(written.begin(), written.end() - StoredShaderEmptyTailSize);
        const std::vector<uint8_t> programData = WriteProgramData({Blob(false), Blob(true)});
        const std::vector<uint8_t> shaderBytes =
            WriteStoredShader(head, {{OpenGLShaderPlatformCode, programData}}, 1);
        const std::vector<uint8_t> plainBytes = MaterialBytes(PlainMaterial, *source);
        const std::vector<uint8_t> tintedBytes = MaterialBytes(TintedMaterial, *source);
        NativeObject::Destroy(source);

        ObjectFileLayout layout(17, false);
        layout.fieldTrees = false;
        ObjectFileType textureType;
        textureType.classId = Texture2D::PersistentId;
        ObjectFileType shaderType;
        shaderType.classId = Shader::PersistentId;
        ObjectFileType materialType;
        materialType.classId = Material::PersistentId;
        // The second argument of AddObject is an index into this list: 0 for the texture, 1 for
        // the shader and 2 for both materials. Reordering the types means changing those numbers
        // too.
        layout.types = {textureType, shaderType, materialType};
        layout.AddObject(TextureLocalId, 0, texture.Build(false));
        layout.AddObject(ShaderLocalId, 1, shaderBytes);
        layout.AddObject(PlainMaterialLocalId, 2, plainBytes);
        layout.AddObject(TintedMaterialLocalId, 2, tintedBytes);
        const std::vector<uint8_t> bytes = layout.Build();
        const std::string path = folder + "/stored_materials.bin";
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }

    Material* LoadMaterial(const std::string& path, int64_t localId)
    {
        NativeObject* object = store->LoadByInstanceId(store->InstanceIdOf(path, localId));
        // A failed load and an object of another class both give null, so the caller needs a
        // single check before using the result.
        return object != nullptr && object->IsDerivedFrom(Material::typeRecord) ? static_cast<Material*>(object)
                                                                               : nullptr;
    }

    // A quad filling the 64 x 64 cell (column, row) but for a 4-pixel border.
    void DrawQuad(int32_t column, int32_t row)
    {
        // A cell is 1 clip unit or 64 pixels wide, so 0.0625 is the 4-pixel border and 0.875 the
        // 56 pixels of the quad. Column 1, row 0 gives x from 0.0625 to 0.9375, which is pixels 68
        // to 124.
        const float left = -1.0f + float(column) + 0.0625f;
        const float top = 1.0f - float(row) - 0.0625f;
        const float right = left + 0.875f;
        const float bottom = top - 0.875f;
        gl->ImmediateBegin(GeometryTopology::Quads, 0);
        // The coordinate is set before its vertex because a vertex takes the values current when
        // it is issued. The v coordinate is 0 at the bottom edge and 1 at the top.
        gl->ImmediateTexCoordAll(0, 0, 0);
        gl->ImmediateVertex(left, bottom, 0);
        gl->ImmediateTexCoordAll(1, 0, 0);
        gl->ImmediateVertex(right, bottom, 0);
        gl->ImmediateTexCoordAll(1, 1, 0);
        gl->ImmediateVertex(right, top, 0);
        gl->ImmediateTexCoordAll(0, 1, 0);
        gl->ImmediateVertex(left, top, 0);
        gl->ImmediateEnd();
    }

    static constexpr uint32_t WhiteId = 0x7FFF1102u;
    GraphicsDevice* gl = nullptr;
    // This and the environment snapshot are taken when the fixture is constructed, before SetUp
    // changes either.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    const EnvironmentSnapshot environment{"MESA_SHADER_CACHE_DIR", "LIBGL_ALWAYS_SOFTWARE"};
    bool hadTables = false;
    uint32_t savedWhite = 0;
};

TEST_F(GLStoredMaterialFrameTest, TwoStoredMaterialsDrawTheirGoldenFrameOnceAndAgainFromThePassCache)
{
    // Capturing starts before the file is written, so the check for no reports after drawing
    // covers writing, loading, binding and drawing.
    ReportCapture reports;
    const std::string path = WriteObjectFile();
    const uint8_t white[4] = {255, 255, 255, 255};
    gl->UploadTexture(WhiteId, 2, white, sizeof(white), 1, 1, 4, 1, 1, 0, 0);
    DefaultTextures::SetId(2, WhiteId);

    Material* plain = LoadMaterial(path, PlainMaterialLocalId);
    Material* tinted = LoadMaterial(path, TintedMaterialLocalId);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(tinted, nullptr);
    // Both resolved the file's shader and texture through their references.
    Shader* shader = plain->GetShader();
    ASSERT_NE(shader, nullptr);
    // Equal instance ids show that the reference led to the object stored in this file, and the
    // next check shows that both materials share one shader.
    EXPECT_EQ(shader->GetInstanceId(), store->InstanceIdOf(path, ShaderLocalId));
    EXPECT_EQ(tinted->GetShader(), shader);
    ASSERT_NE(shader->GetRuntime(), nullptr);
    const ShaderPropertyId mainTexture = ShaderPropertyNameToID("_MainTex");
    Texture* checker = tinted->GetTexture(mainTexture);
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->GetInstanceId(), store->InstanceIdOf(path, TextureLocalId));
    EXPECT_TRUE(tinted->IsKeywordEnabled("TINT"));
    EXPECT_FALSE(plain->IsKeywordEnabled("TINT"));

    GlobalShaderProperties globals;
    gl->BeginFrameRendering();
    const ColorRGBAf background{0.1f, 0.2f, 0.7f, 1.0f};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    for (int32_t row = 0; row < 2; ++row) {
        int32_t column = 0;
        for (Material* material : {plain, tinted}) {
            MaterialPassBinding binding;
            // Binding leaves the program, values and texture set on the device for DrawQuad, so
            // the two calls must stay paired in this order. The first row binds each material for
            // the first time, the second repeats the same call.
            ASSERT_TRUE(material->BindPassParameters(0, globals, -1, true, &binding));
            ASSERT_NE(binding.programs.programs[VertexStageSlot], nullptr);
            EXPECT_EQ(binding.programs.programs[VertexStageSlot]->GetKeywords().IsEnabled(
                          uint32_t(ShaderNameTable::Lookup("TINT"))),
                      material == tinted);
            DrawQuad(column++, row);
        }
    }
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");
    // The material's keyword was the binding's only: the global set is as it was.
    EXPECT_FALSE(globals.keywords.IsEnabled(uint32_t(ShaderNameTable::Lookup("TINT"))));

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameSize, FrameSize, frame));
    const size_t rowBytes = size_t(FrameSize) * 4;
    // Half the frame is 128 x 4 x 64 = 32768 bytes. Rows are stored from the top, so this compares
    // the upper 64 rows with the lower 64, border and background included.
    const size_t half = rowBytes * FrameSize / 2;
    EXPECT_EQ(std::memcmp(frame.pixels.data(), frame.pixels.data() + half, half), 0)
        << "the second draw of a material differs from the first";
    // Pixel (96, 32) is the middle of the tinted quad, and (8, 8) lies just inside the plain one,
    // past its 4-pixel border. The background's red is about 26, so neither 0 nor 255 could come
    // from a quad that was not drawn.
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameSize + x) * 4]; };
    // The tint (0, 0.5, 1) leaves no red; the plain material shows the checker's red cells.
    EXPECT_EQ(pixel(96, 32)[0], 0);
    EXPECT_EQ(pixel(8, 8)[0], 255);
    const std::string mismatch = CompareWithGolden("stored_material_quads", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
