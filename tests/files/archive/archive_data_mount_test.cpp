/*
 * Lays a small archive over a folder on disk and checks that files from both places appear as one
 * directory. The fixture writes one file to disk and another into the archive; one test then
 * mounts the archive on a handler stack it owns itself, the other through the file system manager.
 * The last test checks that the manager's memory file system answers for its prefix only between
 * acquire and release, and keeps its files in between.
 */
#include "files/archive/archive_data_mount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/archive/archive_registry.h"
#include "files/archive/archive_writer.h"
#include "files/handlers/handler_stack.h"
#include "files/handlers/memory_file_system.h"
#include "tests/files/file_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class DataArchiveTest : public FileSystemTest {
protected:
    // A data folder with Data/levels/native.txt on disk, and beside it data.archive holding
    // levels/packed.txt; answers the archive's path.
    std::string WriteDataFolderAndArchive()
    {
        std::filesystem::create_directories(Path("Data/levels"));
        WriteFile("Data/levels/native.txt", "on disk");
        const std::string archivePath = Path("data.archive");
        ArchiveWriter writer;
        uint32_t crc = 0;
        // The calls are chained so that the first failure skips the rest. The last two numbers of
        // the file node, 0 and 6, match the six bytes of "packed" written just before.
        const bool written = writer.Begin(archivePath.c_str(), false) && writer.SetBlockMode(CodecLz4, 1, 1024) &&
                             writer.Write("packed", 6) && writer.AddNode("levels", NodeFlagDirectory, 6, 0) &&
                             writer.AddNode("levels/packed.txt", 0, 0, 6) && writer.Finish(crc);
        // A fatal ASSERT can't be used in a function that returns a value, so a failed write is
        // recorded here and the test goes on with the path.
        EXPECT_TRUE(written);
        return archivePath;
    }
};

}  // namespace

TEST_F(DataArchiveTest, ListsItsEntriesWithTheNativeOnes)
{
    const std::string archivePath = WriteDataFolderAndArchive();
    ReportCapture capture;
    DataArchiveMount mount;
    // The same mount object goes through three calls: a missing archive fails and must leave it
    // fit for use, the second call fills it, and a repeated call is refused. The stack is used
    // afterwards, so the refusal must not disturb it.
    EXPECT_FALSE(MountDataArchive(FileSystem::Get().Native(), Path("Data").c_str(), Path("absent").c_str(), mount));
    ASSERT_TRUE(MountDataArchive(FileSystem::Get().Native(), Path("Data").c_str(), archivePath.c_str(), mount));
    EXPECT_FALSE(MountDataArchive(FileSystem::Get().Native(), Path("Data").c_str(), archivePath.c_str(), mount));

    FileEntry directory(Path("Data/levels").c_str());
    DynamicArray<EnumeratedEntry> list(LabelTempArray);
    ASSERT_TRUE(mount.stack->Enumerate(directory, list, false, 0, 0));
    std::vector<std::string> paths;
    for (const EnumeratedEntry& record : list)
        paths.push_back(record.path);
    // Sorting makes the comparison independent of the order in which archive and disk deliver
    // their entries.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{Path("Data/levels/native.txt"), Path("Data/levels/packed.txt")}));

    // The archive answers first for its own files.
    FileEntry packed(Path("Data/levels/packed.txt").c_str());
    EXPECT_TRUE(mount.stack->Exists(packed));
    EXPECT_EQ(mount.stack->GetSize(packed), 6u);
    // This test owns the mount and has to destroy it; a null registry afterwards shows that the
    // object was reset.
    DestroyDataArchiveMount(mount);
    EXPECT_EQ(mount.registry, nullptr);
}

TEST_F(DataArchiveTest, TheManagerServesItBeforeTheDisk)
{
    const std::string archivePath = WriteDataFolderAndArchive();
    FileSystem& manager = FileSystem::Get();
    ReportCapture capture;
    EXPECT_FALSE(manager.MountDataArchive(Path("Data").c_str(), Path("absent").c_str()));
    // Shows that the packed file can't be reached before the mount, so the later read of it must
    // come from the archive.
    EXPECT_FALSE(FileSystem::Exists(Path("Data/levels/packed.txt").c_str()));
    ASSERT_TRUE(manager.MountDataArchive(Path("Data").c_str(), archivePath.c_str()));

    DynamicArray<EnumeratedEntry> list(LabelTempArray);
    ASSERT_TRUE(manager.Enumerate(Path("Data/levels").c_str(), list, false, 0));
    std::vector<std::string> paths;
    for (const EnumeratedEntry& record : list)
        paths.push_back(record.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{Path("Data/levels/native.txt"), Path("Data/levels/packed.txt")}));
    CoreString bytes;
    ASSERT_TRUE(FileSystem::ReadAllBytes(bytes, Path("Data/levels/packed.txt").c_str()));
    EXPECT_EQ(bytes, "packed");
    // The archive has no such file, so the read has to fall through to the disk. The buffer still
    // holds "packed" and must be replaced, not extended.
    ASSERT_TRUE(FileSystem::ReadAllBytes(bytes, Path("Data/levels/native.txt").c_str()));
    EXPECT_EQ(bytes, "on disk");
    // The manager destroys the mount with itself (the fixture's teardown; no leak).
}

TEST_F(FileSystemTest, TheManagersMemoryFileSystemServesItsPrefixWhileHeld)
{
    FileSystem& manager = FileSystem::Get();
    const std::string path = std::string(MemoryFileSystemPrefix) + "notes.txt";
    FileSystemHandler* memory = manager.AcquireMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    // While the file system is held, paths with its prefix resolve to this handler, so the static
    // write and read calls below reach it by path alone.
    EXPECT_EQ(manager.FindHandler(path.c_str()), memory);
    ASSERT_TRUE(FileSystem::WriteAllBytes("kept", 4, path.c_str()));
    CoreString bytes;
    ASSERT_TRUE(FileSystem::ReadAllBytes(bytes, path.c_str()));
    EXPECT_EQ(bytes, "kept");
    manager.ReleaseMemoryFileSystem();
    // Only the lookup changes on release. The pointer is still compared later, as the next acquire
    // must return the same handler.
    EXPECT_NE(manager.FindHandler(path.c_str()), memory);
    // Held again, it still has the file: unmounting does not empty it.
    ASSERT_EQ(manager.AcquireMemoryFileSystem(), memory);
    EXPECT_TRUE(FileSystem::Exists(path.c_str()));
    // Balances the second acquire, so the test ends with nothing held.
    manager.ReleaseMemoryFileSystem();
}
