// Variant warm-up on a recording device that looks like the OpenGL core device: every variant of a
// pass's larger program set is bound and drawn once as a degenerate triangle of the dynamic
// geometry buffer inside a frame the warm-up opens and closes; a pass shared by two sub-shaders
// is drawn once per run; a pass without program sets counts one variant without drawing; a
// variant list draws the variants it names, once.

#include <gtest/gtest.h>

#include <memory>

#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_variant_list.h"
#include "graphics/shaders/shader_variant_warm_up.h"
#include "graphics/texture/texture_classes.h"
#include "tests/graphics/shaders/shader_program_test_support.h"

namespace {

constexpr int32_t SlotBeginFrame = 131;
constexpr int32_t SlotPresentFrame = 132;

class ShaderVariantWarmUpTest : public ShaderProgramDeviceTest {
protected:
    void SetUp() override
    {
        ShaderProgramDeviceTest::SetUp();
        EngineTestStartupOptions options;
        EngineTestLibrary graphics;
        graphics.registerClasses = &RegisterGraphicsClasses;
        options.libraries.push_back(graphics);
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        GlobalShaderProperties::Create();

        // One pass of two vertex variants (plain and WARM_A) over one fragment variant.
        shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
        ShaderDescription description;
        description.name = "Warm";
        ShaderPassDescription pass;
        pass.programMask = (1u << VertexStageSlot) | (1u << FragmentStageSlot);
        pass.programs[VertexStageSlot].subPrograms = {Description({}), Description({"WARM_A"})};
        pass.programs[FragmentStageSlot].subPrograms = {Description({})};
        pass.state.name = "Only";
        SubShaderDescription subShader;
        subShader.passes = {pass};
        description.subShaders = {subShader};
        std::unique_ptr<ShaderRuntime> runtime = ShaderRuntime::Create(description, shader);
        ASSERT_NE(runtime, nullptr);
        ASSERT_EQ(runtime->subShaders.size(), 1u);
        // A clone shares the pass; a pass without program sets stands beside it.
        runtime->subShaders.push_back(runtime->subShaders[0]->Clone());
        runtime->subShaders[1]->AppendPass(new ShaderPassRuntime(ShaderPassRuntime::KindNormal));
        shader->SetRuntime(runtime.release());
    }
    void TearDown() override
    {
        startup.Stop();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        ShaderProgramDeviceTest::TearDown();
    }
    size_t TriangleDraws() const
    {
        size_t count = 0;
        for (const RecordingGraphicsDevice::Draw& draw : device->draws)
            if (draw.stride == WarmUpVertexStride && draw.bytes == std::vector<unsigned char>(WarmUpVertexStride * 3, 0))
                ++count;
        return count;
    }
    void ExpectInsideOneFrame(size_t from) const
    {
        const std::vector<int32_t> slots = device->Slots();
        ASSERT_GT(slots.size(), from + 1);
        EXPECT_EQ(slots[from], SlotBeginFrame);
        EXPECT_EQ(slots.back(), SlotPresentFrame);
        EXPECT_EQ(device->CountOf(SlotBeginFrame), 1u);
    }

    EngineTestStartup startup;
    bool hadGlobals = false;
    Shader* shader = nullptr;
};

TEST_F(ShaderVariantWarmUpTest, EveryLoadedShadersVariantsAreDrawnOnceInsideAFrame)
{
    const size_t from = device->calls.size();
    // Two drawn variants of the shared pass, and one for the pass without sets.
    EXPECT_EQ(WarmUpAllShaderVariants(), 3);
    EXPECT_EQ(TriangleDraws(), 2u);
    ExpectInsideOneFrame(from);
    // Each run draws again; the global keywords are left as they were.
    EXPECT_EQ(WarmUpAllShaderVariants(), 3);
    EXPECT_EQ(TriangleDraws(), 4u);
    EXPECT_EQ(GlobalShaderProperties::Get()->keywords, ShaderKeywordSet());
}

TEST_F(ShaderVariantWarmUpTest, TheNullDeviceDrawsNothing)
{
    UseDevice(GraphicsDeviceType::Null);
    EXPECT_EQ(WarmUpAllShaderVariants(), 0);
    EXPECT_TRUE(device->draws.empty());
}

TEST_F(ShaderVariantWarmUpTest, AListDrawsTheVariantsItNamesOnce)
{
    auto* list = static_cast<ShaderVariantList*>(
        ProduceObject(&ShaderVariantList::typeRecord, 0, Label20, CreateMode::Normal));
    const int32_t passType = shader->GetRuntime()->subShaders[0]->passes[0]->passType;
    ASSERT_TRUE(list->Add(shader, passType, KeywordSetFromNames({"WARM_A"})));
    ASSERT_TRUE(list->Add(shader, passType == 1 ? 2 : 1, KeywordSetFromNames({})));  // a pass type it lacks
    const size_t from = device->calls.size();
    list->WarmUp();
    EXPECT_TRUE(list->IsWarmedUp());
    EXPECT_EQ(TriangleDraws(), 1u);
    ExpectInsideOneFrame(from);
    list->WarmUp();
    EXPECT_EQ(TriangleDraws(), 1u);
    // A change clears the mark, and the next warm-up draws again.
    ASSERT_TRUE(list->Add(shader, passType, KeywordSetFromNames({})));
    EXPECT_FALSE(list->IsWarmedUp());
    list->WarmUp();
    EXPECT_EQ(TriangleDraws(), 3u);
    NativeObject::Destroy(list);
}

}  // namespace
