// Camera renders into cube maps and cube render textures on the recording device: the refused
// targets (each with its own error, the camera untouched), a device without cube rendering, the
// face mask, the per-face views, path and projection, the temporary's sample count, the face
// copies and blits, and what is put back afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/texture2d.h"
#include "render/camera/camera_registry.h"
#include "tests/render/camera/camera_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t CubeDimension = 4;
constexpr int32_t DeferredPath = 3;
constexpr int32_t CopyTextureRegionSlot = 124;
constexpr uint32_t AllFaces = 0x3F;

// What one face's render saw of its camera.
struct FaceRender {
    int32_t renderingPath;
    float fieldOfView;
    float aspect;
    bool aspectFollows;
    Matrix4x4f worldToCamera;
    int32_t targetSamples;
    int32_t targetWidth;
};

std::vector<FaceRender>* faceRenders = nullptr;

// Counts its calls (scene cull jobs may run it on workers).
void CountCullingCalls(const RendererSceneEntry*, const AABB*, VisibleIndexList&, void* userData)
{
    static_cast<std::atomic<int32_t>*>(userData)->fetch_add(1);
}

void RecordFaceRender(Camera* camera)
{
    if (faceRenders == nullptr)
        return;
    RenderTexture* target = camera->GetTargetTexture();
    faceRenders->push_back({camera->GetRenderingPath(), camera->GetFieldOfView(), camera->GetAspect(),
                            camera->AspectFollowsViewport(), camera->GetWorldToCameraMatrix(),
                            target != nullptr ? target->antiAliasing : 0, target != nullptr ? target->GetWidth() : 0});
}

Vector3f PointInView(const Matrix4x4f& view, const Vector3f& point)
{
    Vector3f out;
    view.TransformPointsStrided(&point, sizeof(point), &out, sizeof(out), 1);
    return out;
}

// What a refusal must leave as it was.
struct CameraSnapshot {
    int32_t renderingPath;
    float fieldOfView;
    float aspect;
    bool aspectFollows;
    bool viewImplicit;
    RenderTexture* targetTexture;

    static CameraSnapshot Of(const Camera& camera)
    {
        return {camera.GetRenderingPath(), camera.GetFieldOfView(), camera.GetAspect(),
                camera.AspectFollowsViewport(), camera.IsViewImplicit(), camera.GetTargetTexture()};
    }
    bool operator==(const CameraSnapshot& other) const
    {
        return renderingPath == other.renderingPath && fieldOfView == other.fieldOfView && aspect == other.aspect &&
               aspectFollows == other.aspectFollows && viewImplicit == other.viewImplicit &&
               targetTexture == other.targetTexture;
    }
};

class CameraCubemapRenderTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().supportsRenderingPath3 = 1;
        hadGlobals = GlobalShaderProperties::Get() != nullptr;
        if (!hadGlobals)
            GlobalShaderProperties::Create();
        RenderTexturePool::CreateGlobal();
        faceRenders = &renders;
        GlobalCallbacks::Get().Register<GlobalList::CameraWillRender>(&RecordFaceRender);
        camera = MakeEntityCamera();
        GetTransformOfObject(camera)->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        camera->SetFieldOfView(45.0f);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().Unregister<GlobalList::CameraWillRender>(&RecordFaceRender);
        faceRenders = nullptr;
        RenderTexturePool::Get()->DestroyAll();
        RenderTexturePool::DestroyGlobal();
        if (!hadGlobals)
            GlobalShaderProperties::Destroy();
        GetGraphicsCaps() = savedCaps;
        CameraTest::TearDown();
    }

    static RenderTexture* MakeRenderTexture(int32_t size, int32_t dimension, int32_t samples = 1)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->Reset();
        texture->width = size;
        texture->height = size;
        texture->dimension = dimension;
        texture->antiAliasing = samples;
        return texture;
    }
    static Cubemap* MakeCubemap(int32_t size, TextureFormatCode format, bool upload)
    {
        Cubemap* cube = Produce<Cubemap>();
        EXPECT_TRUE(cube->InitTexture(size, size, format, 0, 1, 1));
        if (upload)
            cube->UploadTexture();
        return cube;
    }
    // The cube faces the calls from index from on bound, in order.
    std::vector<int32_t> FacesBound(size_t from) const
    {
        std::vector<int32_t> faces;
        for (size_t i = from; i < device->calls.size(); ++i) {
            const std::string& arguments = device->calls[i].arguments;
            const size_t at = arguments.find(" face ");
            if (std::string(device->calls[i].name) == "BindRenderTargets" && at != std::string::npos) {
                const int32_t face = std::stoi(arguments.substr(at + 6));
                if (face >= 0)
                    faces.push_back(face);
            }
        }
        return faces;
    }

    GraphicsCaps savedCaps;
    bool hadGlobals = false;
    Camera* camera = nullptr;
    std::vector<FaceRender> renders;
};

