/*
 * Checks the engine's start-up, graphics start and shut-down by the order of the step names they
 * report. The fixture's probe writes each step into SequenceLog::events, and the teardown test
 * also logs every object's death with the step it fell in. Tests clear the log after the stages
 * they do not measure. EngineCoreInit has to come before GraphicsAndManagers, and a test that does
 * not call Shutdown itself leaves the shut-down to the fixture's TearDown.
 */
#include "runtime/engine_sequence.h"

#include <gtest/gtest.h>

#include "core/startup/global_callbacks.h"
#include "core/threads/job_queue.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/object_deletion_thread.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "serialize/class_transfer_table.h"
#include "tests/runtime/engine_sequence_fixture.h"

namespace {

bool GraphicsDeviceCreated() { return true; }
bool GraphicsDeviceFails() { return false; }
void NoOp() {}
void WarmUp(NativeObject*) {}
// Holds what IsGraphicsReady answered while the ready callbacks ran. Looking after the call would
// not show whether the flag was raised before the callbacks or only after them.
bool readyWhenListed = false;
void OnGraphicsReady() { readyWhenListed = IsGraphicsReady(); }

// Writes single members and keeps the rest of the table. Assigning a fresh table here would lose
// the render class slot from SetUp, and with it the registration of the test classes.
void FillGraphicsSlots(bool deviceWorks)
{
    EngineSequenceSlots& slots = GetEngineSequenceSlots();
    slots.CreateGraphicsDevice = deviceWorks ? &GraphicsDeviceCreated : &GraphicsDeviceFails;
    slots.CreateGlobalShaderProperties = &NoOp;
    slots.DestroyGlobalShaderProperties = &NoOp;
    slots.WarmUpShaderVariants = &WarmUp;
}

// The default id of 0 is for objects whose id the test does not choose; the managers in the
// teardown test pass an id obtained from the store.
NativeObject* Produce(const TypeRecord& record, int32_t instanceId = 0)
{
    return ProduceObject(&record, instanceId, LabelCoreRecords, CreateMode::Normal);
}

// Gives the entity a transform, which is needed to attach it to a parent or to give it a child.
Entity* MakeEntityWithTransform()
{
    Entity* entity = static_cast<Entity*>(Produce(Entity::typeRecord));
    entity->AddComponentInternal(static_cast<Component*>(Produce(Transform::typeRecord)));
    return entity;
}

}  // namespace

// ---- Core start-up ------------------------------------------------------------------------------

TEST_F(EngineSequenceTest, CoreInitRunsItsStepsInOrder)
{
    ASSERT_TRUE(EngineCoreInit());

    EXPECT_EQ(SequenceLog::events.front(), "SetMainThreadIdentity");
    EXPECT_LT(At("SetMainThreadIdentity"), At("ObjectDeletionThread::Start"));
    // The + 1 demands that the second step follow directly, whereas the other pairs demand only
    // their order.
    EXPECT_EQ(At("ObjectDeletionThread::Start") + 1, At("StartCoreFileServices"));
    // The four registrations may come in any order among themselves, but each must precede
    // Finalise, which numbers the classes.
    for (const char* registration :
         {"RegisterCoreClasses", "RegisterFileClasses", "RegisterRuntimeClasses", "RegisterRenderClasses"})
        EXPECT_LT(At(registration), At("TypeRegistry::Finalise")) << registration;
    EXPECT_LT(At("StartCoreFileServices"), At("RegisterCoreClasses"));
    EXPECT_LT(At("TypeRegistry::Finalise"), At("EventDispatcher::Create"));
    EXPECT_LT(At("EventDispatcher::Create"), At("MessageTable::Initialise"));
    EXPECT_LT(At("MessageTable::Initialise"), At("GlobalManagerTable::InitialiseSlotTypes"));
    EXPECT_LT(At("GlobalManagerTable::InitialiseSlotTypes"), At("ModuleCallbacks::ModuleInitialise"));
    EXPECT_LT(At("ModuleCallbacks::ModuleInitialise"), At("TypeRegistry::RunInitialise"));
    EXPECT_LT(At("TypeRegistry::RunInitialise"), At("RegisterClassTransfers"));
    EXPECT_LT(At("RegisterClassTransfers"), At("RegisterRuntimeClassTransfers"));
    EXPECT_EQ(SequenceLog::events.back(), "FrameLoop::InstallDefaultHooks");

    // What the steps left behind: numbered classes (the test's among them), a running
    // deletion thread, a dispatcher, slot types, transfers.
    EXPECT_TRUE(TeardownPlainObject::typeRecord.HasClassIndex());
    EXPECT_TRUE(ObjectDeletionThread::IsRunning());
    EXPECT_NE(EventDispatcher::Get(), nullptr);
    EXPECT_NE(GlobalManagerTable::Get().slotTypes[0], nullptr);
    EXPECT_NE(FrameHookTable::Get().GetHook(FrameHookSlot::FrameStart), nullptr);
}

