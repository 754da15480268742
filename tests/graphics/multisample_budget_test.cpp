/*
 * Checks how ChooseMultisampleCount picks a sample count from a target's size, the requested
 * samples and a memory budget. The fixture writes a 65,536 KB budget into the process-wide
 * capability record and puts the old record back afterwards. One test runs sizes and requests
 * against that budget; the other switches the budget flag off and later installs a headset, and
 * each of the two must give 0.
 */
#include "graphics/multisample_budget.h"

#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/graphics_caps.h"

namespace {

class MultisampleBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetGraphicsCaps();
        GetGraphicsCaps().budgetsMultisampleMemory = 1;
        // 131,072 KB: the budget is min(131072 - 16384, 262144, 65536) = 65,536 KB.
        GetGraphicsCaps().videoMemoryMB = 128.0f;
    }
    void TearDown() override
    {
        GetGraphicsCaps() = saved;
        // The headset test installs a pointer to an object on its own stack, which must not stay
        // installed for later tests.
        SetVrManager(nullptr);
    }
    GraphicsCaps saved;
};

class SingleSampleHeadset : public VrManager {
public:
    bool IsDeviceActive() const override { return true; }
    bool ShouldRenderStereo() override { return true; }
    int32_t GetEyeTextureWidth() const override { return 0; }
    int32_t GetEyeTextureHeight() const override { return 0; }
    void RegisterCamera(Camera&) override {}
    void UnregisterCamera(Camera&) override {}
    // The answer under test; the other overrides pose as an active stereo device and leave their
    // output arguments alone.
    bool RulesOutMultisampling() const override { return true; }
    void GetEyeViewMatrix(Matrix4x4f&, Camera&, int32_t) override {}
    void GetEyeProjectionMatrix(Matrix4x4f&, Camera&, int32_t) override {}
    void GetCombinedCullingMatrices(Camera&, Matrix4x4f&, Matrix4x4f&, float&) override {}
    float GetAspect(const Rectf&, int32_t, int32_t) override { return 1.0f; }
};

TEST_F(MultisampleBudgetTest, RequestsAreHalvedUntilTheTargetFits)
{
    struct Case {
        const char* what;
        int32_t width, height, samples;
        int32_t expected;
    };
    const Case cases[] = {
        // 8 samples need 137,700 KB and 4 need 72,900: both over; 2 need 40,500.
        {"full HD at 8 samples falls to 2", 1920, 1080, 8, 2},
        {"a small target keeps its request", 256, 256, 8, 8},
        {"a request of one sample", 256, 256, 1, 0},
        {"a request that never fits", 8192, 8192, 8, 0},
        // 60000 x 60000 x 68 bytes overflows 32 bits many times over.
        {"a size beyond 32 bits is estimated, not wrapped", 60000, 60000, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A pixel takes 8 x 4 + 8 x 4 + 4 = 68 bytes at 8 samples, 36 at 4 and 20 at 2, which
        // gives the sizes in the table.
        EXPECT_EQ(ChooseMultisampleCount(c.width, c.height, 4, 4, 4, c.samples), c.expected);
    }
}

TEST_F(MultisampleBudgetTest, NothingIsMultisampledWithoutABudgetOrUnderAHeadsetThatForbidsIt)
{
    GetGraphicsCaps().budgetsMultisampleMemory = 0;
    EXPECT_EQ(ChooseMultisampleCount(64, 64, 4, 4, 4, 4), 0);
    GetGraphicsCaps().budgetsMultisampleMemory = 1;
    // The control: 64 x 64 x 36 bytes is 144 KB, so the zeros before and after come from the flag
    // and the headset, not from the size.
    EXPECT_EQ(ChooseMultisampleCount(64, 64, 4, 4, 4, 4), 4);
    SingleSampleHeadset headset;
    SetVrManager(&headset);
    EXPECT_EQ(ChooseMultisampleCount(64, 64, 4, 4, 4, 4), 0);
}

}  // namespace
