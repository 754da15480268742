// The camera's target clear and sky step on the recording device: which clear each clear mode
// and sky gives, the sky material's source (a sky component or the render settings), and the
// two ways the sky is drawn.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "math/color_space.h"
#include "render/camera/camera.h"
#include "tests/render/sky/sky_test_support.h"

namespace {

// Runs a camera's clear and sky steps on a recording device and compares the recorded calls and
// draws with what each clear mode should give. The helpers make cameras with a known background
// colour and attach sky components, while the fallback sky material comes from the shared settings
// that the tests write to. Checks on recorded work look only at what one step added: they either
// note the number of calls beforehand or empty the list of draws first.
class CameraClearTest : public SkyTest {
protected:
    // The colour's parts are exact binary fractions, so they print in the trace just as they are
    // written here and can be compared as text.
    Camera* MakeClearingCamera(uint32_t clearFlags)
    {
        Camera* camera = MakeEntityCamera();
        camera->SetClearFlags(clearFlags);
        camera->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        return camera;
    }

    // A disabled component is switched off before it is attached, so the camera never sees it
    // enabled. The material may be null.
    SkyComponent* AddSky(Camera& camera, Material* material, bool enabled)
    {
        SkyComponent* sky = Produce<SkyComponent>();
        sky->SetMaterial(material);
        if (!enabled)
            sky->SetEnabled(false);
        camera.GetEntity()->AddComponentInternal(sky);
        return sky;
    }
};

struct ClearCase {
    const char* name;
    uint32_t clearFlags;
    bool skyMaterial;
    bool fullClear;
    // The one Clear call expected, or empty for none.
    const char* clear;
};

}  // namespace

TEST_F(CameraClearTest, EachClearModeClearsWhatItSays)
{
    // In the first number of Clear, 7 covers colour, depth and stencil, and 6 leaves the colour
    // out. A sky that can be drawn will cover the colour, so only 6 is needed, unless the device
    // asks for full clears. Without a material the sky mode falls back to the background colour.
    // The first row clears nothing, even with a sky and a full-clear device.
    const ClearCase cases[] = {
        {"nothing", 4, true, true, ""},
        {"depth only", 3, false, false, "Clear(6, (0.25 0.5 0.75 1), 1, 0)"},
        {"solid colour", 2, true, false, "Clear(7, (0.25 0.5 0.75 1), 1, 0)"},
        {"sky without a material", 1, false, false, "Clear(7, (0.25 0.5 0.75 1), 1, 0)"},
        {"sky", 1, true, false, "Clear(6, (0 0 0 0), 1, 0)"},
        {"sky on a device asking for full clears", 1, true, true, "Clear(7, (0 0 0 0), 1, 0)"},
    };
    Material* sky = MakeMaterial(6);
    for (const ClearCase& test : cases) {
        SCOPED_TRACE(test.name);
        // An id of 0 stands for no sky material in the settings.
        settings->SetSkyboxMaterial(test.skyMaterial ? sky->GetInstanceId() : 0);
        GetGraphicsCaps().needsFullClear = test.fullClear ? 1 : 0;
        Camera* camera = MakeClearingCamera(test.clearFlags);
        // The device keeps its calls from one row to the next, so each row reads only from this
        // mark on.
        const size_t before = device->calls.size();
        camera->Clear();
        const std::vector<std::string> clears = CallsNamed("Clear", before);
        if (test.clear[0] == '\0') {
            EXPECT_TRUE(clears.empty()) << device->Trace(before);
            continue;
        }
        ASSERT_EQ(clears.size(), 1u) << device->Trace(before);
        EXPECT_EQ(clears[0], test.clear);
        // The clear is scissored to the camera's rect (the whole 1280 x 720 screen) and the
        // scissor is off again afterwards.
        EXPECT_EQ(CallsNamed("SetScissorRect", before), std::vector<std::string>{"SetScissorRect({0 0 1280 720})"});
        EXPECT_EQ(CallsNamed("DisableScissor", before).size(), 1u);
    }
}

TEST_F(CameraClearTest, ColourOnlyDropsDepthAndStencilAndALinearSpaceClearsInLinear)
{
    Camera* camera = MakeClearingCamera(3);
    size_t before = device->calls.size();
    // Mode 3 clears depth and stencil only. Taking those away leaves 0, yet the call is still
    // made.
    camera->Clear(true);
    EXPECT_EQ(CallsNamed("Clear", before), std::vector<std::string>{"Clear(0, (0.25 0.5 0.75 1), 1, 0)"});

    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    ColorSpace::SetActive(ColorSpace::Linear);
    before = device->calls.size();
    camera->Clear();
    // The active colour space is global, so it is put back before the assertion below can leave
    // the test early.
    ColorSpace::SetActive(ColorSpace::NoProjectSettings);
    const std::vector<std::string> clears = CallsNamed("Clear", before);
    ASSERT_EQ(clears.size(), 1u);
    char expected[96];
    // Red, green and blue are converted from gamma to linear, and alpha is written out as the
    // plain 0.5 it was set to.
    std::snprintf(expected, sizeof(expected), "Clear(7, (%g %g %g 0.5), 1, 0)", double(GammaToLinear(0.5f)),
                  double(GammaToLinear(0.5f)), double(GammaToLinear(0.5f)));
    EXPECT_EQ(clears[0], expected) << "alpha stays as it is";
}

