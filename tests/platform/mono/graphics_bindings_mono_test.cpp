// The graphics and render binding files on the installed Mono, driven from C# as scripts call
// them: what only the real runtime's layouts show (the value structs' element sizes in arrays,
// the combine records' fields, the core library's list with its items array and version, the
// fields of a generated material's input descriptions, its two state answers as booleans, and
// the exceptions of refused counts), and a renderer made, given a material and a block, all from
// a script.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/generated/generated_material.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/bindings/render_bindings.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_record_layout.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/mono_script_world_fixture.h"

namespace {

class GraphicsBindingsMonoTest : public MonoScriptWorldTest {
protected:
    GraphicsBindingsMonoTest() : MonoScriptWorldTest("EngineTestGraphics.dll", "EngineTests.Graphics") {}

    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(RenderTestLibrary());
    }

    void SetUp() override
    {
        // The shell adds both tables to the native-binding list at every start.
        GraphicsBindings::AddToNativeBindingList();
        RenderBindings::AddToNativeBindingList();
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        // Made after the world's own loading capture, whose end lets go of the report hooks.
        reports.emplace();
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        startedPropertyIds = !ShaderPropertyIdsStarted();
        if (startedPropertyIds)
            InitShaderPropertyIds();
        startedShaderSystem = !ShaderNameTable::Exists();
        if (startedShaderSystem)
            InitShaderSystem();
        // Renderers hand out material copies of their own while content plays.
        formerRunFlag = GetGlobalFlag();
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        if (reports) {
            for (const ReportCapture::Entry& entry : reports->Reports())
                std::printf("report: %s\n", entry.text.c_str());
            reports.reset();
        }
        SetGlobalFlag(formerRunFlag);
        GraphicsScriptClassCache::Free();
        MonoScriptWorldTest::TearDown();
        if (startedShaderSystem)
            CleanupShaderSystem();
        if (startedPropertyIds)
            CleanupShaderPropertyIds();
        if (device != nullptr) {
            SetThreadGraphicsDevice(nullptr);
            DestroyGraphicsDevice(device);
        }
    }

    std::string RunText(const char* method, ScriptObjectPtr argument = nullptr, const char* cases = "GraphicsCases")
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass(cases), method));
        if (argument != nullptr)
            invocation.PushObject(argument);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        if (exception != nullptr) {
            ScriptExceptionInfo info;
            ScriptException::ExtractInfo(static_cast<ScriptExceptionPtr>(exception), info);
            ADD_FAILURE() << method << " threw: " << info.message;
        }
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }

    std::optional<ReportCapture> reports;
    GraphicsDevice* device = nullptr;
    bool startedPropertyIds = false;
    bool startedShaderSystem = false;
    bool formerRunFlag = false;
};

}  // namespace

TEST_F(GraphicsBindingsMonoTest, MeshChannelsOfEveryElementSizeReadBackElementForElement)
{
    EXPECT_EQ(RunText("MeshChannels"), "4 (1,1,0) (0,1,0) 0,0.5 130,140,150,160 (0,0,1) 0,1,2,0,2,3");
    EXPECT_EQ(reports->Count(), 0u);
}

TEST_F(GraphicsBindingsMonoTest, ACountAboveTheArrayOrNegativeRaisesAndLeavesTheMesh)
{
    EXPECT_EQ(RunText("CountsAboveTheArrayRaise"), "ArgumentException IndexOutOfRangeException 4 (0,0,0)");
}

TEST_F(GraphicsBindingsMonoTest, CombineRecordsAreReadInTheScriptsLayout)
{
    EXPECT_EQ(RunText("CombineRecords"), "8 1 (3,0,0) 12");
}

TEST_F(GraphicsBindingsMonoTest, BlockArraysKeepTheirElementsAndListsReuseTheirItems)
{
    EXPECT_EQ(RunText("BlockArraysAndLists"), "3 3 30 1 3 8 2.5 stale");
}

// Textures take their ids and surfaces from the real device, for these cases only.
struct RealDeviceScope {
    explicit RealDeviceScope(GraphicsDevice* device) : device(device) { SetRealGraphicsDevice(device); }
    ~RealDeviceScope()
    {
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(device);
    }
    GraphicsDevice* device;
};

