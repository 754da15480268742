// The realtime lighting debug drawing on the OpenGL device: an 8 x 4 texture of four colours at
// half the 64 x 48 screen, over its one-pixel grey border, with a quad renderer's layout in the
// realtime lightmap as a cyan wireframe over it. Without the overlay's shader the texture and
// border still draw and nothing else does; with it the frame equals its golden image. The
// viewport and matrices are put back either way. The test skips only when no OpenGL context can
// be made.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/texture2d.h"
#include "objects/global_manager_table.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/gi_debug_drawing.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/graphics/golden_image.h"
#include "tests/render/camera/camera_test_support.h"
#include "tools/gi_debug_shaders.h"

namespace {

// Draws the debug texture on a real OpenGL device, reads the frame back and counts its pixels by
// colour. SetUp makes the device and whichever shared tables are missing, and notes which ones it
// made; TearDown removes just those. The test draws the same scene twice through DrawFrame, adding
// the overlay's shader in between, so the two frames differ by the wireframe alone. Objects from
// Make are kept in a list and destroyed while the device still exists.
constexpr int32_t FrameWidth = 64;
constexpr int32_t FrameHeight = 48;
// The layout at half the screen (see LayoutDebugRects): 26 x 13 from (5, 5), the border around.
constexpr int32_t TextureX = 5;
constexpr int32_t TextureWidth = 26;
constexpr int32_t TextureHeight = 13;
// The texture with one pixel added on each side: 28 x 15 = 420. Without the texture's own 26 x 13
// = 338, 82 border pixels stay visible.
constexpr int32_t BackgroundPixels = (TextureWidth + 2) * (TextureHeight + 2);

// None of these equals the grey border, the cyan wire or the black clear colour, so each pixel
// falls into one count only.
const ColorRGBA32 Quadrants[4] = {{230, 40, 40, 255}, {40, 200, 60, 255}, {40, 90, 230, 255}, {240, 220, 60, 255}};

class GLGIDebugDrawingTest : public CameraTest {
protected:
    void SetUp() override
    {
        // Made before the base fixture's SetUp, and only if there is none yet; TearDown destroys
        // it after the base's TearDown, and only if it was made here.
        ownsFrameScreen = ScreenManager::Get() == nullptr;
        if (ownsFrameScreen)
            ScreenManager::Create(FrameWidth, FrameHeight);
        CameraTest::SetUp();
        PrepareOpenGLTestEnvironment();
        // Noted before the OpenGL device is made, so that ids started from here on are known to be
        // this test's to clean up.
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        // A skip leaves SetUp here with gl still null, and TearDown runs all the same; that is why
        // its device part depends on gl.
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        names = Make<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        lighting = Make<LightingSettings>();
        lighting->Reset();
        SetGlobalManager(LightingSettings::Slot, lighting);
    }
    void TearDown() override
    {
        if (gl != nullptr) {
            // The slots are emptied first, so that no global manager points at an object the loop
            // below destroys.
            SetGlobalManager(LightingSettings::Slot, nullptr);
            SetGlobalManager(ShaderNameRegistry::Slot, nullptr);
            // Newest first, so an object goes before the ones it was built on: the entity before
            // the mesh its holder uses.
            for (auto object = made.rbegin(); object != made.rend(); ++object)
                NativeObject::Destroy(*object);
            made.clear();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            DestroyVertexFormatCache();
            if (!hadGlobals)
                GlobalShaderProperties::Destroy();
            if (!hadTables)
                CleanupShaderSystem();
            SetRealGraphicsDevice(nullptr);
            // The base fixture's device becomes the thread's again before the OpenGL one is
            // destroyed, since the base's TearDown runs after this.
            SetThreadGraphicsDevice(device);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            GetGraphicsCaps() = savedCaps;
        }
        CameraTest::TearDown();
        if (ownsFrameScreen)
            ScreenManager::Destroy();
    }

    // Use this for objects that TearDown has to destroy. Those from plain Produce are not in the
    // list.
    template <class T>
    T* Make()
    {
        T* object = Produce<T>();
        made.push_back(object);
        return object;
    }

