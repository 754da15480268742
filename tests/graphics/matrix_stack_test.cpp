/*
 * Checks a fixed-depth matrix stack and the pair of functions that save and restore a graphics
 * device's matrices for scripts. The first test drives one local stack to both ends of its range
 * and counts the reports made there. The second uses the shared stacks from GetScriptMatrixStacks,
 * so it resets them before each round. It sets known matrices on a recording device, saves,
 * overwrites, restores and compares, once without and once with stereo. Each matrix is a
 * translation built from its own number, so a mix-up shows as a mismatch.
 */
#include "graphics/matrix_stack.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/report_capture.h"

namespace {

Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, 2 * x, 3 * x));
    return matrix;
}

// Compares bit for bit, with no tolerance, so a matrix must come back as the same bytes; even 0
// against -0 would count as different.
bool Same(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0; }

TEST(MatrixStack, FifteenPushesFitAfterResetAndTheSixteenthAndALastPopAreRefused)
{
    ReportCapture reports;
    MatrixStack stack;
    // This push gives Reset something to discard; without it the depth and identity checks below
    // would not show that Reset did anything.
    stack.Push(Translation(9));
    stack.Reset();
    EXPECT_EQ(stack.Depth(), 1);
    EXPECT_TRUE(stack.Top().IsIdentity(0));
    // The identity left by Reset already takes one of the 16 places, which leaves room for 15
    // pushes.
    for (int32_t push = 1; push <= 15; ++push)
        EXPECT_TRUE(stack.Push(Translation(float(push)))) << push;
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_FALSE(stack.Push(Translation(16)));
    EXPECT_EQ(stack.Depth(), 16);
    EXPECT_TRUE(Same(stack.Top(), Translation(15)));
    EXPECT_EQ(reports.Count(), 1u);
    for (int32_t pop = 0; pop < 15; ++pop)
        EXPECT_TRUE(stack.Pop());
    EXPECT_FALSE(stack.Pop());
    EXPECT_EQ(stack.Depth(), 1);
    EXPECT_EQ(reports.Count(), 2u);
}

TEST(MatrixStack, ScriptSaveAndRestorePutTheMatricesBack)
{
    for (bool stereo : {false, true}) {
        GetScriptMatrixStacks().Reset();
        RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
        device->SetStereoFlag(stereo);
        device->SetProjectionMatrix(Translation(1));
        device->SetViewMatrix(Translation(2));
        device->SetWorldMatrix(Translation(3));
        // Every eye and kind gets its own number, from 10 for eye 0, kind 0 up to 10 + 3 + 2 = 15
        // for eye 1, kind 2.
        for (int32_t eye = 0; eye < 2; ++eye) {
            for (int32_t kind = 0; kind < 3; ++kind)
                device->SetStereoMatrix(eye, SavedEyeMatrixKinds[kind], Translation(float(10 + eye * 3 + kind)));
        }
        SaveScriptMatrices(*device);

        device->SetProjectionMatrix(Translation(-1));
        device->SetViewMatrix(Translation(-2));
        device->SetWorldMatrix(Translation(-3));
        for (int32_t eye = 0; eye < 2; ++eye) {
            for (int32_t kind = 0; kind < 3; ++kind)
                device->SetStereoMatrix(eye, SavedEyeMatrixKinds[kind], Translation(-50));
        }
        RestoreScriptMatrices(*device);

        EXPECT_TRUE(Same(device->GetProjectionMatrix(), Translation(1))) << stereo;
        EXPECT_TRUE(Same(device->GetViewMatrix(), Translation(2))) << stereo;
        EXPECT_TRUE(Same(device->GetWorldMatrix(), Translation(3))) << stereo;
        for (int32_t eye = 0; eye < 2; ++eye) {
            for (int32_t kind = 0; kind < 3; ++kind) {
                Matrix4x4f matrix;
                device->GetStereoMatrix(eye, SavedEyeMatrixKinds[kind], &matrix);
                // Without stereo the eyes are not saved and keep what they were given last.
                const Matrix4x4f expected = stereo ? Translation(float(10 + eye * 3 + kind)) : Translation(-50);
                EXPECT_TRUE(Same(matrix, expected)) << stereo << " eye " << eye << " kind " << kind;
            }
        }
        // Depth 1 shows that the restore popped what the save pushed.
        EXPECT_EQ(GetScriptMatrixStacks().world.Depth(), 1);
        EXPECT_EQ(GetScriptMatrixStacks().eyes[1][2].Depth(), 1);

        // A restore without a save is refused and leaves the device as it is.
        ReportCapture reports;
        RestoreScriptMatrices(*device);
        EXPECT_GE(reports.Count(), 3u);
        EXPECT_TRUE(Same(device->GetWorldMatrix(), Translation(3)));
        DestroyGraphicsDevice(device);
    }
}

}  // namespace