TEST_F(GraphicsBindingsMonoTest, TexturePixelsAndImageFilesCrossAsTheScriptsArrays)
{
    RealDeviceScope real(device);
    EXPECT_EQ(RunText("PixelsAndImageFiles", nullptr, "TextureCases"),
              "8 210 True 4x2 False True ArgumentException 150");
}

TEST_F(GraphicsBindingsMonoTest, RefusedTextureAndSpriteConstructionsRaiseTheirKinds)
{
    RealDeviceScope real(device);
    EXPECT_EQ(RunText("RefusedConstructions", nullptr, "TextureCases"),
              "EngineException EngineException ArgumentException");
}

TEST_F(GraphicsBindingsMonoTest, RenderTextureBuffersTheActiveTargetAndSpritesFromAScript)
{
    RealDeviceScope real(device);
    struct PoolScope {
        bool created = RenderTexturePool::Get() == nullptr;
        PoolScope()
        {
            if (created)
                RenderTexturePool::CreateGlobal();
        }
        ~PoolScope()
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            RenderTexturePool::Get()->DestroyAll();
            if (created)
                RenderTexturePool::DestroyGlobal();
        }
    } pool;
    EXPECT_EQ(RunText("RenderTargetsAndSprites", nullptr, "TextureCases"),
              "False True 24 True True True 4 6 8 True");
}

// The recording device adopts no name: the script gets 0 and the texture keeps its own; a render
// texture marks each of its surfaces once it has them.
TEST_F(GraphicsBindingsMonoTest, AnOfferedNativeTextureIsRefusedAndARestoreMarksTheSurfaces)
{
    RealDeviceScope real(device);
    auto* recording = static_cast<RecordingGraphicsDevice*>(device);
    EXPECT_EQ(RunText("ExternalTextureAndRestoreMarks", nullptr, "TextureCases"), "0 True False");
    EXPECT_EQ(recording->CountOf(237), 1u);
    EXPECT_GE(recording->CountOf(233), 2u) << "colour and depth";
    EXPECT_EQ(reports->CountContaining({"adopts no native textures: 12345 is refused"}), 1u);
    EXPECT_EQ(reports->Count(), 1u);
    reports->Clear();
}

// The structs the calls read in place, compared with the installed assembly's when it loaded.
TEST_F(GraphicsBindingsMonoTest, TheRenderBufferAndTextureDrawStructsHaveTheEngineRecordsLayout)
{
    EXPECT_TRUE(ScriptGraphics::RenderBufferLayout().Check());
    EXPECT_TRUE(RenderBindings::TextureDrawRecordLayout().Check());
    EXPECT_EQ(reports->Count(), 0u);
}

TEST_F(GraphicsBindingsMonoTest, ComputeBufferTransfersUseTheRuntimesElementSizes)
{
    // Buffers take their ids from the real device, for this case only.
    struct RealDevice {
        explicit RealDevice(GraphicsDevice* device) : device(device) { SetRealGraphicsDevice(device); }
        ~RealDevice()
        {
            SetRealGraphicsDevice(nullptr);
            SetThreadGraphicsDevice(device);
        }
        GraphicsDevice* device;
    } real(device);
    auto* recording = static_cast<RecordingGraphicsDevice*>(device);
    const size_t first = recording->calls.size();
    EXPECT_EQ(RunText("ComputeBuffers"), "16 ArgumentException ArgumentException NullReferenceException");
    std::vector<std::string> transfers;
    for (size_t i = first; i < recording->calls.size(); ++i)
        if (recording->calls[i].slot == 187 || recording->calls[i].slot == 188) {
            const std::string& arguments = recording->calls[i].arguments;
            transfers.push_back(arguments.substr(arguments.rfind(", ") + 2));
        }
    // Six 16-byte vectors pass the buffer's 64 bytes; ten floats are 40 bytes, two whole
    // elements; two vectors read back 32.
    EXPECT_EQ(transfers, (std::vector<std::string>{"64", "32", "32"}));
}

TEST_F(GraphicsBindingsMonoTest, ACardAssetsListsReadBackAndARendererTakesIt)
{
    EXPECT_EQ(RunText("BillboardLists"), "2 3 8 1 3 2 True");
}

