// The device scope of threads that are not the graphics owner, and the device steps around
// native plugin calls that the graphics library fills into the runtime's slots.

#include "graphics/graphics_thread_scope.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "files/file_system.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_engine_slots.h"
#include "graphics/recording_graphics_device.h"
#include "runtime/native_plugins.h"
#include "runtime/plugin_interface_registry.h"
#include "runtime/runtime_service_slots.h"
#include "tests/support/callback_list_snapshot.h"

namespace {

// Checks when a thread has to take the graphics device before using it, first for the bare scope
// object and then for plugin loading and render events. Recording devices stand in the
// process-wide real and wrapper slots, and their traces show which device was called and in what
// order. Worker threads are joined before a trace is read. The plugin tests also need a temporary
// data folder, the interface registry and the filled runtime slots, which their fixture sets up
// and takes down again.
TEST(GraphicsThreadScope, AcquiresAndReleasesOnlyOffTheOwnerThread)
{
    RecordingGraphicsDevice* real = CreateRecordingGraphicsDevice();
    SetRealGraphicsDevice(real);
    auto scopeOnOtherThread = [&] {
        // The thread is joined inside the helper, so the caller can read the trace at once.
        // InvalidateState marks the scope's body between any acquire and release.
        std::thread([&] {
            // The current device is kept per thread, so a new thread starts without one and has to
            // set it before the scope is built.
            SetThreadGraphicsDevice(real);
            GraphicsThreadScope scope;
            real->InvalidateState();
        }).join();
    };
    // Without a worker wrapper every thread owns the device.
    scopeOnOtherThread();
    EXPECT_EQ(real->Trace(), "1 InvalidateState()\n");

    // From here on there is an owner thread. This one installed the wrapper, so its own scope
    // below records nothing.
    InstallWorkerWrapperDevice(CreateRecordingGraphicsDevice());
    size_t from = real->calls.size();
    { GraphicsThreadScope scope; }
    EXPECT_EQ(real->Trace(from), "");
    scopeOnOtherThread();
    // The constructor acquires and the destructor releases, so the body's call has to lie between
    // the two.
    EXPECT_EQ(real->Trace(from), "144 AcquireDeviceForThread()\n1 InvalidateState()\n145 ReleaseDeviceForThread()\n");

    // A thread without a device takes nothing.
    from = real->calls.size();
    std::thread([] { GraphicsThreadScope scope; }).join();
    EXPECT_EQ(real->Trace(from), "");
    // Both slots own their devices, and these calls free them, the wrapper before the real device
    // it was installed over.
    DestroyWorkerWrapperDevice();
    DestroyRealGraphicsDevice();
}

// ---- Native plugins on a device ------------------------------------------------------------

std::vector<std::string>& Lines()
{
    // A function-local static is built on first use, and the capture-free Write callback can reach
    // it without a context pointer.
    static std::vector<std::string> lines;
    return lines;
}

// A table of plain function pointers that is handed out by address through the interface registry,
// so the object has to outlive every plugin that uses it.
struct TextLog {
    void (*Write)(const char* line);
    void (*AfterRenderEvent)(const char* plugin, int32_t eventId);
};
// Write stores a copy of the line, so the caller's text need not live on. AfterRenderEvent is left
// null.
TextLog textLog{[](const char* line) { Lines().push_back(line); }, nullptr};

class PluginDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, which is why the path is a writable
        // array; each run gets a folder of its own.
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        FileSystem::Create();
        FileSystem::SetDataFolder(folderBuffer);
        const std::string plugins = std::string(folderBuffer) + "/" + NativePlugins::PluginSubfolder;
        ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(plugins.c_str()));
        std::vector<char> bytes;
        if (FILE* file = std::fopen(TEST_PLUGIN_ALPHA, "rb")) {
            // The variable is an int so that EOF stays distinct from a data byte of 0xFF.
            for (int c = 0; (c = std::fgetc(file)) != EOF;)
                bytes.push_back(char(c));
            std::fclose(file);
        }
        // The copy's base name is what the test later passes to FindOrLoadPlugin.
        ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), (plugins + "/alpha.so").c_str()));
        // The lines are shared by the whole process, so those of an earlier test have to go.
        Lines().clear();
        ASSERT_TRUE(PluginInterfaceRegistry::Init());
        // Needs the registry from the line above and must come before a plugin is loaded that asks
        // for the interface.
        GetPluginInterfaceRegistry()->RegisterInterface({0x7E57000000000000, 0x1}, &textLog);
        // Connects the plugin runtime to the device; the acquire and release calls expected in the
        // test arrive through these slots.
        InstallGraphicsEngineSlots();
    }
    void TearDown() override
    {
        // The devices, the plugin tables and the device-event list are the process's, whether
        // or not the test reached its end.
        DestroyWorkerWrapperDevice();
        // The test may already have destroyed both devices, so these calls have to cope with empty
        // slots.
        DestroyRealGraphicsDevice();
        ForgetLoadedPlugins();
        // Assigning a fresh value empties all the slots at once, so later tests do not call into
        // the graphics library by accident.
        GetRuntimeServiceSlots() = RuntimeServiceSlots{};
        PluginInterfaceRegistry::Shutdown();
        // The folder is removed while the file system still exists.
        FileSystem::DeleteRecursive(folderBuffer);
        FileSystem::Destroy();
    }
    char folderBuffer[64] = "/tmp/plugin_device_test_XXXXXX";
    // A member is built before SetUp and destroyed after TearDown, so the snapshot spans whatever
    // the fixture and the plugin do to the list.
    const CallbackListSnapshot deviceEventList{GlobalCallbacks::Get()[GlobalList::PluginDeviceEvent]};
};

