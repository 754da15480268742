/*
 * Drives the application's quit, its state changes and its run-in-background setting through the
 * engine sequence fixture, and checks what happens and in which order. Small hooks placed in the
 * shell slots, the global callback lists and the message table write steps to SequenceLog. A test
 * therefore sets the engine up, clears the log, calls one entry point and compares positions or
 * the whole list. Managers go in by slot number, 0 for the project settings and 1 for the input
 * manager, and leaving a slot empty is itself a case under test. Phase one's failure and two small
 * helpers are covered at the end.
 */
#include "runtime/application_lifecycle.h"

#include <gtest/gtest.h>

#include "core/startup/global_callbacks.h"
#include "core/threads/job_queue.h"
#include "objects/build_configuration.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/object_deletion_thread.h"
#include "runtime/frame_flags.h"
#include "runtime/input_manager.h"
#include "runtime/project_settings.h"
#include "tests/objects/entity_test_support.h"
#include "tests/runtime/engine_sequence_fixture.h"
#include "tests/runtime/runtime_vr_roles.h"

namespace {

// Answers yes without making a device, so the tests can assert GraphicsAndManagers with no real
// graphics hardware.
bool DeviceCreated() { return true; }
void ScriptShutdown() { SequenceLog::Step("script shut-down slot"); }
void PlatformShutdownRoutine() { SequenceLog::Step("platform shut-down routine"); }
void OnQuitAccepted() { SequenceLog::Step("list 26"); }
void OnPaused(bool paused) { SequenceLog::Step(paused ? "list 24 paused" : "list 24 resumed"); }

// Refuses a quit the way a script can: with both flags back at 0 after the quit message,
// CanQuit(false) answers no. The input manager is used without a null check, so a test that
// registers this handler must fill slot 1 first.
void ClearQuitFlags(NativeObject*, int32_t, MessageData*)
{
    InputManager* input = InputManager::Get();
    input->isQuitting = 0;
    input->quitPending = 0;
}
void CountPause(NativeObject*, int32_t, MessageData*) { SequenceLog::Step("pause message"); }

class ApplicationLifecycleTest : public EngineSequenceTest {
protected:
    void SetUp() override
    {
        EngineSequenceTest::SetUp();
        // Starts from empty slots, so the shut-down hooks run only in a test that sets them
        // itself.
        GetApplicationShellSlots() = ApplicationShellSlots{};
        GetEngineSequenceSlots().CreateGraphicsDevice = &DeviceCreated;
        GlobalCallbacks::Get().Register<GlobalList::QuitAccepted>(&OnQuitAccepted);
        GlobalCallbacks::Get().Register<GlobalList::ApplicationPaused>(&OnPaused);
        ASSERT_TRUE(EngineCoreInit());
        // The handler is tied to the MessageListener type. The step "pause message" therefore
        // appears only in a test that has called MakeListener.
        MessageTable::Get().RegisterHandler(MessageListener::typeRecord, ApplicationPauseMessage, &CountPause,
                                            nullptr);
    }
    // The callback lists, the shell slots and the application state are global and outlive the
    // fixture. A callback left registered would log extra steps in a later test, and the interrupt
    // test ends in Paused, which the next test would otherwise inherit.
    void TearDown() override
    {
        GlobalCallbacks::Get().Unregister<GlobalList::QuitAccepted>(&OnQuitAccepted);
        GlobalCallbacks::Get().Unregister<GlobalList::ApplicationPaused>(&OnPaused);
        GetApplicationShellSlots() = ApplicationShellSlots{};
        SetApplicationState(ApplicationState::Running);
        EngineSequenceTest::TearDown();
    }

    // Makes a T and installs it as the global manager of the slot. The slot must be the one the
    // engine reads T from, since nothing here checks the pair. A test that empties the slot again
    // has to destroy the object itself.
    template <class T>
    T* Manager(int32_t slot)
    {
        T* manager = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(slot, manager);
        return manager;
    }
    // An active entity with a listener component.
    void MakeListener()
    {
        Entity* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->AddComponentInternal(static_cast<Component*>(
            ProduceObject(&MessageListener::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)));
        EntityTestAccess::SetActiveSelf(*entity, true);
    }
    // Keeps a successful quit in shutDown and lets no later refusal clear it. In the refusal test
    // the first call leaves it false and the forced one turns it true.
    bool QuitAndMarkShutDown(bool force)
    {
        const bool quit = Quit(force);
        shutDown = shutDown || quit;
        return quit;
    }
};

}  // namespace

