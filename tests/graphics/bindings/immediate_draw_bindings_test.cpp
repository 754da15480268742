// Immediate drawing's script calls on the fake runtime with a recording device: the primitive
// modes and the refused one, the fifteen-deep matrix stack, a push and pop around an orthographic
// draw (also with the device's stereo flag), the matrices kept across a state reset, the pixel
// matrix without a current camera, and the projection fix-up's capability byte.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/graphics_caps.h"
#include "graphics/matrix_stack.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/texture_service_slots.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// Compares bits, not values: 0.0 and -0.0 count as different. That suits matrices that are saved
// and put back unchanged, and a computed matrix matches only if it was built by the same
// arithmetic.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0; }

// Gives each x a matrix of its own; Translation(3) moves by (3, 6, 9), so a mix-up of axes shows
// as well.
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, 2.0f * x, 3.0f * x));
    return m;
}

// Fixture for the immediate drawing calls. Tests fill the device with distinguishable matrices
// through SetDistinctMatrices, take a snapshot with Read, make script calls and compare with
// ExpectSame. The matrix stacks, the camera slot and the projection flag live outside the fixture,
// so SetUp brings the stacks and the slot to a known state and TearDown puts everything back.
class ImmediateDrawBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        recording = static_cast<RecordingGraphicsDevice*>(device);
        // The stacks outlive a test. A push left over from another one would use up some of the
        // fifteen levels, so they are emptied here and again in TearDown.
        GetScriptMatrixStacks().Reset();
        formerCameraRects = GetTextureServiceSlots().CurrentCameraRects;
        // A null slot stands for having no current camera; a test that needs one installs its own
        // function.
        GetTextureServiceSlots().CurrentCameraRects = nullptr;
        formerProjectionFlag = GetGraphicsCaps().projectionFlag;
    }
    void TearDown() override
    {
        GetGraphicsCaps().projectionFlag = formerProjectionFlag;
        GetTextureServiceSlots().CurrentCameraRects = formerCameraRects;
        GetScriptMatrixStacks().Reset();
        GraphicsBindingsTest::TearDown();
    }

    // A snapshot of the device's matrices. The first index of eyes is the eye, the second is 0 for
    // the View kind and 1 for Kind4.
    struct Matrices {
        Matrix4x4f world, view, projection, eyes[2][2];
    };
    // Reads the eyes' matrices whether or not stereo is on; ExpectSame decides if they count.
    Matrices Read()
    {
        Matrices m{device->GetWorldMatrix(), device->GetViewMatrix(), device->GetProjectionMatrix(), {}};
        for (int32_t eye = 0; eye < 2; ++eye) {
            device->GetStereoMatrix(eye, StereoMatrixKind::View, &m.eyes[eye][0]);
            device->GetStereoMatrix(eye, StereoMatrixKind::Kind4, &m.eyes[eye][1]);
        }
        return m;
    }
    // The stereo flag is read from the device at the time of the comparison and is not part of the
    // snapshot, so compare before changing the flag.
    void ExpectSame(const Matrices& a, const Matrices& b, const char* what)
    {
        EXPECT_TRUE(SameMatrix(a.world, b.world)) << what;
        EXPECT_TRUE(SameMatrix(a.view, b.view)) << what;
        EXPECT_TRUE(SameMatrix(a.projection, b.projection)) << what;
        // Without stereo the eyes' matrices are neither saved nor restored.
        if (!device->GetStereoFlag())
            return;
        for (int32_t eye = 0; eye < 2; ++eye)
            for (int32_t kind = 0; kind < 2; ++kind)
                EXPECT_TRUE(SameMatrix(a.eyes[eye][kind], b.eyes[eye][kind])) << what << " eye " << eye;
    }
    // Each matrix gets a different offset from base. With base 1 the world gets 1, the view 2, the
    // projection 3, the eyes' views 4 and 5 and their Kind4 matrices 6 and 7, so a matrix restored
    // into the wrong place is noticed.
    void SetDistinctMatrices(float base)
    {
        device->SetWorldMatrix(Translation(base));
        device->SetViewMatrix(Translation(base + 1.0f));
        device->SetProjectionMatrix(Translation(base + 2.0f));
        for (int32_t eye = 0; eye < 2; ++eye) {
            device->SetStereoMatrix(eye, StereoMatrixKind::View, Translation(base + 3.0f + eye));
            device->SetStereoMatrix(eye, StereoMatrixKind::Kind4, Translation(base + 5.0f + eye));
        }
    }

    // The same object as device, under its recording type; the fixture does not own it through
    // this pointer.
    RecordingGraphicsDevice* recording = nullptr;
    bool (*formerCameraRects)(RectInt*, Rectf*, bool*) = nullptr;
    uint8_t formerProjectionFlag = 0;
};