TEST_F(PluginDeviceTest, PluginCallsOffTheOwnerThreadTakeTheDeviceAndRenderEventsBracketTheMainDevice)
{
    RecordingGraphicsDevice* real = CreateRecordingGraphicsDevice(GraphicsDeviceType::OpenGLCore);
    RecordingGraphicsDevice* wrapper = CreateRecordingGraphicsDevice(GraphicsDeviceType::OpenGLCore);
    SetRealGraphicsDevice(real);
    InstallWorkerWrapperDevice(wrapper);
    std::thread([&] {
        // Gives the loading thread the real device, although the owner is the thread that
        // installed the wrapper.
        SetThreadGraphicsDevice(real);
        FindOrLoadPlugin("alpha");
    }).join();
    ASSERT_EQ(GetPluginCount(), 1);
    // There are two separate brackets: one around InvalidateState, the other around the query for
    // the plugin's device value.
    EXPECT_EQ(real->Trace(), "144 AcquireDeviceForThread()\n1 InvalidateState()\n145 ReleaseDeviceForThread()\n"
                             "144 AcquireDeviceForThread()\n177 GetPluginDeviceValue()\n"
                             "145 ReleaseDeviceForThread()\n");
    ASSERT_EQ(Lines().size(), 3u);
    // The suffix has 5 characters, so finding it at size - 5 means that the line ends with it.
    EXPECT_EQ(Lines()[2].rfind(":17:0"), Lines()[2].size() - 5) << Lines()[2];

    // Render events go to the main device, the wrapper, whatever device they are raised on.
    const size_t realFrom = real->calls.size();
    Lines().clear();
    // Raised on the real device, but the begin and end calls must show up on the wrapper and the
    // real trace must not grow.
    real->NotifyPluginsOfEvent(9);
    EXPECT_EQ(Lines(), std::vector<std::string>{"alpha:render:9"});
    EXPECT_EQ(wrapper->Trace(), "2 BeginPluginEvent()\n3 EndPluginEvent()\n");
    EXPECT_EQ(real->Trace(realFrom), "");

    // Without a real device no plugin and no device operation is called.
    DestroyWorkerWrapperDevice();
    DestroyRealGraphicsDevice();
    // This device is in neither slot, so the test has to destroy it by hand. The plugin is still
    // loaded, so the empty log is due to the missing real device.
    RecordingGraphicsDevice* loose = CreateRecordingGraphicsDevice(GraphicsDeviceType::OpenGLCore);
    Lines().clear();
    loose->NotifyPluginsOfEvent(10);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(loose->Trace(), "");
    DestroyGraphicsDevice(loose);
}

}  // namespace
