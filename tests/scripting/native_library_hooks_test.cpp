// The native library hooks of script calls into native code: only a bare name of a library
// whose real path lies inside the data folder's plugin folder loads; refusals and missing
// symbols write one informational line when asked to; the name mapper answers what the plugin
// loader knows the name by, for the process.

#include "scripting/native_library_hooks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "runtime/native_plugins.h"
#include "tests/support/report_capture.h"

namespace {

// The print hook is a plain function pointer without any state of its own, so the lines live in a
// static that all tests share; SetUp empties it.
std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Formats the line at once, as the arguments are valid only during the call. Text beyond 1023
// characters is cut off.
bool KeepLine(int32_t, const char* format, va_list arguments)
{
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    Lines().emplace_back(buffer);
    return false;
}

class NativeLibraryHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lines().clear();
        Log::SetPrintHook(&KeepLine);
        ASSERT_TRUE(fake.Install());
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        plugins = folder + "/" + NativePlugins::PluginSubfolder;
        ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(plugins.c_str()));
        Copy(TEST_PLUGIN_ALPHA, plugins + "/libalpha.so");
        Copy(TEST_PLUGIN_ALPHA, folder + "/outside.so");
        // The link has a bare name and lies in the plugin folder, but its real path is outside.
        // Its refusal later shows that the resolved path is what counts.
        ASSERT_EQ(symlink((folder + "/outside.so").c_str(), (plugins + "/link.so").c_str()), 0);
        // Comes after SetDataFolder because the plugin folder lies below the data folder.
        InstallNativeLibraryHooks(NativePluginFolder());
    }
    void TearDown() override
    {
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }
    static void Copy(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        // Inserting an empty or unopened source sets the fail bit on the output, so the check
        // below catches a missing input as well as a failed write.
        out << in.rdbuf();
        ASSERT_TRUE(out.good()) << to;
    }
    // Counts lines, not occurrences: a line with the fragment twice adds one.
    size_t LinesContaining(const std::string& fragment) const
    {
        size_t count = 0;
        for (const std::string& line : Lines())
            count += line.find(fragment) != std::string::npos ? 1 : 0;
        return count;
    }

    ReportCapture reports;
    ScriptFakeRuntime fake;
    // mkdtemp replaces the six X characters in place, so this has to be a writable array.
    char folderBuffer[64] = "/tmp/native_library_hooks_XXXXXX";
    std::string folder;
    std::string plugins;
};

}  // namespace

TEST_F(NativeLibraryHooksTest, ABareNameInsideThePluginFolderLoadsAndItsSymbolsResolve)
{
    EXPECT_EQ(NativeLibraryFolder(), NativePluginFolder());
    EXPECT_NE(fake.LibraryLoadHook(), nullptr);
    EXPECT_EQ(fake.LibraryNameMapper(), &NativeLibraryMapName);

    // The last argument asks for a line on failure; a load that succeeds writes none even so.
    void* library = NativeLibraryLoad("libalpha.so", 0, 1);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(NativeLibrarySymbol(library, NativePlugins::LoadExport, 1), nullptr);
    EXPECT_TRUE(Lines().empty());
    // The same missing symbol is asked for twice: with 0 it fails silently, with 1 it adds exactly
    // one line.
    EXPECT_EQ(NativeLibrarySymbol(library, "NoSuchEntry", 0), nullptr);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(NativeLibrarySymbol(library, "NoSuchEntry", 1), nullptr);
    EXPECT_EQ(LinesContaining("NoSuchEntry"), 1u);
    EXPECT_EQ(NativeLibraryFree(library), 0);
    // Through the runtime's hook as well.
    void* viaHook = fake.LibraryLoadHook()("libalpha.so", 0, nullptr, nullptr);
    EXPECT_NE(viaHook, nullptr);
    NativeLibraryFree(viaHook);
}

TEST_F(NativeLibraryHooksTest, NamesThatLeaveThePluginFolderLoadNothing)
{
    const std::string absolute = plugins + "/libalpha.so";
    // Both "x/../libalpha.so" and the absolute path lead to a library inside the folder and are
    // still refused, because they are not bare names. A backslash counts as a separator too, while
    // "missing.so" is a proper name without a file.
    const char* refused[] = {"../outside.so", "x/../libalpha.so", "plug/libalpha.so", absolute.c_str(), "..", ".",
                             "",              "link.so",          "missing.so",       "lib\\alpha.so"};
    for (const char* name : refused) {
        // Emptied for each name, so that the single line counted below belongs to this name alone.
        Lines().clear();
        EXPECT_EQ(NativeLibraryLoad(name, 0, 0), nullptr) << name;
        EXPECT_TRUE(Lines().empty()) << name;
        EXPECT_EQ(NativeLibraryLoad(name, 0, 1), nullptr) << name;
        EXPECT_EQ(Lines().size(), 1u) << name;
    }
    EXPECT_EQ(NativeLibraryLoad(nullptr, 0, 1), nullptr);
}

TEST_F(NativeLibraryHooksTest, TheMapperAnswersThePluginLoadersNameForTheProcess)
{
    const char* first = NativeLibraryMapName("notaplugin");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "notaplugin");  // nothing resolved: the name itself
    // Compares addresses, not text: asking again for a name gives the same stored string.
    EXPECT_EQ(NativeLibraryMapName("notaplugin"), first);
    EXPECT_EQ(NativeLibraryMapName(nullptr), nullptr);
}
