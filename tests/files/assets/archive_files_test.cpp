/*
 * Checks how an archive path becomes a companion name and path, and how a list of files is closed
 * through the installed store. The name test is a plain table with no setup, while the closing
 * test depends on static state in the fake store, which is read after the store has been
 * uninstalled.
 */
#include "files/assets/archive_files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/files/assets/asset_archive_test_support.h"

TEST(ArchiveFilesTest, CompanionNamesFollowThePrefixOfThePath)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"CAB-0123abcd", "CAB-0123abcd/"},
        {"BuildPlayer-Level1", "BuildPlayer-Level1/"},
        {"assets/scenes/level1.scene", "level1/"},
        {"assets/readme", "readme/"},
        {"cab-0123abcd", ""},  // prefixes compare exactly
        {"other/CAB-0123", ""},
        {"", ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(DeriveCompanionFileName(row.path), row.name) << row.path;
        // An empty name still gives the bare root, so other/CAB-0123 answers "archive:/": the
        // prefix has to open the path.
        EXPECT_EQ(DeriveCompanionPath(row.path), CoreString("archive:/") + row.name) << row.path;
    }
}

TEST(ArchiveFilesTest, UnloadFilesClosesEachFileInOrderWithItsDeletedList)
{
    const CoreString paths[] = {"archive:/CAB-1/CAB-1", "archive:/CAB-1/CAB-1.resource"};
    UnloadFiles(paths);  // without a store: nothing
    FakeArchiveStore::Install();
    UnloadFiles(paths);
    FakeArchiveStore::Uninstall();
    const std::vector<std::pair<std::string, bool>> expected = {{"archive:/CAB-1/CAB-1", true},
                                                                {"archive:/CAB-1/CAB-1.resource", true}};
    EXPECT_EQ(FakeArchiveStore::closedFiles, expected);
}
