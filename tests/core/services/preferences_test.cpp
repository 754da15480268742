/*
 * Checks typed preferences on top of a store that knows only text. The fixture fills the write,
 * read and select slots with fakes over one map, and chosenStore decides which store the next
 * access uses. Booleans and integers pass through the same text, so a test can write raw text and
 * read it back typed. TearDown empties the slots, which the tests without a fixture rely on.
 */
#include "core/services/preferences.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "core/services/process_service_slots.h"

namespace {

// A store in memory: (store name, key) to value.
std::map<std::pair<std::string, std::string>, std::string> stored;
int32_t chosenStore = 0;

bool FakeWrite(const char* storeName, const char* key, const char* value)
{
    stored[{storeName, key}] = value;
    return true;
}

// A missing key just gives the default, so from one read a caller cannot tell it from a stored
// text equal to that default.
void FakeRead(CoreString& out, const char* storeName, const char* key, const char* defaultValue)
{
    const auto found = stored.find({storeName, key});
    out = found != stored.end() ? found->second.c_str() : defaultValue;
}

int32_t FakeSelect() { return chosenStore; }

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stored.clear();
        chosenStore = 0;
        GetPreferenceStoreSlots() = {&FakeWrite, &FakeRead, &FakeSelect};
    }
    void TearDown() override { GetPreferenceStoreSlots() = {}; }
};

TEST_F(PreferencesTest, BoolsRoundTripWhateverTheDefault)
{
    for (const bool flag : {true, false}) {
        ASSERT_TRUE(Preferences::SetBool("switch", flag));
        // Reads with both defaults, because where the default equals the flag a failed read would
        // pass unnoticed.
        EXPECT_EQ(Preferences::GetBool("switch", true), flag);
        EXPECT_EQ(Preferences::GetBool("switch", false), flag);
    }
    EXPECT_EQ(Preferences::GetText("switch"), "no");
}

TEST_F(PreferencesTest, OnlyTheExactWordsReadAsBools)
{
    const char* const notWords[] = {"yes ", "Yes", "no\n", "ye", "", "1", "true"};
    for (const char* text : notWords) {
        ASSERT_TRUE(Preferences::SetText("switch", text));
        EXPECT_TRUE(Preferences::GetBool("switch", true)) << "'" << text << "'";
        EXPECT_FALSE(Preferences::GetBool("switch", false)) << "'" << text << "'";
    }
    EXPECT_TRUE(Preferences::GetBool("missing", true));
    EXPECT_EQ(Preferences::GetText("missing"), "");
}

TEST_F(PreferencesTest, ThePlatformChoosesTheStoreOnEveryAccess)
{
    chosenStore = 1;
    ASSERT_TRUE(Preferences::SetText("key", "second"));
    EXPECT_EQ((stored[{"batch-preferences", "key"}]), "second");
    chosenStore = 0;
    EXPECT_EQ(Preferences::GetText("key"), "");
    ASSERT_TRUE(Preferences::SetText("key", "first"));
    EXPECT_EQ((stored[{"user-preferences", "key"}]), "first");
    chosenStore = 5;  // out of range: the first store
    EXPECT_EQ(Preferences::GetText("key"), "first");
}

TEST(PreferencesWithoutStoreTest, WritesFailAndReadsGiveTheDefault)
{
    EXPECT_FALSE(Preferences::SetText("key", "value"));
    EXPECT_FALSE(Preferences::SetBool("key", true));
    EXPECT_EQ(Preferences::GetText("key"), "");
    EXPECT_TRUE(Preferences::GetBool("key", true));
}

TEST_F(PreferencesTest, NullTextsAreRefused)
{
    // The refusal must come before the store is called: the fake builds std::string objects from
    // these pointers, which null does not allow.
    EXPECT_FALSE(Preferences::SetText(nullptr, "value"));
    EXPECT_FALSE(Preferences::SetText("key", nullptr));
    EXPECT_EQ(Preferences::GetText(nullptr), "");
    EXPECT_TRUE(stored.empty());
}

TEST_F(PreferencesTest, IntegersAreDecimalTextAndOnlyWholeNumbersReadBack)
{
    // The minimum is written as a subtraction because 2147483648 does not fit an int: the negated
    // literal would have a wider type, and the list would mix types.
    for (const int32_t value : {0, -5, 2147483647, -2147483647 - 1}) {
        ASSERT_TRUE(Preferences::SetInt("level", value));
        EXPECT_EQ(Preferences::GetInt("level", 77), value);
    }
    ASSERT_TRUE(Preferences::SetInt("level", -42));
    EXPECT_EQ(Preferences::GetText("level"), "-42");

    // 2147483648 is one above the int32_t maximum and must give the default 77 instead of wrapping
    // to a negative number.
    const char* const notIntegers[] = {"", "3 ", " 3", "3x", "+", "2147483648", "yes", "0x10"};
    for (const char* text : notIntegers) {
        ASSERT_TRUE(Preferences::SetText("level", text));
        EXPECT_EQ(Preferences::GetInt("level", 77), 77) << "'" << text << "'";
    }
    EXPECT_EQ(Preferences::GetInt("missing", -1), -1);
}

TEST_F(PreferencesTest, HasKeyTellsAnEmptyValueFromAMissingKey)
{
    EXPECT_FALSE(Preferences::HasKey("key"));
    ASSERT_TRUE(Preferences::SetText("key", ""));
    EXPECT_TRUE(Preferences::HasKey("key"));
    // A stored "0" reads as "0" under both defaults, while a missing key reads as "0" and then
    // "1". One probe alone would take a value equal to its default for a missing key.
    for (const char* value : {"0", "1"}) {  // values equal to either probe default
        ASSERT_TRUE(Preferences::SetText("other", value));
        EXPECT_TRUE(Preferences::HasKey("other")) << value;
    }
    chosenStore = 1;  // keys live per store
    EXPECT_FALSE(Preferences::HasKey("key"));
    EXPECT_FALSE(Preferences::HasKey(nullptr));
}

TEST(PreferencesWithoutStoreTest, IntegersFailAndReadTheDefault)
{
    EXPECT_FALSE(Preferences::SetInt("key", 4));
    EXPECT_EQ(Preferences::GetInt("key", 9), 9);
    EXPECT_FALSE(Preferences::HasKey("key"));
}

}  // namespace
