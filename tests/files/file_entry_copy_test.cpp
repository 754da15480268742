// Copying and moving entries: within one handler through its own rename, across the native
// and the memory file system in pieces, with the backup of a moved-onto target, the skip
// flag, directory trees, and sources that announce more than they deliver.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/file_entry.h"
#include "files/handlers/memory_file_system.h"
#include "tests/files/file_test_support.h"
#include "tests/files/handlers/recording_handler.h"

namespace {

// Serves the temporary folder natively and records the size of every read.
class ReadCountingHandler : public CountingHandler {
public:
    using CountingHandler::CountingHandler;
    bool Read(FileEntry& entry, uint64_t size, void* destination, uint64_t& read) override
    {
        // Noted before the read happens, so the list holds the sizes asked for, including requests
        // that deliver less.
        readSizes.push_back(size);
        // Success with 0 bytes looks like a file that ends before the size it announced, which is
        // a different case from a failing read.
        if (deliverNothing) {
            read = 0;
            return true;
        }
        return NativeFileSystemHandler::Read(entry, size, destination, read);
    }
    std::vector<uint64_t> readSizes;
    bool deliverNothing = false;
};

// Puts two handlers side by side, the native one for the temporary folder and the memory file
// system behind its prefix, so that a copy between them can't be done by a rename.
class FileEntryCopyTest : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        native = std::make_unique<ReadCountingHandler>(root);
        ASSERT_TRUE(FileSystem::Get().Mount(native.get()));
        ASSERT_NE(FileSystem::Get().AcquireMemoryFileSystem(), nullptr);
    }
    void TearDown() override
    {
        // Pairs with the acquire in SetUp and comes before the base class takes the file system
        // down. The native handler is a member and stays alive until after TearDown.
        FileSystem::Get().ReleaseMemoryFileSystem();
        FileSystemTest::TearDown();
    }
    static std::string ReadEntry(const std::string& path)
    {
        CoreString text;
        // A marker text instead of an empty string, so that a missing entry and a file of 0 bytes
        // don't compare equal.
        if (!FileSystem::ReadAllBytes(text, path.c_str()))
            return "<missing>";
        return std::string(text.data(), text.size());
    }
    static bool WriteEntry(const std::string& path, const std::string& text)
    {
        return FileSystem::WriteAllBytes(text.data(), text.size(), path.c_str());
    }
    static std::string Memory(const std::string& relative) { return std::string(MemoryFileSystemPrefix) + relative; }

    std::unique_ptr<ReadCountingHandler> native;
};

}  // namespace

TEST_F(FileEntryCopyTest, AMoveWithinOneHandlerCallsOnlyItsRename)
{
    std::vector<std::string> log;
    RecordingHandler handler("rec", log);
    handler.prefix = "rec:/";
    // The target exists and the move asks for a backup, yet the log below shows a single rename:
    // within one handler no separate backup step is taken.
    handler.existing = {"rec:/a", "rec:/b"};
    ASSERT_TRUE(FileSystem::Get().Mount(&handler));
    FileEntry source("rec:/a");
    FileEntry target("rec:/b");
    // Drops what was logged while mounting and creating the entries, so that the log holds the
    // move alone.
    log.clear();
    EXPECT_TRUE(source.MoveTo(target, FileCopyBackup));
    EXPECT_EQ(log, std::vector<std::string>{"rec.Rename"});
    // Both entries are let go while the handler is still mounted and alive, since it is a local of
    // this test.
    source.Release();
    target.Release();
    FileSystem::Get().Unmount(&handler);
}

TEST_F(FileEntryCopyTest, NativeToMemoryCopiesInPiecesAndDeletesTheSource)
{
    const std::string bytes(150000, 'x');
    WriteFile("big.bin", bytes);
    FileEntry source(Path("big.bin").c_str());
    FileEntry target(Memory("big.bin").c_str());
    // Different handlers are what sends the move down the copying path. With equal ones it would
    // be a rename and the read sizes would stay empty.
    ASSERT_NE(source.handler, target.handler);
    EXPECT_TRUE(source.MoveTo(target, 0));
    // 150000 is 65536 + 65536 + 18928. The third read still asks for a full piece and gets less,
    // and no fourth one follows to look for the end.
    EXPECT_EQ(native->readSizes, (std::vector<uint64_t>{65536, 65536, 65536}));
    EXPECT_EQ(ReadEntry(Memory("big.bin")), bytes);
    EXPECT_FALSE(std::filesystem::exists(Path("big.bin")));

    // A file of 0 bytes gives an empty target.
    WriteFile("empty.bin", "");
    FileEntry empty(Path("empty.bin").c_str());
    FileEntry emptyTarget(Memory("empty.bin").c_str());
    EXPECT_TRUE(empty.CopyTo(emptyTarget, 0));
    EXPECT_EQ(ReadEntry(Memory("empty.bin")), "");
}

