// The key code table, KeyNameMap and the joystick button names.

#include "runtime/key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class KeyNamesTest : public ::testing::Test {
protected:
    void SetUp() override { KeyNameMap::Create(); }
    void TearDown() override { KeyNameMap::Destroy(); }
};

}  // namespace

// Every named code maps back to itself, so a key stored by name reads back as the same code.
TEST_F(KeyNamesTest, EveryNamedCodeRoundTripsThroughItsName)
{
    std::set<std::string> names;
    int32_t named = 0;
    for (KeyCode code = 1; code < KeyCodeCount; ++code) {
        const CoreString name = KeyCodeToName(code);
        if (name.empty())
            continue;
        ++named;
        names.insert(std::string(name));
        EXPECT_EQ(KeyNameToCode(name), code) << name;
    }
    EXPECT_EQ(size_t(named), names.size());
    EXPECT_GT(named, 300);
    EXPECT_EQ(KeyNameToCode(KeyCodeToName('a')), 'a');
    EXPECT_EQ(KeyCodeToName('A'), "");  // letters are named once, in lower case
}

TEST_F(KeyNamesTest, CodesOutsideTheTableAndUnknownNamesGiveNothing)
{
    for (const KeyCode code : {0, -1, 570, 1 << 30})
        EXPECT_EQ(KeyCodeToName(code), "") << code;
    for (const char* name : {"", "no such key", "Space", "joystick 12 button 0", "joystick button 20"})
        EXPECT_EQ(KeyNameToCode(name), 0) << name;
    KeyNameMap::Destroy();
    EXPECT_EQ(KeyNameMap::Get(), nullptr);
    EXPECT_EQ(KeyNameToCode(KeyCodeToName('a')), 0);
    KeyNameMap::Destroy();  // a second destroy finds nothing to free
}

TEST_F(KeyNamesTest, MouseAndJoystickButtonsHaveTheirCodeRanges)
{
    for (int32_t button = 0; button < MouseButtonCount; ++button)
        EXPECT_FALSE(KeyCodeToName(FirstMouseButtonKey + button).empty());
    struct Case {
        int32_t joystick;
        int32_t button;
        KeyCode code;
    };
    const Case cases[] = {{0, 0, 330}, {0, 19, 349}, {1, 0, 350}, {1, 19, 369}, {2, 0, 370}, {11, 19, 569},
                          {12, 0, 0},  {0, 20, 0},   {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(JoystickButtonToKeyCode(c.joystick, c.button), c.code) << c.joystick << "/" << c.button;
        if (c.code != 0) {
            EXPECT_EQ(FormatJoystickButtonName(c.joystick, c.button), KeyCodeToName(c.code));
        }
    }
    EXPECT_NE(FormatJoystickButtonName(0, 3), FormatJoystickButtonName(1, 3));
    EXPECT_LE(FormatJoystickButtonName(-2147483647, -2147483647).size(), 99u);
}

// A name shared by two codes maps to the later code.
TEST_F(KeyNamesTest, BuildLetsTheLaterCodeOfANameWin)
{
    KeyNameMap::Map map;
    KeyNameMap::Build(map);
    KeyCode lastUnnamed = 0;
    for (KeyCode code = 0; code < KeyCodeCount; ++code) {
        if (KeyCodeToName(code).empty())
            lastUnnamed = code;
    }
    EXPECT_EQ(map.at(""), lastUnnamed);
    EXPECT_EQ(map.at("space"), 32);
}
