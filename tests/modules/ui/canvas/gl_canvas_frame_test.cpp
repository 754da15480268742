// Canvases drawn on the OpenGL device through the frame's canvas hooks and its render pass, over
// the sample's lit cube and its camera: an overlay root of four renderers (two overlapping quads
// of one texture, a clipped quad, a quad under a group of alpha 0.5) and a nested canvas that
// overrides sorting; a camera canvas of the sample camera; and a world-space canvas standing in
// front of that camera. The canvases draw with the default canvas shaders. The 256 x 128 frame
// equals its golden image. The test skips only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_module.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"
#include "objects/object_destruction.h"
#include "objects/transform/anchored_transform.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "tests/render/camera/gl_camera_frame_fixture.h"
#include "tools/canvas_shader_writer.h"

namespace {

constexpr uint32_t TexelCount = 4;
// A 2 x 2 checker of warm and cool texels, drawn point-sampled.
const ColorRGBA32 Checker[TexelCount] = {{255, 200, 40, 255}, {40, 120, 255, 255}, {40, 120, 255, 255},
                                         {255, 200, 40, 255}};
const ColorRGBA32 White[1] = {{255, 255, 255, 255}};

class GLCanvasFrameTest : public GLCameraFrameTest {
protected:
    GLCanvasFrameTest()
    {
        frameWidth = 256;
        frameHeight = 128;
    }
    std::vector<EngineTestLibrary> MoreLibraries() const override
    {
        EngineTestLibrary library;
        library.registerClasses = &UICanvasModule::RegisterClasses;
        library.registerTransfers = &UICanvasModule::RegisterTransfers;
        return {library};
    }
    void TearDown() override
    {
        if (gl != nullptr) {
            GetCameraRegistry()->ClearOneFrameRenderers();
            // The canvases let go of their device buffers while the device exists.
            for (auto entity = entities.rbegin(); entity != entities.rend(); ++entity)
                DestroyEntityHierarchy(*entity);
            entities.clear();
            SetFrameEnded(frameEnded);
        }
        GLCameraFrameTest::TearDown();
    }

    Texture2D* MakeTexture(const ColorRGBA32* texels, int32_t side)
    {
        auto* texture = Make<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(side, side, 4, 0, 1, 1));
        texture->GetSettings().filterMode = TextureSettings::FilterPoint;
        texture->SetPixels32(0, texels, uint32_t(side * side));
        texture->Apply(false, false);
        return texture;
    }
    Material* MakeCanvasMaterial()
    {
        Shader* shader = MakeShader(CanvasShaderDescription(false), CanvasShaderProgramData(false));
        auto* material = Make<Material>();
        material->Reset();
        material->SetShader(shader);
        return material;
    }
    // A quad from lo to hi in its canvas's units, with texture coordinates over the unit square.
    Mesh* MakeQuad(const Vector2f& lo, const Vector2f& hi)
    {
        auto* mesh = Make<Mesh>();
        const Vector3f positions[4] = {{lo.x, lo.y, 0}, {lo.x, hi.y, 0}, {hi.x, hi.y, 0}, {hi.x, lo.y, 0}};
        const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        EXPECT_TRUE(mesh->SetVertices(positions, 4));
        EXPECT_TRUE(mesh->SetUVs(0, uvs, 2, 4));
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices, 6, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16);
        mesh->RecalculateBounds();
        return mesh;
    }
    Entity* Track(Entity* entity)
    {
        entities.push_back(entity);
        return entity;
    }
    UICanvas* MakeCanvas(const char* name, UICanvas* parent, UICanvasRenderMode mode)
    {
        Entity* entity = Track(Entity::CreateWithComponents(name, {"AnchoredTransform", "UICanvas"}));
        auto* canvas = static_cast<UICanvas*>(entity->QueryComponentByTypeRange(UICanvas::typeRecord));
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent->GetEntity()->GetTransform(), 0);
        else
            canvas->SetRenderMode(mode);
        return canvas;
    }
    UICanvasRenderer* MakeQuadRenderer(UICanvas* canvas, const Vector2f& lo, const Vector2f& hi, Texture2D* texture,
                                       const float (&colour)[4], const char* extra = nullptr)
    {
        Entity* entity =
            Track(extra != nullptr ? Entity::CreateWithComponents("quad", {"AnchoredTransform", "UICanvasRenderer", extra})
                                   : Entity::CreateWithComponents("quad", {"AnchoredTransform", "UICanvasRenderer"}));
        Transform::SetParent(entity->GetTransform(), canvas->GetEntity()->GetTransform(), 0);
        auto* renderer = static_cast<UICanvasRenderer*>(entity->QueryComponentByTypeRange(UICanvasRenderer::typeRecord));
        renderer->SetMesh(MakeQuad(lo, hi));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(canvasMaterial, 0);
        renderer->SetTexture(texture);
        renderer->SetColor(colour);
        return renderer;
    }

    // The frame loop's canvas slots in its order (fitting, the camera-step pair after the late
    // update, the capture pair before rendering), then its render pass over the displays, whose
    // per-display hook draws the overlays after the cameras.
    GoldenFrame RunCanvasFrame()
    {
        Renderer::ProcessPendingUpdates(true);
        FrameHookTable& hooks = FrameHookTable::Get();
        hooks.Call(FrameHookSlot::CanvasFitting);
        hooks.Call(FrameHookSlot::CanvasHook100);
        hooks.Call(FrameHookSlot::CanvasHook101);
        hooks.Call(FrameHookSlot::CanvasHook103);
        hooks.Call(FrameHookSlot::CanvasHook102);
        gl->BeginFrameRendering();
        FrameLoop::RenderFrame(false);
        gl->PresentFrame();
        GoldenFrame frame;
        EXPECT_TRUE(ReadGoldenFrame(*gl, frameWidth, frameHeight, frame));
        return frame;
    }

    std::vector<Entity*> entities;
    Material* canvasMaterial = nullptr;
    const bool frameEnded = IsFrameEnded();
};

