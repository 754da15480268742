/*
 * Runs the static FileSystem helpers against real files and directories and checks both the
 * returned answer and what is left on disk. The fixture captures log output in file-level vectors:
 * printed lines arrive through a hook that SetUp installs, while reports arrive only after a test
 * has added CaptureReport as a listener. Failures the disk will not give on demand come from a
 * mounted handler whose fields a test adjusts. The manager, the hook and the vectors are shared by
 * the whole process, so SetUp empties the vectors and TearDown removes the hook and the listeners.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/services/process_service_slots.h"
#include "core/startup/command_line.h"
#include "files/file_system.h"
#include "tests/files/file_test_support.h"

namespace {

// Kept outside the fixture because the two callbacks below are plain functions and get no argument
// through which a fixture could reach them.
std::vector<std::string> printedLines;
// CaptureReport appends to both vectors, so equal indexes describe the same report until a test
// clears just one of them.
std::vector<LogType> reportTypes;
std::vector<std::string> reportMessages;

// The text is formatted during the call, since the argument list is not usable afterwards.
// vsnprintf stores at most 2047 characters and a terminator, so a longer line is captured
// shortened.
bool CaptureLine(int32_t, const char* format, va_list arguments)
{
    char line[2048];
    std::vsnprintf(line, sizeof(line), format, arguments);
    printedLines.emplace_back(line);
    return false;
}

uint8_t CaptureReport(LogType type, const char* format, va_list arguments)
{
    char message[2048];
    std::vsnprintf(message, sizeof(message), format, arguments);
    reportTypes.push_back(type);
    reportMessages.emplace_back(message);
    return 0;
}

class FileUtilitiesTest : public FileSystemTest {
protected:
    // The base goes first and the vectors are emptied after it, with the hook installed last.
    // Nothing printed by the base setup can then upset a test that expects an exact number of
    // lines.
    void SetUp() override
    {
        FileSystemTest::SetUp();
        printedLines.clear();
        reportTypes.clear();
        reportMessages.clear();
        Log::SetPrintHook(&CaptureLine);
    }
    // Hook and listeners go before the base cleans up, so its output is not captured. This also
    // drops a listener left behind when an ASSERT ended the test early.
    void TearDown() override
    {
        Log::SetPrintHook(nullptr);
        Log::RemoveAllListeners();
        FileSystemTest::TearDown();
    }
};

// ===== Directories =====

TEST_F(FileUtilitiesTest, CreateDirectoryRecursiveStopsAtAFileAndCreatesNothing)
{
    CountingHandler& counter = MountCounter();
    WriteFile("a", "a file");
    // The parent "a" is a file, so nothing can be made below it. The count of 0 shows that the
    // walk gave up before asking the handler for a directory.
    EXPECT_FALSE(FileSystem::CreateDirectoryRecursive(Path("a/b/c").c_str()));
    EXPECT_EQ(counter.directoriesCreated, 0);
    EXPECT_TRUE(FileSystem::IsFile(Path("a").c_str()));

    EXPECT_TRUE(FileSystem::CreateDirectoryRecursive(root.c_str()));  // exists already
    EXPECT_EQ(counter.directoriesCreated, 0);

    EXPECT_TRUE(FileSystem::CreateDirectoryRecursive(Path("x/y/z").c_str()));
    // One creation per missing level: x, x/y and x/y/z.
    EXPECT_EQ(counter.directoriesCreated, 3);
    EXPECT_TRUE(FileSystem::IsDirectory(Path("x/y/z").c_str()));
    EXPECT_FALSE(FileSystem::CreateDirectoryRecursive(Path("a").c_str()));  // the path itself is a file
}

TEST_F(FileUtilitiesTest, CreateDirectoryLogsAFailureWithPathDataFolderAndReason)
{
    // Only the text of this folder matters here; the failure message has to quote it.
    FileSystem::SetDataFolder("/data/folder");
    WriteFile("file", "x");
    EXPECT_TRUE(FileSystem::CreateDirectory(root.c_str()));
    EXPECT_FALSE(FileSystem::CreateDirectory(Path("file").c_str()));  // exists, not a directory
    // Neither a directory that exists nor a file in the way prints a line. The exact count of 1
    // below depends on that.
    EXPECT_TRUE(printedLines.empty());

    // The parent is absent and CreateDirectory makes a single level, so the system refuses with
    // ENOENT, whose text is expected in the message.
    EXPECT_FALSE(FileSystem::CreateDirectory(Path("missing/child").c_str()));
    ASSERT_EQ(printedLines.size(), 1u);
    EXPECT_NE(printedLines[0].find(Path("missing/child")), std::string::npos) << printedLines[0];
    EXPECT_NE(printedLines[0].find("/data/folder"), std::string::npos) << printedLines[0];
    EXPECT_NE(printedLines[0].find("No such file or directory"), std::string::npos) << printedLines[0];
}

TEST_F(FileUtilitiesTest, EnsureDirectoryAndEnsureFile)
{
    WriteFile("file", "contents");
    EXPECT_FALSE(FileSystem::EnsureDirectory(Path("file").c_str(), true));
    // The flag decides about an absent path: false refuses it, true makes both p and p/q. The
    // check of "p" with false then passes because the line before created it.
    EXPECT_FALSE(FileSystem::EnsureDirectory(Path("p/q").c_str(), false));
    EXPECT_TRUE(FileSystem::EnsureDirectory(Path("p/q").c_str(), true));
    EXPECT_TRUE(FileSystem::EnsureDirectory(Path("p").c_str(), false));

    EXPECT_TRUE(FileSystem::EnsureFile(Path("file").c_str()));
    EXPECT_EQ(FileSystem::GetFileSize(Path("file").c_str()), 8u);  // kept, not truncated
    EXPECT_FALSE(FileSystem::EnsureFile(Path("p").c_str()));
    EXPECT_TRUE(FileSystem::EnsureFile(Path("new").c_str()));
    EXPECT_TRUE(FileSystem::IsFile(Path("new").c_str()));
    EXPECT_EQ(FileSystem::GetFileSize(Path("new").c_str()), 0u);
    // EnsureFile creates the file but not its parent directory.
    EXPECT_FALSE(FileSystem::EnsureFile(Path("missing/new").c_str()));
    // Read-only has a form on this system, hidden has none: the pair is refused.
    EXPECT_TRUE(FileSystem::SetAttributes(Path("new").c_str(), FileAttributeReadOnly, 0));
    // The second argument selects the attributes to change and the third gives their new state.
    // The call above therefore clears read-only, while this one asks to set both.
    EXPECT_FALSE(FileSystem::SetAttributes(Path("new").c_str(), FileAttributeReadOnly | FileAttributeHidden,
                                           FileAttributeReadOnly | FileAttributeHidden));
}

TEST_F(FileUtilitiesTest, CreateUniqueFolderAppendsAGuidAndWarnsOnACandidateThatExists)
{
    const std::string base = Path("cache-");
    const CoreString made = FileSystem::CreateUniqueFolder(base.c_str(), 3);
    // The GUID is 128 bits written as 32 hexadecimal digits without dashes, put directly behind
    // the base. The "-" in the name comes from the base itself.
    ASSERT_EQ(made.size(), base.size() + 32);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(Text(made).rfind(base, 0), 0u);
    EXPECT_EQ(Text(made).find_first_not_of("0123456789abcdef", base.size()), std::string::npos);
    EXPECT_TRUE(FileSystem::IsDirectory(made.c_str()));
    EXPECT_TRUE(reportTypes.empty());

    // Every candidate claims to exist: each attempt is reported and nothing is made.
    class EverythingExists : public CountingHandler {
    public:
        using CountingHandler::CountingHandler;
        bool Exists(FileEntry&) override { return true; }
    } claimer(root);
    ASSERT_TRUE(FileSystem::Get().Mount(&claimer));
    Log::AddListener(&CaptureReport);
    // The number is the limit of attempts: two candidates are tried, both are claimed to exist,
    // and the empty result follows after two warnings.
    EXPECT_EQ(FileSystem::CreateUniqueFolder(base.c_str(), 2), "");
    ASSERT_EQ(reportTypes, (std::vector<LogType>{LogType::Warning, LogType::Warning}));
    EXPECT_NE(reportMessages[0].find(base), std::string::npos) << reportMessages[0];
    EXPECT_NE(reportMessages[0], reportMessages[1]);  // a new GUID each attempt
    EXPECT_EQ(claimer.directoriesCreated, 0);
    // Has to happen before the last part. Still mounted, the claimer would declare that candidate
    // existing too, and the warning would come for the wrong reason.
    FileSystem::Get().Unmount(&claimer);

    // A candidate that cannot be made is reported too.
    reportTypes.clear();
    // The candidate lies in a directory that does not exist, and the parent is not created for it.
    // One attempt gives one warning.
    EXPECT_EQ(FileSystem::CreateUniqueFolder(Path("missing/").c_str(), 1), "");
    EXPECT_EQ(reportTypes, (std::vector<LogType>{LogType::Warning}));
}

TEST_F(FileUtilitiesTest, ListIntoNameSetStripsTheDataFolderTheBaseOrNothing)
{
    std::filesystem::create_directories(Path("data/sub"));
    WriteFile("data/one", "1");
    WriteFile("data/sub/two", "2");
    // The data folder is the root and the base is root/data. The file root/data/sub/two is thus
    // listed as "data/sub/two" without the data folder, as "sub/two" without the base, and whole
    // with FullPath.
    FileSystem::SetDataFolder(root.c_str());

    struct Case {
        ListNameMode mode;
        bool recursive;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {ListNameMode::StripDataFolder, false, {"data/one", "data/sub"}},
        {ListNameMode::StripDataFolder, true, {"data/one", "data/sub", "data/sub/two"}},
        {ListNameMode::StripBase, true, {"one", "sub", "sub/two"}},
        {ListNameMode::FullPath, false, {Path("data/one"), Path("data/sub")}},
    };
    for (const Case& c : cases) {
        CoreStringSet names;
        EXPECT_TRUE(FileSystem::ListIntoNameSet(Path("data").c_str(), c.recursive, names, c.mode,
                                                Path("data").c_str()));
        // Copied into an ordered set of standard strings, so the comparison does not depend on the
        // order in which CoreStringSet yields its names.
        std::set<std::string> got;
        for (const CoreString& name : names)
            got.insert(Text(name));
        EXPECT_EQ(got, c.expected) << static_cast<int>(c.mode) << " " << c.recursive;
    }
    CoreStringSet names;
    // A missing directory counts as success with no names, so the answer alone does not tell it
    // from an empty directory.
    EXPECT_TRUE(FileSystem::ListIntoNameSet(Path("missing").c_str(), true, names, ListNameMode::FullPath, ""));
    EXPECT_TRUE(names.empty());
}

// ===== Whole files =====

TEST_F(FileUtilitiesTest, ReadAllBytesOfAnEmptyFileSucceedsEmpty)
{
    WriteFile("empty", "");
    // Starts with old text to show that reading nothing still replaces what the caller had in the
    // string.
    CoreString bytes("stale");
    EXPECT_TRUE(FileSystem::ReadAllBytes(bytes, Path("empty").c_str()));
    EXPECT_TRUE(bytes.empty());

    // The length is given because the text holds a zero byte: 4 + 1 + 9 = 14. Without it the
    // string would end after "line".
    const std::string contents("line\0with zero", 14);
    WriteFile("full", contents);
    EXPECT_TRUE(FileSystem::ReadAllBytes(bytes, Path("full").c_str()));
    EXPECT_EQ(Text(bytes), contents);
}

TEST_F(FileUtilitiesTest, ReadAllBytesFailsEmptyOnAHugeFileAShortReadOrNoOpen)
{
    // A sparse file one byte above the limit costs no disk space.
    const std::string huge = Path("huge");
    const int descriptor = open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(FileSystem::ReadAllBytesMaxSize + 1)), 0);
    close(descriptor);
    CoreString bytes("stale");
    EXPECT_FALSE(FileSystem::ReadAllBytes(bytes, huge.c_str()));
    EXPECT_TRUE(bytes.empty());

    WriteFile("short", "four");
    CountingHandler& counter = MountCounter();
    counter.claimedSize = 10;  // the read then comes short
    bytes = "stale";
    // Four bytes arrive where ten were announced. The part that was read is dropped instead of
    // being handed out as a whole file.
    EXPECT_FALSE(FileSystem::ReadAllBytes(bytes, Path("short").c_str()));
    EXPECT_TRUE(bytes.empty());
    // Reset so that the cases below fail for their own reasons and not because of the claimed
    // size.
    counter.claimedSize = 0;

    bytes = "stale";
    EXPECT_FALSE(FileSystem::ReadAllBytes(bytes, Path("missing").c_str()));
    EXPECT_TRUE(bytes.empty());
    bytes = "stale";
    EXPECT_FALSE(FileSystem::ReadAllBytes(bytes, root.c_str()));  // a directory does not open
    EXPECT_TRUE(bytes.empty());
}

TEST_F(FileUtilitiesTest, WriteAllBytesAndReadRange)
{
    EXPECT_TRUE(FileSystem::WriteAllBytes("0123456789", 10, Path("digits").c_str()));
    EXPECT_TRUE(FileSystem::WriteAllBytes("abc", 3, Path("digits").c_str()));  // truncates first
    EXPECT_EQ(FileSystem::GetFileSize(Path("digits").c_str()), 3u);
    EXPECT_TRUE(FileSystem::WriteAllBytes("0123456789", 10, Path("digits").c_str()));
    char buffer[4] = {};
    // Offset 6 and length 4 end exactly at the tenth byte, the last range of this length that
    // fits.
    EXPECT_TRUE(FileSystem::ReadRange(Path("digits").c_str(), buffer, 6, 4));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // From offset 8 only "89" is left, and two bytes of four count as failure.
    EXPECT_FALSE(FileSystem::ReadRange(Path("digits").c_str(), buffer, 8, 4));  // short
    EXPECT_FALSE(FileSystem::ReadRange(Path("missing").c_str(), buffer, 0, 4));
    EXPECT_FALSE(FileSystem::WriteAllBytes("x", 1, Path("missing/file").c_str()));

    CountingHandler& counter = MountCounter();
    counter.failCloses = true;  // what a failed close may have lost is not reported as written
    EXPECT_FALSE(FileSystem::WriteAllBytes("x", 1, Path("closing").c_str()));
}

TEST_F(FileUtilitiesTest, AnEmptyPathNamesNothing)
{
    CoreString bytes("stale");
    EXPECT_FALSE(FileSystem::Exists(""));
    EXPECT_FALSE(FileSystem::Exists(nullptr));
    EXPECT_FALSE(FileSystem::IsDirectory(""));
    EXPECT_FALSE(FileSystem::IsFile(""));
    EXPECT_EQ(FileSystem::GetFileSize(""), 0u);
    EXPECT_FALSE(FileSystem::DeleteFile(""));
    EXPECT_FALSE(FileSystem::DeleteIfExists("", true));
    EXPECT_FALSE(FileSystem::EnsureFile(""));
    EXPECT_FALSE(FileSystem::EnsureDirectory("", true));
    EXPECT_FALSE(FileSystem::CreateDirectory(""));
    EXPECT_FALSE(FileSystem::CreateDirectoryRecursive(""));
    EXPECT_FALSE(FileSystem::ReadAllBytes(bytes, ""));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(FileSystem::WriteAllBytes("x", 1, ""));
    // Zero bytes are asked for, so a short read cannot be the cause of the refusal; only the path
    // can.
    EXPECT_FALSE(FileSystem::ReadRange("", bytes.data(), 0, 0));
}

// ===== The core's slot =====

TEST_F(FileUtilitiesTest, TheManagerFillsTheCoreSlotSoTheExtraLogFileGetsItsFolders)
{
    ASSERT_NE(GetFileSystemSlots().CreateDirectoryRecursive, nullptr);
    // Neither logs nor logs/today exists yet. Opening the file can succeed only if its folders are
    // made first, which the core does through the slot.
    const std::string logFile = Path("logs/today/extra.log");
    const char* const argv[] = {"program", "-extra-log-file", logFile.c_str()};
    CommandLine::Parse(3, argv);
    EXPECT_TRUE(CommandLine::OpenExtraLogFile());
    EXPECT_TRUE(FileSystem::IsFile(logFile.c_str()));

    Log::RemoveAllListeners();
    CommandLine::Parse(0, nullptr);  // it holds this test's texts
    // Destroying the manager must also empty the slot, or the core would keep calling into a
    // manager that is gone. A new one is created afterwards because the test began with one and
    // TearDown still follows.
    FileSystem::Destroy();
    EXPECT_EQ(GetFileSystemSlots().CreateDirectoryRecursive, nullptr);
    FileSystem::Create();
}

}  // namespace