TEST_F(CameraCubemapRenderTest, EachRefusedTargetGetsItsOwnErrorAndLeavesTheCameraAsItWas)
{
    RenderTexture* ownTarget = MakeRenderTexture(64, 2);
    camera->SetTargetTexture(ownTarget);
    camera->SetRenderingPath(DeferredPath);
    camera->SetAspect(1.5f);
    struct Case {
        const char* name;
        Texture* target;
        const char* fragment;
        bool namesCamera;
    };
    Texture2D* plain = Produce<Texture2D>();
    ASSERT_TRUE(plain->InitTexture(16, 16, 4, 0, 1, 1));
    const Case cases[] = {
        {"a cube map never uploaded", MakeCubemap(16, 4, false), "no device texture", false},
        {"a compressed cube map", MakeCubemap(16, 10, true), "texture format 10", true},
        {"a 2D render texture", MakeRenderTexture(16, 2), "has dimension 2", true},
        {"a 2D texture", plain, "a cube map or a cube render texture only", true},
        {"no target", nullptr, "a cube map or a cube render texture only", true},
        // Three samples is no sample count: the pool has no temporary for it.
        {"a cube render texture the pool has no temporary for", MakeRenderTexture(16, CubeDimension, 3),
         "could not get a 16 x 16 temporary", true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const CameraSnapshot before = CameraSnapshot::Of(*camera);
        const uint32_t freeBefore = RenderTexturePool::Get()->FreeCount();
        ReportCapture reports;
        EXPECT_FALSE(camera->RenderToCubemap(item.target, AllFaces, nullptr, nullptr));
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        EXPECT_NE(reports.Reports()[0].text.find(item.fragment), std::string::npos) << reports.Reports()[0].text;
        EXPECT_EQ(reports.Reports()[0].context, item.namesCamera ? camera->GetInstanceId() : 0);
        EXPECT_TRUE(CameraSnapshot::Of(*camera) == before);
        EXPECT_TRUE(renders.empty());
        EXPECT_EQ(RenderTexturePool::Get()->FreeCount(), freeBefore);
        EXPECT_EQ(device->GetSecondFlagByte(), 0);
    }
}

TEST_F(CameraCubemapRenderTest, ADeviceThatCannotRenderTheCubeAnswersFalseWithoutAnError)
{
    const CameraSnapshot before = CameraSnapshot::Of(*camera);
    {
        SCOPED_TRACE("no cube rendering");
        GetGraphicsCaps().renderTextures.supportsCube = 0;
        ReportCapture reports;
        EXPECT_FALSE(camera->RenderToCubemap(MakeRenderTexture(16, CubeDimension), AllFaces, nullptr, nullptr));
        GetGraphicsCaps().renderTextures.supportsCube = 1;
        EXPECT_EQ(reports.Count(), 0u);
    }
    {
        SCOPED_TRACE("a device frame that cannot be used");
        device->answers.ready = false;
        ReportCapture reports;
        EXPECT_FALSE(camera->RenderToCubemap(MakeRenderTexture(16, CubeDimension), AllFaces, nullptr, nullptr));
        device->answers.ready = true;
        EXPECT_EQ(reports.Count(), 0u);
        EXPECT_EQ(RenderTexturePool::Get()->InUseCount(), 0u);
    }
    EXPECT_TRUE(renders.empty());
    EXPECT_TRUE(CameraSnapshot::Of(*camera) == before);
}

// Face i looks along the device's cube axis i from the camera's position, each through a square
// 90-degree projection on the forward path; only the faces of the mask render.
TEST_F(CameraCubemapRenderTest, TheMaskedFacesRenderFromTheCameraPositionOnTheForwardPath)
{
    camera->SetRenderingPath(DeferredPath);
    ASSERT_EQ(camera->GetEffectiveRenderingPath(), DeferredPath);
    const Vector3f position(1.0f, 2.0f, 3.0f);
    // The direction each face looks along, and the one its rows run towards (its -up).
    const Vector3f forwards[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vector3f downs[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    const uint32_t mask = (1u << 0) | (1u << 3) | (1u << 5);
    // A renderer in the scene, so that each face's cull has a list to hand the callback.
    MakePolyline({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)});
    std::atomic<int32_t> cullingCalls{0};
    ReportCapture reports;
    EXPECT_TRUE(camera->RenderToCubemap(MakeRenderTexture(32, CubeDimension), mask, &CountCullingCalls, &cullingCalls));
    // The only reports: the face blits find no built-in blit shader on this device.
    EXPECT_EQ(reports.Count(), reports.CountContaining({"Hidden/Engine-BlitCopy"}));
    ASSERT_EQ(renders.size(), 3u);
    EXPECT_GE(cullingCalls.load(), 3) << "each face's cull calls the caller's culling";
    const int32_t faces[3] = {0, 3, 5};
    for (int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(faces[index]);
        const FaceRender& render = renders[size_t(index)];
        EXPECT_EQ(render.renderingPath, 1);
        EXPECT_EQ(render.fieldOfView, 90.0f);
        EXPECT_EQ(render.aspect, 1.0f);
        EXPECT_FALSE(render.aspectFollows);
        EXPECT_EQ(render.targetWidth, 32);
        // A point ahead of the camera along the face's axis is on the view axis, in front
        // (camera space looks down -z); one a step along the face's rows is below it.
        const Vector3f ahead = PointInView(render.worldToCamera, position + forwards[faces[index]]);
        EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
        EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
        EXPECT_NEAR(ahead.z, -1.0f, 1e-5f);
        const Vector3f down = PointInView(render.worldToCamera, position + forwards[faces[index]] + downs[faces[index]]);
        EXPECT_NEAR(down.y, -1.0f, 1e-5f) << "the device's rows of a cube face run along its -up";
    }
    EXPECT_EQ(camera->GetRenderingPath(), DeferredPath);
}

TEST_F(CameraCubemapRenderTest, EverythingTheCallChangesIsPutBack)
{
    RenderTexture* ownTarget = MakeRenderTexture(64, 2);
    camera->SetTargetTexture(ownTarget);
    RenderTexture* active = MakeRenderTexture(48, 2);
    RenderTexture::SetActive(active, 0, -1, 0, 0);
    device->SetViewport(RectInt{3, 4, 20, 10});
    Camera* other = MakeEntityCamera();
    GetCameraRegistry()->SetCurrentCamera(other);
    struct Case {
        const char* name;
        bool aspectFollows;
        uint32_t mask;
    };
    const Case cases[] = {
        {"every face, aspect set by a script", false, AllFaces},
        {"every face, aspect following the viewport", true, AllFaces},
        {"a mask of 0", false, 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        renders.clear();
        if (item.aspectFollows)
            camera->ResetAspect();
        else
            camera->SetAspect(1.5f);
        const CameraSnapshot before = CameraSnapshot::Of(*camera);
        const uint32_t freeBefore = RenderTexturePool::Get()->FreeCount();
        EXPECT_TRUE(camera->RenderToCubemap(MakeRenderTexture(16, CubeDimension), item.mask, nullptr, nullptr));
        EXPECT_EQ(renders.size(), item.mask == 0 ? 0u : 6u);
        EXPECT_TRUE(CameraSnapshot::Of(*camera) == before);
        EXPECT_EQ(camera->GetTargetTexture(), ownTarget);
        EXPECT_EQ(RenderTexture::GetActive(0), active);
        RectInt viewport;
        device->GetViewport(&viewport);
        EXPECT_EQ(viewport.x, 3);
        EXPECT_EQ(viewport.width, 20);
        EXPECT_EQ(device->GetSecondFlagByte(), 0);
        EXPECT_EQ(GetCameraRegistry()->GetCurrentCamera(), other);
        // The temporary went back: it is free in the pool again.
        EXPECT_EQ(RenderTexturePool::Get()->FreeCount(), freeBefore + (freeBefore == 0 ? 1u : 0u));
    }
}

TEST_F(CameraCubemapRenderTest, AnAntiAliasedCubeRendersThroughATemporaryOfItsSampleCount)
{
    ASSERT_TRUE(camera->RenderToCubemap(MakeRenderTexture(16, CubeDimension, 4), 1u, nullptr, nullptr));
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].targetSamples, 4);
}

// A cube render texture gets each face blitted into it with that face active; a cube map gets
// each face copied into its element.
TEST_F(CameraCubemapRenderTest, FacesAreBlittedIntoACubeRenderTextureAndCopiedIntoACubeMap)
{
    RenderTexture* cube = MakeRenderTexture(16, CubeDimension);
    const uint32_t mask = (1u << 1) | (1u << 4);
    size_t from = device->calls.size();
    ASSERT_TRUE(camera->RenderToCubemap(cube, mask, nullptr, nullptr));
    EXPECT_TRUE(cube->IsCreated());
    EXPECT_EQ(FacesBound(from), (std::vector<int32_t>{1, 4})) << device->Trace(from);
    EXPECT_EQ(device->CountOf(CopyTextureRegionSlot), 0u);

    Cubemap* cubemap = MakeCubemap(16, 4, true);
    from = device->calls.size();
    ASSERT_TRUE(camera->RenderToCubemap(cubemap, mask, nullptr, nullptr));
    std::vector<std::string> copies;
    for (size_t i = from; i < device->calls.size(); ++i)
        if (device->calls[i].slot == CopyTextureRegionSlot)
            copies.push_back(device->calls[i].arguments);
    ASSERT_EQ(copies.size(), 2u) << device->Trace(from);
    EXPECT_NE(copies[0].find(", 1, 0,"), std::string::npos) << copies[0];
    EXPECT_NE(copies[1].find(", 4, 0,"), std::string::npos) << copies[1];
    EXPECT_EQ(cubemap->GetSRGB(), 1);
}

// A device that renders flipped leaves each face upside down in the temporary: the face's rows
// are copied one by one, the temporary's first row into the face's last.
TEST_F(CameraCubemapRenderTest, OnAFlippingDeviceTheFaceRowsAreCopiedInReverseOrder)
{
    constexpr int32_t Size = 16;
    for (const uint8_t needsFlip : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(needsFlip != 0 ? "flipped" : "upright");
        GetGraphicsCaps().renderTextures.needsFlip = needsFlip;
        Cubemap* cubemap = MakeCubemap(Size, 4, true);
        const size_t from = device->calls.size();
        ASSERT_TRUE(camera->RenderToCubemap(cubemap, 1u << 2, nullptr, nullptr));
        std::vector<std::string> copies;
        for (size_t i = from; i < device->calls.size(); ++i)
            if (device->calls[i].slot == CopyTextureRegionSlot)
                copies.push_back(device->calls[i].arguments);
        ASSERT_EQ(copies.size(), needsFlip != 0 ? size_t(Size) : 1u);
        for (size_t row = 0; row < copies.size(); ++row) {
            // sourceId, element, mip, property, x, y, width, height, then the destination's id,
            // element, mip, property, x, y.
            int32_t values[14] = {};
            std::string spaced = copies[row];
            std::replace(spaced.begin(), spaced.end(), ',', ' ');
            std::istringstream fields(spaced);
            for (int32_t& value : values)
                fields >> value;
            ASSERT_FALSE(fields.fail()) << copies[row];
            const int32_t sourceY = values[5];
            const int32_t height = values[7];
            const int32_t face = values[9];
            const int32_t destinationY = values[13];
            EXPECT_EQ(face, 2);
            if (needsFlip != 0) {
                EXPECT_EQ(height, 1);
                EXPECT_EQ(sourceY, int32_t(row));
                EXPECT_EQ(destinationY, Size - 1 - int32_t(row)) << copies[row];
            } else {
                EXPECT_EQ(height, Size);
                EXPECT_EQ(sourceY, 0);
                EXPECT_EQ(destinationY, 0);
            }
        }
    }
}

}  // namespace
