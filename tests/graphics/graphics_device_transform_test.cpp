// The device's transform state: the setters and their products, the projection flip, the
// world-view cache, the per-eye matrices (with the eye bound), the projection fix-up and the
// vertical flip of rectangles.

#include <gtest/gtest.h>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the matrices a device derives from its setters, and the free functions that adapt a
// projection or a rectangle to the device. Most tests set view, world or projection on a fresh
// recording device and compare the stored and derived matrices within a small tolerance, or read
// the operation counts and the trace. Order matters in these sequences: setting the view resets
// the world, and the stereo flag has to be on before the setters that fill both eyes. One test
// also uses the process-wide real and wrapper devices and has to empty them again.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

// Gives the same matrix on each call, so a test can build its expected value anew instead of
// keeping a copy.
Matrix4x4f Perspective()
{
    Matrix4x4f matrix;
    matrix.SetPerspective(60.0f, 1.5f, 0.1f, 100.0f);
    return matrix;
}

// Allows an absolute difference of 1e-5 per element, enough for the rounding of an inverse or a
// product, and prints the index of an element that fails.
void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected)
{
    for (int32_t element = 0; element < 16; ++element)
        EXPECT_NEAR(actual.data[element], expected.data[element], 1e-5f) << element;
}

// Each test gets its own device, so traces and operation counts start empty. The device is not
// made the thread's current one.
class TransformTest : public ::testing::Test {
protected:
    void SetUp() override { device = CreateRecordingGraphicsDevice(); }
    void TearDown() override { DestroyGraphicsDevice(device); }
    RecordingGraphicsDevice* device = nullptr;
};

TEST_F(TransformTest, SetViewResetsTheWorldAndSetsTheInverseAndTheViewProjection)
{
    device->SetProjectionMatrix(Perspective());
    // A world other than identity, so that the reset done by SetViewMatrix is visible. Code that
    // needs both must set the view first.
    device->SetWorldMatrix(Translation(9, 9, 9));
    const Matrix4x4f view = Translation(1, 2, 3);
    device->SetViewMatrix(view);
    EXPECT_TRUE(device->GetWorldMatrix().IsIdentity(0));
    ExpectMatrixNear(device->GetInverseViewMatrix(), Translation(-1, -2, -3));
    Matrix4x4f expected;
    // The expected product takes the device projection, not the matrix as it was set, with the
    // projection on the left and the view on the right.
    Matrix4x4f::Multiply(device->GetDeviceProjectionMatrix(), view, expected);
    ExpectMatrixNear(device->GetViewProjectionMatrix(), expected);
}

TEST_F(TransformTest, TheWorldViewIsRecomputedOnlyAfterWorldOrViewChanges)
{
    // The view comes first, since setting it after the world would throw the world away.
    device->SetViewMatrix(Translation(0, 0, -5));
    device->SetWorldMatrix(Translation(1, 0, 0));
    // Reading the product computes it and clears the World and View bits. The offsets add up: (1,
    // 0, 0) and (0, 0, -5) give (1, 0, -5).
    ExpectMatrixNear(device->GetWorldViewMatrix(), Translation(1, 0, -5));
    EXPECT_EQ(device->GetTransformDirtyFlags() & (TransformDirty::World | TransformDirty::View), 0u);
    // The projection plays no part in the world-view product, so both bits must stay clear and the
    // cached matrix remains valid.
    device->SetProjectionMatrix(Perspective());
    EXPECT_EQ(device->GetTransformDirtyFlags() & (TransformDirty::World | TransformDirty::View), 0u);
    ExpectMatrixNear(device->GetWorldViewMatrix(), Translation(1, 0, -5));
}

TEST_F(TransformTest, TheProjectionFixupRunsOnTheMainDevice)
{
    RecordingGraphicsDevice* wrapper = CreateRecordingGraphicsDevice();
    SetRealGraphicsDevice(device);
    // While a wrapper is installed it is the main device. The projection is set on the real
    // device, yet operation 44 is counted on the wrapper.
    InstallWorkerWrapperDevice(wrapper);
    device->SetProjectionMatrix(Perspective());
    EXPECT_EQ(wrapper->CountOf(44), 1u);
    EXPECT_EQ(device->CountOf(44), 0u);
    // Destroys the wrapper as well as uninstalling it, so the pointer must not be used afterwards.
    // The real device is then the main one and runs its own fix-up.
    DestroyWorkerWrapperDevice();
    device->SetProjectionMatrix(Perspective());
    EXPECT_EQ(device->CountOf(44), 1u);
    // The fix-up applies to the device's projection; the matrix as set by the caller can still be
    // read back.
    ExpectMatrixNear(device->GetProjectionMatrix(), Perspective());
    // The fixture destroys this device in TearDown, so the process-wide slot must let go of it
    // first.
    SetRealGraphicsDevice(nullptr);
}

