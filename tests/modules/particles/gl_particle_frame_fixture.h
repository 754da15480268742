/*
 * Renders a test's scene through the camera path into an OpenGL back buffer and reads the pixels
 * back, to be probed at world points or compared with a golden image. Set-up notes which shared
 * services already run and starts the others; tear-down stops only those it started, after the
 * scene's objects are gone. A derived fixture builds its scene after this set-up and must set the
 * camera before it asks for a pixel.
 */
#pragma once
// The fixture of the particle frames drawn on the OpenGL device: the particle system start-up,
// a screen and back buffer of the frame's size, the shader system, the render texture pool and
// the camera's render steps. Everything a test makes goes while the device still exists. Tests
// skip only when no OpenGL context can be made.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/screen_manager.h"
#include "objects/object_destruction.h"
#include "render/camera/camera.h"
#include "render/camera/camera_frame_render.h"
#include "render/camera/camera_registry.h"
#include "render/render_settings.h"
#include "tests/graphics/golden_image.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/support/report_capture.h"

// A skip or a failed assertion in SetUp returns from that function only. A derived SetUp must
// therefore check gl and HasFatalFailure before it goes on.
class GLParticleFrameTest : public ParticleSystemTest {
protected:
    GLParticleFrameTest(int32_t width, int32_t height) : frameWidth(width), frameHeight(height) {}

    void SetUp() override
    {
        // The screen is made before the base set-up. One that already exists is kept, and the
        // checks below then require it to have the frame's size.
        ownsScreen = ScreenManager::Get() == nullptr;
        if (ownsScreen)
            ScreenManager::Create(frameWidth, frameHeight);
        ParticleSystemTest::SetUp();
        ASSERT_EQ(ScreenManager::Get()->GetWidth(), frameWidth);
        ASSERT_EQ(ScreenManager::Get()->GetHeight(), frameHeight);
        // RenderFrame draws the registered display cameras, so one left from earlier would draw
        // into this test's frame.
        GetCameraRegistry()->Clear();
        previousDevice = GetThreadGraphicsDevice();
        PrepareOpenGLTestEnvironment();
        // Noted before the device and the shader system start, so that tear-down can tell whether
        // the ids were there already.
        hadPropertyIds = ShaderPropertyIdsStarted();
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        SetThreadGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, frameWidth, frameHeight);
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        RenderTexturePool::CreateGlobal();
        InstallCameraRenderSteps();
    }

    void TearDown() override
    {
        // Null after a skip or an early failed assertion; then only the base fixture and the
        // screen are left to undo.
        if (gl != nullptr) {
            // What the frames made on the device goes while the device exists.
            SetGlobalManager(RenderSettings::Slot, nullptr);
            GetCameraRegistry()->Clear();
            for (Entity* entity : entities)
                DestroyEntityHierarchy(entity);
            entities.clear();
            // Newest first, so an object goes before the older ones it may refer to, such as a
            // material before its shader.
            for (auto object = made.rbegin(); object != made.rend(); ++object)
                NativeObject::Destroy(*object);
            made.clear();
            RenderTexturePool::Get()->DestroyAll();
            RenderTexturePool::DestroyGlobal();
            gl->ApplyShaderParameters(nullptr, nullptr, nullptr);
            DestroyVertexFormatCache();
            if (!hadGlobals)
                GlobalShaderProperties::Destroy();
            if (!hadTables)
                CleanupShaderSystem();
            // Both device slots are changed before the device is destroyed, so neither is left
            // pointing at it.
            SetRealGraphicsDevice(nullptr);
            SetThreadGraphicsDevice(previousDevice);
            DestroyGraphicsDevice(gl);
            gl = nullptr;
            if (!hadPropertyIds)
                CleanupShaderPropertyIds();
            // Creating the device filled the process's capability record; it goes back as it was.
            GetGraphicsCaps() = savedCaps;
        }
        ParticleSystemTest::TearDown();
        if (ownsScreen)
            ScreenManager::Destroy();
    }

    template <class T>
    T* Make()
    {
        // The object is listed for tear-down to destroy, so a test must not destroy it too. It is
        // not reset here; the caller does that where needed.
        T* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.push_back(object);
        return object;
    }

    // Inside this class and those derived from it, this name hides the type Component.
    template <class T>
    static T* Component(Entity& entity)
    {
        return static_cast<T*>(entity.QueryComponentByTypeRange(T::typeRecord));
    }

    // An active entity at the placement with a reset transform.
    Entity* MakeEntity(const Vector3f& position, const Quaternionf& rotation)
    {
        auto* entity = Make<Entity>();
        entity->SetActive(true);
        // Not listed in made: the transform is left to the entity it is added to.
        auto* transform = static_cast<Transform*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        return entity;
    }

    // A reset component, not yet on an entity.
    template <class T>
    static T* Reset()
    {
        // Not listed in made either, so the caller has to add the component to an entity, or
        // nothing here will destroy it.
        auto* component = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        component->Reset();
        return component;
    }

    GoldenFrame RenderFrame()
    {
        // Applies renderer changes still waiting, so the frame shows the scene as the test left
        // it.
        Renderer::ProcessPendingUpdates(true);
        gl->BeginFrameRendering();
        GetCameraRegistry()->RenderDisplayCameras(0);
        gl->PresentFrame();
        GoldenFrame frame;
        // An expectation, because a fatal assertion cannot be used in a function that returns a
        // value. After a failed read the frame may hold no pixels, which PixelAt checks for.
        EXPECT_TRUE(ReadGoldenFrame(*gl, frameWidth, frameHeight, frame));
        return frame;
    }

    // The frame's pixel under a world point (rows from the top).
    const uint8_t* PixelAt(const GoldenFrame& frame, const Vector3f& world) const
    {
        bool ok = false;
        const Vector3f screen = camera->WorldToScreenPoint(world, &ok);
        EXPECT_TRUE(ok);
        const int32_t x = int32_t(std::floor(screen.x));
        // Screen y counts from the bottom and rows from the top: in a frame 64 high, y 0.5 is row
        // 63 and y 63.5 is row 0.
        const int32_t y = frameHeight - 1 - int32_t(std::floor(screen.y));
        EXPECT_TRUE(x >= 0 && y >= 0 && x < frameWidth && y < frameHeight);
        // The expectation above only records the failure, so this check keeps the index within the
        // pixels. Callers must test for null.
        if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight || frame.pixels.empty())
            return nullptr;
        // Four bytes per pixel, row by row: in a frame 96 wide, x 2 of row 1 starts at (96 + 2) *
        // 4 = 392. The pointer is valid only as long as the frame.
        return &frame.pixels[(size_t(y) * size_t(frameWidth) + size_t(x)) * 4];
    }

    // An empty result means that the frame matches; otherwise the text describes the mismatch.
    std::string Compare(const char* name, const GoldenFrame& frame) { return CompareWithGolden(name, frame); }

    const int32_t frameWidth;
    const int32_t frameHeight;
    ReportCapture reports;
    GraphicsDevice* gl = nullptr;
    GraphicsDevice* previousDevice = nullptr;
    // Copied when the fixture is constructed, which is before SetUp creates the device.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    bool hadTables = false;
    bool hadPropertyIds = false;
    bool hadGlobals = false;
    bool ownsScreen = false;
    std::vector<NativeObject*> made;
    // Destroyed as whole hierarchies, before the objects in made. An entity belongs in one of the
    // two lists, never in both, or it would be destroyed twice.
    std::vector<Entity*> entities;
    Camera* camera = nullptr;
};