// ---- Graphics and managers ----------------------------------------------------------------------

TEST_F(EngineSequenceTest, GraphicsAndManagersStartsTheWorkersAndRunsOnce)
{
    FillGraphicsSlots(true);
    ASSERT_TRUE(EngineCoreInit());
    SetGlobalManager(6, Produce(TeardownManager::typeRecord));
    // The callback lists are global and outlive the test, so the entry is taken off again right
    // after the call.
    GlobalCallbacks::Get().Register<GlobalList::GraphicsAndManagersReady>(&OnGraphicsReady);
    readyWhenListed = false;
    SequenceLog::events.clear();

    ASSERT_TRUE(GraphicsAndManagers());
    GlobalCallbacks::Get().Unregister<GlobalList::GraphicsAndManagersReady>(&OnGraphicsReady);

    // The log is compared whole, so an added or missing step fails the test just as a swapped one
    // does. The ready callbacks come last, when the queue, the worker and the message matrix are
    // in place.
    const std::vector<std::string> expected = {
        "CreateGraphicsDevice",          "CreateMainJobQueue",
        "BackgroundObjectWorker::Start", "GlobalShaderProperties::Create",
        "TypeRegistry::RunPostInitialise", "MessageTable::BuildMatrix",
        "WarmUpShaderVariants",          "RegisterReleaseRendererSceneEntries",
        "GraphicsAndManagersReady",
    };
    EXPECT_EQ(SequenceLog::events, expected);
    EXPECT_TRUE(readyWhenListed);
    EXPECT_TRUE(IsGraphicsReady());
    EXPECT_NE(JobQueue::Get(), nullptr);
    // The registration step must leave a single entry in this list. Erase brings the function into
    // the form the list stores, so that the two can be compared.
    const CallbackArray64& list31 = GlobalCallbacks::Get()[GlobalList::ReleaseRendererScene];
    ASSERT_EQ(list31.Count(), 1u);
    EXPECT_EQ(list31[0].function, CallbackArray64::Erase(&ReleaseRendererSceneEntries));

    // Once the graphics side is up, a further call answers true without running a step, so nothing
    // is created or registered twice.
    SequenceLog::events.clear();
    EXPECT_TRUE(GraphicsAndManagers());
    EXPECT_TRUE(SequenceLog::events.empty());

    // Called here rather than left to TearDown, so that the test can see the ready flag lowered
    // and the release entry gone.
    Shutdown();
    EXPECT_TRUE(SequenceLog::Has("GraphicsReleases"));
    EXPECT_FALSE(IsGraphicsReady());
    EXPECT_EQ(GlobalCallbacks::Get()[GlobalList::ReleaseRendererScene].Count(), 0u);
}