TEST_F(ApplicationLifecycleTest, QuitShutsDownInOrderAndLeavesNothingRunning)
{
    GetApplicationShellSlots().ScriptRuntimeShutdown = &ScriptShutdown;
    GetApplicationShellSlots().PlatformShutdown = &PlatformShutdownRoutine;
    ASSERT_TRUE(GraphicsAndManagers());
    Manager<ProjectSettings>(0);
    Manager<InputManager>(1);
    // Drops the start-up steps, so the positions compared below belong to the quit alone.
    SequenceLog::events.clear();

    ASSERT_TRUE(QuitAndMarkShutDown(true));

    const std::vector<std::string> order = {
        "list 26",
        "DestroyBackgroundJobWorker",
        "ObjectTeardownBegins",
        "ObjectDeletionThread::Stop",
        "BackgroundObjectWorker::Stop",
        "script shut-down slot",
        "BackgroundObjectWorker::DestroyInstance",
        "DestroyMainJobQueue",
        "platform shut-down routine",
        "ObjectStore::Destroy",
    };
    // Ten names give nine comparisons of neighbours. Other steps may fall in between without
    // failing the test; the check after the loop pins the store's destruction as the very last
    // step.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(At(order[i - 1]), At(order[i])) << order[i];
    EXPECT_EQ(SequenceLog::events.back(), "ObjectStore::Destroy");
    EXPECT_TRUE(InstanceIdMap::Get()->Entries().empty());
    EXPECT_FALSE(ObjectDeletionThread::IsRunning());
    EXPECT_EQ(JobQueue::Get(), nullptr);
    EXPECT_EQ(ObjectStore::Get(), nullptr);
}

TEST_F(ApplicationLifecycleTest, QuitRefusedByAHandlerLeavesTheEngineRunningUnlessForced)
{
    Manager<ProjectSettings>(0);
    Manager<InputManager>(1);
    MessageTable::Get().RegisterHandler(MessageListener::typeRecord, ApplicationQuitMessage, &ClearQuitFlags, nullptr);
    ASSERT_TRUE(GraphicsAndManagers());
    // The quit message needs a receiver: without a listener in the scene ClearQuitFlags would not
    // run and the quit would go through.
    MakeListener();
    SequenceLog::events.clear();

    EXPECT_FALSE(CanQuit(false));
    EXPECT_FALSE(QuitAndMarkShutDown(false));
    EXPECT_EQ(GetApplicationState(), ApplicationState::Running);
    // The refusal has to come before the quit-accepted list is called, because its callbacks take
    // the quit as settled.
    EXPECT_FALSE(SequenceLog::Has("list 26"));
    EXPECT_NE(ObjectStore::Get(), nullptr);

    // The refusing handler is still registered, so this shows that force overrides its answer.
    EXPECT_TRUE(QuitAndMarkShutDown(true));
    EXPECT_TRUE(SequenceLog::Has("list 26"));
}

TEST_F(ApplicationLifecycleTest, CanQuitWithoutProjectSettingsLeavesTheInputManagerAlone)
{
    // Slot 0 stays empty here, unlike in the two tests above. The answer is yes, yet no quit flag
    // may remain raised on the input manager.
    InputManager* input = Manager<InputManager>(1);
    EXPECT_TRUE(CanQuit(false));
    EXPECT_EQ(input->isQuitting, 0);
    EXPECT_EQ(input->quitPending, 0);
}

TEST_F(ApplicationLifecycleTest, InterruptIsRefusedWhilePausedAndSendsNoPauseNotice)
{
    Manager<BuildConfiguration>(BuildConfiguration::Slot);
    ASSERT_TRUE(GraphicsAndManagers());
    MakeListener();

    SetApplicationState(ApplicationState::Paused);
    SequenceLog::events.clear();
    // State 1 is Interrupted, 2 is Paused and 0 is Running, as the checks here and in the next
    // test show. From Paused this request changes nothing; from Running the same call below takes
    // effect.
    ChangeApplicationState(1, true);
    EXPECT_EQ(GetApplicationState(), ApplicationState::Paused);

    SetApplicationState(ApplicationState::Running);
    ChangeApplicationState(1, true);
    EXPECT_EQ(GetApplicationState(), ApplicationState::Interrupted);
    // The log was last cleared before the first request, so this covers the refused interrupt and
    // the accepted one.
    EXPECT_TRUE(SequenceLog::events.empty());

    // Pausing does notify: list 24, then the message.
    ChangeApplicationState(2, true);
    EXPECT_EQ(SequenceLog::events, (std::vector<std::string>{"list 24 paused", "pause message"}));
}

