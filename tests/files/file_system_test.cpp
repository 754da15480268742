/*
 * Drives the file system manager and the entries and handles built on it against real files in a
 * temporary folder. The tests on the FileSystemTest fixture get a fresh manager in SetUp and lose
 * it in TearDown, while one plain TEST runs with none. A path goes to the newest mounted handler
 * that owns it, then to the native one, and the entry built from it keeps that choice for later
 * operations. The manager does not own mounted handlers, so tests that put one on the stack
 * unmount or replace it before they end.
 */
#include "files/file_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_handle.h"
#include "tests/files/file_test_support.h"
#include "tests/files/handlers/recording_handler.h"
#include "tests/support/report_capture.h"
#include "files/handlers/native_file_system_handler.h"

// Reaches the manager's memory file system slot, which the memory file system fills.
class FileSystemTestAccess {
public:
    // Answers the handler it replaces.
    static FileSystemHandler* SetMemoryFileSystem(FileSystem& manager, FileSystemHandler* handler)
    {
        FileSystemHandler* previous = manager.memoryFileSystem;
        manager.memoryFileSystem = handler;
        return previous;
    }
};

namespace {

TEST_F(FileSystemTest, ToFullPathJoinsRelativePathsToTheCurrentDirectory)
{
    char current[PATH_MAX];
    // A fatal check, because the expected strings below are built from this buffer. With a current
    // directory of /work, "a/b.txt" must become "/work/a/b.txt".
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    FileSystem& manager = FileSystem::Get();
    EXPECT_EQ(manager.GetCurrentDirectory(), current);
    EXPECT_EQ(Text(manager.ToFullPath("a/b.txt")), std::string(current) + "/a/b.txt");
    EXPECT_EQ(manager.ToFullPath("/abs/path"), "/abs/path");
    // An empty path stays empty instead of turning into the current directory, so a caller can
    // still tell that no path was given.
    EXPECT_EQ(manager.ToFullPath(""), "");
    EXPECT_EQ(Text(PathToAbsolute("x")), std::string(current) + "/x");
    EXPECT_TRUE(manager.IsFullPath("/x"));
    EXPECT_FALSE(manager.IsFullPath("x"));
}

// Uses TEST rather than the fixture so that no manager exists here. It holds only while fixture
// tests destroy theirs in TearDown, which is why IsCreated is checked first.
TEST(FileSystemWithoutManagerTest, NothingResolvesAndEveryQueryAnswersFalse)
{
    EXPECT_FALSE(FileSystem::IsCreated());
    EXPECT_EQ(PathToAbsolute("relative"), "relative");
    // The root folder exists on this platform, so a false answer can only come from the absent
    // manager.
    EXPECT_FALSE(FileSystem::Exists("/"));
    EXPECT_FALSE(FileSystem::IsDirectory("/"));
    EXPECT_FALSE(FileSystem::AnyHandlerAccepts("/"));
    EXPECT_EQ(FileSystem::GetExecutablePath(), "");
    // Filled beforehand so that the check below shows a failed read empties the output instead of
    // leaving old bytes in it.
    CoreString bytes("left");
    EXPECT_FALSE(FileSystem::ReadAllBytes(bytes, "/proc/self/exe"));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(FileSystemTest, ExecutablePathAndFolderComeFromTheRunningProgram)
{
    // The expected path is read from the kernel's link through the standard library, so it does
    // not depend on the code under test.
    const std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(Text(FileSystem::GetExecutablePath()), expected);
    EXPECT_EQ(Text(FileSystem::GetExecutableFolder()), std::filesystem::path(expected).parent_path().string());
    EXPECT_TRUE(FileSystem::IsFile(FileSystem::GetExecutablePath().c_str()));
}

TEST_F(FileSystemTest, MountingRefusesNullAndDuplicatesAndTheNewestHandlerServes)
{
    CountingHandler first(root);
    // This prefix lies inside the first handler's prefix, so both own "inner/file" and only the
    // mounting order decides between them. "other" matches the first prefix alone, and
    // "/elsewhere" matches neither and falls through to the native handler.
    CountingHandler second(root + "/inner");
    FileSystem& manager = FileSystem::Get();
    EXPECT_FALSE(manager.Mount(nullptr));
    EXPECT_TRUE(manager.Mount(&first));
    EXPECT_FALSE(manager.Mount(&first));
    EXPECT_TRUE(manager.Mount(&second));

    EXPECT_EQ(manager.FindHandler(Path("inner/file").c_str()), &second);
    EXPECT_EQ(manager.FindHandler(Path("other").c_str()), &first);
    EXPECT_EQ(manager.FindHandler("/elsewhere"), &manager.Native());
    FileEntry entry(Path("inner/file").c_str());
    EXPECT_EQ(entry.handler, &second);
    EXPECT_EQ(entry.accessor, &second);

    EXPECT_TRUE(manager.Unmount(&second));
    EXPECT_FALSE(manager.Unmount(&second));
    // With the newer handler gone, the same path falls back to the older one. An entry built
    // earlier is not looked up again by this call.
    EXPECT_EQ(manager.FindHandler(Path("inner/file").c_str()), &first);
    EXPECT_TRUE(manager.Unmount(&first));
}

TEST_F(FileSystemTest, AnyHandlerAcceptsEveryResolvedPathButTheEmptyOne)
{
    EXPECT_TRUE(FileSystem::AnyHandlerAccepts("relative/name"));
    EXPECT_TRUE(FileSystem::AnyHandlerAccepts("/absolute"));
    // ToFullPath leaves an empty path empty, so there is nothing for a handler to accept, whereas
    // "relative/name" is made absolute and reaches the native handler.
    EXPECT_FALSE(FileSystem::AnyHandlerAccepts(""));
}

TEST_F(FileSystemTest, EntryTurnsBackSlashesAndRefusesAPathTooLongToHold)
{
    WriteFile("file", "x");
    std::string withBackSlashes = Path("file");
    std::replace(withBackSlashes.begin(), withBackSlashes.end(), '/', '\\');
    // Only the leading slash is put back, so the path still starts as an absolute one while its
    // inner separators are backslashes: "/tmp/x/file" becomes "/tmp\x\file".
    withBackSlashes[0] = '/';
    FileEntry entry(withBackSlashes.c_str());
    EXPECT_EQ(std::string(entry.path), Path("file"));
    EXPECT_TRUE(entry.Exists());

    // A long path whose cut lands on an existing folder: the cut entry must not act on it.
    const std::string folder = Path("keep");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // The slashes fill the path to exactly the maximum length, so the cut removes "child" and
    // nothing else. With a limit of 20 and a folder of 8 characters, 12 slashes are added. What
    // remains names the folder itself, because repeated slashes count as one.
    const std::string tooLong = folder + std::string(FileEntryPathMaxLength - folder.size(), '/') + "child";
    FileEntry cut(tooLong.c_str());
    EXPECT_EQ(std::strlen(cut.path), FileEntryPathMaxLength);
    EXPECT_EQ(cut.handler, nullptr);
    EXPECT_EQ(cut.error, FileEntryErrorNotSupported);
    EXPECT_FALSE(cut.Exists());
    // The argument asks for a recursive delete, the most harmful call if the cut path were used.
    // The null handler stops it, and the folder is checked afterwards.
    EXPECT_FALSE(cut.Delete(true));
    EXPECT_TRUE(FileSystem::IsDirectory(folder.c_str()));

    FileEntry copy(entry);
    EXPECT_EQ(copy.handler, entry.handler);
    // Assigning over an entry that has a handler must also carry the null across. Otherwise the
    // copy would pair the cut path with a working handler.
    copy = cut;
    EXPECT_EQ(copy.handler, nullptr);
}

// ===== Recursive delete =====

TEST_F(FileSystemTest, DeleteRecursiveRemovesLinksButNeverWhatTheyPointAt)
{
    std::filesystem::create_directories(Path("outside/deep"));
    WriteFile("outside/deep/precious", "keep me");
    WriteFile("outside/file", "keep me too");
    std::filesystem::create_directories(Path("tree/a/b"));
    WriteFile("tree/a/b/leaf", "x");
    WriteFile("tree/top", "y");
    // Three kinds of link sit in the tree: to a folder, to a file and to nothing. A walk that
    // followed the first would remove "outside/deep/precious", and one that asked whether the
    // target exists would miss the third and then fail to remove its parent.
    std::filesystem::create_directory_symlink(Path("outside"), Path("tree/a/to_outside"));
    std::filesystem::create_symlink(Path("outside/file"), Path("tree/to_file"));
    std::filesystem::create_symlink(Path("nowhere"), Path("tree/dangling"));

    EXPECT_TRUE(FileSystem::DeleteRecursive(Path("tree").c_str()));
    // symlink_status looks at the name itself without following it, so a link left behind would
    // still count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Path("tree"))));
    EXPECT_TRUE(std::filesystem::exists(Path("outside/deep/precious")));
    EXPECT_TRUE(std::filesystem::exists(Path("outside/file")));

    // Given a link itself, the link goes and its target stays.
    std::filesystem::create_directory_symlink(Path("outside"), Path("link"));
    EXPECT_TRUE(FileSystem::DeleteRecursive(Path("link").c_str()));
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(Path("link"))));
    EXPECT_TRUE(std::filesystem::exists(Path("outside/deep/precious")));