TEST_F(GraphicsBindingsMonoTest, ARendererOnANewEntityTakesItsBlockAndMakesItsOwnMaterialOnce)
{
    auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(shader, nullptr);
    shader->SetName("Tests/Plain");
    EXPECT_EQ(RunText("RendererOnANewEntity", ScriptObject::GetOrCreateWrapper(shader)),
              "0.5 True True True 2 (0.5,0.5,0)");
}

TEST_F(GraphicsBindingsMonoTest, AGeneratedMaterialsInputDescriptionsFillTheScriptsFieldsByName)
{
    auto* material = static_cast<GeneratedMaterial*>(
        ProduceObject(&GeneratedMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(material, nullptr);
    GeneratorInput rough;
    rough.name = "rough";
    rough.label = "Roughness";
    rough.thirdText = "Surface";
    rough.flags |= InputFlags::Clamped;
    rough.maximum = 2.0f;
    rough.thirdNumber = 0.25f;
    GeneratorInput style;
    style.name = "style";
    style.valueType = InputValueType::Integer1;
    style.entries.resize(2);
    style.entries[0].label = "Flat";
    style.entries[1].label = "Bumpy";
    style.strings = {"x"};
    material->State().inputs = {rough, style};
    EXPECT_EQ(RunText("GeneratedDescriptions", ScriptObject::GetOrCreateWrapper(material)),
              "rough/Roughness/Surface 0 True 0..2 0.25 [] []; style// 4 False 0..1 0 [Flat,Bumpy] [x]; level 4");
    NativeObject::Destroy(material);
}

TEST_F(GraphicsBindingsMonoTest, AGeneratedMaterialsStateEntriesAnswerItsStoredSizeWordsBothWays)
{
    auto* material = static_cast<GeneratedMaterial*>(
        ProduceObject(&GeneratedMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(material, nullptr);
    const struct {
        int32_t first, second;
        const char* answers;
    } cases[] = {{1, 4, "True True"}, {0, 9, "True False"}, {2, 3, "False False"}, {9, 4, "False True"}};
    for (const auto& row : cases) {
        material->SetSizes(row.first, row.second);
        EXPECT_EQ(RunText("GeneratedStates", ScriptObject::GetOrCreateWrapper(material)), row.answers)
            << row.first << ", " << row.second;
    }
    NativeObject::Destroy(material);
}

// The command buffer as C# holds it: a handle-style wrapper whose null mesh raises, whose refused
// target count records nothing and whose second release does nothing.
TEST_F(GraphicsBindingsMonoTest, ACommandBufferRecordsFromScriptsAndReleasesOnce)
{
    EXPECT_EQ(RunText("CommandBufferRecording"), "CommandBuffer NullReferenceException 0 True 0 ok NullReferenceException");
    EXPECT_EQ(reports->Count(), 1u) << "the nine colour targets are reported";
}

TEST_F(GraphicsBindingsMonoTest, ImmediateModesGeometryArraysAndCameraLookupsAsScriptsSeeThem)
{
    EXPECT_EQ(RunText("ImmediateAndGeometry"),
              "EngineException ArgumentException (1,2,3)(0,0,0) 6 ArgumentException IndexOutOfRangeException 0 True 0");
}

// The texture draw record as C# lays it out: the texture's id (read at byte 16) resolves, or the
// draw would report a null texture; the script's material (byte 56) and its pass (byte 60) are
// the ones the refusal names.
TEST_F(GraphicsBindingsMonoTest, ATextureDrawRecordReachesTheDrawInTheScriptsLayout)
{
    RealDeviceScope real(device);
    struct GlobalsScope {
        bool created = GlobalShaderProperties::Get() == nullptr;
        GlobalsScope()
        {
            if (created)
                GlobalShaderProperties::Create();
        }
        ~GlobalsScope()
        {
            if (created)
                GlobalShaderProperties::Destroy();
        }
    } globals;
    auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(shader, nullptr);
    shader->SetName("Tests/Plain");
    EXPECT_EQ(RunText("TextureDrawRecord", ScriptObject::GetOrCreateWrapper(shader)), "drawn");
    EXPECT_EQ(reports->CountContaining({"pass 7 of material Tests/Plain does not exist"}), 1u);
    EXPECT_EQ(reports->Count(), 1u);
}
