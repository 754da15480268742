// A camera's render sequence on the recording device: the order of its events, callbacks,
// script callbacks and device calls, the nested and invalidated renders, a camera that disables
// itself before it renders (by a native listener or by a script), the one-shot render with its callbacks, kinds and refused frames, and the frame
// loop's render of every registered camera.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "graphics/graphics_device.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/camera_script_slots.h"
#include "objects/global_manager_table.h"
#include "render/command_buffer.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_frame_render.h"
#include "render/camera/render_object_listener.h"
#include "render/lighting/shadow_map_cache.h"
#include "render/pipeline/renderer_scene.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Marks in the device log where the sequence ran something that is not a device call.
constexpr int32_t MarkSlot = -100;

class CameraRenderTest;
CameraRenderTest* current = nullptr;

class CameraRenderTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        globals = hadGlobals ? GlobalShaderProperties::Get() : GlobalShaderProperties::Create();
        // The depth textures are the pool's temporaries.
        RenderTexturePool::CreateGlobal();
        current = this;
        GlobalCallbacks::Get().Register<GlobalList::CameraWillRender>(&OnWillRender);
        GlobalCallbacks::Get().Register<GlobalList::CameraWillRenderNow>(&OnWillRenderNow);
        listener.run = [](void*) { current->Mark("render-object"); };
        GetCameraRegistry()->AddRenderObjectListener(listener);
        // The scripts' static camera callbacks, with a stand-in for the script core manager.
        savedScriptSlots = GetCameraScriptSlots();
        savedScriptCore = GetGlobalManager(ScriptCoreManagerSlot);
        scriptCore = Produce<Entity>();
        SetGlobalManager(ScriptCoreManagerSlot, scriptCore);
        GetCameraScriptSlots().Invoke = &OnScriptCallback;
    }
    void TearDown() override
    {
        GetCameraScriptSlots() = savedScriptSlots;
        SetGlobalManager(ScriptCoreManagerSlot, savedScriptCore);
        ListNode::Unlink(listener);
        GlobalCallbacks::Get().Unregister<GlobalList::CameraWillRender>(&OnWillRender);
        GlobalCallbacks::Get().Unregister<GlobalList::CameraWillRenderNow>(&OnWillRenderNow);
        current = nullptr;
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        CameraTest::TearDown();
    }

    void Mark(const std::string& what) { device->calls.push_back({MarkSlot, "mark", what, {}}); }

    // The marks and the device calls of the sequence's own steps, in order; a call repeated at
    // once (binding the target sets the viewport it sets again) is listed once.
    std::vector<std::string> Steps(size_t from = 0) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < device->calls.size(); ++i) {
            const RecordingGraphicsDevice::Call& call = device->calls[i];
            if (call.slot == MarkSlot)
                out.push_back(call.arguments);
            else if (call.slot == 184)
                out.push_back("event " + call.arguments.substr(0, call.arguments.find(',')));
            else if ((call.slot == 46 || call.slot == 92 || call.slot == 131) &&
                     (out.empty() || out.back() != call.name))
                out.push_back(call.name);
        }
        return out;
    }

    static void OnWillRender(Camera* camera)
    {
        current->Mark("list 33");
        if (current->onWillRender)
            current->onWillRender(*camera);
    }
    static void OnWillRenderNow(Camera*) { current->Mark("list 34"); }

    // A script listening to every camera: marks the callback, then runs the test's action for it.
    static void OnScriptCallback(CameraScriptCallback callback, NativeObject* camera)
    {
        static const char* const names[] = {"script pre-cull", "script pre-render", "script post-render"};
        current->Mark(names[int32_t(callback)]);
        if (callback == CameraScriptCallback::PreRender && current->onScriptPreRender)
            current->onScriptPreRender(*static_cast<Camera*>(camera));
    }

    static void PostRenderMark(Camera&, void* userData) { current->Mark(static_cast<const char*>(userData)); }

    // A command buffer on the camera's event that names the event on the device.
    static void AttachEventMark(Camera& camera, int32_t event)
    {
        CommandBuffer* buffer = CommandBuffer::Create(LabelCoreRecords);
        buffer->DeviceCallbackEvent(static_cast<uint32_t>(event), 0);
        camera.GetCommandBufferEvents().Add(event, buffer);
        buffer->Release();
    }

    Camera* CulledCamera(CameraCullingResults& results)
    {
        Camera* camera = MakeEntityCamera();
        AttachEventMark(*camera, 20);
        EXPECT_TRUE(camera->Cull(results));
        camera->AddPostRenderCallback(&PostRenderMark, const_cast<char*>("post-render 1"));
        camera->AddPostRenderCallback(&PostRenderMark, const_cast<char*>("post-render 2"));
        return camera;
    }

    bool hadGlobals = false;
    GlobalShaderProperties* globals = nullptr;
    RenderObjectListener listener;
    std::function<void(Camera&)> onWillRender;
    std::function<void(Camera&)> onScriptPreRender;
    static constexpr int32_t ScriptCoreManagerSlot = 5;
    CameraScriptSlots savedScriptSlots;
    NativeObject* savedScriptCore = nullptr;
    Entity* scriptCore = nullptr;
};

