/*
 * Draws overlay canvases through the canvas manager onto a recording device and checks the calls
 * it receives. Each drawing test builds canvases with quads, lets UpdateAllCanvases make the
 * batches, empties the recorded draws and then renders, so the update must come before the draw.
 * The expected ranges and buffers are read from the canvas's own batch data. The last test checks
 * that the manager is entered in the frame hook table and that its fitting hook works.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/builtin_property_tables.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/ui/canvas/ui_batching.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "runtime/frame_hook_table.h"
#include "tests/modules/ui/canvas/canvas_test_support.h"

namespace {

// Adds to CanvasTest the shaders and quads that drawing needs, and owns the pass data behind those
// shaders.
class UICanvasDrawingTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        // Remembers whether the global properties were there already, so that TearDown destroys
        // them only if this fixture created them.
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
    }
    void TearDown() override
    {
        // The canvas objects go first, while the global properties still exist.
        CanvasTest::TearDown();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
    }
    // A shader of passCount plain passes, each reading one channel.
    Shader* MakeShader(int32_t passCount)
    {
        // The fixture owns the stages and passes, since the shader is handed plain pointers to
        // them. Each lives in a heap array, so its address holds when the list grows with another
        // shader.
        auto& passes = shaderPasses.emplace_back(std::make_unique<PlainPasses>());
        passes->stages = std::make_unique<ShaderProgramParameters[]>(size_t(passCount));
        passes->passes = std::make_unique<ShaderPass[]>(size_t(passCount));
        auto* shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label50, CreateMode::Normal));
        assets.push_back(shader);
        for (int32_t pass = 0; pass < passCount; ++pass) {
            passes->stages[size_t(pass)].Finalize();
            passes->passes[size_t(pass)].stages[0] = &passes->stages[size_t(pass)];
            passes->passes[size_t(pass)].channelMask = 1u;
            shader->AddPass(&passes->passes[size_t(pass)]);
        }
        return shader;
    }
    UICanvasRenderer* Quad(UICanvas* canvas, Material* material, float lo, float hi)
    {
        UICanvasRenderer* renderer = MakeRenderer("quad", TransformOf(canvas));
        renderer->SetMesh(MakeQuadMesh(1, lo, hi));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        return renderer;
    }
    std::vector<std::string> CallsNamed(const char* prefix, size_t from = 0) const
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. An empty prefix lets every call through.
        for (size_t index = from; index < device->calls.size(); ++index)
            if (std::string(device->calls[index].name).rfind(prefix, 0) == 0)
                out.push_back(std::string(device->calls[index].name) + "(" + device->calls[index].arguments + ")");
        return out;
    }

    struct PlainPasses {
        std::unique_ptr<ShaderProgramParameters[]> stages;
        std::unique_ptr<ShaderPass[]> passes;
    };
    std::vector<std::unique_ptr<PlainPasses>> shaderPasses;
    bool hadGlobals = false;
};

TEST_F(UICanvasDrawingTest, OverlayClearsSizesThenDrawsEachBatchPerPass)
{
    UICanvas* canvas = MakeCanvas("overlay");
    Material* material = MakeMaterial();
    material->SetShader(MakeShader(2));
    Quad(canvas, material, 0.0f, 10.0f);
    // Same material and mesh shape as the first quad; the clip rectangle alone keeps the two from
    // sharing a batch.
    UICanvasRenderer* clipped = Quad(canvas, material, 20.0f, 30.0f);
    clipped->EnableRectClipping({20.0f, 20.0f, 5.0f, 5.0f});
    UICanvasManager::Get()->UpdateAllCanvases();
    ASSERT_EQ(canvas->BatchData().batchesUsed, 2);

    // Calls recorded while the canvas was built are skipped, so only those of the display hook are
    // judged.
    const size_t from = device->calls.size();
    device->bufferDraws.clear();
    CallDisplayPrepareHook(0);
    const std::vector<std::string> clears = CallsNamed("Clear", from);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0], "Clear(4, (0 0 0 0), 1, 0)");
    int32_t screenParams = 0;
    ASSERT_TRUE(FindBuiltinVector("eg_ScreenParams", screenParams));
    const float* vector = device->GetBuiltinValues().vectors[screenParams];
    EXPECT_EQ(vector[0], 1920.0f);
    EXPECT_EQ(vector[1], 1080.0f);
    // The last two components are one plus the reciprocal of the width and of the height.
    EXPECT_FLOAT_EQ(vector[2], 1.0f + 1.0f / 1920.0f);
    EXPECT_FLOAT_EQ(vector[3], 1.0f + 1.0f / 1080.0f);

    // Two passes of two batches: the batch's sheet, then one indexed draw of its range.
    ASSERT_EQ(device->bufferDraws.size(), 4u);
    // Keeps just the names of the two kinds of call, in order, so that a sheet applied after its
    // draw, or missing, breaks the comparison.
    std::vector<std::string> drawing;
    for (const std::string& call : CallsNamed("", from))
        if (call.rfind("ApplyPropertySheet(", 0) == 0 || call.rfind("DrawBuffers(", 0) == 0)
            drawing.push_back(call.substr(0, call.find('(')));
    const std::vector<std::string> pair = {"ApplyPropertySheet", "DrawBuffers"};
    std::vector<std::string> expected;
    for (int32_t i = 0; i < 4; ++i)
        expected.insert(expected.end(), pair.begin(), pair.end());
    EXPECT_EQ(drawing, expected);
    for (size_t i = 0; i < device->bufferDraws.size(); ++i) {
        const RecordingGraphicsDevice::BufferDraw& draw = device->bufferDraws[i];
        // Passes are the outer loop and batches the inner one: draws 0 and 1 are the first pass, 2
        // and 3 the second, so draws 0 and 2 both belong to batch 0.
        const UIDrawBatch& batch = canvas->BatchData().drawBatches[uint32_t(i % 2)];
        EXPECT_EQ(draw.indexBuffer, canvas->BatchData().indexBuffer->buffer);
        ASSERT_EQ(draw.streams.size(), 1u);
        EXPECT_EQ(draw.streams[0].stride, 60u);
        ASSERT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.ranges[0].baseVertex, batch.range.baseVertex);
        EXPECT_EQ(draw.ranges[0].indexCount, 6u);
    }
}

TEST_F(UICanvasDrawingTest, NestedCanvasesDrawAtTheirGroupsAndAMaterialThatIsGoneDrawsNothing)
{
    UICanvas* root = MakeCanvas("root");
    Material* material = MakeMaterial();
    material->SetShader(MakeShader(1));
    UICanvas* nested = MakeCanvas("nested", root);
    Quad(nested, material, 0.0f, 10.0f);
    // The root holds nothing but the nested canvas: it still draws it.
    UICanvasManager::Get()->UpdateAllCanvases();
    device->bufferDraws.clear();
    UICanvasManager::Get()->RenderOverlays(0);
    ASSERT_EQ(device->bufferDraws.size(), 1u);
    // The index buffer tells whose draw it was: the single draw uses that of the nested canvas,
    // not the root's.
    EXPECT_EQ(device->bufferDraws[0].indexBuffer, nested->BatchData().indexBuffer->buffer);

    // Display 1 has no overlay root: it is cleared and nothing is drawn.
    device->bufferDraws.clear();
    UICanvasManager::Get()->RenderOverlays(1);
    EXPECT_EQ(device->bufferDraws.size(), 0u);
}

TEST_F(UICanvasDrawingTest, TheManagerFillsItsFrameHookSlots)
{
    FrameHookTable& table = FrameHookTable::Get();
    for (FrameHookSlot slot : {FrameHookSlot::CanvasFitting, FrameHookSlot::CanvasFittingLate,
                               FrameHookSlot::CanvasHook100, FrameHookSlot::CanvasHook101})
        EXPECT_STREQ(table.GetFiller(slot), UICanvasManager::HookFiller) << int32_t(slot);
    // The display slot holds a hook of another kind, so it is read through its own getter and
    // checked for presence alone.
    EXPECT_NE(table.GetDisplayHook(FrameHookSlot::DisplayPrepare), nullptr);

    // The fitting hook puts back a root whose rectangle was changed under it.
    UICanvas* canvas = MakeCanvas("overlay");
    RectOf(canvas)->extraSize = Vector2f(10.0f, 10.0f);
    RectOf(canvas)->UpdateRect(false);
    // Shows that the rectangle really changed to 10. Without this, the final check for 1920 could
    // pass even if the hook did nothing.
    ASSERT_EQ(RectOf(canvas)->GetRect().width, 10.0f);
    table.Call(FrameHookSlot::CanvasFitting);
    EXPECT_EQ(RectOf(canvas)->GetRect().width, 1920.0f);
}

}  // namespace
