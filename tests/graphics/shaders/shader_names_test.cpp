// Tag words (case-insensitive, 13 fixed words first) and keywords (256 indices, 28 built-in
// first) with the keyword set's text forms.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_system.h"
#include "tests/support/report_capture.h"

namespace {

// Every test starts with fresh tables and leaves them as it found them (present or not).
class ShaderNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the cleanup, because TearDown needs to know whether tables existed before
        // this test and not whether the test made them.
        hadTables = ShaderNameTable::Exists();
        CleanupShaderSystem();
        InitShaderSystem();
    }
    void TearDown() override
    {
        CleanupShaderSystem();
        // A process that came in with tables gets fresh ones, not its old contents, so names
        // registered earlier may have other indices afterwards.
        if (hadTables)
            InitShaderSystem();
    }
    bool hadTables = false;
};

TEST_F(ShaderNamesTest, TagWordsIgnoreCaseAndTheFixedWordsOwnTheFirstThirteenIndices)
{
    // One length for each fixed word, in index order. A word added to the enumeration without a
    // length here leaves a zero at the end, which fails the size check.
    const size_t lengths[ShaderTagWord::FixedCount] = {9, 12, 15, 6, 8, 12, 4, 5, 14, 20, 15, 13, 9};
    for (int32_t index = 0; index < ShaderTagWord::FixedCount; ++index) {
        EXPECT_EQ(std::string(ShaderFixedTagWords[index]).size(), lengths[index]) << index;
        EXPECT_EQ(ShaderNameToIndex(ShaderFixedTagWords[index]), index);
    }
    EXPECT_EQ(ShaderNameToIndex("order"), ShaderTagWord::Order);
    EXPECT_EQ(ShaderNameToIndex("TRUE"), ShaderTagWord::True);
    // The first word that is not fixed gets index 13, right after the fixed 0 to 12. The second
    // spelling must find that entry: had it taken 14, "Transparent" below could not get it.
    EXPECT_EQ(ShaderNameToIndex("Opaque"), 13);
    EXPECT_EQ(ShaderNameToIndex("OPAQUE"), 13);
    EXPECT_EQ(ShaderNameToIndex("Transparent"), 14);
    // The name comes back in the spelling that registered it, not in the later upper-case one.
    EXPECT_EQ(ShaderIndexToName(13), "Opaque");
    EXPECT_EQ(ShaderIndexToName(99), UnregisteredTagIndexName);
    EXPECT_EQ(std::string(UnregisteredTagIndexName).size(), 13u);
}

TEST_F(ShaderNamesTest, KeywordsTakeIndicesAfterTheBuiltinsAndTheFullTableReportsOnce)
{
    for (int32_t index = 0; index < BuiltinShaderKeywordCount; ++index)
        EXPECT_EQ(ShaderNameTable::Lookup(BuiltinShaderKeywords[index]), index);
    EXPECT_STREQ(ShaderNameTable::GetName(40), "");
    // Lookup registers unknown names in call order, so this fills 28 to 255 and leaves no room. It
    // asserts because one wrong index would make the checks after it meaningless.
    for (int32_t index = BuiltinShaderKeywordCount; index < ShaderKeywordLimit; ++index)
        ASSERT_EQ(ShaderNameTable::Lookup("KEY_" + std::to_string(index)), index);
    ReportCapture reports;
    // 255 is the answer for a full table but also the real index of KEY_255, so the value alone
    // does not tell a caller that the name was refused.
    EXPECT_EQ(ShaderNameTable::Lookup("key_40"), 255) << "keywords keep their case";
    // Drops whatever the lookup of "key_40" reported, so the count below belongs to ONE_TOO_MANY
    // alone.
    reports.Clear();
    EXPECT_EQ(ShaderNameTable::Lookup("ONE_TOO_MANY"), 255);
    ASSERT_EQ(reports.Count(), 1u);
    const std::string& text = reports.Reports()[0].text;
    EXPECT_NE(text.find("256"), std::string::npos);
    EXPECT_NE(text.find("ONE_TOO_MANY"), std::string::npos);
    for (const char* name : {BuiltinShaderKeywords[0], "KEY_100", "KEY_255"})
        EXPECT_NE(text.find(std::string(" ") + name), std::string::npos) << name;
    EXPECT_EQ(ShaderNameTable::Lookup("ONE_TOO_MANY"), 255);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ShaderNamesTest, KeywordSetsReadAndWriteSpaceSeparatedTexts)
{
    ShaderKeywordSet set;
    set.FromString(" ZED  ALPHA ");
    EXPECT_EQ(set.Count(), 2);
    EXPECT_EQ(set.ToString(), "ALPHA ZED");
    // FromString replaces the contents: ZED and ALPHA are gone, not kept beside the new text.
    set.FromString("");
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.ToString(), "");

    // Index 3 names a word that sorts before index 2's; a prefix sorts first.
    ASSERT_LT(std::string(ShaderNameTable::GetName(3)), std::string(ShaderNameTable::GetName(2)));
    ShaderKeywordSet picked;
    picked.Enable(2);
    picked.Enable(3);
    const std::vector<std::string> names = picked.GetNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], ShaderNameTable::GetName(3));
    EXPECT_EQ(picked.ToString(), std::string(ShaderNameTable::GetName(3)) + " " + ShaderNameTable::GetName(2));
    ShaderKeywordSet prefixed;
    prefixed.FromString("FOGGY FOG");
    EXPECT_EQ(prefixed.ToString(), "FOG FOGGY");
    // JoinKeywordNames sorts its input, while JoinWithSpaces keeps the given order.
    EXPECT_EQ(JoinKeywordNames({"b", "a", "ab"}), "a ab b");
    EXPECT_EQ(JoinWithSpaces({"b", "a"}), "b a");
    EXPECT_EQ(JoinWithSpaces({}), "");
    // One bit for each of the 256 indices makes 32 bytes, with no room for other members.
    EXPECT_EQ(sizeof(ShaderKeywordSet), 32u);
}

TEST_F(ShaderNamesTest, ThreadsRegisteringOneNewNameGetOneIndex)
{
    for (int32_t round = 0; round < 10; ++round) {
        const std::string keyword = "THREADED_" + std::to_string(round);
        const std::string word = "ThreadedTag" + std::to_string(round);
        std::vector<int32_t> keywords(6, -1);
        std::vector<int32_t> words(6, -1);
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes it while threads start; each
        // thread writes its own elements, so the vectors need no lock.
        for (size_t thread = 0; thread < keywords.size(); ++thread)
            threads.emplace_back([&, thread] {
                keywords[thread] = ShaderNameTable::Lookup(keyword);
                words[thread] = ShaderNameToIndex(word);
            });
        for (std::thread& thread : threads)
            thread.join();
        for (size_t thread = 0; thread < keywords.size(); ++thread) {
            // Each round may use up one index in each table: round 3 expects 28 + 3 = 31 and 13 +
            // 3 = 16. A name registered twice in a race would also shift the rounds after it.
            EXPECT_EQ(keywords[thread], BuiltinShaderKeywordCount + round);
            EXPECT_EQ(words[thread], ShaderTagWord::FixedCount + round);
        }
    }
}

}  // namespace