TEST_F(ImmediateDrawBindingsTest, BeginMapsScriptModesToDeviceTopologiesAndRefusesOthers)
{
    // The accepted modes 1, 4, 5 and 7 become 3, 0, 1 and 2 as the first device argument. Modes 0,
    // 2 and 8 have to be refused.
    const struct {
        int32_t mode;
        const char* begun;  // the device call's arguments, null when refused
    } cases[] = {{1, "3, 0"}, {4, "0, 0"}, {5, "1, 0"}, {7, "2, 0"}, {2, nullptr}, {0, nullptr}, {8, nullptr}};
    for (const auto& c : cases) {
        // This count is also the index of the first call that Begin is going to record.
        const size_t before = recording->calls.size();
        Call<void>("Engine.Core.GL::Begin", c.mode);
        if (c.begun == nullptr) {
            EXPECT_EQ(RaisedKind(), "EngineException") << c.mode;
            EXPECT_EQ(recording->calls.size(), before) << "mode " << c.mode << " touched the device";
            continue;
        }
        EXPECT_EQ(Raised(), "") << c.mode;
        // Fatal on purpose: without a new call, the index used below would lie past the end.
        ASSERT_GT(recording->calls.size(), before) << c.mode;
        EXPECT_EQ(recording->calls[before].slot, 152) << c.mode;
        EXPECT_EQ(recording->calls[before].arguments, c.begun) << c.mode;
        // Closes the draw, so the next mode does not begin inside an open one.
        Call<void>("Engine.Core.GL::End");
    }
}

TEST_F(ImmediateDrawBindingsTest, FifteenPushesFitTheSixteenthAndTheLastPopReport)
{
    SetDistinctMatrices(1.0f);
    const Matrices first = Read();
    for (int32_t push = 1; push <= 16; ++push) {
        // Cleared on each round, so the count below belongs to this push alone.
        reports.Clear();
        Call<void>("Engine.Core.GL::PushMatrix");
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), push == 16 ? 3u : 0u) << "push " << push;
        // Changes the matrices after each push, so every level saves something different: push 1
        // saves base 1, push 2 saves base 10 and push 15 saves base 140. The steps of 10 are wider
        // than the offsets 0 to 6 within a set, so no two sets overlap.
        SetDistinctMatrices(10.0f * float(push));
    }
    // Pops run in reverse: the first brings back base 140, the fifteenth base 1. The refused
    // sixteenth push saved nothing, so the sixteenth pop finds the stack empty.
    for (int32_t pop = 1; pop <= 16; ++pop) {
        reports.Clear();
        Call<void>("Engine.Core.GL::PopMatrix");
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), pop == 16 ? 3u : 0u) << "pop " << pop;
        if (pop == 15)
            ExpectSame(Read(), first, "after the fifteenth pop");
    }
    ExpectSame(Read(), first, "a refused pop changes nothing");
}