TEST_F(TransformTest, InvertingTheProjectionFlipsOncePerChange)
{
    device->SetProjectionMatrix(Perspective());
    // A copy, not a reference, because the flip changes the device's matrix in place.
    const Matrix4x4f before = device->GetDeviceProjectionMatrix();
    device->SetInvertProjection(true);
    // Repeating the same value must do nothing: a second negation would bring back the unflipped
    // matrix.
    device->SetInvertProjection(true);
    const Matrix4x4f& flipped = device->GetDeviceProjectionMatrix();
    for (int32_t element = 0; element < 16; ++element) {
        // In column order an element's index is 4 * column + row, so 5 and 13 are row 1 of columns
        // 1 and 3. The other elements must keep their values.
        const bool negated = element == 5 || element == 13;
        EXPECT_EQ(flipped.data[element], negated ? -before.data[element] : before.data[element]) << element;
    }
    EXPECT_EQ(device->GetProjectionSign(), ProjectionSignFlipped);
    device->SetInvertProjection(false);
    ExpectMatrixNear(device->GetDeviceProjectionMatrix(), before);
    EXPECT_EQ(device->GetProjectionSign(), ProjectionSignUnflipped);
}

TEST_F(TransformTest, StereoMatricesByEyeAndKind)
{
    ReportCapture capture;
    const Matrix4x4f first = Translation(1, 0, 0);
    const Matrix4x4f second = Translation(0, 2, 0);
    device->SetStereoMatrix(StereoEye::BothEyes, StereoMatrixKind::Kind17, first);  // eye 2 writes eye 0
    // Written after the BothEyes call, so each eye ends up with a matrix of its own.
    device->SetStereoMatrix(StereoEye::Second, StereoMatrixKind::Kind17, second);
    Matrix4x4f out;
    device->GetStereoMatrix(StereoEye::First, StereoMatrixKind::Kind17, &out);
    ExpectMatrixNear(out, first);
    device->GetStereoMatrix(StereoEye::Second, StereoMatrixKind::Kind17, &out);
    ExpectMatrixNear(out, second);
    EXPECT_EQ(capture.Count(), 0u);

    // Kind 2, and eyes other than 0, 1 and 2, are reported and change nothing.
    const Matrix4x4f marker = Translation(7, 7, 7);
    for (int32_t eye : {-1, 3, 1000}) {
        device->SetStereoMatrix(eye, StereoMatrixKind::Kind17, marker);
        // Preloaded with the marker, so a refused read that cleared or overwrote its output would
        // be noticed.
        out = marker;
        device->GetStereoMatrix(eye, StereoMatrixKind::Kind17, &out);
        ExpectMatrixNear(out, marker);  // untouched
    }
    // The kind is checked as well as the eye: eye 0 is valid here, but kind 2 is refused for
    // writing and for reading.
    device->SetStereoMatrix(StereoEye::First, 2, marker);
    device->GetStereoMatrix(StereoEye::First, 2, &out);
    // Three bad eyes with a set and a get each give 6 reports, and the bad kind adds 2, which
    // makes 8.
    EXPECT_EQ(capture.Count(), 8u);
    // Reads eye 0 once more to show that none of the refused writes reached it.
    device->GetStereoMatrix(StereoEye::First, StereoMatrixKind::Kind17, &out);
    ExpectMatrixNear(out, first);
}

TEST_F(TransformTest, WithTheStereoFlagTheSettersFillBothEyes)
{
    // Must be on before the setters, since they fill the eyes' matrices as they run.
    device->SetStereoFlag(true);
    device->SetProjectionMatrix(Perspective());
    const Matrix4x4f view = Translation(0, 0, -4);
    device->SetViewMatrix(view);
    Matrix4x4f viewProjection;
    Matrix4x4f::Multiply(Perspective(), view, viewProjection);
    for (int32_t eye : {StereoEye::First, StereoEye::Second}) {
        Matrix4x4f out;
        device->GetStereoMatrix(eye, StereoMatrixKind::View, &out);
        ExpectMatrixNear(out, view);
        device->GetStereoMatrix(eye, StereoMatrixKind::ViewProjection, &out);
        ExpectMatrixNear(out, viewProjection);  // the recording device's fix-up changes nothing
    }
    EXPECT_EQ(device->CountOf(30), 4u);
}

