// A row of four tinted sprite renderers drawn on the OpenGL device as one batch: node
// preparation builds their nodes, the batch callback fills the blocks through the device's
// geometry jobs and draws the chunk through a program that outputs the vertex colour. The
// sprites' pivot is their left edge, so the flipped one (the second) reaches to the left of its
// position. The 128 x 64 frame equals its golden image. The test skips, naming the step, only
// when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "render/batched_node_draw.h"
#include "render/instancing_batch.h"
#include "render/renderers/sprite_renderer.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/renderers/gl_frame_device.h"
#include "tests/render/renderers/gl_frame_drawing.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t FrameWidth = 128;
constexpr int32_t FrameHeight = 64;

class GLSpriteRowFrameTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!frameDevice.Start(FrameWidth, FrameHeight))
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        gl = frameDevice.gl;
    }
    void TearDown() override
    {
        queue.Clear();
        frameDevice.Stop(device);
        RenderTest::TearDown();
    }

    SpriteRenderer* MakeRenderer(Sprite* sprite, const Vector3f& position, const ColorRGBAf& tint, bool flipX)
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        SpriteRenderer* renderer = Produce<SpriteRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        renderer->SetSprite(sprite->GetInstanceId());
        renderer->SetColor(tint);
        renderer->SetFlipX(flipX);
        return renderer;
    }

    GLFrameDevice frameDevice;
    GraphicsDevice* gl = nullptr;
    RenderNodeQueue queue;
};

TEST_F(GLSpriteRowFrameTest, FourTintedSpritesOneFlippedMatchTheirGoldenFrame)
{
    // 40 x 60 pixels at 100 a unit, pivot at the middle of the left edge.
    Sprite* sprite = Produce<Sprite>();
    sprite->Initialize(nullptr, Rectf(0, 0, 40, 60), Vector2f(0.0f, 0.5f), 100.0f, 0, Sprite::MeshType::Quad,
                       Vector4f(), 0.0f, false, nullptr);
    const std::vector<SpriteRenderer*> renderers = {
        MakeRenderer(sprite, {-1.4f, 0.0f, -4.0f}, {1.0f, 0.2f, 0.2f, 1.0f}, false),
        MakeRenderer(sprite, {-0.1f, 0.0f, -4.0f}, {0.2f, 1.0f, 0.2f, 1.0f}, true),
        MakeRenderer(sprite, {0.2f, 0.0f, -4.0f}, {0.2f, 0.4f, 1.0f, 1.0f}, false),
        MakeRenderer(sprite, {1.0f, 0.0f, -4.0f}, {1.0f, 1.0f, 0.3f, 1.0f}, false),
    };

    Shader shader;
    ReportCapture reports;
    ShaderPassRuntime* pass = frameDevice.MakePass(shader, "SpriteRow", VertexColorProgramBlob());
    ASSERT_NE(pass, nullptr);
    ASSERT_TRUE(pass->IsSupported("SpriteRow"));

    PrepareVisibleNodes(std::vector<Renderer*>(renderers.begin(), renderers.end()), queue);
    ASSERT_EQ(queue.GetPreparedCount(), 4);
    std::vector<RenderNodeRunItem> items;
    for (uint32_t index = 0; index < 4; ++index) {
        ASSERT_NE(queue.Node(index).batchedDraw, nullptr);
        items.push_back({index, 0});
    }

    gl->BeginFrameRendering();
    const ColorRGBAf background{0.08f, 0.08f, 0.12f, 1.0f};
    gl->Clear(ClearFlag::Color | ClearFlag::Depth, &background, 1.0f, 0);
    gl->SetViewMatrix(Matrix4x4f{});
    Matrix4x4f projection;
    projection.SetPerspective(30.0f, 2.0f, 0.5f, 50.0f);
    gl->SetProjectionMatrix(projection);
    ASSERT_TRUE(ShaderParameters::BindPass(*gl, *pass, 0, nullptr, nullptr, &shader, nullptr, nullptr));
    RenderNodeRun run;
    run.items = items.data();
    run.itemCount = uint32_t(items.size());
    InstancedPassState state;
    state.channelMask = (1u << VertexChannel::Position) | (1u << VertexChannel::Color);
    queue.Node(0).batchedDraw(queue.Nodes(), run, state);
    gl->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << (reports.Count() != 0 ? reports.Reports()[0].text : "");

    GoldenFrame frame;
    ASSERT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
    const auto pixel = [&](int32_t x, int32_t y) { return &frame.pixels[(size_t(y) * FrameWidth + x) * 4]; };
    EXPECT_GT(pixel(26, 32)[0], 200) << "the red sprite right of its position";
    EXPECT_GT(pixel(58, 32)[1], 200) << "the flipped green sprite left of its position";
    EXPECT_GT(pixel(74, 32)[2], 200) << "the blue sprite right of its position";
    const std::string mismatch = CompareWithGolden("sprite_row", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
