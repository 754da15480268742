// The whole life of the engine in one process, as the player drives it: the shell installed as
// the player installs it, process start-up, both phases on the sample, the first scene, frames,
// quit and the final teardown. Each test case runs as a process of its own under CTest; the
// process-wide start-up runs once in it.

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/command_line.h"
#include "graphics/graphics_api_selection.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/object_deletion_thread.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"
#include "runtime/event_dispatcher.h"
#include "runtime/frame_loop.h"
#include "runtime/plugin_interface_registry.h"
#include "serialize/class_transfer_table.h"
#include "serialize/object_store.h"
#include "shell/application_shell.h"

namespace {

std::vector<std::string> steps;
void Record(const char* step) { steps.push_back(step); }

size_t IndexOf(const char* step)
{
    for (size_t index = 0; index < steps.size(); ++index)
        if (steps[index] == step)
            return index;
    ADD_FAILURE() << "missing step " << step;
    return steps.size();
}

// The threads of this process, from the kernel's task list.
int32_t ThreadCount()
{
    int32_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

}  // namespace

TEST(EngineLifecycleTest, QuitAndFinalTeardownLeaveNothingBehind)
{
    static const std::string nullOption = std::string("-") + GraphicsCommandLineOption::NullDevice;
    static const char* arguments[] = {"player_tests", nullOption.c_str()};
    CommandLine::Parse(2, arguments);
    InstallShell();
    const int32_t threadsBefore = ThreadCount();

    RuntimeStartup();
    // The engine's graphics interface is registered with the registry itself, before any
    // plugin can run.
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(PluginInterfaceGuids::Graphics),
              &GetPluginGraphicsInterface());
    ASSERT_TRUE(EnginePhase1(ENGINE_SAMPLE_FOLDER, ENGINE_SAMPLE_FOLDER));
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(PluginInterfaceGuids::Dispatcher),
              EventDispatcher::GetPluginInterface());
    ASSERT_TRUE(EnginePhase2(0));
    ApplyStartupScreenSettings();
    EXPECT_EQ(StartFirstScene(false), nullptr);
    for (int32_t frame = 0; frame < 3; ++frame)
        FrameLoop::RunFrame();
    EXPECT_GT(ThreadCount(), threadsBefore);

    SetEngineStepProbe(&Record);
    ASSERT_TRUE(Quit(true));
    EXPECT_TRUE(InstanceIdMap::Get()->Entries().empty());
    EXPECT_EQ(ObjectStore::Get(), nullptr);
    EXPECT_FALSE(ObjectDeletionThread::IsRunning());

    FinalTeardown();
    EXPECT_LT(IndexOf("UnregisterClassTransfers"), IndexOf("ObjectSystem::Teardown"));
    EXPECT_LT(IndexOf("ArchiveMountPoint::DestroyInstance"), IndexOf("FileSystem::Destroy"));
    EXPECT_FALSE(IsRuntimeInitialised());
    EXPECT_EQ(ClassTransferTable::Find(&Entity::typeRecord), nullptr);
    EXPECT_EQ(InstanceIdMap::Get(), nullptr);
    EXPECT_EQ(ThreadCount(), threadsBefore);

    steps.clear();
    FinalTeardown();
    EXPECT_TRUE(steps.empty());
    SetEngineStepProbe(nullptr);
}
