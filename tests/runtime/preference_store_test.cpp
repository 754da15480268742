/*
 * Tests a key and value store that keeps each named store in its own text file, one escaped
 * "key=value" pair per line, below the user's configuration folder. A write or deletion loads the
 * pairs, changes them and renames a complete new file over the old one. Whatever cannot be
 * resolved or read makes writes fail and reads give the caller's default. The fixture points the
 * configuration folder at a temporary directory and needs FileSystem running; two tests reach the
 * store through Preferences and the installed slots.
 */
#include "runtime/preference_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log/log.h"
#include "core/services/preferences.h"
#include "core/services/process_service_slots.h"
#include "core/startup/command_line.h"
#include "files/file_system.h"
#include "runtime/process_services.h"
#include "tests/support/environment_snapshot.h"

namespace {

std::string Text(const CoreString& text) { return std::string(text.data(), text.size()); }

// Opened in binary so that line breaks compare as they were written. A file that cannot be opened
// gives an empty text too.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Silence(int32_t, const char*, va_list) { return false; }

// The configuration folder of every test is a temporary one.
class PreferenceStoreTest : public ::testing::Test {
protected:
    // The environment member is initialised before this runs, so it sees the variables as they
    // were before the change below.
    void SetUp() override
    {
        char pattern[] = "/tmp/preference_store_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        FileSystem::Create();
        Log::SetPrintHook(&Silence);
    }
    void TearDown() override
    {
        Log::SetPrintHook(nullptr);
        FileSystem::Destroy();
        std::filesystem::remove_all(root);
    }

    // The tests point the store's folders into their own.
    const EnvironmentSnapshot environment{"XDG_CONFIG_HOME", "HOME"};

    // The layout on disk: store "main" lies in root/engine/main.prefs.
    std::string StoreFile(const char* storeName) const { return root + "/engine/" + storeName + ".prefs"; }
    std::string Read(const char* storeName, const char* key, const char* defaultValue = "default") const
    {
        CoreString value;
        PreferenceStore::Read(value, storeName, key, defaultValue);
        return Text(value);
    }

