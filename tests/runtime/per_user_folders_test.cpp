/*
 * Checks how a company and a product name become a two-part folder below a base, in numbered
 * cleaning variants. Lookup goes through the variants for a folder that exists, and creation falls
 * back to variant 3 when none does. Candidates pass a name check first, so that no name can lead
 * back to the base or out of it. The remaining tests cover the base folders taken from the
 * environment and the equality of file ranges.
 */
#include "runtime/per_user_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "files/file_data_range.h"
#include "files/file_system.h"
#include "runtime/user_base_folders.h"

namespace {

// Goes through c_str(), so anything behind a NUL byte would be missing from the result.
std::string Text(const CoreString& text) { return std::string(text.c_str()); }

TEST(PerUserFolders, VariantsCleanTheNamesAsTheyDid)
{
    struct Case {
        std::string_view company;
        std::string_view product;
        int32_t variant;
        std::string_view name;
    };
    // Variant 0 looks at the original bytes and overwrites the follower of each offending one: in
    // x C3 A9 y, C3 turns A9 into "_" and A9 turns y into "_". Variant 1 replaces the two bytes
    // themselves, variant 3 keeps them. Variant 2 cleans the company only.
    const Case cases[] = {
        {"a.b", "c:d", 3, "a_b/c_d"},
        {"a.b", "c:d", 2, "a_b/c:d"},
        {"ab.d", "p", 0, "ab._/p"},       // the character after the offending one
        {"abc.", "p", 0, "abc./p"},       // an offending last character changes nothing
        {"x\xC3\xA9y", "p", 0, "x\xC3__/p"},
        {"x\xC3\xA9y", "p", 1, "x__y/p"},
        {"x\xC3\xA9y", "p", 3, "x\xC3\xA9y/p"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(PerUserFolderNameOf(c.company, c.product, c.variant)), c.name) << c.variant << " " << c.name;
}

class PerUserFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into the buffer, so base can only be set after it.
        ASSERT_NE(mkdtemp(buffer), nullptr);
        base = buffer;
        FileSystem::Create();
    }
    void TearDown() override
    {
        // The deletion goes through FileSystem and therefore has to come before Destroy.
        FileSystem::DeleteRecursive(buffer);
        FileSystem::Destroy();
    }
    char buffer[64] = "/tmp/per_user_folders_test_XXXXXX";
    std::string base;
};

TEST_F(PerUserFolderTest, AnExistingOlderVariantIsFoundAndNothingIsCreated)
{
    // Variant 0 names "a!_", variant 1 "a_b", variant 3 "a!b".
    ASSERT_TRUE(FileSystem::CreateDirectoryRecursive((base + "/a_b/p").c_str()));
    EXPECT_EQ(Text(FindOrCreatePerUserFolder(base, "a!b", "p")), base + "/a_b/p");
    EXPECT_FALSE(FileSystem::Exists((base + "/a!b").c_str()));
    EXPECT_FALSE(FileSystem::Exists((base + "/a!_").c_str()));

    // Nothing there: variant 3 is created with its parents.
    EXPECT_EQ(Text(FindOrCreatePerUserFolder(base, "n.w", "q")), base + "/n_w/q");
    EXPECT_TRUE(FileSystem::IsDirectory((base + "/n_w/q").c_str()));
    // An empty base gives an empty path instead of a folder relative to the working directory.
    EXPECT_EQ(Text(FindOrCreatePerUserFolder("", "n.w", "q")), "");
}

TEST_F(PerUserFolderTest, CandidatesWithDotSegmentsAreSkipped)
{
    // Variant 2 leaves the product as it is: "c/.." would name the base itself, which exists.
    ASSERT_TRUE(FileSystem::CreateDirectoryRecursive((base + "/c").c_str()));
    CoreString found;
    // On failure the output still holds the path of variant 3, where ".." has been cleaned to
    // "__".
    EXPECT_FALSE(FindExistingPerUserFolder(base, "c", "..", found));
    EXPECT_EQ(Text(found), base + "/c/__");

    for (std::string_view name : {"a/..", "a/.", "a/", "/a", "a//b", "..", "a\\..\\b"})
        EXPECT_FALSE(IsSafePerUserFolderName(name)) << name;
    // Dots are refused only when they make up a whole segment.
    EXPECT_TRUE(IsSafePerUserFolderName("a./.b"));

    // A NUL byte ends the path the file system sees: "\0_/x" would find the base itself.
    using namespace std::string_view_literals;
    EXPECT_FALSE(IsSafePerUserFolderName("\0_/x"sv));
    EXPECT_FALSE(IsSafePerUserFolderName("c/\0"sv));
    EXPECT_FALSE(FindExistingPerUserFolder(base, "\0co"sv, "x", found));
    EXPECT_EQ(Text(found), base + "/_co/x");

    // No safe variant at all: nothing is created.
    EXPECT_EQ(Text(FindOrCreatePerUserFolder(base, "", "")), "");
}

TEST(UserBaseFolders, VariablesCountWhenAbsoluteElseHomeElseNothing)
{
    // The text is copied before the loop changes HOME; afterwards the pointer serves only to tell
    // set from unset. The last case leaves HOME unset, so an unset one needs no restoring.
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome != nullptr ? savedHome : "";
    struct Case {
        const char* variable;  // null: unset
        const char* homeValue;
        const char* data;
        const char* config;
    };
    // A relative value counts as unset: "relative" with HOME "/h" gives "/h/.local/share". With
    // neither variable usable the result is empty.
    const Case cases[] = {
        {"/x", "/h", "/x", "/x"},
        {"relative", "/h", "/h/.local/share", "/h/.config"},
        {nullptr, "/h", "/h/.local/share", "/h/.config"},
        {nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            if (c.variable != nullptr)
                setenv(name, c.variable, 1);
            else
                unsetenv(name);
        }
        if (c.homeValue != nullptr)
            setenv("HOME", c.homeValue, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(Text(UserDataHome()), c.data);
        EXPECT_EQ(Text(UserConfigHome()), c.config);
    }
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    if (savedHome != nullptr)
        setenv("HOME", home.c_str(), 1);
}

TEST(FileDataRange, EqualExactlyWhenPathAndBothNumbersAre)
{
    const FileDataRange range{"a/b.res", 16, 32};
    struct Case {
        FileDataRange other;
        bool equal;
    };
    // The text "a/b.res" has 7 characters; the entry of length 8 differs only by a trailing NUL,
    // so sizes have to be compared and not just C strings.
    const Case cases[] = {
        {{"a/b.res", 16, 32}, true},
        {{"a/b.rex", 16, 32}, false},
        {{"a/b.res2", 16, 32}, false},
        {{CoreString("a/b.res\0", 8), 16, 32}, false},
        {{"a/b.res", 17, 32}, false},
        {{"a/b.res", 16, 33}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(range.Equals(c.other), c.equal) << c.other.text.size();
    EXPECT_EQ(Text(ConcatStrings("ab", "cd")), "abcd");
}

}  // namespace