TEST_F(ImmediateDrawBindingsTest, PushOrthoDrawPopRestoresTheMatricesWithAndWithoutStereo)
{
    for (bool stereo : {false, true}) {
        // Set before the matrices are read and pushed, since it decides whether the eyes' matrices
        // are saved and compared.
        device->SetStereoFlag(stereo);
        SetDistinctMatrices(stereo ? 7.0f : 3.0f);
        const Matrices before = Read();
        Call<void>("Engine.Core.GL::PushMatrix");
        Call<void>("Engine.Core.GL::LoadOrtho");
        // Makes sure LoadOrtho really changed the projection; otherwise the comparison after the
        // pop would prove nothing.
        EXPECT_FALSE(SameMatrix(device->GetProjectionMatrix(), before.projection));
        Call<void>("Engine.Core.GL::Begin", int32_t(1));
        Call<void>("Engine.Core.GL::Vertex3", 0.0f, 0.0f, 0.0f);
        Call<void>("Engine.Core.GL::Vertex3", 1.0f, 1.0f, 0.0f);
        Call<void>("Engine.Core.GL::End");
        Call<void>("Engine.Core.GL::PopMatrix");
        EXPECT_EQ(Raised(), "");
        ExpectSame(Read(), before, stereo ? "stereo" : "mono");
    }
    device->SetStereoFlag(false);
}

TEST_F(ImmediateDrawBindingsTest, InvalidateStateKeepsTheMatricesAndPixelMatrixNeedsACamera)
{
    SetDistinctMatrices(2.0f);
    const Matrices before = Read();
    Call<void>("Engine.Core.GL::InvalidateState");
    EXPECT_EQ(recording->CountOf(1), 1u);
    // The reset concerns the device's state, while matrices set by a script have to survive it.
    ExpectSame(Read(), before, "after InvalidateState");
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 0u);

    const size_t beforePixel = recording->calls.size();
    Call<void>("Engine.Core.GL::LoadPixelMatrix");
    EXPECT_EQ(recording->calls.size(), beforePixel) << "no current camera: nothing changes";
    ExpectSame(Read(), before, "LoadPixelMatrix without a camera");

    // Stands in for a current camera with a 200 by 100 pixel rectangle. The lambda captures
    // nothing, so it converts to the slot's plain function pointer, and TearDown puts the former
    // one back.
    GetTextureServiceSlots().CurrentCameraRects = [](RectInt* pixels, Rectf*, bool*) {
        *pixels = RectInt{0, 0, 200, 100};
        return true;
    };
    Call<void>("Engine.Core.GL::LoadPixelMatrix");
    Matrix4x4f expected;
    // The rectangle becomes the range 0 to 200 across and 0 to 100 up, with depth from -100 to
    // 100. The same SetOrtho call builds the expected matrix because the comparison is bit by bit.
    expected.SetOrtho(0.0f, 200.0f, 0.0f, 100.0f, -100.0f, 100.0f);
    EXPECT_TRUE(SameMatrix(device->GetProjectionMatrix(), expected));
}

// With the capability byte set the flag for a render into a texture is ignored; without it the
// flag asks for the flip.
TEST_F(ImmediateDrawBindingsTest, GpuProjectionIgnoresTheTextureFlagWhenTheDeviceFixesProjections)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    // The flip argument is true only for capability 0 with intoTexture 1; with capability 1 both
    // values of intoTexture give the same arguments.
    const struct {
        uint8_t capability;
        int32_t intoTexture;
        const char* flags;  // the fix-up's capability and flip arguments
    } cases[] = {{1, 1, ", true, false"}, {1, 0, ", true, false"}, {0, 1, ", false, true"}, {0, 0, ", false, false"}};
    for (const auto& c : cases) {
        GetGraphicsCaps().projectionFlag = c.capability;
        Matrix4x4f out;
        const size_t before = recording->calls.size();
        Call<void>("Engine.Core.GL::GetGpuProjectionMatrix", &projection, c.intoTexture, &out);
        ASSERT_GT(recording->calls.size(), before);
        const std::string& arguments = recording->calls[before].arguments;
        EXPECT_EQ(recording->calls[before].slot, 44);
        const std::string flags = c.flags;
        // Guards the subtraction below, which would wrap around if the recorded text were shorter
        // than the expected ending.
        ASSERT_GE(arguments.size(), flags.size());
        // Only the end of the argument text is compared, as the flags come last and what precedes
        // them is not of interest here.
        EXPECT_EQ(arguments.substr(arguments.size() - flags.size()), flags) << int(c.capability) << " " << c.intoTexture;
    }
}

}  // namespace
