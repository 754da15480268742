// The capability record: the two derived rendering-path flags and list 14, the texts that
// device destruction empties, and the program-type list.

#include "graphics/graphics_caps.h"

#include <gtest/gtest.h>

#include "core/startup/global_callbacks.h"

namespace {

int32_t readyCalls = 0;
void CountReady() { ++readyCalls; }

// The capability record is the process's: each test puts back the record it found.
class GraphicsCapsTest : public ::testing::Test {
protected:
    void SetUp() override { readyCalls = 0; }
    void TearDown() override { GetGraphicsCaps() = saved; }
    const GraphicsCaps saved = GetGraphicsCaps();
};

TEST_F(GraphicsCapsTest, FinishSetupDerivesTheRenderingPathsThenRaisesListFourteen)
{
    struct Case {
        int32_t shaderLevel;
        uint8_t pathTwoFlag;
        int32_t renderTargets;
        uint8_t path2;
        uint8_t path3;
    };
    const Case cases[] = {
        {30, 1, 4, 1, 1}, {30, 1, 3, 1, 0}, {29, 1, 8, 0, 0}, {30, 0, 8, 0, 0}, {50, 1, 1, 1, 0},
    };
    GlobalCallbacks::Get().Register<GlobalList::GraphicsCapsReady>(&CountReady);
    GraphicsCaps& caps = GetGraphicsCaps();
    for (const Case& test : cases) {
        caps.shaderLevel = test.shaderLevel;
        caps.pathTwoFlag = test.pathTwoFlag;
        caps.maxRenderTargets = test.renderTargets;
        caps.FinishSetup();
        EXPECT_EQ(caps.supportsRenderingPath2, test.path2) << test.shaderLevel << " " << test.renderTargets;
        EXPECT_EQ(caps.supportsRenderingPath3, test.path3) << test.shaderLevel << " " << test.renderTargets;
    }
    EXPECT_EQ(readyCalls, 5);
    GlobalCallbacks::Get().Unregister<GlobalList::GraphicsCapsReady>(&CountReady);
}

TEST_F(GraphicsCapsTest, DefaultsTextsAndProgramTypes)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.shaderLevel, 20);
    caps.deviceName = "a device whose name is longer than the short-string buffer";
    caps.extensionsText = "extensions of the device, also longer than the short-string buffer";
    caps.ClearTexts();
    EXPECT_TRUE(caps.deviceName.empty());
    EXPECT_TRUE(caps.extensionsText.empty());

    caps.programTypes[0] = 5;
    caps.programTypes[1] = 9;
    caps.programTypeCount = 1;
    EXPECT_TRUE(caps.SupportsProgramType(5));
    EXPECT_FALSE(caps.SupportsProgramType(9));  // past the count
    caps.programTypeCount = 1000;               // a count past the list reads only the list
    EXPECT_TRUE(caps.SupportsProgramType(9));
    EXPECT_FALSE(caps.SupportsProgramType(77));
}

}  // namespace