TEST_F(EngineSequenceTest, FailingDeviceLeavesTheGraphicsSideUnmade)
{
    FillGraphicsSlots(false);
    ASSERT_TRUE(EngineCoreInit());
    SequenceLog::events.clear();

    EXPECT_FALSE(GraphicsAndManagers());
    // The device step is logged although it fails, and it must be the last one: no queue, no ready
    // flag and no release entry follow.
    EXPECT_EQ(SequenceLog::events, std::vector<std::string>{"CreateGraphicsDevice"});
    EXPECT_EQ(JobQueue::Get(), nullptr);
    EXPECT_FALSE(IsGraphicsReady());
    EXPECT_EQ(GlobalCallbacks::Get()[GlobalList::ReleaseRendererScene].Count(), 0u);

    // The shut-down has to cope with this half-started state. It leaves out the graphics releases
    // but still stops the deletion thread that the core start-up began.
    Shutdown();
    EXPECT_FALSE(SequenceLog::Has("GraphicsReleases"));
    EXPECT_TRUE(SequenceLog::Has("ObjectDeletionThread::Stop"));
}

// ---- Teardown passes ----------------------------------------------------------------------------

TEST_F(EngineSequenceTest, TeardownPassesDestroyEachKindInItsPass)
{
    ASSERT_TRUE(EngineCoreInit());
    // Set after the core start-up, so that only deaths from here on are logged.
    GetObjectHooks().objectDestroyed = &SequenceLog::Died;
    GetObjectHooks().entityWillBeDestroyed = &SequenceLog::EntityChecked;

    // The handling flag carries this entity past Pass1, so it dies in Pass2. The same flag on
    // keptPlain, which is no entity, lets that object last until Pass4.
    Entity* keptEntity = MakeEntityWithTransform();
    keptEntity->SetHandlingFlags(keptEntity->GetHandlingFlags() | NativeObject::HandlingKeptByEarlyTeardown);
    Entity* persistentRoot = MakeEntityWithTransform();
    // A persistent root outlasts the first two passes and dies in Pass3.
    persistentRoot->SetPersistent(true);
    Entity* plainRoot = MakeEntityWithTransform();
    Entity* child = MakeEntityWithTransform();
    // A child goes down with its parent, so both deaths must be logged in Pass1.
    Transform::SetParent(child->GetTransform(), plainRoot->GetTransform(), 0);
    NativeObject* keptPlain = Produce(TeardownPlainObject::typeRecord);
    keptPlain->SetHandlingFlags(keptPlain->GetHandlingFlags() | NativeObject::HandlingKeptByEarlyTeardown);

    // Managers known to the store under (file, slot + 1).
    int32_t managerIds[28] = {};
    // Slots 27, 12 and 5 show that managers are destroyed from the highest slot downwards, and
    // slot 0 shows the one that is held back to Pass5.
    for (const int32_t slot : {0, 5, 12, 27}) {
        // The store gives out an id for the pair of file and slot + 1, so slot 27 asks for 28 and
        // slot 0 for 1. Asking for the same pair after the shut-down shows whether the store has
        // forgotten the id.
        managerIds[slot] = store->InstanceIdOf("managers", slot + 1);
        NativeObject* manager = Produce(TeardownManager::typeRecord, managerIds[slot]);
        manager->SetPersistent(true);
        SetGlobalManager(slot, manager);
    }
    // The ids are read now because the pointers lead to destroyed objects after the shut-down.
    const int32_t kept = keptEntity->GetInstanceId();
    const int32_t persistent = persistentRoot->GetInstanceId();
    const int32_t root = plainRoot->GetInstanceId();
    const int32_t childId = child->GetInstanceId();
    const int32_t keptPlainId = keptPlain->GetInstanceId();
    SequenceLog::events.clear();

    Shutdown();

    EXPECT_EQ(SequenceLog::DeathStep(root), "Pass1");
    EXPECT_EQ(SequenceLog::DeathStep(childId), "Pass1");
    EXPECT_EQ(SequenceLog::DeathStep(kept), "Pass2");
    EXPECT_EQ(SequenceLog::DeathStep(persistent), "Pass3");
    // The persistent root goes by the immediate destruction, which gives no notice; the plain root
    // goes by the checked one.
    EXPECT_FALSE(SequenceLog::Has("checked " + std::to_string(persistent)));
    EXPECT_TRUE(SequenceLog::Has("checked " + std::to_string(root)));
    EXPECT_EQ(SequenceLog::DeathStep(keptPlainId), "Pass4");
    // Managers 27, 12, 5 in that order among the manager deaths; slot 0 in the last pass.
    for (const int32_t slot : {5, 12, 27})
        EXPECT_EQ(SequenceLog::DeathStep(managerIds[slot]), "GlobalManagers") << slot;
    // A missing entry would give the size of the log as its index, so these comparisons rely on
    // the death steps checked just above.
    EXPECT_LT(SequenceLog::IndexOf("died " + std::to_string(managerIds[27]) + " in GlobalManagers"),
              SequenceLog::IndexOf("died " + std::to_string(managerIds[12]) + " in GlobalManagers"));
    EXPECT_LT(SequenceLog::IndexOf("died " + std::to_string(managerIds[12]) + " in GlobalManagers"),
              SequenceLog::IndexOf("died " + std::to_string(managerIds[5]) + " in GlobalManagers"));
    EXPECT_EQ(SequenceLog::DeathStep(managerIds[0]), "Pass5");
    for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot)
        EXPECT_EQ(GetGlobalManager(slot), nullptr) << slot;
    // Mode 0 forgets the id's place in its file (a new id answers now); slot 0 was not forgotten.
    for (const int32_t slot : {5, 12, 27})
        EXPECT_NE(store->InstanceIdOf("managers", slot + 1), managerIds[slot]) << slot;
    EXPECT_EQ(store->InstanceIdOf("managers", 1), managerIds[0]);
    EXPECT_TRUE(InstanceIdMap::Get()->Entries().empty());

    // List 15 first; list 16 between passes 3 and 4; the lock from before pass 3 to the end.
    EXPECT_EQ(SequenceLog::events.front(), "ObjectTeardownBegins");
    EXPECT_LT(At("Pass2"), At("ObjectLock::Lock"));
    EXPECT_LT(At("ObjectLock::Lock"), At("Pass3"));
    EXPECT_LT(At("Pass3"), At("BetweenTeardownPasses"));
    EXPECT_LT(At("BetweenTeardownPasses"), At("Pass4"));
    EXPECT_LT(At("Pass5"), At("ObjectLock::Unlock"));
}

// ---- Shut-down ----------------------------------------------------------------------------------

TEST_F(EngineSequenceTest, ShutdownUndoesTheStartUpInOrder)
{
    FillGraphicsSlots(true);
    GetEngineSequenceSlots().DestroyScreenManager = &NoOp;
    ASSERT_TRUE(EngineCoreInit());
    ASSERT_TRUE(GraphicsAndManagers());
    SequenceLog::events.clear();

    Shutdown();

    // Each name must come after the one listed before it, while steps that are not listed may fall
    // in between.
    const std::vector<std::string> order = {
        "ObjectTeardownBegins",        "ObjectLock::Unlock",           "MessageTable::Clear",
        "TypeRegistry::RunCleanup",    "ModuleCallbacks::ModuleShutdown", "GraphicsReleases",
        "ObjectDeletionThread::Stop",  "BackgroundObjectWorker::Stop", "ScreenManager::Destroy",
    };
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(At(order[i - 1]), At(order[i])) << order[i];
    // The last name listed must also be the very last event, so no step may follow it.
    EXPECT_EQ(SequenceLog::events.back(), "ScreenManager::Destroy");
    EXPECT_FALSE(ObjectDeletionThread::IsRunning());
}