    std::string root;
};

TEST_F(PreferenceStoreTest, TextsRoundTripThroughOneFilePerStore)
{
    EXPECT_EQ(Text(PreferenceStore::StorePath("main")), StoreFile("main"));
    // Each text is used in a key as well as in a value, so "=", line breaks and backslashes have
    // to be escaped on both sides. The last one, a backslash followed by n, must not come back as
    // a line break.
    const char* const texts[] = {"plain", "a=b=c", "two\nlines\r\n", "back\\slash\\", "", "ünïcödé ✓", "\\n"};
    for (const char* text : texts) {
        const std::string key = std::string("key ") + text;
        ASSERT_TRUE(PreferenceStore::Write("main", key.c_str(), text)) << text;
    }
    // Reading starts after the last write, so every pair must also have survived the rewrites
    // caused by the later ones.
    for (const char* text : texts) {
        const std::string key = std::string("key ") + text;
        EXPECT_EQ(Read("main", key.c_str()), text);
    }
    EXPECT_EQ(Read("main", "absent"), "default");
    EXPECT_EQ(Read("other", "key plain"), "default");
    ASSERT_TRUE(PreferenceStore::Write("other", "key plain", "elsewhere"));
    EXPECT_EQ(Read("main", "key plain"), "plain");
    EXPECT_EQ(Read("other", "key plain"), "elsewhere");
}

TEST_F(PreferenceStoreTest, AWriteReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(PreferenceStore::Write("main", "kept", "1"));
    ASSERT_TRUE(PreferenceStore::Write("main", "changed", "old"));
    // A second name of the old file still sees the old store: the new one was renamed
    // over it, never written into it.
    const std::string oldName = root + "/old-store";
    // A hard link keeps the old file's content reachable after the name main.prefs has moved on to
    // a new file.
    ASSERT_EQ(link(StoreFile("main").c_str(), oldName.c_str()), 0);
    ASSERT_TRUE(PreferenceStore::Write("main", "changed", "new"));
    EXPECT_EQ(FileText(oldName), "kept=1\nchanged=old\n");
    // A changed key keeps its place among the lines.
    EXPECT_EQ(FileText(StoreFile("main")), "kept=1\nchanged=new\n");

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/engine")) {
        EXPECT_EQ(entry.path().extension(), ".prefs") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(PreferenceStoreTest, DeletionsReplaceTheFileAsAWriteDoes)
{
    ASSERT_TRUE(PreferenceStore::Write("main", "kept", "1"));
    ASSERT_TRUE(PreferenceStore::Write("main", "gone", "2"));
    const std::string oldName = root + "/old-store";
    ASSERT_EQ(link(StoreFile("main").c_str(), oldName.c_str()), 0);
    EXPECT_TRUE(PreferenceStore::Delete("main", "gone"));
    // Deleting a key that is not there counts as success, since the wanted state already holds.
    EXPECT_TRUE(PreferenceStore::Delete("main", "never there"));
    EXPECT_EQ(FileText(oldName), "kept=1\ngone=2\n");
    EXPECT_EQ(FileText(StoreFile("main")), "kept=1\n");

    EXPECT_TRUE(PreferenceStore::DeleteAll("main"));
    EXPECT_EQ(FileText(StoreFile("main")), "");
    EXPECT_EQ(Read("main", "kept"), "default");
    // A store without a file is empty already, and stays without one.
    EXPECT_TRUE(PreferenceStore::DeleteAll("unwritten"));
    EXPECT_FALSE(std::filesystem::exists(StoreFile("unwritten")));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/engine")) {
        EXPECT_EQ(entry.path().extension(), ".prefs") << entry.path();
        ++files;
    }
    // The emptied main.prefs still exists, and neither a temporary file nor unwritten.prefs has
    // joined it. The hard link lies one folder higher and is not counted.
    EXPECT_EQ(files, 1);
}

TEST_F(PreferenceStoreTest, LinesThatAreNoPairsAreSkipped)
{
    std::filesystem::create_directories(root + "/engine");
    // Only an unescaped "=" separates key and value. The first two lines and the last have none
    // and are no pairs, whereas "=empty key" is a pair whose key is empty.
    std::ofstream(StoreFile("main"), std::ios::binary) << "garbage\n\\=escaped only\nkey=value\n=empty key\ntrail\\";
    EXPECT_EQ(Read("main", "key"), "value");
    EXPECT_EQ(Read("main", ""), "empty key");
    EXPECT_EQ(Read("main", "garbage"), "default");
    ASSERT_TRUE(PreferenceStore::Write("main", "added", "x"));
    // A rewrite puts out just the parsed pairs, in their old order with the new key at the end, so
    // the skipped lines disappear.
    EXPECT_EQ(FileText(StoreFile("main")), "key=value\n=empty key\nadded=x\n");
}

TEST_F(PreferenceStoreTest, AStoreThatCannotBeReadIsNeverOverwritten)
{
    std::filesystem::create_directories(StoreFile("main"));  // a directory where the file belongs
    // A write starts from the stored pairs; going on after a failed read would leave a file with
    // this one pair and lose the rest.
    EXPECT_FALSE(PreferenceStore::Write("main", "key", "value"));
    EXPECT_TRUE(std::filesystem::is_directory(StoreFile("main")));
    EXPECT_EQ(Read("main", "key"), "default");
}

TEST_F(PreferenceStoreTest, StoreNamesMustBePlainFileNames)
{
    const char* const refused[] = {"", "../escape", "a/b", "/absolute"};
    for (const char* name : refused) {
        // An empty path is the sign of a refused name, on which writes fail and reads fall back to
        // the default.
        EXPECT_EQ(PreferenceStore::StorePath(name), "") << name;
        EXPECT_FALSE(PreferenceStore::Write(name, "key", "value")) << name;
        EXPECT_EQ(Read(name, "key"), "default") << name;
    }
    EXPECT_FALSE(PreferenceStore::Write(nullptr, "key", "value"));
    EXPECT_FALSE(PreferenceStore::Write("main", nullptr, "value"));
    EXPECT_FALSE(PreferenceStore::Write("main", "key", nullptr));
    // From root/engine, "../escape" would have ended up here.
    EXPECT_FALSE(std::filesystem::exists(root + "/escape.prefs"));
}

TEST_F(PreferenceStoreTest, WithoutAnAbsoluteConfigHomeTheStoreLivesUnderHome)
{
    // A relative value is ignored, as if the variable were unset, and the folder becomes .config
    // below HOME.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(Text(PreferenceStore::StorePath("main")), root + "/.config/engine/main.prefs");
    ASSERT_TRUE(PreferenceStore::Write("main", "key", "value"));  // creates ~/.config/engine
    EXPECT_EQ(FileText(root + "/.config/engine/main.prefs"), "key=value\n");
    unsetenv("XDG_CONFIG_HOME");
    // With the variable unset the same fallback is taken, so the file written above is found
    // again.
    EXPECT_EQ(Read("main", "key"), "value");
}

TEST_F(PreferenceStoreTest, PreferencesPersistThroughTheInstalledStoreChosenByBatchMode)
{
    // Connects Preferences to the file store; without the slots the calls below would not reach
    // the disk.
    InstallProcessServices();
    ASSERT_TRUE(Preferences::SetBool("enabled", true));
    EXPECT_EQ(FileText(StoreFile(Preferences::StoreNames[0])), "enabled=yes\n");

    static const char* const argv[] = {"program", "-batchmode"};
    CommandLine::Parse(2, argv);
    // The result is an index into Preferences::StoreNames, 1 in batch mode, so batch runs never
    // touch the values of store 0.
    EXPECT_EQ(PreferenceStore::SelectStore(), 1);
    EXPECT_FALSE(Preferences::GetBool("enabled", false));  // the batch store has no switch yet
    ASSERT_TRUE(Preferences::SetText("enabled", "no"));
    EXPECT_EQ(FileText(StoreFile(Preferences::StoreNames[1])), "enabled=no\n");
    CommandLine::SetBatchMode(false);
    // Back on store 0, where "yes" is still stored although the batch store now says "no".
    EXPECT_TRUE(Preferences::GetBool("enabled", false));
    // The slots are global to the process and would otherwise stay filled for the tests that
    // follow.
    GetPreferenceStoreSlots() = {};
    GetJoystickPlatformSlots() = {};
}

TEST_F(PreferenceStoreTest, AnIntegerIsFoundAgainAfterTheProcessForgetsEverything)
{
    InstallProcessServices();
    ASSERT_TRUE(Preferences::SetInt("level", 3));
    EXPECT_EQ(FileText(StoreFile(Preferences::StoreNames[0])), "level=3\n");
    // A later run starts with nothing but the file.
    FileSystem::Destroy();
    FileSystem::Create();
    EXPECT_TRUE(Preferences::HasKey("level"));
    EXPECT_EQ(Preferences::GetInt("level", 0), 3);
    EXPECT_FALSE(Preferences::HasKey("other"));
    GetPreferenceStoreSlots() = {};
    GetJoystickPlatformSlots() = {};
}

TEST_F(PreferenceStoreTest, WithoutTheFileSystemWritesFailAndReadsGiveTheDefault)
{
    FileSystem::Destroy();
    // The write fails before it has created the engine folder, as the last check shows.
    EXPECT_FALSE(PreferenceStore::Write("main", "key", "value"));
    EXPECT_EQ(Read("main", "key"), "default");
    EXPECT_FALSE(std::filesystem::exists(root + "/engine"));
}

}  // namespace