TEST_F(CameraRenderTest, RenderRunsItsStepsInOrder)
{
    const size_t from = device->calls.size();
    CameraCullingResults results;
    Camera* camera = CulledCamera(results);
    camera->SetDepthTextureMode(DepthTextureMode::Depth);
    for (const int32_t event : {0, 1, 10, 11, 16, 17, 18, 19})
        AttachEventMark(*camera, event);
    camera->Render(results, *globals, nullptr, CameraRenderFlag::SetViewport);
    // The scripts hear of the cull, then of the render after list 33; the depth texture's target
    // is bound (with its viewport) before its events; the camera's own viewport follows with the
    // setup, then the dispatcher's opaque and transparent events (no sky without a sky
    // material), the post-render callbacks in their order and the scripts' post-render, the
    // final effects' events and the end.
    const std::vector<std::string> expected = {
        "script pre-cull", "BeginFrameRendering", "list 33",       "script pre-render", "SetViewport",
        "event 0",         "ResetPassState",      "event 1",       "SetViewport",       "event 10",
        "event 11",        "event 16",            "event 17",      "post-render 1",     "post-render 2",
        "script post-render", "ResetPassState",   "render-object", "event 18",          "event 19",
        "event 20",
    };
    EXPECT_EQ(Steps(from), expected);
    EXPECT_FALSE(camera->IsRendering());
    EXPECT_EQ(GetCameraRegistry()->GetCurrentCamera(), camera);
    // The depth texture went back to the pool with the end of the render.
    EXPECT_EQ(camera->GetDepthTexture(), nullptr);
}

TEST_F(CameraRenderTest, TheShadowMapsOfARenderGoBackToThePoolAtItsEnd)
{
    CameraCullingResults results;
    Camera* camera = CulledCamera(results);
    TemporaryTextureDescriptor descriptor;
    descriptor.width = descriptor.height = 16;
    CachedShadowMap shadowed;
    shadowed.texture = RenderTexturePool::Get()->GetTemporary(descriptor);
    ASSERT_NE(shadowed.texture, nullptr);
    onWillRender = [&](Camera& rendering) {
        // What the pipeline stores while drawing the camera's shadowed lights.
        ShadowMapCache::Insert(rendering.GetShadowMapCache(), shadowed, -7);
        ShadowMapCache::Insert(rendering.GetShadowMapCache(), CachedShadowMap{}, 3);
    };
    const uint32_t freeBefore = RenderTexturePool::Get()->FreeCount();
    camera->Render(results, *globals, nullptr, CameraRenderFlag::SetViewport);
    EXPECT_EQ(camera->GetShadowMapCache().Size(), 0u);
    EXPECT_EQ(RenderTexturePool::Get()->FreeCount(), freeBefore + 1);
}

TEST_F(CameraRenderTest, UnculledResultsDrawNothing)
{
    Camera* camera = MakeEntityCamera();
    CameraCullingResults results;
    const size_t from = device->calls.size();
    camera->Render(results, *globals, nullptr, CameraRenderFlag::SetViewport);
    EXPECT_TRUE(Steps(from).empty());
}