TEST_F(FileEntryCopyTest, AFailedMoveWithBackupPutsThePreviousTargetBack)
{
    WriteFile("source.txt", "new");
    ASSERT_TRUE(WriteEntry(Memory("target.txt"), "previous"));
    native->failOpens = true;  // the copy cannot read the source
    FileEntry source(Path("source.txt").c_str());
    FileEntry target(Memory("target.txt").c_str());
    // The existing target is first set aside under the backup suffix. As the copy then fails, it
    // has to return to its own name, leaving no backup behind.
    EXPECT_FALSE(source.MoveTo(target, FileCopyBackup));
    EXPECT_EQ(ReadEntry(Memory("target.txt")), "previous");
    EXPECT_FALSE(FileSystem::Exists(Memory(std::string("target.txt") + FileCopyBackupSuffix).c_str()));
    // Opening has to work again before the source can be read back and the move tried a second
    // time.
    native->failOpens = false;
    EXPECT_EQ(ReadEntry(Path("source.txt")), "new");

    // With the copy succeeding, the backup goes and the source moves.
    EXPECT_TRUE(source.MoveTo(target, FileCopyBackup));
    EXPECT_EQ(ReadEntry(Memory("target.txt")), "new");
    EXPECT_FALSE(FileSystem::Exists(Memory(std::string("target.txt") + FileCopyBackupSuffix).c_str()));
}

TEST_F(FileEntryCopyTest, TheSkipFlagLeavesAnExistingFileAndPlainDirectoryCopiesOverwrite)
{
    WriteFile("one.txt", "source");
    ASSERT_TRUE(WriteEntry(Memory("one.txt"), "kept"));
    FileEntry source(Path("one.txt").c_str());
    FileEntry target(Memory("one.txt").c_str());
    // Skipping counts as success, so true doesn't mean that bytes were copied. The empty list of
    // read sizes shows that the source wasn't even read.
    EXPECT_TRUE(source.CopyTo(target, FileCopySkipExisting));
    EXPECT_EQ(ReadEntry(Memory("one.txt")), "kept");
    EXPECT_TRUE(native->readSizes.empty());

    // A tree: every folder and file, existing files overwritten.
    std::filesystem::create_directories(Path("tree/sub/deeper"));
    WriteFile("tree/a.txt", "a");
    WriteFile("tree/sub/b.txt", "b");
    WriteFile("tree/sub/deeper/c.txt", "c");
    // Part of the target tree exists already, with an older b.txt in it. The copy has to merge
    // into these folders and create the missing deeper one itself.
    ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(Memory("copy/sub").c_str()));
    ASSERT_TRUE(WriteEntry(Memory("copy/sub/b.txt"), "old"));
    FileEntry tree(Path("tree").c_str());
    FileEntry copy(Memory("copy").c_str());
    EXPECT_TRUE(tree.CopyTo(copy, 0));
    EXPECT_EQ(ReadEntry(Memory("copy/a.txt")), "a");
    EXPECT_EQ(ReadEntry(Memory("copy/sub/b.txt")), "b");
    EXPECT_EQ(ReadEntry(Memory("copy/sub/deeper/c.txt")), "c");

    // With the skip flag the children keep it: an existing child file stays.
    ASSERT_TRUE(WriteEntry(Memory("copy/sub/b.txt"), "mine"));
    // The target holds "mine" where the source has "b", so a child copied without the flag would
    // show up in the text.
    EXPECT_TRUE(tree.CopyTo(copy, FileCopySkipExisting));
    EXPECT_EQ(ReadEntry(Memory("copy/sub/b.txt")), "mine");
}

TEST_F(FileEntryCopyTest, ASourceThatDeliversNothingBeforeItsSizeEndsWithFalse)
{
    WriteFile("short.bin", "0123456789");
    native->deliverNothing = true;
    FileEntry source(Path("short.bin").c_str());
    FileEntry target(Memory("short.bin").c_str());
    // The source announces 10 bytes and its first read gives none.
    EXPECT_FALSE(source.CopyTo(target, 0));
    // One read means that the copy gave up at the first empty delivery. Repeating it until 10
    // bytes arrived would never end.
    EXPECT_EQ(native->readSizes.size(), 1u);
    // The move cleans the partial target up and keeps the source.
    EXPECT_FALSE(source.MoveTo(target, 0));
    EXPECT_FALSE(FileSystem::Exists(Memory("short.bin").c_str()));
    // The source may be deleted only after a complete copy, otherwise a failed move would lose the
    // data.
    EXPECT_TRUE(std::filesystem::exists(Path("short.bin")));
}
