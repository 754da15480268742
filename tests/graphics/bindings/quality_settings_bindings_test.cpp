// The quality settings' script calls on the fake runtime: each clamping setter as a table of
// values set and read back, level selection past both ends, the display reset only with the
// flag and a changed multisampling count, the texture step skipped for an unchanged mip limit,
// and the level names in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/global_manager_table.h"
#include "runtime/quality_settings.h"
#include "runtime/runtime_service_slots.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// Swaps a settings object of the test's own in as the global manager and puts counting functions
// into the runtime service slots, then calls the script entries by name. A level or mip limit
// change that would reach the screen or the textures ends in one of these two counters instead.
// The slots take plain function pointers, which cannot carry a fixture, so the counters live at
// file level; SetUp zeroes them, and the tests zero them again just before a step they count.
int32_t screenResets = 0;
int32_t mipLimitCalls = 0;
void CountScreenReset() { ++screenResets; }
void CountMipLimit(int32_t, bool) { ++mipLimitCalls; }

class QualitySettingsBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        settings = static_cast<QualitySettings*>(
            ProduceObject(&QualitySettings::typeRecord, 0, Label50, CreateMode::Normal));
        settings->Reset();
        // The former manager has to be read before the next line overwrites it, or TearDown could
        // not put it back.
        formerSettings = QualitySettings::Get();
        SetGlobalManager(QualitySettings::Slot, settings);
        // This is a copy by value; the assignments that follow go through the returned reference
        // and change the live slots.
        savedSlots = GetRuntimeServiceSlots();
        GetRuntimeServiceSlots().ReconfigureScreen = &CountScreenReset;
        GetRuntimeServiceSlots().SetGlobalMipLimit = &CountMipLimit;
        // Only the calls counted here leave the settings: the texture and level-of-detail
        // systems are not this test's.
        GetRuntimeServiceSlots().SetAnisotropicMode = nullptr;
        GetRuntimeServiceSlots().HasLodManager = nullptr;
        GetRuntimeServiceSlots().ReconfigureVR = nullptr;
        screenResets = 0;
        mipLimitCalls = 0;
    }
    void TearDown() override
    {
        GetRuntimeServiceSlots() = savedSlots;
        // The former manager goes back before the test's object is destroyed, so the global table
        // never points at a destroyed one.
        SetGlobalManager(QualitySettings::Slot, formerSettings);
        NativeObject::Destroy(settings);
        GraphicsBindingsTest::TearDown();
    }
    // The flag crosses to the script call as a 32-bit integer, 0 or 1; with 1 a level change may
    // also reset the display.
    void SetLevel(int32_t index, bool expensive)
    {
        Call<void>("Engine.Core.QualitySettings::SetLevel", index, int32_t(expensive ? 1 : 0));
    }
    int32_t Level() { return Call<int32_t>("Engine.Core.QualitySettings::GetCurrentLevel"); }

    QualitySettings* settings = nullptr;
    QualitySettings* formerSettings = nullptr;
    RuntimeServiceSlots savedSlots;
};

TEST_F(QualitySettingsBindingsTest, SettersClampWhatTheyStore)
{
    struct Case {
        const char* field;
        int32_t in;
        int32_t out;
    };
    // Cascade counts land on 1, 2 or 4, and 3 goes down to 2, not up. The upload buffer stays
    // within 2 to 512 and the time slice within 1 to 33, while a light limit of -7 is stored as it
    // is.
    for (const Case& c : {Case{"ShadowCascadeCount", 3, 2}, Case{"ShadowCascadeCount", 0, 1},
                          Case{"ShadowCascadeCount", 7, 4}, Case{"UploadBufferSize", 1, 2},
                          Case{"UploadBufferSize", 1000, 512}, Case{"UploadTimeSlice", 0, 1},
                          Case{"UploadTimeSlice", 50, 33}, Case{"ShadowMode", 5, 2}, Case{"LightLimit", -7, -7}}) {
        const std::string set = std::string("Engine.Core.QualitySettings::Set") + c.field;
        const std::string get = std::string("Engine.Core.QualitySettings::Get") + c.field;
        Call<void>(set.c_str(), c.in);
        EXPECT_EQ(Call<int32_t>(get.c_str()), c.out) << c.field << " " << c.in;
    }
    // 0x100 is not zero as an integer, but its low byte is, and the gate reads back false: only
    // the low byte counts as the flag.
    Call<void>("Engine.Core.QualitySettings::SetShaderFeatureGate", int32_t(0x100));
    EXPECT_FALSE(Call<bool>("Engine.Core.QualitySettings::GetShaderFeatureGate"));
    Call<void>("Engine.Core.QualitySettings::SetShaderFeatureGate", int32_t(1));
    EXPECT_TRUE(Call<bool>("Engine.Core.QualitySettings::GetShaderFeatureGate"));
    Call<void>("Engine.Core.QualitySettings::SetShadowDistance", -4.0f);
    EXPECT_EQ(Call<float>("Engine.Core.QualitySettings::GetShadowDistance"), 0.0f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(QualitySettingsBindingsTest, LevelsClampAtBothEndsAndNamesComeInOrder)
{
    const int32_t last = int32_t(settings->levels.size()) - 1;
    // A level far outside the range goes to the nearest end, and a step past that end stays there:
    // -5 gives 0, and decreasing from 0 gives 0 again.
    SetLevel(-5, false);
    EXPECT_EQ(Level(), 0);
    Call<void>("Engine.Core.QualitySettings::DecreaseLevel", int32_t(0));
    EXPECT_EQ(Level(), 0);
    SetLevel(99, false);
    EXPECT_EQ(Level(), last);
    Call<void>("Engine.Core.QualitySettings::IncreaseLevel", int32_t(0));
    EXPECT_EQ(Level(), last);

    ScriptArrayPtr names = Call<ScriptArrayPtr>("Engine.Core.QualitySettings::GetLevelNames");
    ASSERT_EQ(ScriptArray::Length(names), settings->levels.size());
    for (uint32_t index = 0; index < ScriptArray::Length(names); ++index)
        EXPECT_EQ(TextOf(static_cast<ScriptStringPtr>(static_cast<void*>(ScriptArray::GetRef(names, index)))),
                  settings->levels[index].name.c_str());
}

TEST_F(QualitySettingsBindingsTest, ADisplayResetNeedsTheFlagAndAnUnchangedMipLimitAppliesNothing)
{
    SetLevel(0, false);
    // Makes the sample counts of levels 0 and 1 differ by two whatever the defaults are, so each
    // switch between them is a change. The line needs at least two levels.
    settings->levels[1].msaaSamples = settings->levels[0].msaaSamples + 2;
    screenResets = 0;
    SetLevel(1, false);
    EXPECT_EQ(screenResets, 0);
    // The step back has the same difference in samples as the step up, so the flag alone accounts
    // for the one reset.
    SetLevel(0, true);
    EXPECT_EQ(screenResets, 1);

    const int32_t limit = Call<int32_t>("Engine.Core.QualitySettings::GetTextureMipLimit");
    mipLimitCalls = 0;
    Call<void>("Engine.Core.QualitySettings::SetTextureMipLimit", limit);
    EXPECT_EQ(mipLimitCalls, 0);
    // One above the current limit is a real change and has to reach the slot once; the call before
    // it, with the limit just read, must not.
    Call<void>("Engine.Core.QualitySettings::SetTextureMipLimit", limit + 1);
    EXPECT_EQ(mipLimitCalls, 1);
}

}  // namespace