    EXPECT_FALSE(FileSystem::DeleteRecursive(Path("missing").c_str()));
    EXPECT_FALSE(FileSystem::DeleteRecursive(""));
}

TEST_F(FileSystemTest, PlainDeleteRemovesFilesAndEmptyDirectoriesOnly)
{
    std::filesystem::create_directories(Path("full/sub"));
    WriteFile("file", "x");
    // Refused because "full" still holds "sub". The next call removes "sub", which is an empty
    // directory, through the same function.
    EXPECT_FALSE(FileSystem::DeleteFile(Path("full").c_str()));
    EXPECT_TRUE(FileSystem::DeleteFile(Path("full/sub").c_str()));
    EXPECT_TRUE(FileSystem::DeleteFile(Path("file").c_str()));
    EXPECT_FALSE(FileSystem::Exists(Path("file").c_str()));
    // A missing path answers false here, so the result tells whether something was deleted and not
    // whether the path is now absent.
    EXPECT_FALSE(FileSystem::DeleteIfExists(Path("file").c_str(), false));
    WriteFile("full/inner", "x");
    EXPECT_TRUE(FileSystem::DeleteIfExists(Path("full").c_str(), true));
    EXPECT_FALSE(FileSystem::Exists(Path("full").c_str()));
}

// ===== Attributes =====