TEST_F(CameraRenderTest, NestedRenderWarnsNamingTheCameraAndDrawsNothing)
{
    CameraCullingResults results;
    Camera* camera = CulledCamera(results);
    camera->GetEntity()->SetName("Inset");
    int32_t nested = 0;
    onWillRender = [&](Camera& rendering) {
        if (nested++ == 0)
            rendering.Render(results, *globals, nullptr, CameraRenderFlag::SetViewport);
    };
    ReportCapture reports;
    const size_t from = device->calls.size();
    camera->Render(results, *globals, nullptr, CameraRenderFlag::SetViewport);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"Inset", "already rendering"}), 1u);
    int32_t viewports = 0;
    for (const std::string& step : Steps(from))
        viewports += step == "SetViewport" ? 1 : 0;
    EXPECT_EQ(viewports, 1);
}

TEST_F(CameraRenderTest, ParametersInvalidatedBeforeRenderWarnOnceAndExitClean)
{
    // By a native listener of list 33, and by a script in its pre-render callback.
    for (const bool byScript : {false, true}) {
        SCOPED_TRACE(byScript ? "script" : "list 33");
        CameraCullingResults results;
        Camera* camera = CulledCamera(results);
        camera->GetEntity()->SetName("Broken");
        const auto invalidate = [](Camera& rendering) { rendering.SetNearClipPlane(rendering.GetFarClipPlane() + 1.0f); };
        onWillRender = byScript ? nullptr : std::function<void(Camera&)>(invalidate);
        onScriptPreRender = byScript ? std::function<void(Camera&)>(invalidate) : nullptr;
        ReportCapture reports;
        const size_t from = device->calls.size();
        camera->Render(results, *globals, nullptr, CameraRenderFlag::SetViewport);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({"Broken", "invalid"}), 1u);
        EXPECT_FALSE(camera->IsRendering());
        const std::vector<std::string> expected = {"BeginFrameRendering", "list 33", "script pre-render"};
        EXPECT_EQ(Steps(from), expected);
        // The scene's iteration guard is balanced: one more step up and down leaves it where it was.
        RendererScene* scene = RendererScene::Get();
        ASSERT_NE(scene, nullptr);
        const int32_t up = scene->SetIterating(true);
        EXPECT_EQ(scene->SetIterating(false), -up);
    }
}

TEST_F(CameraRenderTest, CameraDisabledBeforeItsRenderFinishesOnlyWithFlagOne)
{
    for (const bool byScript : {false, true}) {
        for (const uint32_t flags :
             {CameraRenderFlag::SetViewport, CameraRenderFlag::SetViewport | CameraRenderFlag::EvenWhenDisabled}) {
            SCOPED_TRACE(testing::Message() << (byScript ? "script" : "list 33") << ", flags " << flags);
            CameraCullingResults results;
            Camera* camera = CulledCamera(results);
            const auto disable = [](Camera& rendering) { rendering.SetEnabled(false); };
            onWillRender = byScript ? nullptr : std::function<void(Camera&)>(disable);
            onScriptPreRender = byScript ? std::function<void(Camera&)>(disable) : nullptr;
            const size_t from = device->calls.size();
            camera->Render(results, *globals, nullptr, flags);
            const std::vector<std::string> steps = Steps(from);
            const bool finished = std::find(steps.begin(), steps.end(), "render-object") != steps.end();
            EXPECT_EQ(finished, (flags & CameraRenderFlag::EvenWhenDisabled) != 0);
            const bool ended = std::find(steps.begin(), steps.end(), "event 20") != steps.end();
            EXPECT_EQ(ended, finished);
            // The passes' own post-render callbacks and the scripts' run either way.
            EXPECT_NE(std::find(steps.begin(), steps.end(), "post-render 1"), steps.end());
            EXPECT_NE(std::find(steps.begin(), steps.end(), "script post-render"), steps.end());
        }
    }
}

