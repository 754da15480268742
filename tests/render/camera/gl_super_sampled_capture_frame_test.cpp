// The factor-2 screen capture of the sample's lit scene as a user sees it, on the OpenGL device:
// inside a frame that the camera has drawn, the capture renders the scene four times with the
// camera shifted by half a pixel between tiles and interleaves them into a 320 x 240 image. The
// image equals its golden file under tests/render/golden/; flat regions repeat the plain frame's
// pixel in each 2 x 2 block while the cube's edges differ between the tiles; afterwards the
// camera's projection is its own again and the next frame is the plain frame. The test skips,
// naming the step, only when no OpenGL context can be made.

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/image_buffer.h"
#include "render/screen_capture.h"
#include "runtime/frame_service_slots.h"
#include "tests/render/camera/gl_camera_frame_fixture.h"

namespace {

constexpr int32_t Factor = 2;

class GLSuperSampledCaptureFrameTest : public GLCameraFrameTest {
protected:
    void SetUp() override
    {
        GLCameraFrameTest::SetUp();
        // The capture's tiles draw the display through the frame slot, as the frame loop does.
        savedDrawDisplay = GetRenderFrameSlots().DrawDisplay;
        GetRenderFrameSlots().DrawDisplay = [](int32_t display) { GetCameraRegistry()->RenderDisplayCameras(display); };
    }
    void TearDown() override
    {
        GetRenderFrameSlots().DrawDisplay = savedDrawDisplay;
        GLCameraFrameTest::TearDown();
    }

    // One frame drawn, read back plainly and then captured at the factor before it is presented.
    void RenderAndCapture(GoldenFrame& plain, GoldenFrame& captured)
    {
        Renderer::ProcessPendingUpdates(true);
        gl->BeginFrameRendering();
        GetCameraRegistry()->RenderDisplayCameras(0);
        EXPECT_TRUE(ReadGoldenFrame(*gl, frameWidth, frameHeight, plain));
        ImageBuffer image;
        const bool grabbed = ScreenCapture::Grab(Factor, image);
        gl->PresentFrame();
        ASSERT_TRUE(grabbed);
        ASSERT_EQ(image.Width(), int64_t(frameWidth) * Factor);
        ASSERT_EQ(image.Height(), int64_t(frameHeight) * Factor);
        captured.width = int32_t(image.Width());
        captured.height = int32_t(image.Height());
        captured.pixels.resize(size_t(captured.width) * size_t(captured.height) * 4);
        for (int32_t row = 0; row < captured.height; ++row)
            std::memcpy(&captured.pixels[size_t(row) * size_t(captured.width) * 4], image.Pixel(0, row),
                        size_t(captured.width) * 4);
    }

    void (*savedDrawDisplay)(int32_t) = nullptr;
};

// Whether the four capture pixels of the frame pixel are the same colour.
bool BlockIsUniform(const GoldenFrame& captured, Pixel pixel)
{
    const uint8_t* first = At(captured, {pixel.x * Factor, pixel.y * Factor});
    for (int32_t i = 0; i < Factor; ++i)
        for (int32_t j = 0; j < Factor; ++j)
            if (std::memcmp(At(captured, {pixel.x * Factor + j, pixel.y * Factor + i}), first, 3) != 0)
                return false;
    return true;
}

TEST_F(GLSuperSampledCaptureFrameTest, AFactorTwoCaptureInterleavesFourSubPixelRendersOfTheLitCube)
{
    Camera* camera = MakeSceneCamera(2);
    const Matrix4x4f projectionBefore = camera->GetProjectionMatrix();
    GoldenFrame plain;
    GoldenFrame captured;
    RenderAndCapture(plain, captured);
    if (HasFatalFailure())
        return;
    ExpectNoReport();

    // Away from the cube's edges every tile sees what the plain frame shows.
    const Pixel flat[] = {{2, 2},
                          PixelOf(*camera, CubeFaceCentre(Vector3f(1, 0, 0))),
                          PixelOf(*camera, CubeFaceCentre(Vector3f(0, 0, -1)))};
    for (const Pixel pixel : flat) {
        ASSERT_TRUE(Inside(plain, pixel));
        const uint8_t* expected = At(plain, pixel);
        const int32_t colour[3] = {expected[0], expected[1], expected[2]};
        for (int32_t i = 0; i < Factor; ++i)
            for (int32_t j = 0; j < Factor; ++j)
                ExpectColor(captured, {pixel.x * Factor + j, pixel.y * Factor + i}, colour, "a flat region's tile");
    }
    // Along the edges the tiles see the cube shifted by half a pixel: some blocks are mixed.
    int32_t mixedBlocks = 0;
    for (int32_t y = 0; y < frameHeight; ++y)
        for (int32_t x = 0; x < frameWidth; ++x)
            mixedBlocks += BlockIsUniform(captured, {x, y}) ? 0 : 1;
    EXPECT_GT(mixedBlocks, 20) << "the four tiles were rendered without their sub-pixel offsets";

    const std::string mismatch = Compare("lit_cube_capture_factor2", captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;

    // Afterwards the camera projects as before and the next frame is the plain frame again.
    const Matrix4x4f projectionAfter = camera->GetProjectionMatrix();
    EXPECT_EQ(std::memcmp(projectionAfter.data, projectionBefore.data, sizeof(projectionBefore.data)), 0);
    const GoldenFrame next = RenderFrame();
    EXPECT_EQ(next.pixels, plain.pixels) << "the frame after the capture differs from the one before";
}

}  // namespace
