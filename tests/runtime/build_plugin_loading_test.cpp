// The end of start-up phase 1 loads the build's plugins: one listener per process, reading
// slot 10 when list 10 runs, loading each accepted name in order with its device event.

#include "runtime/build_plugin_loading.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "files/file_system.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "runtime/native_plugins.h"
#include "tests/support/callback_list_snapshot.h"
#include "tests/support/engine_test_startup.h"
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

class BuildPluginLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        pluginFolder = folder + "/" + NativePlugins::PluginSubfolder;
        ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(pluginFolder.c_str()));
        startup.Start(EngineTestStage::TypeRegistryFinalised);
        Events().clear();
    }
    void TearDown() override
    {
        for (BuildConfiguration* record : produced)
            NativeObject::Destroy(record);
        startup.Stop();
        // The plugin tables and the device-event list are the process's; this test's copies of
        // the libraries stay loaded, but nothing refers to them any more.
        ForgetLoadedPlugins();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }
    const CallbackListSnapshot deviceEventList{GlobalCallbacks::Get()[GlobalList::PluginDeviceEvent]};

    BuildConfiguration* Produce()
    {
        produced.push_back(static_cast<BuildConfiguration*>(
            ProduceObject(&BuildConfiguration::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)));
        return produced.back();
    }
    void Install(const char* builtPath, const std::string& name)
    {
        std::vector<uint8_t> bytes;
        if (FILE* file = std::fopen(builtPath, "rb")) {
            int c = 0;
            while ((c = std::fgetc(file)) != EOF)
                bytes.push_back(uint8_t(c));
            std::fclose(file);
        }
        const std::string path = pluginFolder + "/" + name + ".so";
        ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
    }
    // Loads the plugin as the listener will and hands it the test's log, so the events the
    // listener raises are seen.
    static void LoadAndConnect(const char* name)
    {
        void* handle = nullptr;
        FindOrLoadPlugin(name, &handle);
        ASSERT_NE(handle, nullptr) << name;
        auto setLog = reinterpret_cast<void (*)(decltype(&LogPluginEvent))>(dlsym(handle, "PluginSetLog"));
        ASSERT_NE(setLog, nullptr);
        setLog(&LogPluginEvent);
    }
    static void EndPhaseOne() { GlobalCallbacks::Get().Invoke<GlobalList::Phase1Done>(); }

    char folderBuffer[64] = "/tmp/build_plugin_loading_test_XXXXXX";
    std::string folder;
    std::string pluginFolder;
    EngineTestStartup startup;
    std::vector<BuildConfiguration*> produced;
};

}  // namespace

// Two records exist and the registration runs twice, yet each name loads once: in order,
// each followed by the device event (null device, type 4, event 0). A refused name and a
// name without a file are reported and load nothing.
TEST_F(BuildPluginLoadingTest, PhaseOneEndLoadsSlotTensPluginsOnceInOrder)
{
    Install(TEST_PLUGIN_ALPHA, "alpha");
    Install(TEST_PLUGIN_BETA, "beta");
    LoadAndConnect("beta");
    LoadAndConnect("alpha");
    GlobalCallbacks::Get().Register<GlobalList::PluginDeviceEvent>(&LogListEvent);

    BuildConfiguration* record = Produce();
    record->pluginNames = {"alpha", "../escape", "missing", "beta"};
    BuildConfiguration* other = Produce();
    other->pluginNames = {"beta"};
    SetGlobalManager(BuildConfiguration::Slot, record);

    RegisterBuildPluginListener();
    RegisterBuildPluginListener();
    ReportCapture reports;
    EndPhaseOne();

    // The table lists beta before alpha (load order), so each event reaches both.
    const std::vector<std::string> expected = {
        "list50:0", "beta:4:0", "alpha:4:0",  // alpha
        "list50:0", "beta:4:0", "alpha:4:0",  // ../escape
        "list50:0", "beta:4:0", "alpha:4:0",  // missing
        "list50:0", "beta:4:0", "alpha:4:0",  // beta
    };
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(GetPluginCount(), 2);
    EXPECT_GE(reports.CountContaining({"../escape"}), 1u);
    EXPECT_GE(reports.CountContaining({"missing"}), 1u);
    SetGlobalManager(BuildConfiguration::Slot, nullptr);
}

// Without a record in slot 10 the listener loads nothing and raises no event.
TEST_F(BuildPluginLoadingTest, NoRecordLoadsNothing)
{
    Install(TEST_PLUGIN_ALPHA, "alpha");
    GlobalCallbacks::Get().Register<GlobalList::PluginDeviceEvent>(&LogListEvent);
    Produce()->pluginNames = {"alpha"};
    const int32_t loadedBefore = GetPluginCount();
    RegisterBuildPluginListener();
    EndPhaseOne();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(GetPluginCount(), loadedBefore);
}
