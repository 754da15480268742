// The slot records through the whole life of the engine, as the player drives it: at the end
// of start-up no owner has left a slot empty, and the final teardown empties every record that
// start-up filled.

#include <gtest/gtest.h>

#include <string>

#include "core/services/process_service_slots.h"
#include "core/services/service_slots.h"
#include "core/services/slot_install_registry.h"
#include "core/startup/command_line.h"
#include "graphics/graphics_api_selection.h"
#include "objects/object_reference_visit_slots.h"
#include "objects/time_source_slots.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_loop.h"
#include "runtime/frame_service_slots.h"
#include "runtime/runtime_service_slots.h"
#include "shell/application_shell.h"

TEST(SlotOwnershipTest, StartUpLeavesNoOwnedSlotEmptyAndTheTeardownEmptiesEveryRecord)
{
    static const std::string nullOption = std::string("-") + GraphicsCommandLineOption::NullDevice;
    static const char* arguments[] = {"player_tests", nullOption.c_str()};
    CommandLine::Parse(2, arguments);
    InstallShell();
    RuntimeStartup();
    ASSERT_TRUE(EnginePhase1(ENGINE_SAMPLE_FOLDER, ENGINE_SAMPLE_FOLDER));
    ASSERT_TRUE(EnginePhase2(0));
    ApplyStartupScreenSettings();
    EXPECT_EQ(StartFirstScene(false), nullptr);
    FrameLoop::RunFrame();

    EXPECT_TRUE(ListEmptyExpectedSlots().empty()) << ListEmptyExpectedSlots().front().c_str();
    EXPECT_NE(GetRuntimeServiceSlots().HasGraphicsDevice, nullptr);
    EXPECT_NE(GetRenderFrameSlots().GrabScreenCapture, nullptr);
    EXPECT_NE(GetTimeSourceSlots().FrameTime, nullptr);

    ASSERT_TRUE(Quit(true));
    FinalTeardown();
    EXPECT_EQ(GetRuntimeServiceSlots().HasGraphicsDevice, nullptr);
    EXPECT_EQ(GetFrameServiceSlots().PresentFrame, nullptr);
    EXPECT_EQ(GetRenderFrameSlots().GrabScreenCapture, nullptr);
    EXPECT_EQ(GetTimeSourceSlots().FrameTime, nullptr);
    EXPECT_EQ(GetProjectSettingsSlots().Exists, nullptr);
    EXPECT_EQ(GetPreferenceStoreSlots().Write, nullptr);
    EXPECT_EQ(GetJoystickPlatformSlots().RealTimeSeconds, nullptr);
    EXPECT_EQ(GetObjectReferenceVisitSlots().Visit, nullptr);
    EXPECT_EQ(GetFileSystemSlots().CreateDirectoryRecursive, nullptr);
    // Nothing is expected of a process that has shut down.
    EXPECT_TRUE(ListEmptyExpectedSlots().empty());
}
