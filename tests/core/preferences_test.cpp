/*
 * Runs Preferences against a store in memory, hooked in through the process-wide store slots.
 * FakeWrite and FakeRead share one map, and FakeSelect answers `chosenStore`, so a test can change
 * stores between two calls. The fixture clears this state and fills the slots before each test,
 * then empties them, which the test without a store depends on.
 */
#include "core/preferences.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "core/process_service_slots.h"

namespace {

// A store in memory: (store name, key) to value.
std::map<std::pair<std::string, std::string>, std::string> stored;
int32_t chosenStore = 0;

bool FakeWrite(const char* storeName, const char* key, const char* value)
{
    stored[{storeName, key}] = value;
    return true;
}

// The default is for a missing key only; a stored empty text comes back as empty.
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
        // Reading with both defaults shows that the stored word decides: a read that fell back
        // would fail one of the two.
        EXPECT_EQ(Preferences::GetBool("switch", true), flag);
        EXPECT_EQ(Preferences::GetBool("switch", false), flag);
    }
    EXPECT_EQ(Preferences::GetText("switch"), "no");
}

TEST_F(PreferencesTest, OnlyTheExactWordsReadAsBools)
{
    // Near misses in case, length or trailing characters. Each counts as no value, so both
    // defaults come back unchanged.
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
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((stored[{"batch-preferences", "key"}]), "second");
    chosenStore = 0;
    // Empty because "second" went to the other store under the same key.
    EXPECT_EQ(Preferences::GetText("key"), "");
    ASSERT_TRUE(Preferences::SetText("key", "first"));
    EXPECT_EQ((stored[{"user-preferences", "key"}]), "first");
    chosenStore = 5;  // out of range: the first store
    EXPECT_EQ(Preferences::GetText("key"), "first");
}

TEST(PreferencesWithoutStoreTest, WritesFailAndReadsGiveTheDefault)
{
    // No fixture here, so the slots are empty.
    EXPECT_FALSE(Preferences::SetText("key", "value"));
    EXPECT_FALSE(Preferences::SetBool("key", true));
    EXPECT_EQ(Preferences::GetText("key"), "");
    EXPECT_TRUE(Preferences::GetBool("key", true));
}

TEST_F(PreferencesTest, NullTextsAreRefused)
{
    EXPECT_FALSE(Preferences::SetText(nullptr, "value"));
    EXPECT_FALSE(Preferences::SetText("key", nullptr));
    EXPECT_EQ(Preferences::GetText(nullptr), "");
    EXPECT_TRUE(stored.empty());
}

}  // namespace