TEST_F(TransformTest, SetWorldAndInvertTakesTheFlipFromBitTwo)
{
    // The value 4 has bit 2 set and turns the flip on; 3 is binary 011, lacks that bit and turns
    // it off.
    device->SetWorldAndInvert(Translation(1, 2, 3), 4);
    ExpectMatrixNear(device->GetWorldMatrix(), Translation(1, 2, 3));
    EXPECT_TRUE(device->GetInvertProjection());
    device->SetWorldAndInvert(Translation(0, 0, 0), 3);
    EXPECT_FALSE(device->GetInvertProjection());
    // The world is recorded before the flip in both calls. GetWorldMatrix leaves a line because
    // the test reads it, while GetInvertProjection leaves none.
    EXPECT_EQ(device->Trace(), "26 SetWorldMatrix([1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1])\n45 SetInvertProjection(true)\n"
                               "40 GetWorldMatrix()\n"
                               "26 SetWorldMatrix([1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1])\n45 SetInvertProjection(false)\n");
}

TEST_F(TransformTest, RestoringResourcesReportsOnlyTheUnsupportedKind)
{
    ReportCapture capture;
    // The argument is a set of bits: 4 and 1 together pass without a report, and 2 alone gives
    // one.
    device->RestoreResources(4 | 1);
    EXPECT_EQ(capture.Count(), 0u);
    device->RestoreResources(2);
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(DeviceProjection, AdjustForDeviceFlipsRowOneThenReplacesTheThirdRow)
{
    Matrix4x4f matrix;
    // The values 1 to 16 are distinct and none is zero, so a swapped row or a missed negation
    // cannot go unnoticed.
    for (int32_t element = 0; element < 16; ++element)
        matrix.data[element] = float(element + 1);
    Matrix4x4f adjusted = matrix;
    // The first flag wins: with skip set, the flip asked for beside it is not done either.
    AdjustProjectionForDevice(adjusted, true, true, false);
    ExpectMatrixNear(adjusted, matrix);  // skip
    // Row 2 is mixed from the old rows 2 and 3. In column 0 that is 3 * DeviceDepthScale + 4 *
    // DeviceDepthOffset, while row 3 itself stays as it was.
    AdjustProjectionForDevice(adjusted, false, true, false);
    for (int32_t column = 0; column < 4; ++column) {
        EXPECT_EQ(adjusted.Get(0, column), matrix.Get(0, column));
        EXPECT_EQ(adjusted.Get(1, column), -matrix.Get(1, column));
        EXPECT_FLOAT_EQ(adjusted.Get(2, column),
                        matrix.Get(2, column) * DeviceDepthScale + matrix.Get(3, column) * DeviceDepthOffset);
        EXPECT_EQ(adjusted.Get(3, column), matrix.Get(3, column));
    }
    adjusted = matrix;
    // Reversed depth changes the scale but keeps the same offset, and without the flip flag row 1
    // stays untouched.
    AdjustProjectionForDevice(adjusted, false, false, true);
    EXPECT_FLOAT_EQ(adjusted.Get(2, 0), matrix.Get(2, 0) * DeviceDepthScaleReversed + matrix.Get(3, 0) * DeviceDepthOffset);
    EXPECT_EQ(adjusted.Get(1, 0), matrix.Get(1, 0));
}

TEST(DeviceProjection, FlipRectVertically)
{
    struct Case {
        RectInt rect;
        int32_t height;
        RectInt expected;
    };
    // The flipped y is height - (y + rect height), so the first case gives 100 - 30 = 70. In the
    // third, 100 - 110 = -10 is raised to 0 and the height loses the same 10. The fourth keeps its
    // height although it reaches 110, since just the low end is limited. In the last, the end is
    // INT32_MIN + INT32_MAX = -1 and INT32_MAX + 1 does not fit, so y stops at INT32_MAX.
    const Case cases[] = {
        {{5, 10, 30, 20}, 100, {5, 70, 30, 20}},
        {{0, 0, 10, 100}, 100, {0, 0, 10, 100}},
        {{0, 90, 10, 20}, 100, {0, 0, 10, 10}},    // hangs over the top edge
        {{0, -10, 10, 20}, 100, {0, 90, 10, 20}},  // hangs over the bottom edge
        {{0, 10, 10, -20}, 100, {0, 90, 10, 20}},  // a negative height swaps the ends
        {{0, INT32_MIN, 1, INT32_MAX}, INT32_MAX, {0, INT32_MAX, 1, INT32_MAX}},  // no wrap
    };
    for (const Case& test : cases) {
        const RectInt flipped = FlipRectVertically(test.rect, test.height);
        EXPECT_EQ(flipped, test.expected) << test.rect.y << " " << test.rect.height << " -> " << flipped.y << " "
                                          << flipped.height;
    }
}

}  // namespace
