// The capability record: the two derived rendering-path flags and list 14, the texts that
// device destruction empties, and the program-type list.

#include "graphics/graphics_caps.h"

#include <gtest/gtest.h>

#include <string>

#include "core/startup/global_callbacks.h"
#include "math/color_space.h"

namespace {

// The callback is a plain function without arguments, so its count lives at file level and SetUp
// resets it.
int32_t readyCalls = 0;
void CountReady() { ++readyCalls; }

// The capability record is the process's: each test puts back the record it found.
class GraphicsCapsTest : public ::testing::Test {
protected:
    void SetUp() override { readyCalls = 0; }
    // Copies the whole record back, so a test may change any field without undoing it. State
    // outside the record, such as the active colour space, is not covered.
    void TearDown() override { GetGraphicsCaps() = saved; }
    // Initialised when the fixture is constructed, which GoogleTest does anew for each test,
    // before SetUp and the test body can touch the record.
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
    // Path 2 needs shader level 30 and the flag: 29 with the flag fails, and so does 30 without
    // it. Path 3 needs path 2 and four render targets: four give 1 and 1, three give 1 and 0, and
    // level 50 with one target still gives 1 and 0.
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
    // Five rows, so FinishSetup raises the list once per call, also when both paths come out as 0.
    EXPECT_EQ(readyCalls, 5);
    GlobalCallbacks::Get().Unregister<GlobalList::GraphicsCapsReady>(&CountReady);
}

// The fields are those of a row that turns on both paths in the test above, so the version is what
// turns them off.
TEST_F(GraphicsCapsTest, APlatformVersionBelow450DisablesBothPaths)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.shaderLevel = 30;
    caps.pathTwoFlag = 1;
    caps.maxRenderTargets = 4;
    caps.FinishSetupWithVersion(300);
    EXPECT_EQ(caps.supportsRenderingPath2, 0);
    EXPECT_EQ(caps.supportsRenderingPath3, 0);
    // The paths are worked out again from the input fields, so the earlier 0 does not stick. The
    // limit itself, 450, is enough.
    caps.FinishSetupWithVersion(450);
    EXPECT_EQ(caps.supportsRenderingPath3, 1);
}

