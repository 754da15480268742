#include "core/text/path_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace {

struct PathCase {
    std::string_view path;
    std::string_view expected;
};

void ExpectAll(CoreString (*operation)(std::string_view), std::initializer_list<PathCase> cases)
{
    for (const PathCase& c : cases)
        EXPECT_EQ(operation(c.path), c.expected) << "'" << c.path << "'";
}

}  // namespace

TEST(PathUtilities, GetDirectorySkipsTrailingSeparatorsAndKeepsTheRoot)
{
    ExpectAll(PathGetDirectory, {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/a", "/"}, {"//a//", "/"},
        {"a", ""}, {"", ""}, {"///", ""}, {"a\\b", ""},
    });
    ExpectAll(PathGetDirectoryAnySeparator, {{"a\\b\\c", "a\\b"}, {"a/b\\c", "a/b"}, {"\\a", "/"}});
}

TEST(PathUtilities, ExtensionAndFileName)
{
    ExpectAll(PathGetExtension, {
        {"dir.x/file", ""}, {"archive.tar.gz", "gz"}, {"file.", ""}, {".hidden", "hidden"}, {"noext", ""},
    });
    ExpectAll(PathDeleteExtension, {
        {"dir.x/file", "dir.x/file"}, {"a/b.c.d", "a/b.c"}, {"noext", "noext"}, {"file.", "file"},
    });
    ExpectAll(PathGetFileName, {{"a/b/", ""}, {"name", "name"}, {"a/b/c.txt", "c.txt"}});
    ExpectAll(PathGetFileNameWithoutExtension, {{"dir.x/file.tar.gz", "file.tar"}, {"dir.x/file", "file"}});
    ExpectAll(PathAfterFirstSeparator, {{"a/b/c", "b/c"}, {"abc", ""}, {"/x", "x"}});

    const char text[] = "a/b/c/d";
    EXPECT_STREQ(PathLastComponent(text, std::strlen(text)), "d");
    EXPECT_STREQ(PathLastComponent(text, 4), "c/d");   // the last '/' within the first 4
    EXPECT_EQ(PathLastComponent(text, 1), text);
}

TEST(PathUtilities, JoinConsidersOneSeparatorOnEachSide)
{
    const struct {
        std::string_view a;
        std::string_view b;
        std::string_view expected;
    } cases[] = {
        {"a", "", "a"}, {"", "b", "b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"},
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"x//", "/y", "x//y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathJoin(c.a, c.b), c.expected) << c.a << " + " << c.b;
    EXPECT_EQ(PathJoinBackslash("a\\", "\\b"), "a\\b");
    EXPECT_EQ(PathJoinBackslash("a/", "b"), "a/\\b");

    EXPECT_EQ(PathAppend("library", "so"), "library.so");
    EXPECT_EQ(PathAppend("library/", "so"), "library/.so");
    EXPECT_EQ(PathAppend("library", ""), "library");
}

TEST(PathUtilities, StripSingleLeadingSlash)
{
    ExpectAll(PathStripSingleLeadingSlash, {{"/", "/"}, {"//x", "//x"}, {"/x", "x"}, {"x", "x"}, {"", ""}});
}

TEST(PathUtilities, RebaseReplacesTheOldBase)
{
    const struct {
        std::string_view path;
        std::string_view oldBase;
        std::string_view newBase;
        std::string_view expected;
    } cases[] = {
        {"data/textures/a.png", "data", "cache", "cache/textures/a.png"},
        {"data\\textures\\a.png", "data/", "C:\\cache", "C:/cache/textures/a.png"},
        {"data/x", "data/x", "new", "new"},
        {"da", "data/long/base", "new", "new"},   // shorter than the old base: nothing read past it
        {"data/x", "", "", "data/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathRebase(c.path, c.oldBase, c.newBase), c.expected) << c.path;
}

TEST(PathUtilities, SkipPathPrefixThenSeparators)
{
    const char path[] = "/data/folder/\\/file.txt";
    EXPECT_STREQ(SkipPathPrefix(path, "/data/folder", 12, true), "file.txt");
    EXPECT_STREQ(SkipPathPrefix(path, "folder", 6, true), path);
    EXPECT_STREQ(SkipPathPrefix(path, "folder", 6, false), "file.txt");
    EXPECT_STREQ(SkipPathPrefix(path, "/data/folderXYZ", 12, true), "file.txt");   // only prefixLength bytes count
    EXPECT_STREQ(SkipPathPrefix(path, "missing", 7, false), path);
    EXPECT_STREQ(SkipPathPrefix("/d", "/data", 5, true), "/d");
}

TEST(PathUtilities, SeparatorsInPlace)
{
    CoreString path("a/b\\c/d");
    PathToBackslashes(path);
    EXPECT_EQ(path, "a\\b\\c\\d");
    NormalizePathSeparators(path);
    EXPECT_EQ(path, "a/b/c/d");

    char text[] = "x\\y\\z";
    BackslashesToSlashes(text);
    EXPECT_STREQ(text, "x/y/z");
}

TEST(PathUtilities, PlainSegmentsOnly)
{
    const struct {
        std::string_view path;
        bool plain;
    } cases[] = {
        {"a", true}, {"a/b.c/d", true}, {"a./.b", true}, {"...", true},
        {"", false}, {"/a", false}, {"a/", false}, {"a//b", false}, {".", false}, {"a/../b", false}, {"a/.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathHasOnlyPlainSegments(c.path), c.plain) << c.path;
}