    // Builds a shader from a recipe and makes it findable by name. The name is registered last,
    // after the support check, so an unsupported shader is never registered. The ASSERT returns
    // from this helper only; the calling test goes on.
    void AddShader(const GIDebugShaderRecipe& recipe)
    {
        Shader* shader = Make<Shader>();
        shader->SetName(recipe.name);
        shader->EditDescription() = BuiltinShaderDescription(recipe.name, false);
        const std::vector<uint8_t> data = recipe.programData();
        // The size must be set before the copy, which writes straight into the array's storage.
        shader->GetProgramData().Resize(uint32_t(data.size()));
        std::memcpy(shader->GetProgramData().Data(), data.data(), data.size());
        shader->EnsurePrepared();
        ASSERT_TRUE(shader->IsSupported()) << recipe.name;
        names->Add(shader->GetInstanceId(), recipe.name);
    }

    // An 8 x 4 point-filtered texture: one colour per 4 x 2 quadrant, row 0 first.
    Texture2D* MakeQuadrantTexture()
    {
        auto* texture = Make<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(8, 4, 4, 0, 1, 1));
        // With point filtering a pixel shows an exact texel colour. Blended colours at the
        // quadrant edges would match no entry and break the pixel counts.
        texture->GetSettings().filterMode = TextureSettings::FilterPoint;
        std::vector<ColorRGBA32> pixels(32);
        // For x = 5, y = 3 the quadrant is (3 / 2) * 2 + 5 / 4 = 3, the last colour, stored at
        // index 3 * 8 + 5 = 29.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x)
                pixels[size_t(y * 8 + x)] = Quadrants[(y / 2) * 2 + x / 4];
        texture->SetPixels32(0, pixels.data(), 32);
        texture->Apply(false, false);
        return texture;
    }