TEST_F(GLCanvasFrameTest, OverlayCameraAndWorldCanvasesMatchTheirGoldenFrame)
{
    Camera* camera = MakeSceneCamera(2);
    canvasMaterial = MakeCanvasMaterial();
    Texture2D* checker = MakeTexture(Checker, 2);
    Texture2D* white = MakeTexture(White, 1);
    const float opaque[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float green[4] = {0.2f, 0.9f, 0.3f, 1.0f};
    const float red[4] = {1.0f, 0.1f, 0.1f, 1.0f};
    const float blue[4] = {0.2f, 0.3f, 1.0f, 1.0f};
    const float violet[4] = {0.7f, 0.3f, 0.9f, 1.0f};
    const float amber[4] = {1.0f, 0.6f, 0.1f, 0.8f};

    // The overlay, in pixels from the frame's centre.
    UICanvas* overlay = MakeCanvas("overlay", nullptr, UICanvasRenderMode::ScreenSpaceOverlay);
    MakeQuadRenderer(overlay, {-120, 8}, {-80, 48}, checker, opaque);
    MakeQuadRenderer(overlay, {-100, 20}, {-60, 60}, checker, opaque);
    MakeQuadRenderer(overlay, {-50, 8}, {-10, 48}, white, green)->EnableRectClipping({-50.0f, 8.0f, 20.0f, 40.0f});
    UICanvasRenderer* faded = MakeQuadRenderer(overlay, {0, 8}, {40, 48}, white, red, "UICanvasGroup");
    auto* group = static_cast<UICanvasGroup*>(faded->GetEntity()->QueryComponentByTypeRange(UICanvasGroup::typeRecord));
    group->SetAlpha(0.5f);
    UICanvas* nested = MakeCanvas("nested", overlay, UICanvasRenderMode::ScreenSpaceOverlay);
    nested->SetOverrideSorting(true);
    nested->SetSortingOrder(1);
    MakeQuadRenderer(nested, {24, -8}, {64, 28}, white, blue);

    // A camera canvas on a plane before the cube, its quad at the bottom right.
    UICanvas* cameraCanvas = MakeCanvas("camera canvas", nullptr, UICanvasRenderMode::ScreenSpaceCamera);
    cameraCanvas->SetWorldCamera(camera->GetInstanceId());
    cameraCanvas->SetPlaneDistance(2.0f);
    MakeQuadRenderer(cameraCanvas, {72, -58}, {120, -18}, white, violet);

    // A world canvas of 0.005 units a canvas unit, 1.5 before the camera and below left of it.
    UICanvas* world = MakeCanvas("world canvas", nullptr, UICanvasRenderMode::WorldSpace);
    world->GetEntity()->GetTransform()->SetPosition(LitScene::CameraPosition + Vector3f(-0.7f, -0.45f, 1.5f));
    world->GetEntity()->GetTransform()->SetLocalScale(Vector3f(0.005f, 0.005f, 0.005f));
    MakeQuadRenderer(world, {-50, -40}, {50, 40}, checker, amber);
    reports.Clear();

    const GoldenFrame frame = RunCanvasFrame();
    ExpectNoReport();
    // The overlapping quads of one texture share a batch; the clipped and the faded quad each
    // have their own.
    EXPECT_EQ(overlay->BatchData().batchesUsed, 3);
    EXPECT_EQ(world->BatchData().batchesUsed, 1);
    ExpectColor(frame, {2, 2}, Background, "the background in a corner");
    // Overlay pixels are counted from the frame's centre, y up.
    const auto overlayPixel = [&](int32_t x, int32_t y) { return Pixel{frameWidth / 2 + x, frameHeight / 2 - y}; };
    const auto rgb = [&](Pixel pixel) {
        EXPECT_TRUE(Inside(frame, pixel));
        return std::vector<int32_t>{At(frame, pixel)[0], At(frame, pixel)[1], At(frame, pixel)[2]};
    };
    const std::vector<int32_t> inClip = rgb(overlayPixel(-40, 28));
    EXPECT_GT(inClip[1], 150) << "the clipped quad inside its clip rectangle";
    ExpectColor(frame, overlayPixel(-20, 28), Background, "the clipped quad past its clip rectangle");
    const std::vector<int32_t> halfRed = rgb(overlayPixel(8, 44));
    EXPECT_GT(halfRed[0], halfRed[1] + 40) << "the faded quad is red";
    EXPECT_LT(halfRed[0], 200) << "the faded quad lets half the background through";
    const std::vector<int32_t> over = rgb(overlayPixel(32, 16));
    EXPECT_GT(over[2], over[0] + 100) << "the nested canvas sorts over the faded quad";
    const std::vector<int32_t> violetPixel = rgb(overlayPixel(96, -38));
    EXPECT_GT(violetPixel[2], 150) << "the camera canvas's quad";
    const Pixel worldCentre = PixelOf(*camera, world->GetEntity()->GetTransform()->GetPosition());
    const std::vector<int32_t> worldPixel = rgb(Pixel{worldCentre.x - 4, worldCentre.y + 4});
    const int32_t background[3] = {ToByte(Background.r), ToByte(Background.g), ToByte(Background.b)};
    EXPECT_GT(std::abs(worldPixel[0] - background[0]) + std::abs(worldPixel[1] - background[1]) +
                  std::abs(worldPixel[2] - background[2]),
              60)
        << "the world canvas's quad";
    const std::string mismatch = CompareWithGolden("canvas_frame", frame);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}

}  // namespace