TEST_F(FileSystemTest, TheReadOnlyAttributeIsTheWriteBitsAndOtherBitsCannotBeSet)
{
    WriteFile("file", "x");
    // The mode is set explicitly because the one a new file gets depends on the process umask.
    // Group write is included so that the later 0644 differs from the starting 0664.
    ASSERT_EQ(chmod(Path("file").c_str(), 0664), 0);
    // Keeps the permission bits and drops the file type bits. If stat fails the result has all
    // bits set, which equals none of the expected modes, so a missing file cannot pass.
    const auto permissions = [this](const char* relative) {
        struct stat status;
        return stat(Path(relative).c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(~0u);
    };
    FileEntry file(Path("file").c_str());
    // The first argument selects the bits to change and the second gives their new values. Setting
    // read-only clears the write bits of owner, group and others, so 0664 becomes 0444.
    EXPECT_TRUE(file.SetAttributes(FileAttributeReadOnly, FileAttributeReadOnly));
    EXPECT_EQ(permissions("file"), 0444u);
    // Writable again: by the owner alone, however it was before.
    EXPECT_TRUE(file.SetAttributes(FileAttributeReadOnly, 0));
    EXPECT_EQ(permissions("file"), 0644u);
    EXPECT_TRUE(FileSystem::SetAttributes(Path("file").c_str(), FileAttributeReadOnly, FileAttributeReadOnly));
    EXPECT_EQ(permissions("file"), 0444u);
    EXPECT_TRUE(file.SetAttributes(FileAttributeReadOnly, 0));

    // Bits without a form here are refused, and the read-only bit beside them is not applied.
    for (const uint32_t value : {FileAttributeHidden, FileAttributeSystem, FileAttributeTemporary,
                                 FileAttributeReadOnly | FileAttributeHidden}) {
        EXPECT_FALSE(file.SetAttributes(0xF, value)) << value;
        EXPECT_EQ(permissions("file"), 0644u) << value;
    }
    // Clearing them holds already.
    EXPECT_TRUE(file.SetAttributes(FileAttributeHidden | FileAttributeSystem | FileAttributeTemporary, 0));

    // A folder's write bits would forbid creating files inside it: refused, unchanged.
    std::filesystem::create_directory(Path("folder"));
    ASSERT_EQ(chmod(Path("folder").c_str(), 0755), 0);
    FileEntry folder(Path("folder").c_str());
    EXPECT_FALSE(folder.SetAttributes(FileAttributeReadOnly, FileAttributeReadOnly));
    EXPECT_EQ(permissions("folder"), 0755u);
    FileEntry missing(Path("missing").c_str());
    EXPECT_FALSE(missing.SetAttributes(FileAttributeReadOnly, FileAttributeReadOnly));
}

// ===== Enumeration =====

std::vector<std::string> Listed(const std::string& path, bool recursive, std::vector<bool>* directories = nullptr)
{
    // Runs one enumeration with no filter and returns the paths in sorted order. The optional
    // vector receives the directory flags in that same order, so equal indexes describe the same
    // entry; flags are appended, so callers pass an empty vector.
    DynamicArray<EnumeratedEntry> list(LabelTempArray);
    EXPECT_TRUE(FileSystem::Get().Enumerate(path.c_str(), list, recursive, 0));
    std::vector<std::pair<std::string, bool>> records;
    for (const EnumeratedEntry& record : list) {
        EXPECT_NE(record.time, 0u) << record.path;
        records.emplace_back(record.path, record.isDirectory != 0);
    }
    // Path and flag are sorted as a pair so that they stay together, which keeps the comparison
    // independent of the order in which the entries were produced.
    std::sort(records.begin(), records.end());
    std::vector<std::string> paths;
    for (const auto& [recordPath, isDirectory] : records) {
        paths.push_back(recordPath);
        if (directories != nullptr)
            directories->push_back(isDirectory);
    }
    return paths;
}

TEST_F(FileSystemTest, EnumerateListsEntriesAndWalksOnlyRealDirectories)
{
    std::filesystem::create_directories(Path("list/sub/deeper"));
    WriteFile("list/one", "1");
    WriteFile("list/sub/two", "2");
    std::filesystem::create_directories(Path("target"));
    WriteFile("target/hidden", "h");
    // The link points at a folder outside the listed one. It is reported as a directory, but a
    // recursive listing does not enter it, so "list/link/hidden" must not appear. This also keeps
    // a link to a parent folder from causing an endless walk.
    std::filesystem::create_directory_symlink(Path("target"), Path("list/link"));

    std::vector<bool> directories;
    EXPECT_EQ(Listed(Path("list"), false, &directories),
              (std::vector<std::string>{Path("list/link"), Path("list/one"), Path("list/sub")}));
    EXPECT_EQ(directories, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Listed(Path("list"), true), (std::vector<std::string>{Path("list/link"), Path("list/one"),
                                                                   Path("list/sub"), Path("list/sub/deeper"),
                                                                   Path("list/sub/two")}));

    DynamicArray<EnumeratedEntry> list(LabelTempArray);
    // A plain file and a missing path both fail, and neither call may leave records in the list.
    EXPECT_FALSE(FileSystem::Get().Enumerate(Path("list/one").c_str(), list, false, 0));
    EXPECT_FALSE(FileSystem::Get().Enumerate(Path("missing").c_str(), list, false, 0));
    EXPECT_EQ(list.Size(), 0u);
}

// ===== Handles =====

TEST_F(FileSystemTest, HandleModesReadWriteAndKeepContents)
{
    const std::string path = Path("handle");
    FileEntry entry(path.c_str());
    FileHandle handle;
    EXPECT_TRUE(handle.Close());  // never opened
    // Read mode does not create the file, so this fails while the path is missing. The Write open
    // below is what creates it.
    EXPECT_FALSE(handle.Open(entry, FileOpenMode::Read, 0));
    EXPECT_FALSE(handle.IsOpen());

    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Write, 0));
    EXPECT_TRUE(handle.WriteAll(6, "abcdef"));
    uint64_t done = 0;
    // Two bytes at offset 2 turn "abcdef" into "abXYef", which the reads further down rely on.
    EXPECT_TRUE(handle.WriteAt(2, 2, "XY", done));
    EXPECT_EQ(done, 2u);
    EXPECT_TRUE(handle.Close());

    ASSERT_TRUE(handle.Open(entry, FileOpenMode::ReadWrite, 0));  // keeps the contents
    EXPECT_EQ(handle.GetSize(), 6u);
    char buffer[16] = {};
    EXPECT_TRUE(handle.Read(4, buffer, done));
    EXPECT_EQ(std::string(buffer, done), "abXY");
    // Ten bytes are asked for at offset 4 of a six-byte file. The call succeeds with a count of 2,
    // so callers must look at the count and not only at the result.
    EXPECT_TRUE(handle.ReadAt(4, 10, buffer, done));  // reads to the end of the file
    EXPECT_EQ(std::string(buffer, done), "ef");
    EXPECT_TRUE(handle.Close());

    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Write, 0));  // truncates
    EXPECT_EQ(handle.GetSize(), 0u);
    EXPECT_TRUE(handle.Close());

    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Append, 0));  // keeps the contents, writes at the end
    EXPECT_TRUE(handle.Write(2, "ab", done));
    EXPECT_TRUE(handle.Write(1, "c", done));
    EXPECT_EQ(handle.GetSize(), 3u);
    EXPECT_TRUE(handle.Close());
    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Append, 0));
    EXPECT_TRUE(handle.Write(1, "d", done));
    // A handle opened for appending can also read at an offset. The earlier "abc" followed by "d"
    // shows that the second open kept the contents and wrote after them.
    EXPECT_TRUE(handle.ReadAt(0, sizeof(buffer), buffer, done));
    EXPECT_EQ(std::string(buffer, done), "abcd");
    EXPECT_TRUE(handle.Close());

    EXPECT_FALSE(handle.Open(entry, FileOpenMode(4), 0));
    // The failure is recorded in the handle's own entry, so that is where the error is read, not
    // in the entry passed to Open.
    EXPECT_EQ(handle.entry.error, FileEntryErrorNotSupported);
}

