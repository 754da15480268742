/*
 * Each test builds a small folder tree with a symbolic link in it, points the static lister at
 * chosen roots and compares the whole list it fills. The roots are static state, so they are set
 * before each listing and cleared in TearDown.
 */
#include "platform/fonts/system_font_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class SystemFontFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("font-folders-" + std::to_string(getpid()));
        fs::remove_all(root);
        for (const char* folder : {"tree/b/c", "tree/a", "elsewhere/x"})
            fs::create_directories(root / folder);
        fs::create_directory_symlink(root / "elsewhere", root / "tree/linked");
    }
    void TearDown() override
    {
        SystemFontFolders::SetTreesForTests({});
        fs::remove_all(root);
    }
    CoreString Path(const char* relative) const { return CoreString((root / relative).c_str()); }
    std::vector<CoreString> Listed() const
    {
        std::vector<CoreString> folders;
        SystemFontFolders::List(folders);
        return folders;
    }
    fs::path root;
};

TEST_F(SystemFontFoldersTest, EveryFolderOfEachTreeOnceInNameOrderWithoutFollowingLinks)
{
    // The result shows sorting, as b was made before a. The root tree/b also lies inside tree yet
    // appears once, and neither the missing root nor tree/linked is listed.
    SystemFontFolders::SetTreesForTests({Path("tree"), Path("missing"), Path("tree/b")});
    const std::vector<CoreString> expected = {Path("tree"), Path("tree/a"), Path("tree/b"), Path("tree/b/c")};
    EXPECT_EQ(Listed(), expected);
}

TEST_F(SystemFontFoldersTest, WithoutAReadableTreeTheDefaultFolderStandsAlone)
{
    SystemFontFolders::SetTreesForTests({Path("missing"), Path("also/missing")});
    EXPECT_EQ(Listed(), std::vector<CoreString>{SystemFontFolders::DefaultFolder});
}

}  // namespace
