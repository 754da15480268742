/*
 * Checks a table that maps a path, compared without ASCII case, to the first replacement given for
 * it until an empty one removes the entry, and that turns a path without an entry into its
 * absolute form.
 */
#include "serialize/object_store_path_remap_table.h"

#include <gtest/gtest.h>

#include "files/file_system.h"

TEST(ObjectStorePathRemapTableTest, TheFirstReplacementStaysUntilRemovedWhateverTheCase)
{
    PathRemapTable remaps;
    remaps.SetPathRemap("Resources/Builtin.file", "/engine/first.file");
    remaps.SetPathRemap("resources/builtin.FILE", "/engine/second.file");
    EXPECT_EQ(remaps.Size(), 1u);
    EXPECT_EQ(remaps.RemapPath("RESOURCES/BUILTIN.FILE"), "/engine/first.file");

    remaps.SetPathRemap("resources/BUILTIN.file", "");
    EXPECT_FALSE(remaps.HasRemap("Resources/Builtin.file"));
    remaps.SetPathRemap("Resources/Builtin.file", "");  // nothing left to remove
    remaps.SetPathRemap("Resources/Builtin.file", "/engine/second.file");
    EXPECT_EQ(remaps.RemapPath("Resources/Builtin.file"), "/engine/second.file");
}

TEST(ObjectStorePathRemapTableTest, LookupsFindEverySortedEntryAndMissesResolveThroughTheFileSystem)
{
    PathRemapTable remaps;
    // The keys arrive unsorted and in mixed case, so every insertion has to find its place for the
    // later lookups to work.
    const char* const paths[] = {"m", "B", "z", "a", "Y", "c"};
    for (const char* path : paths)
        remaps.SetPathRemap(path, CoreString("/to/") + path);
    for (const char* path : paths) {
        EXPECT_TRUE(remaps.HasRemap(path)) << path;
        EXPECT_EQ(remaps.RemapPath(path), CoreString("/to/") + path);
    }
    EXPECT_FALSE(remaps.HasRemap("d"));

    // The hits above run before the file system exists; it is created for the miss, which resolves
    // through it.
    FileSystem::Create();
    const CoreString missed = remaps.RemapPath("Library/other.file");
    EXPECT_EQ(missed, PathToAbsolute("Library/other.file"));
    EXPECT_NE(missed, "Library/other.file");
    FileSystem::Destroy();
}