TEST_F(GraphicsCapsTest, MinimumRequirementsAnswerTheFirstRuleThatFires)
{
    struct Case {
        const char* what;
        int32_t kind;
        int32_t colorSpace;
        uint8_t linear;
        int32_t level;
        int32_t major;
        int32_t minor;
        uint16_t firstVersion;
        uint16_t secondVersion;
        const char* expected;  // a part of the message; null: passes
    };
    // The version rows sit on both sides of a limit, as with 3.1 and 3.0 for kind 17. In the
    // linear row version 4.5 is high enough, so the colour rule is what fires. Kind 1 prints its
    // second version as high byte, dot, low byte: 0x1FF is below 0x200 and reads 1.255.
    const Case cases[] = {
        {"kind 4 ignores the colour space", 4, ColorSpace::Linear, 0, 0, 0, 0, 0, 0x200, nullptr},
        {"linear space without support", 17, ColorSpace::Linear, 0, 0, 4, 5, 0, 0, "linear colour space"},
        {"kind 17 at 3.1", 17, ColorSpace::Gamma, 0, 0, 3, 1, 0, 0, nullptr},
        {"kind 17 at 3.0", 17, ColorSpace::Gamma, 0, 0, 3, 0, 0, 0, "3.0; 3.1"},
        {"level 2 at 0.0 is undetermined", 8, ColorSpace::Gamma, 0, 2, 0, 0, 0, 0, "could not be determined"},
        {"level 2 at 2.0", 11, ColorSpace::Gamma, 0, 2, 2, 0, 0, 0, "3.0 or later"},
        {"level 1 at 1.9", 8, ColorSpace::Gamma, 0, 1, 1, 9, 0, 0, "2.0 or later"},
        {"level 4 at 3.0", 8, ColorSpace::Gamma, 0, 4, 3, 0, 0, 0, "3.1 or later"},
        {"level 5 passes", 8, ColorSpace::Gamma, 0, 5, 0, 0, 0, 0, nullptr},
        {"kind 1 versions 0 and 0x200", 1, ColorSpace::Gamma, 0, 0, 0, 0, 0, 0x200, nullptr},
        {"kind 1 first version 0x100", 1, ColorSpace::Gamma, 0, 0, 0, 0, 0x100, 0x300, "program model 3.0"},
        {"kind 1 second version 0x1FF", 1, ColorSpace::Gamma, 0, 0, 0, 0, 0, 0x1FF, "program model 1.255"},
    };
    // The active colour space is kept outside the capability record, so the fixture does not put
    // it back and the test must.
    const int32_t savedSpace = ColorSpace::GetActive();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.deviceName = "Test GPU";
    // Kind 1's feature rules pass, so its cases test only the version rule.
    caps.requiredProgramFlag = 1;
    caps.capabilityBitsA = 1u << 2;
    caps.capabilityBitsB = 1u << 8;
    caps.capabilityBitsC = 1u << 8;
    for (const Case& test : cases) {
        ColorSpace::SetActive(test.colorSpace);
        caps.supportsLinearColorSpace = test.linear;
        caps.deviceLevel = test.level;
        caps.apiVersionMajor = test.major;
        caps.apiVersionMinor = test.minor;
        caps.firstProgramVersion = test.firstVersion;
        caps.secondProgramVersion = test.secondVersion;
        const CoreString message = caps.CheckMinimumRequirementsFor(test.kind);
        if (test.expected == nullptr) {
            EXPECT_TRUE(message.empty()) << test.what << ": " << message.c_str();
        } else {
            EXPECT_NE(std::string(message.c_str()).find(test.expected), std::string::npos)
                << test.what << ": " << message.c_str();
            // The device name belongs in the message whichever rule fired.
            EXPECT_NE(std::string(message.c_str()).find("Test GPU"), std::string::npos) << test.what;
        }
    }
    // The last row left 0x1FF here, which fails by itself. With 0x200 the version rule passes, and
    // a message below can come only from the feature just cleared.
    caps.secondProgramVersion = 0x200;
    uint32_t* bits[] = {&caps.capabilityBitsA, &caps.capabilityBitsB, &caps.capabilityBitsC};
    for (uint32_t* word : bits) {
        // Kept and put back in each round, so one word at a time is missing and each proves its
        // own rule.
        const uint32_t keep = *word;
        *word = 0;
        EXPECT_FALSE(caps.CheckMinimumRequirementsFor(1).empty());
        *word = keep;
    }
    // The three words are whole again, so this failure belongs to the flag alone.
    caps.requiredProgramFlag = 0;
    EXPECT_FALSE(caps.CheckMinimumRequirementsFor(1).empty());
    ColorSpace::SetActive(savedSpace);
}

TEST_F(GraphicsCapsTest, DefaultsTextsAndProgramTypes)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // These are the values of a record no device has filled, so they hold here only while tests
    // that ran earlier put theirs back.
    EXPECT_EQ(caps.shaderLevel, 20);
    EXPECT_EQ(caps.tier, 2);
    EXPECT_EQ(caps.maxTextureParameters, 8);
    EXPECT_EQ(caps.maxUAVParameters, 0);
    // Texts this long are stored on the heap, so clearing them has an allocation to deal with as
    // well as a length.
    caps.deviceName = "a device whose name is longer than the short-string buffer";
    caps.extensionsText = "extensions of the device, also longer than the short-string buffer";
    caps.ClearTexts();
    EXPECT_TRUE(caps.deviceName.empty());
    EXPECT_TRUE(caps.extensionsText.empty());

    caps.programTypes[0] = 5;
    // Written beyond the count of 1 on purpose: the entry is in the array but not yet part of the
    // list.
    caps.programTypes[1] = 9;
    caps.programTypeCount = 1;
    EXPECT_TRUE(caps.SupportsProgramType(5));
    EXPECT_FALSE(caps.SupportsProgramType(9));  // past the count
    caps.programTypeCount = 1000;               // a count past the list reads only the list
    EXPECT_TRUE(caps.SupportsProgramType(9));
    EXPECT_FALSE(caps.SupportsProgramType(77));
}

}  // namespace