TEST_F(CameraClearTest, ASkyComponentCountsOnlyWhenEnabledAndHoldingAMaterial)
{
    Material* scene = MakeMaterial(6);
    Material* own = MakeMaterial(5);
    settings->SetSkyboxMaterial(scene->GetInstanceId());

    Camera* plain = MakeClearingCamera(1);
    EXPECT_EQ(plain->GetSkyMaterial(), scene);
    Camera* withSky = MakeClearingCamera(1);
    AddSky(*withSky, own, true);
    EXPECT_EQ(withSky->GetSkyMaterial(), own);
    Camera* disabled = MakeClearingCamera(1);
    AddSky(*disabled, own, false);
    EXPECT_EQ(disabled->GetSkyMaterial(), scene);
    Camera* empty = MakeClearingCamera(1);
    SkyComponent* none = AddSky(*empty, nullptr, true);
    EXPECT_EQ(none->GetMaterialId(), 0);
    EXPECT_EQ(none->GetMaterial(), nullptr);
    // An enabled component without a material does not hide the sky of the settings.
    EXPECT_EQ(empty->GetSkyMaterial(), scene);

    // A material that goes away leaves the component without one.
    AddSky(*plain, own, true);
    // This camera gave the scene's material a moment ago, so the choice is made afresh on each
    // request and not remembered.
    EXPECT_EQ(plain->GetSkyMaterial(), own);
    NativeObject::Destroy(own);
    EXPECT_EQ(plain->GetSkyMaterial(), scene);
}

TEST_F(CameraClearTest, SixPassesDrawSixFacesAndOtherCountsTheSphereWithEveryPass)
{
    struct SkyCase {
        int32_t passes;
        bool faces;
    };
    // The counts on either side of six show that exactly six passes select the faces; having at
    // least six is not enough.
    for (const SkyCase test : {SkyCase{6, true}, SkyCase{5, false}, SkyCase{7, false}}) {
        SCOPED_TRACE(test.passes);
        settings->SetSkyboxMaterial(MakeMaterial(test.passes)->GetInstanceId());
        Camera* camera = MakeClearingCamera(1);
        device->bufferDraws.clear();
        camera->RenderSkyWithEvents();
        // Both ways make one draw for each pass; they differ in what a draw covers.
        ASSERT_EQ(device->bufferDraws.size(), size_t(test.passes));
        for (size_t draw = 0; draw < device->bufferDraws.size(); ++draw) {
            const RecordingGraphicsDevice::BufferDraw& drawn = device->bufferDraws[draw];
            ASSERT_EQ(drawn.streams.size(), 1u);
            ASSERT_EQ(drawn.ranges.size(), 1u);
            EXPECT_EQ(drawn.indexBuffer, nullptr);
            if (test.faces) {
                EXPECT_EQ(drawn.streams[0].stride, Skybox::CubeVertexStride);
                // Each pass takes the next six vertices, two triangles for one face: pass 0 starts
                // at vertex 0 and pass 5 at vertex 30.
                EXPECT_EQ(drawn.ranges[0].firstVertex, uint32_t(draw) * 6);
                EXPECT_EQ(drawn.ranges[0].vertexCount, 6u);
            } else {
                EXPECT_EQ(drawn.streams[0].stride, Skybox::SphereVertexStride);
                // Every pass draws the whole sphere again from its first vertex.
                EXPECT_EQ(drawn.ranges[0].firstVertex, 0u);
                EXPECT_EQ(drawn.ranges[0].vertexCount, GetSkyboxSphereVertexCount());
            }
        }
    }
}

TEST_F(CameraClearTest, TheSkyStepDrawsOnlyUnderTheSkyClearModeAndPutsTheMatricesBack)
{
    settings->SetSkyboxMaterial(MakeMaterial(6)->GetInstanceId());
    // The settings hold a usable sky material here, so only the clear mode can keep the sky from
    // being drawn.
    Camera* solid = MakeClearingCamera(2);
    device->bufferDraws.clear();
    solid->RenderSkyWithEvents();
    EXPECT_TRUE(device->bufferDraws.empty());

    Camera* camera = MakeClearingCamera(1);
    Matrix4x4f world;
    // A translation, so that a step leaving an identity matrix behind would be noticed.
    world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    device->SetWorldMatrix(world);
    // Copies taken before the step. References into the device would follow its changes and
    // compare equal to themselves.
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f projection = device->GetProjectionMatrix();
    camera->RenderSkyWithEvents();
    EXPECT_EQ(device->bufferDraws.size(), 6u);
    // Compared byte by byte: the step has to put back the very same matrices, not ones that are
    // merely close after being computed again.
    EXPECT_EQ(std::memcmp(&device->GetWorldMatrix(), &world, sizeof(world)), 0);
    EXPECT_EQ(std::memcmp(&device->GetViewMatrix(), &view, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(&device->GetProjectionMatrix(), &projection, sizeof(projection)), 0);
}