TEST_F(FileSystemTest, ADirectoryNeverOpensAsAFile)
{
    FileEntry directory(root.c_str());
    FileHandle handle;
    EXPECT_FALSE(handle.Open(directory, FileOpenMode::Read, 0));
    EXPECT_EQ(handle.entry.error, FileEntryErrorOpenFailed);
    EXPECT_FALSE(handle.Open(directory, FileOpenMode::Write, 0));
    EXPECT_TRUE(FileSystem::IsDirectory(root.c_str()));
}

}  // namespace

// ===== Mounted handlers: resolution order, counted mounting, unsupported operations =====

TEST_F(FileSystemTest, FullPathQuestionsGoToMountedHandlersNewestFirstThenTheNativeHandler)
{
    // Both handlers write to this one vector, so it shows the order of calls between them and not
    // just which calls were made. It is cleared between questions because it only grows.
    std::vector<std::string> log;
    RecordingHandler older("older", log);
    RecordingHandler newer("newer", log);
    older.prefix = "mem:";
    newer.prefix = "arc:";
    FileSystem& manager = FileSystem::Get();
    ASSERT_TRUE(manager.Mount(&older));
    ASSERT_TRUE(manager.Mount(&newer));
    ReportCapture reports;

    // The path does not start with a slash, so the native handler would not call it full. The yes
    // comes from the older handler, after the newer one has declined.
    EXPECT_TRUE(manager.IsFullPath("x/mem:/a"));
    EXPECT_EQ(log, (std::vector<std::string>{"newer.IsFullPath", "older.IsFullPath"}));
    log.clear();
    EXPECT_EQ(manager.ToFullPath("arc:/a"), "arc:/a");
    // The newer handler's yes ends the search, so the older one is not asked and the path comes
    // back unchanged.
    EXPECT_EQ(log, (std::vector<std::string>{"newer.IsFullPath"}));
    log.clear();
    EXPECT_EQ(Text(manager.ToFullPath("rel")), Text(manager.GetCurrentDirectory()) + "/rel");
    EXPECT_EQ(log, (std::vector<std::string>{"newer.IsFullPath", "older.IsFullPath"}));
    EXPECT_TRUE(manager.IsFullPath("/native"));

    // Both own the path: the one mounted last serves it.
    newer.prefix = "mem:";
    FileEntry entry("mem:/file");
    EXPECT_EQ(entry.handler, &newer);
    EXPECT_TRUE(manager.Unmount(&newer));
    EXPECT_TRUE(manager.Unmount(&older));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(FileSystemTest, RenameAcrossHandlersSetsErrorTenAndCallsNoHandler)
{
    std::vector<std::string> log;
    RecordingHandler mounted("mounted", log);
    mounted.prefix = "mem:";
    ASSERT_TRUE(FileSystem::Get().Mount(&mounted));
    FileEntry source("mem:/a");
    FileEntry nativeTarget(Path("b").c_str());
    FileEntry sameTarget("mem:/b");
    // Drops whatever was recorded while the entries were resolved, so the checks below see only
    // calls made by Rename.
    log.clear();

    EXPECT_FALSE(source.Rename(nativeTarget));
    EXPECT_EQ(source.error, FileEntryErrorCrossHandler);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(source.Rename(sameTarget));
    EXPECT_EQ(log, (std::vector<std::string>{"mounted.Rename"}));
    FileSystem::Get().Unmount(&mounted);
}

TEST_F(FileSystemTest, AnOperationTheHandlerLacksAnswersFalseWithErrorFifteen)
{
    // Only the base behaviour: a handler that owns a prefix and overrides nothing else.
    class BareHandler : public FileSystemHandler {
    public:
        bool OwnsPath(const char* path) override { return std::string(path).rfind("bare:", 0) == 0; }
    } bare;
    ASSERT_TRUE(FileSystem::Get().Mount(&bare));
    FileEntry entry("bare:/x");
    // Fatal, since with another handler the table below would exercise real operations instead of
    // the base class's answers.
    ASSERT_EQ(entry.handler, &bare);

    using Operation = bool (*)(FileEntry&);
    const Operation operations[] = {
        [](FileEntry& e) { return e.Exists(); },
        [](FileEntry& e) { return e.CreateFile(); },
        [](FileEntry& e) { return e.CreateDirectory(); },
        [](FileEntry& e) { return e.Delete(true); },
        [](FileEntry& e) { return e.SetAttributes(1, 1); },
        [](FileEntry& e) { return e.DeleteGuard(); },
        [](FileEntry& e) {
            FileHandle handle;
            const bool opened = handle.Open(e, FileOpenMode::Read, 0);
            // Open reports its error in the handle's entry, so it is copied back for the loop to
            // check in the same place as for the other operations.
            e.error = handle.entry.error;
            return opened;
        },
    };
    for (size_t index = 0; index < std::size(operations); ++index) {
        // Reset before each operation, otherwise the error left by the previous one would satisfy
        // the check for the next.
        entry.error = FileEntryErrorNone;
        EXPECT_FALSE(operations[index](entry)) << index;
        EXPECT_EQ(entry.error, FileEntryErrorNotSupported) << index;
    }
    // Queries that return a value have no false to answer, so an unsupported one gives zero.
    EXPECT_EQ(bare.GetTime(entry).ticks, 0u);
    EXPECT_EQ(entry.GetSize(), 0u);
    FileSystem::Get().Unmount(&bare);
}

TEST_F(FileSystemTest, TheMemoryFileSystemIsMountedWhileItHasUsers)
{
    std::vector<std::string> log;
    RecordingHandler memory("memory", log);
    memory.prefix = "mem:";
    FileSystem& manager = FileSystem::Get();
    FileSystemHandler* own = FileSystemTestAccess::SetMemoryFileSystem(manager, &memory);

    // Traces the user count: two acquires bring it to 2, the first release to 1 with the handler
    // still mounted, and the second to 0, which unmounts it.
    EXPECT_EQ(manager.AcquireMemoryFileSystem(), &memory);
    EXPECT_EQ(manager.FindHandler("mem:/a"), &memory);
    EXPECT_EQ(manager.AcquireMemoryFileSystem(), &memory);
    manager.ReleaseMemoryFileSystem();
    EXPECT_EQ(manager.FindHandler("mem:/a"), &memory);
    manager.ReleaseMemoryFileSystem();
    EXPECT_NE(manager.FindHandler("mem:/a"), &memory);
    manager.ReleaseMemoryFileSystem();  // one too many: nothing is held, nothing changes
    // Shows that the extra release did not take the count below zero. At -1 this acquire would
    // only bring it back to 0 and the handler would not be mounted.
    EXPECT_EQ(manager.AcquireMemoryFileSystem(), &memory);
    EXPECT_EQ(manager.FindHandler("mem:/a"), &memory);
    manager.ReleaseMemoryFileSystem();
    EXPECT_NE(manager.FindHandler("mem:/a"), &memory);
    // Puts the manager's own handler back before TearDown destroys the manager, because the
    // recording handler on the stack is gone by then.
    FileSystemTestAccess::SetMemoryFileSystem(manager, own);
}

TEST_F(FileSystemTest, SetCurrentDirectoryAnswersThePreviousOneAndRelativePathsFollow)
{
    FileSystem& manager = FileSystem::Get();
    const CoreString previous = manager.SetCurrentDirectory(root.c_str());
    EXPECT_EQ(manager.SetCurrentDirectory(root.c_str()), root.c_str());
    EXPECT_EQ(Text(manager.ToFullPath("a")), Path("a"));
    // Restored before TearDown deletes the temporary folder, so the current directory does not end
    // up naming a removed one.
    manager.SetCurrentDirectory(previous.c_str());
}

TEST_F(FileSystemTest, HandleSeeksFromEachOriginAndSetsTheSize)
{
    WriteFile("seek", "0123456789");
    FileHandle handle;
    ASSERT_TRUE(handle.OpenPath(Path("seek").c_str(), FileOpenMode::ReadWrite, 0));
    char byte = 0;
    uint64_t read = 0;
    // The steps build on each other and must stay in order. Offset 3 reads '3' and leaves the
    // position at 4, two further is '6' and leaves 7, and one back from the end of ten bytes is
    // '9' and leaves 10. The offset from the end therefore counts backwards.
    const struct {
        uint64_t offset;
        int32_t origin;
        char expected;
    } cases[] = {{3, FileSeekBegin, '3'}, {2, FileSeekCurrent, '6'}, {1, FileSeekEnd, '9'}};
    for (const auto& step : cases) {
        EXPECT_TRUE(handle.Seek(step.offset, step.origin));
        EXPECT_TRUE(handle.Read(1, &byte, read));
        EXPECT_EQ(byte, step.expected) << step.origin;
    }
    EXPECT_EQ(handle.GetPosition(), 10u);
    EXPECT_FALSE(handle.Seek(0, 0));
    EXPECT_TRUE(handle.SetSize(4));
    EXPECT_EQ(handle.GetSize(), 4u);
}

TEST_F(FileSystemTest, EnumerateSortsAndTheFilterRemovesWhatItsBitsName)
{
    ASSERT_EQ(mkdir(Path("list").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(Path("list/sub").c_str(), 0777), 0);
    for (const char* name : {"b", "a", ".hidden", "CVS", "edit~", "cache.TMP", "c.txt"})
        WriteFile(std::string("list/") + name, "x");
    // The hidden-name filter drops ".hidden", "CVS" and "edit~", while the temporary one drops
    // "cache.TMP" but keeps "edit~". The last case removes nothing because none of these entries
    // is flagged.
    const struct {
        uint32_t filter;
        std::vector<std::string> names;
    } cases[] = {
        {0, {".hidden", "CVS", "a", "b", "c.txt", "cache.TMP", "edit~", "sub"}},
        {EnumerateFilterHiddenNames, {"a", "b", "c.txt", "cache.TMP", "sub"}},
        {EnumerateFilterTemporaryFiles | EnumerateFilterUnflaggedDirectories,
         {".hidden", "CVS", "a", "b", "c.txt", "edit~"}},
        {EnumerateFilterUnflaggedFiles, {"sub"}},
        {EnumerateFilterFlaggedFiles | EnumerateFilterFlaggedDirectories,
         {".hidden", "CVS", "a", "b", "c.txt", "cache.TMP", "edit~", "sub"}},
    };
    for (const auto& test : cases) {
        DynamicArray<EnumeratedEntry> list(LabelTempArray);
        EXPECT_TRUE(FileSystem::Get().Enumerate(Path("list").c_str(), list, false, test.filter));
        // Left unsorted on purpose of the check: Enumerate itself must deliver byte order, in
        // which '.' comes before capitals and capitals before small letters.
        std::vector<std::string> names;
        for (const EnumeratedEntry& record : list)
            names.push_back(std::filesystem::path(record.path).filename().string());
        EXPECT_EQ(names, test.names) << test.filter;
    }
}
