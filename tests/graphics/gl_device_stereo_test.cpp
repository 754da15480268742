// The OpenGL device's stereo eyes: the state kept on its own, and a frame drawn per eye, where
// each eye's draws land in its own viewport through its own matrices, and mono draws come back
// with the device's viewport once per-eye rendering ends.

#include <gtest/gtest.h>

#include "graphics/gl/gl_device_stereo.h"
#include "graphics/immediate_state.h"
#include "tests/graphics/opengl_frame_test.h"
#include "tests/support/report_capture.h"

namespace {

TEST(GLDeviceStereo, OneEyeIsSelectedOnlyWhilePerEyeRenderingPicksIt)
{
    GLDeviceStereo stereo;
    stereo.SetEyeViewport(1, RectInt{64, 0, 64, 128});
    stereo.SetEyeViewport(2, RectInt{1, 2, 3, 4});
    struct Case {
        const char* name;
        bool perEye;
        uint32_t mask;
        int32_t eye;
        bool viewport;
    };
    const Case cases[] = {
        {"mono, first eye masked", false, 1, -1, false},
        {"per eye, first eye", true, 1, 0, false},
        {"per eye, second eye", true, 2, 1, true},
        {"per eye, both eyes", true, 3, -1, false},
        {"per eye, no eye", true, 0, -1, false},
    };
    for (const Case& test : cases) {
        stereo.SetPerEyeRendering(test.perEye);
        stereo.SetEyeMask(test.mask);
        EXPECT_EQ(stereo.SelectedEye(), test.eye) << test.name;
        RectInt rect{};
        EXPECT_EQ(stereo.SelectedViewport(rect), test.viewport) << test.name;
        if (test.viewport) {
            EXPECT_EQ(rect.x, 64) << test.name;
        }
    }
}

class OpenGLStereoTest : public OpenGLFrameTest {
protected:
    void Quad(float r, float g, float b)
    {
        device->ImmediateBegin(GeometryTopology::Quads, 0);
        device->ImmediateColor(r, g, b, 1.0f);
        device->ImmediateVertex(-1.0f, -1.0f, 0.0f);
        device->ImmediateVertex(1.0f, -1.0f, 0.0f);
        device->ImmediateVertex(1.0f, 1.0f, 0.0f);
        device->ImmediateVertex(-1.0f, 1.0f, 0.0f);
        device->ImmediateEnd();
    }
    static const uint8_t* Pixel(const GoldenFrame& frame, int32_t x, int32_t y)
    {
        return &frame.pixels[size_t(y * frame.width + x) * 4];
    }
};

TEST_F(OpenGLStereoTest, EachEyeDrawsIntoItsViewportThroughItsMatrices)
{
    device->BeginFrameRendering();
    const ColorRGBAf black{0.0f, 0.0f, 0.0f, 1.0f};
    device->Clear(ClearFlag::Color | ClearFlag::Depth, &black, 1.0f, 0);
    DepthStateDescriptor always{0, 0};
    device->SetDepthState(device->CreateDepthState(&always));
    Matrix4x4f ortho;
    ortho.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    Matrix4x4f identity;
    // The device's own matrices would put the quad nowhere.
    Matrix4x4f away;
    away.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    device->SetWorldMatrix(identity);
    device->SetViewMatrix(away);
    device->SetProjectionMatrix(ortho);
    // Eye 0 sees the quad whole; eye 1 sees it moved up by half the frame.
    Matrix4x4f raised;
    raised.SetTranslate(Vector3f(0.0f, 1.0f, 0.0f));
    for (int32_t eye = 0; eye < 2; ++eye) {
        device->SetStereoMatrix(eye, StereoMatrixKind::DeviceProjection, ortho);
        device->SetStereoMatrix(eye, StereoMatrixKind::View, eye == 0 ? identity : raised);
    }
    ReportCapture reports;
    device->SetStereoViewport(0, RectInt{0, 0, FrameSize / 2, FrameSize});
    device->SetStereoViewport(1, RectInt{FrameSize / 2, 0, FrameSize / 2, FrameSize});
    device->BeginPerEyeRendering();
    device->SetStereoEyeMask(1);
    Quad(1.0f, 0.0f, 0.0f);
    device->SetStereoEyeMask(2);
    Quad(0.0f, 1.0f, 0.0f);
    device->EndPerEyeRendering();
    device->SetStereoEyeMask(3);
    RectInt viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, FrameSize);
    // Mono again: the device's view, moved back to see the quad, over the whole frame.
    Matrix4x4f small;
    small.SetScale(Vector3f(0.25f, 0.25f, 1.0f));
    device->SetViewMatrix(small);
    Quad(0.0f, 0.0f, 1.0f);
    device->PresentFrame();
    EXPECT_EQ(reports.Count(), 0u) << "the stereo operations are supported";

    const GoldenFrame frame = Read();
    ASSERT_EQ(frame.width, FrameSize);
    // Rows are read top first: y 10 is near the top, y 118 near the bottom.
    const struct {
        const char* where;
        int32_t x, y;
        uint8_t r, g, b;
    } probes[] = {
        {"left half, top", 10, 10, 255, 0, 0},
        {"left half, bottom", 10, 118, 255, 0, 0},
        {"right half, top", 118, 10, 0, 255, 0},
        {"right half, bottom (eye 1's quad is raised)", 118, 118, 0, 0, 0},
        {"centre, the mono quad", 64, 64, 0, 0, 255},
    };
    for (const auto& probe : probes) {
        const uint8_t* pixel = Pixel(frame, probe.x, probe.y);
        EXPECT_EQ(pixel[0], probe.r) << probe.where;
        EXPECT_EQ(pixel[1], probe.g) << probe.where;
        EXPECT_EQ(pixel[2], probe.b) << probe.where;
    }
}

}  // namespace
