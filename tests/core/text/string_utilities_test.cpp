#include "core/text/string_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace {

CoreStringVector Strings(std::initializer_list<std::string_view> items)
{
    CoreStringVector result;
    for (std::string_view item : items)
        result.emplace_back(item);
    return result;
}

}  // namespace

TEST(StringUtilities, LowerCaseFoldsAsciiLettersOnly)
{
    EXPECT_EQ(StringToLower("AbC-XYZ@[`"), "abc-xyz@[`");
    EXPECT_EQ(StringToLowerAscii("\xC3\x89T\xC3\x89 \x80\xFF"), "\xC3\x89t\xC3\x89 \x80\xFF");
}

TEST(StringUtilities, ReplaceAllScansLeftToRightAndNeverRescans)
{
    const struct {
        std::string_view text;
        std::string_view find;
        std::string_view replacement;
        std::string_view expected;
    } cases[] = {
        {"a.b.c", ".", "/", "a/b/c"},      // one character each: in place
        {"aaaa", "aa", "a", "aa"},
        {"abab", "ab", "abab", "abababab"},
        {"xyz", "", "q", "xyz"},
        {"one two two", "two", "", "one  "},
        {"nothing", "zz", "y", "nothing"},
    };
    for (const auto& c : cases) {
        CoreString text(c.text);
        StringReplaceAll(text, c.find, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text;
    }
    CoreString text("a-b-c");
    StringReplaceAll(text, "-", "--");
    EXPECT_EQ(text, "a--b--c");
}

TEST(StringUtilities, TrimAndJoin)
{
    EXPECT_EQ(StringTrim("  \tword word\n ", " \t\n"), "word word");
    EXPECT_EQ(StringTrim("xxxx", "x"), "");
    EXPECT_EQ(StringTrim("", "x"), "");
    EXPECT_EQ(StringTrim("abc", ""), "abc");

    EXPECT_EQ(JoinWithSeparator("a", ", ", "b"), "a, b");
    EXPECT_EQ(JoinWithSeparator("", ", ", "b"), "b");
    EXPECT_EQ(JoinWithSeparator("a", ", ", ""), "a");

    EXPECT_EQ(ConcatCStrings("ab", "cd"), "abcd");
    EXPECT_EQ(ConcatCStrings(nullptr, "cd"), "cd");
    EXPECT_EQ(ConcatStringCString(CoreString("ab"), "cd"), "abcd");
    EXPECT_EQ(String::Concat("ab", CoreString("cd")), "abcd");
}

TEST(StringUtilities, SplitByCharSkipsEmptyPiecesAndKeepsTheRemainder)
{
    const struct {
        std::string_view text;
        int32_t maxParts;
        std::initializer_list<std::string_view> expected;
    } cases[] = {
        {"a;;b;c", 2, {"a", ";b;c"}},
        {"a;;b;c", 0, {"a", "b", "c"}},
        {"a;;b;c", -1, {"a", "b", "c"}},
        {"a;;b;c", 1, {"a;;b;c"}},
        {";;a;b", 2, {"a", "b"}},
        {"a;", 2, {"a"}},
        {";;;", 0, {}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        CoreStringVector out = Strings({"kept"});
        SplitByChar(c.text, ';', out, c.maxParts);
        CoreStringVector expected = Strings({"kept"});
        for (std::string_view piece : c.expected)
            expected.emplace_back(piece);
        EXPECT_EQ(out, expected) << c.text << " / " << c.maxParts;
    }
}

TEST(StringUtilities, StringSplitGivesOnlyNonEmptyPieces)
{
    const char text[] = ",a,,b,";
    EXPECT_EQ(StringSplit(text, std::strlen(text), ','), Strings({"a", "b"}));
    EXPECT_EQ(StringSplit(text, 2, ','), Strings({"a"}));   // only the first length bytes
}

TEST(StringUtilities, ComparesAsUnsignedBytes)
{
    EXPECT_EQ(StringCompareNoCase("Abc", "aBC"), 0);
    EXPECT_NE(StringCompare("Abc", "aBC"), 0);
    EXPECT_EQ(StringCompare("abc", "abc"), 0);
    EXPECT_EQ(StringCompare("abd", "abc"), 1);
    EXPECT_LT(StringCompare("ab", "abc"), 0);
    EXPECT_GT(StringCompare("\xE9", "e"), 0);
    EXPECT_GT(StringCompare("[", "A"), 0);
    EXPECT_LT(StringCompareNoCase("[", "A"), 0);   // 'A' folds to 'a', which lies after '['

    EXPECT_EQ(StringCompareNoCaseN("HELLO there", "hello world", 6), 0);
    EXPECT_NE(StringCompareNoCaseN("HELLO there", "hello world", 7), 0);
    EXPECT_LT(StringCompareNoCaseN("ab", "abc", 5), 0);
}

TEST(StringUtilities, StartsWithAndEndsWith)
{
    EXPECT_TRUE(StringStartsWith("prefix-rest", "prefix"));
    EXPECT_TRUE(StringStartsWith("anything", ""));
    EXPECT_FALSE(StringStartsWith("pre", "prefix"));
    EXPECT_FALSE(StringStartsWith("Prefix", "prefix"));
    EXPECT_TRUE(StringStartsWithNoCase("Prefix", "prEFIX"));

    // The text sits in a block of exactly its size: no byte before or after it is readable.
    const std::unique_ptr<char[]> text(new char[3]{'a', 'b', 'c'});
    EXPECT_FALSE(StringEndsWith(text.get(), 3, "zzabc", 5));
    EXPECT_FALSE(StringEndsWithNoCase(text.get(), 3, "ZZABC", 5));
    EXPECT_TRUE(StringEndsWith(text.get(), 3, "bc", 2));
    EXPECT_TRUE(StringEndsWith(text.get(), 3, "abc", 3));
    EXPECT_TRUE(StringEndsWith(text.get(), 3, "", 0));
    EXPECT_FALSE(StringEndsWith(text.get(), 3, "BC", 2));
    EXPECT_TRUE(StringEndsWithNoCase(text.get(), 3, "BC", 2));
}
