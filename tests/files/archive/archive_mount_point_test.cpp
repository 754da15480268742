/*
 * Tests the mount point that serves paths under the "archive:/" prefix from registered archives
 * and from a table of redirected names. A path loses its prefix, is looked up in the name table,
 * and otherwise goes to the registry. The handler stays mounted while an archive is registered or
 * the table has entries. The mount point is a single shared instance, so the fixture destroys it
 * after each test.
 */
#include "files/archive/archive_mount_point.h"

#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "files/archive/archive_registry.h"
#include "files/file_handle.h"
#include "tests/files/file_test_support.h"

namespace {

class ArchiveMountPointTest : public FileSystemTest {
protected:
    void TearDown() override
    {
        // Without this, names set and archives registered in one test would still be there in the
        // next.
        ArchiveMountPoint::DestroyInstance();
        FileSystemTest::TearDown();
    }
};

}  // namespace

TEST_F(ArchiveMountPointTest, RelativePathSkipsThePrefixAndEverySlash)
{
    struct Case {
        const char* path;
        const char* relative;
    };
    // Backslashes count as slashes, so a mixed run after the prefix is dropped whole. A path
    // without the prefix loses just its leading slash.
    const Case cases[] = {{"archive:/", ""},      {"archive://///", ""},         {"archive:/a/b", "a/b"},
                          {"archive:/\\/a", "a"}, {"elsewhere/a", "elsewhere/a"}, {"/x", "x"}};
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveMountPoint::RelativePath(c.path), c.relative) << c.path;
}

TEST_F(ArchiveMountPointTest, RegisteringMountsAndUnregisteringTheLastArchiveUnmounts)
{
    CurrentArchive built;
    built.blocks = {StoredBlock(TextBytes("contents"))};
    built.nodes = {{0, 8, 0, "cab/file.txt"}};
    MountedBytes first(built.Build());
    MountedBytes second(built.Build());
    ArchiveMountPoint& point = ArchiveMountPoint::Get();
    EXPECT_FALSE(point.IsMounted());
    ASSERT_TRUE(point.Register(first.archive));
    ASSERT_TRUE(point.Register(second.archive));
    EXPECT_TRUE(point.IsMounted());
    EXPECT_EQ(FileSystem::Get().FindHandler("archive:/cab/file.txt"), &point);

    // An entry under the prefix is bound to the registry and reads the node.
    FileEntry entry("archive:/cab/file.txt");
    // The entry's handler is the registry, not the mount point that FindHandler returned for the
    // same path.
    EXPECT_EQ(entry.handler, point.Registry());
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.GetSize(), 8u);

    // One archive remains, so the handler must stay; the second call removes the last one.
    // Registering again afterwards has to mount anew.
    point.Unregister(first.archive);
    EXPECT_TRUE(point.IsMounted());
    point.Unregister(second.archive);
    EXPECT_FALSE(point.IsMounted());
    EXPECT_NE(FileSystem::Get().FindHandler("archive:/cab/file.txt"), &point);
    ASSERT_TRUE(point.Register(first.archive));
    EXPECT_TRUE(point.IsMounted());
    point.Unregister(first.archive);
}

TEST_F(ArchiveMountPointTest, NameTableRedirectsPathsBeforeTheRegistry)
{
    WriteFile("real.txt", "on disk");
    ArchiveMountPoint& point = ArchiveMountPoint::Get();
    // Keys are written without the prefix, in the form RelativePath gives, which is why the lookup
    // below with two slashes still matches.
    point.NameTable().Set("alias/name", Path("real.txt").c_str());
    point.NameTable().Set("loop", "archive:/loop");
    CurrentArchive built;
    built.blocks = {StoredBlock(TextBytes("x"))};
    MountedBytes mounted(built.Build());
    ASSERT_TRUE(point.Register(mounted.archive));

    FileEntry entry("archive://alias/name");
    EXPECT_EQ(std::string(entry.path), Path("real.txt"));
    EXPECT_EQ(entry.GetSize(), 7u);
    // A redirection back into the prefix does not chain.
    FileEntry loop("archive:/loop");
    EXPECT_EQ(loop.handler, point.Registry());
    // The redirected path is left to the registry, which has no node of that name.
    EXPECT_FALSE(loop.Exists());

    // The table's redirections keep the handler mounted.
    point.Unregister(mounted.archive);
    EXPECT_TRUE(point.IsMounted());
}
