#include "runtime/native_plugins.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "files/file_system.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

void LogPluginEvent(const char* plugin, int32_t deviceType, int32_t eventType)
{
    Events().push_back(std::string(plugin) + ":" + std::to_string(deviceType) + ":" + std::to_string(eventType));
}

void LogListEvent(int32_t eventType) { Events().push_back("list50:" + std::to_string(eventType)); }

std::string Text(const CoreString& text) { return std::string(text.c_str()); }

std::vector<uint8_t> ReadAll(const char* path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path, "rb")) {
        int c = 0;
        while ((c = std::fgetc(file)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(file);
    }
    return bytes;
}

class NativePluginsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        pluginFolder = folder + "/" + NativePlugins::PluginSubfolder;
        ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(pluginFolder.c_str()));
        Events().clear();
    }
    void TearDown() override
    {
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }
    // Copies a built library into the plugin folder as <name>.so.
    std::string Install(const char* builtPath, const std::string& name)
    {
        return WriteFile(pluginFolder + "/" + name + ".so", ReadAll(builtPath));
    }
    std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }
    // Hands the test's log to the loaded plugin.
    static void ConnectLog(void* handle)
    {
        ASSERT_NE(handle, nullptr);
        auto setLog = reinterpret_cast<void (*)(decltype(&LogPluginEvent))>(dlsym(handle, "PluginSetLog"));
        ASSERT_NE(setLog, nullptr);
        setLog(&LogPluginEvent);
    }

    char folderBuffer[64] = "/tmp/native_plugins_test_XXXXXX";
    std::string folder;
    std::string pluginFolder;
};

}  // namespace

TEST_F(NativePluginsTest, OnlyBareNamesAreAccepted)
{
    struct Case {
        std::string_view name;
        bool accepted;
    };
    const Case cases[] = {
        {"alpha", true},          {"alpha.v2", true},   {"", false},         {".", false},
        {"..", false},            {"../alpha", false},  {"/usr/lib/libm", false}, {"sub/alpha", false},
        {"sub\\alpha", false},    {std::string_view("al\0pha", 6), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptablePluginName(c.name), c.accepted) << std::string(c.name);
}

TEST_F(NativePluginsTest, PreloadListLoadsInOrderEachFollowedByTheDeviceEvent)
{
    Install(TEST_PLUGIN_ALPHA, "alpha");
    Install(TEST_PLUGIN_BETA, "beta");
    GlobalCallbacks::Get()[NativePlugins::DeviceEventList].Register(&LogListEvent, nullptr, nullptr);

    // The logs must be connected before the events, so the test loads each name first, as
    // the preload list's first step does, and then runs the list itself.
    void* alpha = nullptr;
    void* beta = nullptr;
    EXPECT_EQ(Text(FindOrLoadPlugin("alpha", &alpha)), pluginFolder + "/alpha.so");
    ConnectLog(alpha);
    EXPECT_EQ(Text(FindOrLoadPlugin("beta", &beta)), pluginFolder + "/beta.so");
    ConnectLog(beta);
    ASSERT_EQ(GetPluginCount(), 2);

    // A second load of a known name returns the same path and handle and adds no entry.
    void* again = nullptr;
    EXPECT_EQ(Text(FindOrLoadPlugin("alpha", &again)), pluginFolder + "/alpha.so");
    EXPECT_EQ(again, alpha);
    EXPECT_EQ(GetPluginCount(), 2);

    const std::vector<std::string> names = {"alpha", "beta"};
    LoadPreloadPlugins(names);
    const std::vector<std::string> expected = {"list50:0", "alpha:4:0", "beta:4:0",
                                               "list50:0", "alpha:4:0", "beta:4:0"};
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(GetCurrentPluginDeviceType(), NativePlugins::NullDeviceType);
}

TEST_F(NativePluginsTest, EachDeviceEventFollowsItsOwnLoad)
{
    Install(TEST_PLUGIN_ALPHA, "alpha");
    void* alpha = nullptr;
    FindOrLoadPlugin("alpha", &alpha);
    ConnectLog(alpha);
    // beta is loaded by the list's second step: it misses the first event and gets the
    // second, which alpha gets as well.
    const std::string beta = Install(TEST_PLUGIN_BETA, "beta");
    const std::vector<std::string> names = {"alpha", "beta"};
    LoadPreloadPlugins(names);
    EXPECT_EQ(Events(), (std::vector<std::string>{"alpha:4:0", "alpha:4:0"}));
    ASSERT_EQ(GetPluginCount(), 2);
    void* betaHandle = dlopen(beta.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(betaHandle, nullptr);
    auto eventCount = reinterpret_cast<int32_t (*)()>(dlsym(betaHandle, "PluginEventCount"));
    ASSERT_NE(eventCount, nullptr);
    EXPECT_EQ(eventCount(), 1);
    dlclose(betaHandle);  // drops only the reference this test took
}

TEST_F(NativePluginsTest, RefusedMissingAndForeignFilesLoadNothing)
{
    // A system library's bare name is not in the plugin folder: it must not come from the
    // system's search path. A file that is not an x86-64 shared object is reported by name.
    std::vector<uint8_t> armElf(64, 0);
    const uint8_t header[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
    std::copy(std::begin(header), std::end(header), armElf.begin());
    armElf[16] = 3;    // shared object
    armElf[18] = 183;  // AArch64
    const std::string arm = WriteFile(pluginFolder + "/armlib.so", armElf);
    WriteFile(pluginFolder + "/text.so", std::vector<uint8_t>(64, 'x'));

    ReportCapture reports;
    void* handle = &handle;
    EXPECT_EQ(Text(FindOrLoadPlugin("libc", &handle)), "libc");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(Text(FindOrLoadPlugin("../plug/alpha", &handle)), "../plug/alpha");
    EXPECT_EQ(Text(FindOrLoadPlugin("armlib", &handle)), "armlib");
    EXPECT_EQ(Text(FindOrLoadPlugin("text", &handle)), "text");
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetPluginCount(), 0);
    EXPECT_EQ(reports.CountContaining({"libc", "not found"}), 1);
    EXPECT_EQ(reports.CountContaining({"../plug/alpha", "refused"}), 1);
    EXPECT_EQ(reports.CountContaining({arm.c_str(), "ARM"}), 1);
    EXPECT_EQ(reports.CountContaining({"text.so", "unknown"}), 1);
    EXPECT_EQ(GetPluginMachine(TEST_PLUGIN_ALPHA), NativePlugins::PluginMachine::X64);
}