    // A unit quad renderer whose atlas record maps it into the middle half of the lightmap.
    MeshRenderer* MakeQuadRendererInAtlas()
    {
        auto* mesh = Make<Mesh>();
        const float vertices[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        ChannelInfo layout[VertexChannel::Count] = {};
        // Position is the one channel given: three floats per vertex, 12 for the four.
        layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
        EXPECT_TRUE(mesh->SetVertexData(layout, vertices, 4));
        EXPECT_TRUE(mesh->AddSubMesh(GeometryTopology::Triangles, indices, 6));
        mesh->RecalculateBounds();
        Entity* entity = Make<Entity>();
        // The components come from Produce, not Make, so TearDown's loop destroys the entity but
        // does not touch them itself.
        auto* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        entity->SetActive(true);
        auto* holder = Produce<MeshHolder>();
        entity->AddComponentInternal(holder);
        auto* renderer = Produce<MeshRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        holder->SetMeshObject(mesh);
        Renderer::ProcessPendingUpdates(true);
        AtlasObjectRecord record;
        record.object.instanceId = renderer->GetInstanceId();
        // Scale first, then offset: 0 goes to 0.25 and 1 to 0.5 + 0.25 = 0.75, which is the middle
        // half on both axes.
        const float scaleOffset[4] = {0.5f, 0.5f, 0.25f, 0.25f};
        std::copy(scaleOffset, scaleOffset + 4, record.scaleOffset);
        lighting->GetAtlasData().objects.PushBack(record);
        // The record was pushed straight into the array, so the index is rebuilt for look-ups by
        // instance id to find it.
        lighting->GetAtlasData().RebuildObjectIndex();
        return renderer;
    }

    // Draws one whole frame and checks on the way that the debug drawing puts the viewport, world
    // and projection back. It checks with EXPECT, since an ASSERT cannot be used in a function
    // that returns a value.
    GoldenFrame DrawFrame(Texture2D* texture, MeshRenderer* renderer)
    {
        gl->BeginFrameRendering();
        gl->SetViewport(RectInt{0, 0, FrameWidth, FrameHeight});
        const ColorRGBAf black{0, 0, 0, 1};
        gl->Clear(7, &black, 1.0f, 0);  // colour, depth and stencil
        // Neither matrix is the identity, so a drawing that left its own matrices or plain
        // identities behind would fail the comparison below.
        Matrix4x4f world;
        world.SetTranslate(Vector3f(1, 2, 3));
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        // The view setter resets the world matrix: the world goes last.
        gl->SetViewMatrix(Matrix4x4f());
        gl->SetWorldMatrix(world);
        gl->SetProjectionMatrix(projection);

        DrawGIDebugTexture(texture, GILayoutMode::Realtime, renderer, 1, 0.5f);

        RectInt viewport{};
        gl->GetViewport(&viewport);
        EXPECT_EQ((std::vector<int32_t>{viewport.x, viewport.y, viewport.width, viewport.height}),
                  (std::vector<int32_t>{0, 0, FrameWidth, FrameHeight}));
        // Compared byte for byte: the saved values must come back exactly, not merely nearly
        // equal.
        EXPECT_EQ(std::memcmp(&gl->GetWorldMatrix(), &world, sizeof(world)), 0);
        EXPECT_EQ(std::memcmp(&gl->GetProjectionMatrix(), &projection, sizeof(projection)), 0);
        gl->PresentFrame();
        GoldenFrame frame;
        EXPECT_TRUE(ReadGoldenFrame(*gl, FrameWidth, FrameHeight, frame));
        return frame;
    }

    // How many pixels have the colour (alpha left out).
    static int32_t Count(const GoldenFrame& frame, ColorRGBA32 colour)
    {
        int32_t count = 0;
        // Four bytes per pixel. The bound keeps the reads inside the array, and an empty frame
        // counts 0.
        for (size_t i = 0; i + 3 < frame.pixels.size(); i += 4)
            count += frame.pixels[i] == colour.r && frame.pixels[i + 1] == colour.g && frame.pixels[i + 2] == colour.b
                         ? 1
                         : 0;
        return count;
    }

    GraphicsDevice* gl = nullptr;
    ShaderNameRegistry* names = nullptr;
    LightingSettings* lighting = nullptr;
    std::vector<NativeObject*> made;
    // The OpenGL device fills the capability record: the tests after this one get theirs back.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool hadTables = false;
    bool hadPropertyIds = false;
    bool hadGlobals = false;
    bool ownsFrameScreen = false;
};

TEST_F(GLGIDebugDrawingTest, TheTextureDrawsOverItsBorderAndTheLayoutOverlaysItWhenItsShaderIsThere)
{
    // The order of the recipes matters: the first two draw the border and the texture, the third
    // is the overlay's and is held back until the second frame.
    const std::vector<GIDebugShaderRecipe> recipes = GIDebugShaderRecipes();
    AddShader(recipes[0]);
    AddShader(recipes[1]);
    Texture2D* texture = MakeQuadrantTexture();
    MeshRenderer* renderer = MakeQuadRendererInAtlas();

    const GoldenFrame plain = DrawFrame(texture, renderer);
    const ColorRGBA32 grey{51, 51, 51, 255};
    const ColorRGBA32 cyan{0, 255, 255, 255};
    EXPECT_EQ(Count(plain, grey), BackgroundPixels - TextureWidth * TextureHeight) << "the one-pixel border";
    int32_t textured = 0;
    // Each colour must appear, and together they must fill all 338 pixels, so neither a missing
    // quadrant nor a gap can pass.
    for (const ColorRGBA32& colour : Quadrants) {
        EXPECT_GT(Count(plain, colour), 0);
        textured += Count(plain, colour);
    }
    EXPECT_EQ(textured, TextureWidth * TextureHeight) << "every texture pixel shows a texel";
    // What is left of the cleared frame: 64 * 48 - 420 = 2652 pixels. A drawing that spilled
    // outside its rectangle would lower this count.
    EXPECT_EQ(Count(plain, ColorRGBA32{0, 0, 0, 255}), FrameWidth * FrameHeight - BackgroundPixels);
    EXPECT_EQ(Count(plain, cyan), 0) << "no overlay without its shader";

    AddShader(recipes[2]);
    const GoldenFrame overlaid = DrawFrame(texture, renderer);
    const int32_t wire = Count(overlaid, cyan);
    EXPECT_GT(wire, 0);
    // The wire quad covers the middle half of the texture's rectangle: its edges lie inside it.
    for (int32_t y = 0; y < FrameHeight; ++y) {
        // With integer division the allowed columns run from 5 + 6 - 1 = 10 to 5 + 19 + 1 = 25;
        // the extra pixel on each side leaves room for how lines are rasterized.
        for (int32_t x = 0; x < FrameWidth; ++x) {
            const uint8_t* p = &overlaid.pixels[size_t(y * FrameWidth + x) * 4];
            if (p[0] == cyan.r && p[1] == cyan.g && p[2] == cyan.b) {
                EXPECT_TRUE(x >= TextureX + TextureWidth / 4 - 1 && x <= TextureX + 3 * TextureWidth / 4 + 1)
                    << "wire pixel at " << x << ", " << y;
            }
        }
    }
    // The checks above use counts and columns; the golden image also fixes where each colour lies
    // in the frame.
    EXPECT_EQ(CompareWithGoldenIn(ENGINE_RENDER_GOLDEN_IMAGE_DIR, "gi_debug_texture_overlay", overlaid), "");
}

}  // namespace