TEST_F(CameraRenderTest, RenderNowCallbacksFollowTheKindAndTheReplacementShader)
{
    struct Case {
        const char* name;
        int32_t kind;
        bool replacement;
        bool list34;
        bool postRender;
    };
    const Case cases[] = {
        {"an ordinary camera", 1, false, true, true},
        {"a kind-4 camera", 4, false, false, true},
        {"with a replacement shader", 1, true, true, false},
    };
    Shader* shader = Produce<Shader>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeEntityCamera(0.0f, false);
        camera->SetCameraKind(c.kind);
        camera->AddPostRenderCallback(&PostRenderMark, const_cast<char*>("post-render"));
        const size_t from = device->calls.size();
        camera->RenderNow(0, c.replacement ? shader : nullptr, "");
        const std::vector<std::string> steps = Steps(from);
        auto has = [&](const char* step) { return std::find(steps.begin(), steps.end(), step) != steps.end(); };
        EXPECT_EQ(has("list 34"), c.list34);
        EXPECT_EQ(has("post-render"), c.postRender);
        EXPECT_EQ(has("script pre-render"), c.postRender);
        EXPECT_EQ(has("script post-render"), c.postRender);
        // A disabled camera renders on demand.
        EXPECT_TRUE(has("list 33"));
    }
}

TEST_F(CameraRenderTest, RenderNowPutsTheDeviceStateBack)
{
    Camera* camera = MakeEntityCamera();
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    const RectInt viewport{1, 2, 30, 40};
    device->SetViewport(viewport);
    Matrix4x4f view;
    view.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    device->SetViewMatrix(view);
    // The render publishes its depth texture; the earlier depth texture comes back, and the
    // depth-and-normals property, which held none, is empty again.
    camera->SetDepthTextureMode(DepthTextureMode::Depth);
    const ShaderPropertyId depthId = ShaderPropertyNameToID(DepthTextureGlobalName::Depth);
    const ShaderPropertyId normalsId = ShaderPropertyNameToID(DepthTextureGlobalName::DepthNormals);
    globals->sheet.SetTexture(depthId, 4321u, 2);
    const auto textureOf = [&](ShaderPropertyId id) {
        const int32_t position = globals->sheet.Find(PropertyKind::Texture, id);
        return position >= 0 ? globals->sheet.GetTextureAt(position).textureId : 0u;
    };
    camera->RenderNow(CameraRenderFlag::SetViewport, nullptr, "");
    RectInt after;
    device->GetViewport(&after);
    EXPECT_EQ(after.x, 1);
    EXPECT_EQ(after.width, 30);
    EXPECT_EQ(device->GetViewMatrix().data[0], 2.0f);
    EXPECT_EQ(textureOf(depthId), 4321u);
    EXPECT_EQ(textureOf(normalsId), 0u);
    globals->sheet.SetTextureEntry(depthId, PropertyTextureEntry{});

    // Flag 16 keeps the render's own state.
    camera->RenderNow(CameraRenderFlag::SetViewport | CameraRenderFlag::KeepDeviceState, nullptr, "");
    device->GetViewport(&after);
    EXPECT_EQ(after.width, 640);
}

TEST_F(CameraRenderTest, RenderNowWhoseFrameCannotBeginIsSkippedWithoutAReport)
{
    Camera* camera = MakeEntityCamera();
    camera->AddPostRenderCallback(&PostRenderMark, const_cast<char*>("post-render"));
    device->answers.ready = false;
    ReportCapture reports;
    const size_t from = device->calls.size();
    camera->RenderNow(0, nullptr, "");
    device->answers.ready = true;
    EXPECT_EQ(reports.Count(), 0u);
    const std::vector<std::string> steps = Steps(from);
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "list 33"), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "post-render"), steps.end());
}

TEST_F(CameraRenderTest, FrameLoopRendersEveryRegisteredCameraInDepthOrder)
{
    InstallCameraRenderSteps();
    Camera* second = MakeEntityCamera(1.0f);
    Camera* first = MakeEntityCamera(0.0f);
    Camera* disabled = MakeEntityCamera(2.0f, false);
    second->AddPostRenderCallback(&PostRenderMark, const_cast<char*>("second"));
    first->AddPostRenderCallback(&PostRenderMark, const_cast<char*>("first"));
    disabled->AddPostRenderCallback(&PostRenderMark, const_cast<char*>("disabled"));
    const size_t from = device->calls.size();
    GetCameraRegistry()->RenderDisplayCameras(0);
    std::vector<std::string> order;
    for (const std::string& step : Steps(from))
        if (step == "first" || step == "second" || step == "disabled")
            order.push_back(step);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