TEST_F(ApplicationLifecycleTest, TheVrManagerMayRefuseAStateChangeAndIsToldOfPauses)
{
    Manager<BuildConfiguration>(BuildConfiguration::Slot);
    ASSERT_TRUE(GraphicsAndManagers());
    RuntimeVrRoles vr;
    vr.acceptsStateChanges = false;
    ChangeApplicationState(2, true);
    EXPECT_EQ(GetApplicationState(), ApplicationState::Running);
    // The manager is asked before the state changes. Its refusal leaves the state at Running, and
    // no "paused" follows the question.
    EXPECT_EQ(vr.told, (std::vector<std::string>{"state 2"}));

    vr.acceptsStateChanges = true;
    vr.told.clear();
    SequenceLog::events.clear();
    ChangeApplicationState(2, true);
    ChangeApplicationState(1, true);  // refused while paused: nothing asked, nothing told
    ChangeApplicationState(0, false);
    EXPECT_EQ(GetApplicationState(), ApplicationState::Running);
    // Request 2 gives "state 2" and "paused", request 1 gives nothing, and request 0 gives "state
    // 0" and "resumed".
    EXPECT_EQ(vr.told, (std::vector<std::string>{"state 2", "paused", "state 0", "resumed"}));
    EXPECT_EQ(SequenceLog::events.front(), "list 24 paused") << "the listeners hear of it first";
}

TEST_F(ApplicationLifecycleTest, TheVrManagerCanKeepTheApplicationRunningInBackground)
{
    ProjectSettings* settings = Manager<ProjectSettings>(0);
    ASSERT_EQ(GetProjectSettings(), settings);
    settings->runInBackground = 0;
    RuntimeVrRoles vr;
    EXPECT_FALSE(IsRunInBackgroundEffective());
    vr.runsInBackground = true;
    EXPECT_TRUE(IsRunInBackgroundEffective());
    SetRunInBackground(true);
    EXPECT_FALSE(GetRunInBackground()) << "the project's own value is not changed while the headset overrides it";
    // The headset still asks to run in the background at this point, so missing project settings
    // outweigh its answer.
    SetGlobalManager(0, nullptr);
    EXPECT_FALSE(IsRunInBackgroundEffective()) << "without project settings";
    // With the slot emptied, the object is no longer reachable as a manager and is destroyed by
    // hand.
    NativeObject::Destroy(settings);
}

TEST_F(ApplicationLifecycleTest, AVrManagerThatTakesOverTheFirstSceneStartsItInstead)
{
    RuntimeVrRoles vr;
    vr.takesOverFirstScene = true;
    // Null is the expected answer here and no failure: the manager has taken the scene over, as
    // its record shows.
    EXPECT_EQ(StartFirstScene(true), nullptr);
    EXPECT_EQ(vr.told, (std::vector<std::string>{"takeover"}));
}

TEST_F(EngineSequenceTest, PhaseOneWithoutTheGlobalManagersFileFailsAfterTheCoreStartUp)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/phase_one_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    SequenceLog::events.clear();

    EXPECT_FALSE(EnginePhase1(folder, folder));
    // The logged step proves that the core start-up ran before the missing file stopped the phase.
    EXPECT_TRUE(SequenceLog::Has("FrameLoop::InstallDefaultHooks"));
    EXPECT_NE(GetLastPhaseError().find(DataFolderNames::GlobalManagersFile), CoreString::npos);
    FileSystem::DeleteRecursive(folder);
}

TEST(DataFolderTest, NoCandidateGivesTheEmptyFolder)
{
    FileSystem::Create();
    EXPECT_EQ(FindDataFolder(), "");
    FileSystem::Destroy();
}

TEST(DataFolderTest, AsciiToLowerChangesOnlyAsciiCapitals)
{
    // The characters '@' and '[' adjoin A to Z, and '`' and '{' adjoin a to z. A range one too
    // wide would turn '@' (0x40) into '`' (0x60) or '[' (0x5B) into '{' (0x7B).
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ABC xyz", "abc xyz"},
        {"@[`{", "@[`{"},                       // the neighbours of the two ranges
        {"\xC3\x84Z\xFF", "\xC3\x84z\xFF"},     // bytes above 127 stay
        {"", ""},
    };
    for (const auto& c : cases) {
        CoreString text(c.in);
        AsciiToLowerInPlace(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}
