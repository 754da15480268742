// The script behaviour host on the fake runtime: a counting script class logs every fixed
// method it defines, in call order, so each case reads what the host called and when.

#include "scripting/behaviour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "files/cache/byte_array_cache_providers.h"
#include "core/startup/global_run_flag.h"
#include "objects/behaviour_update_list.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/non_object_types.h"
#include "objects/object_destruction.h"
#include "objects/object_store_slots.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/render_behaviour_slots.h"
#include "scripting/behaviour_kept_references.h"
#include "scripting/script_asset.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_class_info.h"
#include "scripting/script_convert_scalar.h"
#include "scripting/script_field_converters.h"
#include "scripting/script_object_from_id.h"
#include "scripting/script_wrapper.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/object_ref_transfer.h"
#include "serialize/object_store_script_slots.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"
#include "tests/objects/entity_test_support.h"
#include "tests/scripting/script_world_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Adds what the behaviour host needs to the script world: the wrapper binding, the common classes,
// the bridge slots and a delayed-call scheduler. A case makes a class with Script or the logging
// helpers, binds it with OnEntity or an asset, and compares `log` and the captured reports with
// what it expects.
class BehaviourTest : public ScriptWorldTest {
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        // A failed ASSERT in the base set-up only returns from that function, so the rest would
        // run on a half-built world without this check.
        if (HasFatalFailure())
            return;
        BindWrapperPointerField();
        CommonScriptClasses& common = core->CommonClasses();
        common.ClassWordRef(4) = fake.CoreClass("String");
        common.ClassWordRef(22) = fake.CoreClass("Single");
        common.ClassWordRef(24) = fake.CoreClass("Double");
        collision = EngineClass("Collision", root);
        // The index is rebuilt after Collision is declared, so that it is built with that class
        // present.
        core->RebuildNativeClassIndex();
        InstallScriptBridgeSlots();
        scheduler = InstallDelayedCallScheduler();
        // Set-up may report things of its own; clearing them lets a case count only what it
        // caused.
        reports.Clear();
    }
    void TearDown() override
    {
        // The flag and the slots are process-wide and some cases change them, so they are put back
        // here whatever the case did.
        SetGlobalFlag(false);
        GetRenderBehaviourSlots() = RenderBehaviourSlots{};
        GetObjectStoreSlots().GetObjectInPreparation = nullptr;
        ScriptWorldTest::TearDown();
        // The bridge slots come out last, so they are still in place while the base tear-down
        // runs.
        UninstallScriptBridgeSlots();
    }

    // A user class whose methods of these names log their name; those in `throwing` raise
    // after logging.
    ScriptClassPtr Script(const char* name, std::vector<std::string> methods, ScriptClassPtr base = nullptr,
                          std::set<std::string> throwing = {})
    {
        // Without a base the class derives from the behaviour base; the trait A and second-base
        // cases pass another one.
        const ScriptClassPtr klass = UserClass(name, base != nullptr ? base : behaviourBase);
        for (const std::string& method : methods) {
            const bool raises = throwing.count(method) != 0;
            // The name and the raise flag are captured by value, since the loop variables are gone
            // when the host calls the method. The log is reached through the fixture, which must
            // outlive the class.
            AddMethod(klass, method.c_str(), {}, nullptr, false,
                      [this, method, raises](void*, void**, ScriptObjectPtr* exception) -> ScriptObjectPtr {
                          log.push_back(method);
                          // A raise is reported through the out parameter, as the runtime does it,
                          // and not as a C++ exception. The name is already logged by then, so a
                          // raising method still shows as called.
                          if (raises)
                              *exception = fake.NewException("System", "InvalidOperationException", method.c_str());
                          return nullptr;
                      });
        }
        return klass;
    }
    // A method of these parameters that logs its name.
    void Logged(ScriptClassPtr klass, const char* name, std::vector<ScriptClassPtr> parameters)
    {
        // The lambda keeps its own copy of the name, because the caller's pointer need not live
        // until the call.
        const std::string label = name;
        AddMethod(klass, name, std::move(parameters), nullptr, false,
                  [this, label](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                      log.push_back(label);
                      return nullptr;
                  });
    }
    // A method taking one parameter of the class whose body logs "name:" and the argument as
    // read by `describe`.
    void LoggingMethod(ScriptClassPtr klass, const char* name, ScriptClassPtr parameter,
                       std::function<std::string(void*)> describe)
    {
        const std::string label = name;
        AddMethod(klass, name, {parameter}, nullptr, false,
                  [this, label, describe](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                      // The argument goes to `describe` as the raw pointer the host passed. For a
                      // number that is the address of the value, which is why the readers below
                      // cast it to int32_t* or float*.
                      log.push_back(label + ":" + describe(arguments[0]));
                      return nullptr;
                  });
    }

    // The new behaviour has neither script nor entity, so the cases can choose the order in which
    // it gets them.
    static Behaviour* MakeBehaviour()
    {
        return static_cast<Behaviour*>(
            ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    static Entity* MakeEntity(bool active = true)
    {
        Entity* entity =
            static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        entity->SetName("Hero");
        // The active flag is set directly and before a component is added, so a behaviour joining
        // the entity already meets the state the case asked for.
        EntityTestAccess::SetActiveSelf(*entity, active);
        return entity;
    }
    // A behaviour bound to the class, then added to a new active entity.
    static Behaviour* OnEntity(ScriptClassPtr klass, bool active = true)
    {
        Behaviour* behaviour = MakeBehaviour();
        // The script is bound before the behaviour joins the entity. On an active entity the
        // joining itself then runs Awake and OnEnable, so `log` can already hold entries when this
        // returns.
        behaviour->SetScriptFromClass(klass, nullptr);
        MakeEntity(active)->AddComponentInternal(behaviour);
        return behaviour;
    }
    // A resolved asset naming the user class.
    static ScriptAsset* AssetNamed(const char* className)
    {
        ScriptAsset* asset = static_cast<ScriptAsset*>(
            ProduceObject(&ScriptAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // The three names have to be in place before ResolveClass, which looks the class up by
        // them. Namespace and assembly are those of the fixture's user classes.
        asset->SetClassName(className);
        asset->SetNamespace("Game");
        asset->SetAssemblyName("User.dll");
        asset->ResolveClass();
        return asset;
    }
    // Finds the class again by its bare name, so it only suits classes made in the fixture's own
    // namespace and assembly, and two classes of one test must not share a name.
    static ScriptAsset* AssetOf(ScriptClassPtr klass) { return AssetNamed(ScriptClass::Name(klass)); }
    // An asset naming a class no assembly holds.
    static ScriptAsset* MissingAsset() { return AssetNamed("Gone"); }
    ScriptObjectPtr BoxedNumber(const char* className, const void* value, size_t size)
    {
        const ScriptObjectPtr box = fake.NewObject(fake.CoreClass(className));
        // The bytes are copied as they are, without conversion: the class name and the size must
        // belong together, such as Int32 with four bytes.
        std::memcpy(ScriptLayoutBoxedValue(GetScriptObjectLayout(), box), value, size);
        return box;
    }
    template <class T>
    static T Unboxed(ScriptObjectPtr box)
    {
        T value{};
        // T must be the type the box holds, because the size of the copy comes from T and not from
        // the box.
        std::memcpy(&value, ScriptLayoutBoxedValue(GetScriptObjectLayout(), box), sizeof(value));
        return value;
    }
    size_t ErrorsNaming(int32_t contextId) const
    {
        size_t count = 0;
        // Counts only errors whose context is this object, so reports about other objects or of
        // other modes do not disturb the expectation.
        for (const ReportCapture::Entry& entry : reports.Reports())
            count += entry.mode == ReportMode::Error && entry.context == contextId ? 1 : 0;
        return count;
    }

    Log log;
    DelayedCallScheduler* scheduler = nullptr;
    ScriptClassPtr collision = nullptr;
};

// ===== Update lists =====

TEST_F(BehaviourTest, AScriptJoinsOnlyTheListsOfTheMethodsItDefines)
{
    struct Case {
        std::vector<std::string> methods;
        bool update, fixedUpdate, lateUpdate;
    };
    const Case cases[] = {
        {{"LateUpdate"}, false, false, true},
        {{"Update", "FixedUpdate"}, true, true, false},
        {{"Awake", "Start"}, false, false, false},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(index);
        // The index makes the class name unique, because the classes of earlier cases still exist
        // in the same world.
        Behaviour* behaviour = OnEntity(Script(("Lists" + std::to_string(index++)).c_str(), test.methods));
        ASSERT_NE(behaviour->Instance(), nullptr);
        EXPECT_EQ(behaviour->UpdateNode().IsLinked(), test.update);
        EXPECT_EQ(behaviour->FixedUpdateNode().IsLinked(), test.fixedUpdate);
        EXPECT_EQ(behaviour->LateUpdateNode().IsLinked(), test.lateUpdate);
        // Disabling must take the behaviour out of whichever lists it had joined; a node left
        // linked would keep being called.
        behaviour->SetEnabled(false);
        EXPECT_FALSE(behaviour->UpdateNode().IsLinked() || behaviour->FixedUpdateNode().IsLinked() ||
                     behaviour->LateUpdateNode().IsLinked());
    }
}

TEST_F(BehaviourTest, TraitAClassesJoinNoListAndTheirEntriesCallNothing)
{
    Behaviour* behaviour = OnEntity(Script("EditorTool", {"Awake", "OnEnable", "Update", "LateUpdate", "Start"}, traitABase));
    ASSERT_NE(behaviour->Instance(), nullptr);
    // Guards the premise: without the trait on the class info, the empty lists below would prove
    // nothing.
    ASSERT_NE(behaviour->ClassInfo()->traitA, 0);
    // The load completion still wakes and enables them, outside the manager.
    EXPECT_EQ(log, (Log{"Awake", "OnEnable"}));
    EXPECT_FALSE(behaviour->UpdateNode().IsLinked());
    EXPECT_FALSE(behaviour->LateUpdateNode().IsLinked());
    log.clear();
    // The entry points are called directly, past the lists, and must still do nothing; the delayed
    // start is run for the same reason.
    behaviour->RunUpdate();
    behaviour->RunLateUpdate();
    scheduler->Run(Behaviour::DelayedStartFlags);
    EXPECT_EQ(log, Log{});
}

TEST_F(BehaviourTest, ListRunsCallTheMethodsInExecutionOrderAfterStart)
{
    // The behaviours are added late first, so the order in which they were created is the opposite
    // of the one expected.
    const ScriptClassPtr lateClass = Script("Late", {});
    const ScriptClassPtr earlyClass = Script("Early", {"Start"});
    AddMethod(lateClass, "Update", {}, nullptr, false, [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        log.push_back("late");
        return nullptr;
    });
    AddMethod(earlyClass, "Update", {}, nullptr, false, [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        log.push_back("early");
        return nullptr;
    });
    Behaviour* late = OnEntity(lateClass);
    Behaviour* early = OnEntity(earlyClass);
    // The order belongs to the class info, not to the behaviour, and is changed here after both
    // have joined the list.
    early->ClassInfo()->executionOrder = -100;
    // Rejoin under the order now set.
    early->SetEnabled(false);
    early->SetEnabled(true);
    late->SetEnabled(false);
    late->SetEnabled(true);
    log.clear();
    BehaviourUpdateList::GetUpdateList()->Run();
    BehaviourUpdateList::GetUpdateList()->Run();
    // Start comes once, right before the first Update of its behaviour. The second run has only
    // the two updates, still with order -100 first.
    EXPECT_EQ(log, (Log{"Start", "early", "late", "early", "late"}));
}

// ===== Direct list calls =====

// After its first entry a listed behaviour is called directly: every later run makes the same
// calls in the same order, through one runtime invocation each, with the same exception report.
TEST_F(BehaviourTest, LaterRunsMakeTheCallsAndReportsOfTheFirstEntryOfEachListedBehaviour)
{
    // Its Update raises in each run, which shows that a raise neither ends the run nor removes the
    // behaviour from later ones.
    Behaviour* failing = OnEntity(Script("Failing", {"Update"}, nullptr, {"Update"}));
    Behaviour* early = OnEntity(Script("Ticking", {"Update", "LateUpdate"}));
    early->ClassInfo()->executionOrder = -5;
    early->SetEnabled(false);
    early->SetEnabled(true);
    // The fake counts calls over its whole life, so the case works with differences from this
    // point.
    const uint32_t asked = fake.Calls(ScriptRuntimeEntry::DirectEntryWithoutResult);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        log.clear();
        reports.Clear();
        const uint32_t invocations = fake.Calls(ScriptRuntimeEntry::Invoke);
        BehaviourUpdateList::GetUpdateList()->Run();
        BehaviourUpdateList::GetLateUpdateList()->Run();
        EXPECT_EQ(log, (Log{"Update", "Update", "LateUpdate"}));
        // Two updates and one late update make three invocations, in the first run as well as in
        // the later ones.
        EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::Invoke) - invocations, 3u);
        ASSERT_EQ(ReportsOfMode(ReportMode::ScriptException), 1u);
        for (const ReportCapture::Entry& entry : reports.Reports()) {
            if (entry.mode == ReportMode::ScriptException) {
                // The exception must name the behaviour that raised it, also when the call was
                // made directly.
                EXPECT_EQ(entry.context, failing->GetInstanceId());
            }
        }
    }
    // Asked once for each of the three listed methods, at the first run only.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::DirectEntryWithoutResult) - asked, 3u);
}

// What a direct call holds goes with the events that change it: the next run calls the
// instance and method bound since, and reads every time whether the instance still holds the
// behaviour.
TEST_F(BehaviourTest, ADirectListCallFollowsTheInstanceAndScriptBoundInItsPlace)
{
    struct Case {
        const char* name;
        void (*change)(ScriptFakeRuntime& fake, Behaviour& behaviour, ScriptClassPtr other);
        Log expected;
    };
    const Case cases[] = {
        {"wrapper replaced",
         [](ScriptFakeRuntime& fake, Behaviour& behaviour, ScriptClassPtr) {
             // The old wrapper is cleared first, then a new object of the same class is bound in
             // its place. The method stays the same and only the target changes, so a call kept
             // with the old target would log "on another instance".
             behaviour.SetScriptWrapper(nullptr);
             ScriptObject::GetOrCreateWrapperLocked(fake.NewObject(behaviour.ScriptClass()), &behaviour);
         },
         {"Update on the bound instance"}},
        {"assemblies reloaded, then rebound while listed",
         [](ScriptFakeRuntime&, Behaviour& behaviour, ScriptClassPtr other) {
             // The behaviour is not taken out of the list between the two calls, so the next run
             // meets the same node with another class behind it.
             behaviour.ReleaseScript();
             behaviour.SetScriptClass(other, nullptr, nullptr);
         },
         {"Other on the bound instance"}},
        {"assemblies reloaded", [](ScriptFakeRuntime&, Behaviour& behaviour, ScriptClassPtr) { behaviour.ReleaseScript(); },
         {}},
        {"the instance let go of the behaviour",
         [](ScriptFakeRuntime&, Behaviour& behaviour, ScriptClassPtr) {
             // Here the behaviour still holds its instance, but the instance no longer points
             // back. Only a check made at the time of the call can notice that.
             ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), behaviour.Instance(), nullptr);
         },
         {}},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string suffix = std::to_string(index++);
        // The methods are made before the behaviour exists, so they capture this variable by
        // reference and read the bound instance when they run.
        Behaviour* behaviour = nullptr;
        const auto logOn = [this, &behaviour](const char* label) {
            return [this, &behaviour, label](void* target, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                log.push_back(std::string(label) +
                              (target == behaviour->Instance() ? " on the bound instance" : " on another instance"));
                return nullptr;
            };
        };
        const ScriptClassPtr klass = Script(("Rebound" + suffix).c_str(), {});
        AddMethod(klass, "Update", {}, nullptr, false, logOn("Update"));
        const ScriptClassPtr other = Script(("Other" + suffix).c_str(), {});
        AddMethod(other, "Update", {}, nullptr, false, logOn("Other"));
        behaviour = OnEntity(klass);
        // Two runs before the change: the first entry sets the direct call up and the second uses
        // it, so the change meets a call that is already kept.
        BehaviourUpdateList::GetUpdateList()->Run();
        BehaviourUpdateList::GetUpdateList()->Run();
        log.clear();
        test.change(fake, *behaviour, other);
        BehaviourUpdateList::GetUpdateList()->Run();
        EXPECT_EQ(log, test.expected);
        // The update list is shared by the whole test; a behaviour left on it would log into the
        // next case.
        DestroyObjectChecked(behaviour, false);
    }
}

// A behaviour that an earlier one's update takes out of the run is not called, in this run or
// the next, however it was called before.
TEST_F(BehaviourTest, ADirectListCallEndsWithTheBehaviourThatLeavesMidRun)
{
    struct Case {
        const char* name;
        void (*change)(Behaviour& later);
    };
    const Case cases[] = {
        {"destroyed", [](Behaviour& later) { DestroyObjectChecked(&later, false); }},
        {"disabled", [](Behaviour& later) { later.SetEnabled(false); }},
        {"its entity deactivated", [](Behaviour& later) { later.GetEntity()->SetActive(false); }},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string suffix = std::to_string(index++);
        // Both variables are captured by reference in a method made before they get their values.
        // The first two runs see changeNow false and change nothing.
        Behaviour* later = nullptr;
        bool changeNow = false;
        const ScriptClassPtr firstClass = Script(("First" + suffix).c_str(), {});
        AddMethod(firstClass, "Update", {}, nullptr, false,
                  [this, &later, &changeNow, &test](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                      log.push_back("first");
                      if (changeNow) {
                          // Cleared before the change is made, so the next run does not touch
                          // `later` again, which in the first case has been destroyed.
                          changeNow = false;
                          test.change(*later);
                      }
                      return nullptr;
                  });
        const ScriptClassPtr laterClass = Script(("Later" + suffix).c_str(), {});
        AddMethod(laterClass, "Update", {}, nullptr, false, [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            log.push_back("later");
            return nullptr;
        });
        // The first behaviour joins before the later one and so runs before it; the case needs
        // that, since the change must come while the other is still waiting for its turn.
        Behaviour* first = OnEntity(firstClass);
        later = OnEntity(laterClass);
        BehaviourUpdateList::GetUpdateList()->Run();
        BehaviourUpdateList::GetUpdateList()->Run();
        log.clear();
        changeNow = true;
        BehaviourUpdateList::GetUpdateList()->Run();
        BehaviourUpdateList::GetUpdateList()->Run();
        // Two entries for two runs: the later behaviour is missed both in the run that changed it
        // and in the next one.
        EXPECT_EQ(log, (Log{"first", "first"}));
        // Takes the surviving behaviour off the shared list before the next case adds its own
        // pair.
        DestroyObjectChecked(first, false);
    }
}

// ===== Awake, enable, start =====

TEST_F(BehaviourTest, AwakeRunsOnceAndEnableEveryTime)
{
    Behaviour* behaviour = OnEntity(Script("Counter", {"Awake", "OnEnable", "OnDisable"}));
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    // Adding the behaviour gives the first Awake and OnEnable. The two disable and enable rounds
    // add four entries and no second Awake.
    EXPECT_EQ(log, (Log{"Awake", "OnEnable", "OnDisable", "OnEnable", "OnDisable", "OnEnable"}));
    EXPECT_TRUE(behaviour->IsAwakeDone());
}

TEST_F(BehaviourTest, StartRunsOnceBeforeTheFirstCallOfAnyEntry)
{
    struct Case {
        const char* method;
        std::vector<ScriptClassPtr> parameters;
        void (*run)(Behaviour&);
    };
    // The scheduler is not run in this case, so a Start in the log can only come from the entry
    // point itself.
    const Case cases[] = {
        {"Update", {}, [](Behaviour& b) { b.RunUpdate(); }},
        {"LateUpdate", {}, [](Behaviour& b) { b.RunLateUpdate(); }},
        {"FixedUpdate", {}, [](Behaviour& b) { b.RunFixedUpdate(); }},
        {"OnRenderObject", {}, [](Behaviour& b) { b.RunRenderCallback(); }},
        {"OnRenderImage", {eventSource, eventSource}, [](Behaviour& b) { Behaviour::RunImageEffect(&b, nullptr, nullptr); }},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.method);
        const ScriptClassPtr klass = Script(("Starter" + std::to_string(index++)).c_str(), {"Start"});
        Logged(klass, test.method, test.parameters);
        Behaviour* behaviour = OnEntity(klass);
        log.clear();
        // The entry is run twice so that both halves show: Start comes ahead of the first call and
        // not ahead of the second.
        test.run(*behaviour);
        test.run(*behaviour);
        EXPECT_EQ(log, (Log{"Start", test.method, test.method}));
    }
}

TEST_F(BehaviourTest, TheDelayedStartRunsStartUnlessTheBehaviourWasDisabledFirst)
{
    Behaviour* started = OnEntity(Script("Prompt", {"Start"}));
    Behaviour* cancelled = OnEntity(Script("Cancelled", {"Start"}));
    // Disabled before the scheduler runs, so the pending start is dropped and the behaviour stays
    // unstarted.
    cancelled->SetEnabled(false);
    log.clear();
    scheduler->Run(Behaviour::DelayedStartFlags);
    EXPECT_EQ(log, Log{"Start"});
    EXPECT_TRUE(started->IsStarted());
    EXPECT_FALSE(cancelled->IsStarted());
    // Already started: the list entries do not start it again.
    started->RunUpdate();
    EXPECT_EQ(log, Log{"Start"});
}

TEST_F(BehaviourTest, AnAwakeThatRaisesDisablesTheBehaviour)
{
    // Awake logs before it raises. OnEnable is missing from the log because the failed Awake
    // disabled the behaviour before its enabling went on.
    Behaviour* behaviour = OnEntity(Script("Fragile", {"Awake", "OnEnable", "Update"}, nullptr, {"Awake"}));
    EXPECT_EQ(log, Log{"Awake"});
    EXPECT_FALSE(behaviour->IsEnabled());
    EXPECT_FALSE(behaviour->UpdateNode().IsLinked());
    // One report in all: disabling the behaviour after the raise adds no second one.
    EXPECT_EQ(ReportsOfMode(ReportMode::ScriptException), 1u);
}

TEST_F(BehaviourTest, ASecondDestroyNotificationReportsAndDoesNothing)
{
    Behaviour* behaviour = OnEntity(Script("Mortal", {"Awake", "OnDestroy"}));
    log.clear();
    // The first notification runs OnDestroy and records that it was called. The second one finds
    // that mark, reports an error naming the behaviour and does not enter the script again.
    behaviour->CallDestroy();
    EXPECT_TRUE(behaviour->IsDestroyCalled());
    EXPECT_EQ(ErrorsNaming(behaviour->GetInstanceId()), 0u);
    behaviour->CallDestroy();
    EXPECT_EQ(log, Log{"OnDestroy"});
    EXPECT_EQ(ErrorsNaming(behaviour->GetInstanceId()), 1u);
}

// ===== Binding the script =====

TEST_F(BehaviourTest, TheSameScriptReferenceAgainOnlyRechecksTheMissingScriptWarning)
{
    ScriptAsset* asset = AssetOf(Script("Bound", {"Awake"}));
    Behaviour* behaviour = MakeBehaviour();
    MakeEntity()->AddComponentInternal(behaviour);
    // Binding through the reference, on an active entity, makes the instance and wakes it at once.
    behaviour->UpdateScriptState(ObjectRef{asset->GetInstanceId()}, nullptr);
    const ScriptObjectPtr instance = behaviour->Instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(log, Log{"Awake"});
    // A process-wide flag; TearDown sets it back to false, so the case need not do so itself.
    SetGlobalFlag(true);
    behaviour->UpdateScriptState(ObjectRef{asset->GetInstanceId()}, nullptr);
    // The same instance as before shows that nothing was rebuilt. A new instance would lose the
    // values of the script's fields and run Awake again.
    EXPECT_EQ(behaviour->Instance(), instance);
    EXPECT_EQ(log, Log{"Awake"});
    EXPECT_EQ(ReportsOfMode(ReportMode::Warning), 0u);

    ScriptAsset* missing = MissingAsset();
    behaviour->UpdateScriptState(ObjectRef{missing->GetInstanceId()}, nullptr);
    // Changing to an asset without a class drops the old instance instead of leaving the behaviour
    // running the previous script.
    EXPECT_EQ(behaviour->Instance(), nullptr);
    // Drops whatever the change itself reported, so the two warnings below come from the two
    // repeated references alone, one each.
    reports.Clear();
    behaviour->UpdateScriptState(ObjectRef{missing->GetInstanceId()}, nullptr);
    behaviour->UpdateScriptState(ObjectRef{missing->GetInstanceId()}, nullptr);
    EXPECT_EQ(ReportsOfMode(ReportMode::Warning), 2u);
}

TEST_F(BehaviourTest, WithoutAnEntityAStatusOneScriptGivesWayOnlyToANonZeroStatus)
{
    struct Case {
        const char* what;
        bool taken;
    };
    const Case cases[] = {{"behaviour script", false}, {"second-base script", true}, {"missing script", true}};
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ScriptAsset* current = AssetOf(Script(("Settings" + std::to_string(index)).c_str(), {}, secondBase));
        // The choice follows the order of the table above: index 0 is a behaviour script, 1
        // another second-base script, 2 an asset without a class. A case added there needs its own
        // branch here.
        ScriptAsset* next = index == 0   ? AssetOf(Script("Mover", {}))
                            : index == 1 ? AssetOf(Script("OtherSettings", {}, secondBase))
                                         : MissingAsset();
        // Advanced only after both the class name and the choice have used it.
        ++index;
        Behaviour* behaviour = MakeBehaviour();
        behaviour->UpdateScriptState(ObjectRef{current->GetInstanceId()}, nullptr);
        // The starting state is asserted, since the rule checked here holds only for a behaviour
        // that already has a second-base script and no entity.
        ASSERT_EQ(behaviour->ClassStatus(), ScriptClassStatus::SecondBase);
        ASSERT_NE(behaviour->Instance(), nullptr);
        behaviour->UpdateScriptState(ObjectRef{next->GetInstanceId()}, nullptr);
        // A refused script does not bring the previous one back: the reference ends at 0.
        EXPECT_EQ(behaviour->ScriptReference().instanceId, test.taken ? next->GetInstanceId() : 0);
    }
    // On an entity a status-1 script is never taken.
    Behaviour* onEntity = MakeBehaviour();
    MakeEntity()->AddComponentInternal(onEntity);
    ScriptAsset* settings = AssetOf(Script("EntitySettings", {}, secondBase));
    onEntity->UpdateScriptState(ObjectRef{settings->GetInstanceId()}, nullptr);
    EXPECT_EQ(onEntity->ScriptReference().instanceId, 0);
    EXPECT_EQ(onEntity->Instance(), nullptr);
}

TEST_F(BehaviourTest, ACopyTakesItsSourcesScriptAndNames)
{
    const ScriptClassPtr klass = UserClass("Named", behaviourBase);
    ScriptAsset* asset = AssetOf(klass);
    Behaviour* source = MakeBehaviour();
    source->UpdateScriptState(ObjectRef{asset->GetInstanceId()}, nullptr);
    Behaviour* copy = MakeBehaviour();
    // The copy takes the asset and the class but makes an instance of its own. A shared instance
    // could point back to only one of the two behaviours.
    copy->CopyScriptFrom(*source);
    EXPECT_EQ(copy->ScriptReference().instanceId, asset->GetInstanceId());
    EXPECT_EQ(copy->ScriptClass(), klass);
    EXPECT_NE(copy->Instance(), nullptr);
    EXPECT_NE(copy->Instance(), source->Instance());
    EXPECT_EQ(copy->FullScriptClassName(), CoreString("Game.Named"));
    EXPECT_EQ(copy->ClassStatus(), ScriptClassStatus::Behaviour);
    EXPECT_FALSE(copy->IsSecondKind());
    // The status is worked out when a script is bound, so a new behaviour has none yet; a copy
    // must not be left in that state.
    EXPECT_EQ(MakeBehaviour()->ClassStatus(), ScriptClassStatus::NotComputed);
}

TEST_F(BehaviourTest, FindScriptAssetForClassReportsEveryMiss)
{
    const ScriptClassPtr listed = UserClass("Listed", behaviourBase);
    const ScriptClassPtr unusable = UserClass("Unusable", behaviourBase, ScriptFakeClassDeclaration{.isAbstract = true});
    ScriptAsset* asset = AssetOf(listed);
    // The search goes through the core's list of script assets. The class "Unlisted" exists below
    // but has no asset in it.
    core->GetScriptAssets().Insert(asset);
    // The asset of the abstract class is listed too, so that miss comes from the class being
    // unusable and not from a missing entry.
    core->GetScriptAssets().Insert(AssetOf(unusable));
    EXPECT_EQ(Behaviour::FindScriptAssetForClass(listed), asset);
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 0u);
    EXPECT_EQ(Behaviour::FindScriptAssetForClass(unusable), nullptr);
    EXPECT_EQ(Behaviour::FindScriptAssetForClass(UserClass("Unlisted", behaviourBase)), nullptr);
    EXPECT_EQ(Behaviour::FindScriptAssetForClass(nullptr), nullptr);
    // One error each for the abstract class, the unlisted class and the null class; the successful
    // search before them added none.
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 3u);
}

TEST_F(BehaviourTest, ReleasingTheScriptDropsTheInstanceAndTheClassInfo)
{
    Behaviour* behaviour = OnEntity(Script("Reloaded", {"Update"}));
    // Kept so that the other side of the link can be checked after the release, when the behaviour
    // no longer knows its instance.
    const ScriptObjectPtr instance = behaviour->Instance();
    ASSERT_NE(instance, nullptr);
    behaviour->ReleaseScript();
    EXPECT_EQ(behaviour->Instance(), nullptr);
    // The link is cut on both sides, so script code that still holds the old object cannot reach
    // the behaviour through it.
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(instance), nullptr);
    EXPECT_EQ(behaviour->ClassInfo(), nullptr);
    EXPECT_EQ(behaviour->ClassStatus(), ScriptClassStatus::NotComputed);
    // With the class info gone, a direct call of the entry must be a quiet no-op and not look up a
    // method.
    behaviour->RunUpdate();
    EXPECT_EQ(log, Log{});
}

TEST_F(BehaviourTest, ARemapThatWritesTheReferenceBackBindsTheNewScript)
{
    ScriptAsset* asset = AssetOf(Script("Remapped", {"Awake"}));
    Behaviour* behaviour = MakeBehaviour();
    struct ToAsset : RemapFunctor {
        int32_t target = 0;
        // Answers the target for an empty reference and leaves other ids alone, so a second pass
        // over a bound behaviour would change nothing.
        int32_t Remap(int32_t instanceId, uint32_t) override { return instanceId == 0 ? target : instanceId; }
    } functor;
    functor.target = asset->GetInstanceId();
    RemapTransfer collecting(0, false);
    collecting.SetFunctor(&functor);
    behaviour->TransferRemap(collecting);
    // The functor was given the reference and answered another id, but a collecting transfer only
    // shows references and does not store the answer.
    EXPECT_EQ(behaviour->ScriptReference().instanceId, 0);
    RemapTransfer writing(0, true);
    writing.SetFunctor(&functor);
    behaviour->TransferRemap(writing);
    // The writing transfer stores the answer, and a changed script reference leads to a binding,
    // hence the instance checked next.
    EXPECT_EQ(behaviour->ScriptReference().instanceId, asset->GetInstanceId());
    EXPECT_NE(behaviour->Instance(), nullptr);
}

// A read that cannot bind keeps the reference it read; the load completion binds it. What the
// read stored of the script's fields is kept for that binding (the next cases).
TEST_F(BehaviourTest, TheLoadCompletionBindsAScriptTheReadCouldNotResolve)
{
    const ScriptClassPtr klass = Script("LateBound", {"Awake"});
    struct ToId : RemapFunctor {
        int32_t target = 0;
        int32_t Remap(int32_t instanceId, uint32_t) override { return instanceId == 0 ? target : instanceId; }
    };
    struct Case {
        const char* what;
        bool onLoadingThread;
    };
    for (const Case test : {Case{"asset not read yet", false}, Case{"read on a loading thread", true}}) {
        SCOPED_TRACE(test.what);
        log.clear();
        // The asset names its class but has not resolved it, as an asset the read meets unread.
        ScriptAsset* asset = static_cast<ScriptAsset*>(
            ProduceObject(&ScriptAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        asset->SetClassName("LateBound");
        asset->SetNamespace("Game");
        asset->SetAssemblyName("User.dll");
        Behaviour* behaviour = MakeBehaviour();
        Entity* entity = MakeEntity();
        // Inactive while the component is added and read, so that Awake cannot run before the load
        // completion.
        EntityTestAccess::SetActiveSelf(*entity, false);
        entity->AddComponentInternal(behaviour);
        ToId functor;
        functor.target = asset->GetInstanceId();
        RemapTransfer writing(0, true);
        writing.SetFunctor(&functor);
        // The thread is joined at once: the case is about which thread does the read, not about
        // two running together.
        if (test.onLoadingThread)
            std::thread([&] { behaviour->TransferRemap(writing); }).join();
        else
            behaviour->TransferRemap(writing);
        EXPECT_EQ(behaviour->ScriptReference().instanceId, asset->GetInstanceId());
        // The id that was read is kept although nothing could be bound. Losing it here would leave
        // the load completion with nothing to resolve.
        EXPECT_EQ(behaviour->Instance(), nullptr);
        EXPECT_EQ(log, Log{});

        // The entity becomes active before OnLoaded, because the completion wakes the behaviour
        // only as part of an active entity.
        EntityTestAccess::SetActiveSelf(*entity, true);
        behaviour->OnLoaded(LoadMode::AfterRead);
        EXPECT_EQ(behaviour->ScriptClass(), klass);
        EXPECT_NE(behaviour->Instance(), nullptr);
        EXPECT_EQ(log, Log{"Awake"});
    }
}

// The store meets the asset on a loading thread before its class is resolved: it hands over
// the reference and no class info is made off the main thread.
TEST_F(BehaviourTest, AStoreBindingOnALoadingThreadWithoutTheClassKeepsOnlyTheReference)
{
    // The class is declared and can be found, but the asset below is not asked to resolve it; the
    // load completion has to do that.
    Script("Unresolved", {"Awake"});
    ScriptAsset* asset = static_cast<ScriptAsset*>(
        ProduceObject(&ScriptAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    asset->SetClassName("Unresolved");
    asset->SetNamespace("Game");
    asset->SetAssemblyName("User.dll");
    Behaviour* behaviour = MakeBehaviour();
    // The binding goes through the slot the object store calls, so the case also depends on the
    // bridge slots installed in SetUp.
    const auto setScript = GetObjectStoreScriptSlots().SetScript;
    ASSERT_NE(setScript, nullptr);
    std::thread([&] { setScript(behaviour, asset->GetInstanceId(), nullptr, asset); }).join();
    EXPECT_EQ(behaviour->ScriptReference().instanceId, asset->GetInstanceId());
    // A null class info shows that the loading thread went no further than the reference; the
    // completion on the main thread makes the rest.
    EXPECT_EQ(behaviour->ClassInfo(), nullptr);
    behaviour->OnLoaded(LoadMode::AfterRead);
    EXPECT_NE(behaviour->Instance(), nullptr);
}

// ===== Stored script fields of a read without instance =====

namespace {

// Object copies: no entity reference, and references as plain instance ids.
constexpr uint32_t CopyFlags = FlagBits(TransferFlags::CopyingBetweenObjects);

DynamicArray<uint8_t> WrittenBytes(NativeObject& object)
{
    DynamicArray<uint8_t> bytes(LabelTempThread);
    // The provider writes into `bytes`, which therefore has to be declared first and outlive the
    // writer.
    ByteArrayWriteProvider provider(bytes);
    StreamWriteTransfer writer(CopyFlags, 0, StreamWriteTransfer::EngineFirstWriterWord,
                               StreamWriteTransfer::EngineSecondWriterWord);
    writer.writer.Init(&provider);
    object.TransferWrite(writer);
    // The array is taken only after Complete has ended the writing successfully.
    EXPECT_TRUE(writer.writer.Complete());
    return bytes;
}

// Turns one four-byte value around in place: 2A 00 00 00 becomes 00 00 00 2A. The caller must
// leave four bytes from `at` on.
void ReverseWord(DynamicArray<uint8_t>& bytes, uint32_t at)
{
    std::swap(bytes[at], bytes[at + 3]);
    std::swap(bytes[at + 1], bytes[at + 2]);
}

// The three ways a stored object is read: the stream as written, the stream in the other byte
// order, and field by field through the stored tree.
enum class StoredForm { Native, Swapped, ByName };

// The behaviour reads the stored form as an object file's read would, on a thread of its own.
void ReadOnLoadingThread(Behaviour& behaviour, StoredForm form, const DynamicArray<uint8_t>& bytes, FieldTree& tree)
{
    // The references captured here stay valid because the thread is joined before the function
    // returns.
    std::thread([&] {
        ByteArrayReadProvider provider(bytes);
        if (form == StoredForm::ByName) {
            TransferByName read(CopyFlags, 0, behaviour.GetMemoryLabel());
            read.Init(tree, &provider, 0, bytes.Size());
            behaviour.TransferByName(read);
            // The end must be the full size: the bytes of the script fields have to be consumed
            // even though there is no instance to take them.
            EXPECT_EQ(read.End(), bytes.Size());
            // Leaves only the thread's lambda; the join below still takes place.
            return;
        }
        StreamReadTransfer read(CopyFlags, 0, behaviour.GetMemoryLabel());
        read.reader.Init(&provider, 0, bytes.Size());
        if (form == StoredForm::Swapped)
            behaviour.TransferReadSwapped(read);
        else
            behaviour.TransferRead(read);
        EXPECT_FALSE(read.reader.HasError());
        EXPECT_EQ(read.reader.End(), bytes.Size());
    }).join();
}

}  // namespace

// Prepares one stored behaviour, as bytes and as a tree, whose script has two fields. The cases
// read it into behaviours without an instance, finish the load with Complete, and check what
// became of the two values.
class KeptScriptFieldsTest : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        // The converter table is process-wide, so it is emptied before the scalar converters go in
        // and again at tear-down.
        ScriptFieldConverters::Clear();
        ScriptScalarConverters::Register();
        klass = Script("Stored", {});
        health = fake.AddField(klass, "health", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
        speed = fake.AddField(klass, "speed", ScriptFakeRuntime::TypeOf(fake.CoreClass("Single")));
        // Awake notes the health it finds, so that a case sees whether the stored value came first.
        AddMethod(klass, "Awake", {}, nullptr, false, [this](void* self, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            // The field is read from the object being woken at the moment of the call, so the log
            // records what Awake itself could see.
            log.push_back("awake " + std::to_string(Field<int32_t>(static_cast<ScriptObjectPtr>(self), health)));
            return nullptr;
        });
        asset = AssetOf(klass);

        // The stored form: a bound behaviour holding 42 and 2.5, in the stream layout and its tree.
        Behaviour* source = MakeBehaviour();
        // The source needs a bound instance, because its field values are what the write puts
        // after the native part.
        source->UpdateScriptState(ObjectRef{asset->GetInstanceId()}, nullptr);
        ASSERT_NE(source->Instance(), nullptr);
        SetField<int32_t>(source->Instance(), health, 42);
        SetField<float>(source->Instance(), speed, 2.5f);
        stored = WrittenBytes(*source);
        // The tree is built with the same flags as the bytes were written with. The two must
        // describe one layout, or the read by name would look in the wrong places.
        FieldTree::BuildForObject(*source, tree, CopyFlags);
        // The native part: enabled byte and padding, the script reference (id, local id), the
        // empty name's count; then the two script fields.
        ASSERT_EQ(stored.Size(), NativeBytes + 8);
        int32_t scriptId = 0;
        std::memcpy(&scriptId, stored.Data() + ScriptIdAt, 4);
        ASSERT_EQ(scriptId, asset->GetInstanceId());
        // Only the bytes and the tree are needed from here on; the source goes away so that it
        // plays no part in the cases.
        DestroyObjectChecked(source, false);
        log.clear();
    }
    void TearDown() override
    {
        ScriptFieldConverters::Clear();
        BehaviourTest::TearDown();
    }

    template <class T>
    static T Field(ScriptObjectPtr object, ScriptFieldPtr field)
    {
        T value{};
        // The offset counts from the start of the object, header included. T must have the size of
        // the field's class, as nothing here checks it.
        std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptField::Offset(field), sizeof(T));
        return value;
    }
    template <class T>
    static void SetField(ScriptObjectPtr object, ScriptFieldPtr field, T value)
    {
        std::memcpy(reinterpret_cast<char*>(object) + ScriptField::Offset(field), &value, sizeof(T));
    }

    // The stored bytes in the other byte order: every multi-byte value of the native part is
    // zero but the script's id.
    DynamicArray<uint8_t> SwappedBytes() const
    {
        DynamicArray<uint8_t> swapped(LabelTempThread);
        EXPECT_TRUE(swapped.ResizeZeroFilled(stored.Size(), LabelTempThread));
        std::memcpy(swapped.Data(), stored.Data(), stored.Size());
        // Three words are turned: the script id at 4, health at 20 and speed at 24. Reversing a
        // zero changes nothing, so the rest can stay.
        ReverseWord(swapped, ScriptIdAt);
        ReverseWord(swapped, NativeBytes);
        ReverseWord(swapped, NativeBytes + 4);
        return swapped;
    }

    // A behaviour not bound yet on an inactive entity, as the store produces one.
    Behaviour* Unbound()
    {
        Behaviour* behaviour = MakeBehaviour();
        // The entity is remembered in the fixture for Complete, so a new call makes Complete act
        // on the newest behaviour's entity.
        entity = MakeEntity(false);
        entity->AddComponentInternal(behaviour);
        return behaviour;
    }
    void Complete(Behaviour& behaviour)
    {
        // Activation comes first: OnLoaded would otherwise bind the script without waking it.
        EntityTestAccess::SetActiveSelf(*entity, true);
        behaviour.OnLoaded(LoadMode::AfterRead);
    }

    static constexpr uint32_t ScriptIdAt = 4;
    // Holds only while the stored name is empty; the characters of a name would follow its count
    // and push the script fields further back.
    static constexpr uint32_t NativeBytes = 4 + 12 + 4;

    ScriptClassPtr klass = nullptr;
    ScriptFieldPtr health = nullptr;
    ScriptFieldPtr speed = nullptr;
    ScriptAsset* asset = nullptr;
    Entity* entity = nullptr;
    DynamicArray<uint8_t> stored{LabelTempThread};
    FieldTree tree{LabelTempThread};
};

TEST_F(KeptScriptFieldsTest, TheLoadCompletionAppliesTheStoredFieldsBeforeAwake)
{
    struct Case {
        const char* what;
        StoredForm form;
    };
    for (const Case test : {Case{"native", StoredForm::Native}, Case{"swapped", StoredForm::Swapped},
                            Case{"by name", StoredForm::ByName}}) {
        SCOPED_TRACE(test.what);
        log.clear();
        Behaviour* behaviour = Unbound();
        const DynamicArray<uint8_t> swapped = SwappedBytes();
        // The tree is passed for all forms, but only the read by name uses it.
        ReadOnLoadingThread(*behaviour, test.form, test.form == StoredForm::Swapped ? swapped : stored, tree);
        // The asset's class is already resolved here, so it is the loading thread alone that keeps
        // the instance from being made.
        EXPECT_EQ(behaviour->Instance(), nullptr);
        EXPECT_EQ(behaviour->ScriptReference().instanceId, asset->GetInstanceId());
        EXPECT_TRUE(behaviour->HoldsKeptScriptFields());

        Complete(*behaviour);
        const ScriptObjectPtr instance = behaviour->Instance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(Field<int32_t>(instance, health), 42);
        EXPECT_EQ(Field<float>(instance, speed), 2.5f);
        // Had the fields been applied after waking, Awake would have seen 0. One entry also shows
        // that it ran once.
        EXPECT_EQ(log, Log{"awake 42"});
        // Kept bytes are used up by the binding; left behind, they could be applied again over
        // values changed since.
        EXPECT_FALSE(behaviour->HoldsKeptScriptFields());
    }
}

TEST_F(KeptScriptFieldsTest, AReadOfNoScriptFieldsKeepsNothing)
{
    Behaviour* behaviour = Unbound();
    DynamicArray<uint8_t> nativeOnly(LabelTempThread);
    // The stored form is cut right after the native part, as a behaviour whose script stored no
    // fields would leave it.
    ASSERT_TRUE(nativeOnly.ResizeZeroFilled(NativeBytes, LabelTempThread));
    std::memcpy(nativeOnly.Data(), stored.Data(), NativeBytes);
    ReadOnLoadingThread(*behaviour, StoredForm::Native, nativeOnly, tree);
    EXPECT_FALSE(behaviour->HoldsKeptScriptFields());
    Complete(*behaviour);
    ASSERT_NE(behaviour->Instance(), nullptr);
    // The binding still succeeds and the field has the value of a new object, not the 42 of the
    // full form.
    EXPECT_EQ(Field<int32_t>(behaviour->Instance(), health), 0);
}

// Without an instance the kept fields stay with the behaviour, and its write gives the stored
// bytes back; an instance of another script drops them unread.
TEST_F(KeptScriptFieldsTest, KeptFieldsWaitForTheirScriptAndAreWrittenBackMeanwhile)
{
    Behaviour* behaviour = Unbound();
    // The asset's class is gone: the load completion binds nothing.
    asset->SetClassName("Gone");
    // The asset is resolved again under the new name, so that it gives up the class it had already
    // found.
    asset->ResolveClass();
    ReadOnLoadingThread(*behaviour, StoredForm::Native, stored, tree);
    Complete(*behaviour);
    EXPECT_EQ(behaviour->Instance(), nullptr);
    ASSERT_TRUE(behaviour->HoldsKeptScriptFields());
    const DynamicArray<uint8_t> written = WrittenBytes(*behaviour);
    // The whole form must come back, native part included. Otherwise, saving while the script is
    // missing would lose the user's values.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(stored.begin(), stored.end()));

    const ScriptClassPtr other = Script("Other", {});
    // The other script declares a field of the same name and type on purpose: if the kept bytes
    // were matched by field name, 42 would appear here instead of 0.
    const ScriptFieldPtr otherHealth = fake.AddField(other, "health", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
    behaviour->UpdateScriptState(ObjectRef{AssetOf(other)->GetInstanceId()}, nullptr);
    behaviour->OnLoaded(LoadMode::AfterRead);
    ASSERT_NE(behaviour->Instance(), nullptr);
    EXPECT_EQ(Field<int32_t>(behaviour->Instance(), otherHealth), 0);
    EXPECT_FALSE(behaviour->HoldsKeptScriptFields());
}

// The references a kept tree places in the bytes, a single field and the elements of an array,
// are found in either byte order; the fields around them keep their bytes. Index -1 names no
// file, so every reference becomes null.
TEST(BehaviourKeptReferencesTest, EveryReferenceTheTreePlacesIsRewrittenAndNothingElse)
{
    FieldTree tree(LabelTempThread);
    {
        // The builder lives in a scope of its own, so it is finished with the tree before the tree
        // is used.
        FieldTreeBuilder builder(tree, 0, nullptr, 0);
        builder.BeginField(CommonString::Root, Behaviour::ClassName, nullptr, 0);
        builder.BeginField("health", CommonString::Int32, nullptr, 0);
        builder.SetByteSize(4);
        builder.EndField();
        ObjectRefTransfer::TransferFieldTree(builder, "buddy", "ObjectRef<$Component>", nullptr, 0);
        builder.BeginField("targets", CommonString::Vector, nullptr, 0);
        // The tree describes one element however long the array is. The number of elements comes
        // from the bytes, here the word 2 at offset 16.
        builder.BeginArray(CommonString::Array, CommonString::Array, nullptr, 0);
        ObjectRefTransfer::TransferFieldTree(builder, CommonString::Data, "ObjectRef<$Component>", nullptr, 0);
        builder.EndFieldVariableSize();
        builder.EndFieldVariableSize();
        builder.BeginField("after", CommonString::Int32, nullptr, 0);
        builder.SetByteSize(4);
        builder.EndField();
        builder.EndField();
    }
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        std::vector<uint8_t> stored;
        const auto word = [&](uint32_t value) {
            // Native puts the lowest byte first and swapped the highest: 5 is written 05 00 00 00
            // or 00 00 00 05.
            for (int shift = 0; shift < 32; shift += 8)
                stored.push_back(uint8_t(value >> (swapped ? 24 - shift : shift)));
        };
        // A stored reference is 12 bytes: a four-byte file index and an eight-byte local id. In
        // the other byte order the high half of the id comes first, hence the two branches.
        const auto reference = [&](uint32_t fileIndex, uint32_t localId) {
            word(fileIndex);
            if (swapped) {
                word(0);
                word(localId);
            } else {
                word(localId);
                word(0);
            }
        };
        // The bytes in order: health at 0, buddy at 4, the array count at 16, its two elements at
        // 20 and 32, and the last field at 44, 48 bytes together.
        word(7);
        reference(1, 5);
        word(2);
        reference(2, 6);
        reference(3, 9);
        word(11);
        std::vector<uint8_t> expected = stored;
        // Only the three references are cleared, 12 bytes each. The count at 16 lies between two
        // of them and must survive, or the second element would not be found.
        for (const size_t at : {4u, 20u, 32u})
            std::fill(expected.begin() + long(at), expected.begin() + long(at) + 12, 0);
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ASSERT_TRUE(bytes.ResizeZeroFilled(uint32_t(stored.size()), LabelTempThread));
        std::memcpy(bytes.Data(), stored.data(), stored.size());
        const uint32_t flags =
            FlagBits(TransferFlags::FileReferences) | (swapped ? FlagBits(TransferFlags::SwapStoredData) : 0u);
        // Works in place and leaves the size alone, so the rewritten bytes still fit the tree.
        BehaviourKeptReferences::Resolve(tree, bytes, 0, flags, -1);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
    }
}

// ===== Messages =====

TEST_F(BehaviourTest, AMessageReachesAScriptThatHandlesIt)
{
    const ScriptClassPtr listener = Script("Listener", {"OnBecameVisible"});
    Behaviour* handling = OnEntity(listener);
    Behaviour* deaf = OnEntity(Script("Deaf", {"Update"}));
    // A behaviour on an entity but without a script has no methods to look up, and has to answer
    // no instead of failing.
    Behaviour* unbound = MakeBehaviour();
    MakeEntity()->AddComponentInternal(unbound);
    const int32_t id = BecameVisibleMessage.id;
    EXPECT_TRUE(Behaviour::HandlesMessage(handling, id, nullptr));
    EXPECT_FALSE(Behaviour::HandlesMessage(deaf, id, nullptr));
    EXPECT_FALSE(Behaviour::HandlesMessage(unbound, id, nullptr));

    MessageData none;
    handling->SendMessage(BecameVisibleMessage, &none);
    // The message is matched to the script method by name: the catalogue's entry for becoming
    // visible arrives as OnBecameVisible.
    EXPECT_EQ(log, Log{"OnBecameVisible"});
    // The message is for enabled receivers only.
    handling->SetEnabled(false);
    handling->SendMessage(BecameVisibleMessage, &none);
    EXPECT_EQ(log, Log{"OnBecameVisible"});
}

TEST_F(BehaviourTest, MessageArgumentsArePushedByKind)
{
    const ScriptClassPtr klass = Script("Receiver", {});
    // The parameters are declared with the root class, but what arrives is a pointer to the plain
    // value, so each reader casts to the type of its message.
    const auto asInt = [](void* value) { return std::to_string(*static_cast<int32_t*>(value)); };
    const auto asFloat = [](void* value) { return std::to_string(*static_cast<float*>(value)); };
    const auto asBool = [](void* value) { return std::to_string(*static_cast<uint8_t*>(value)); };
    LoggingMethod(klass, "OnPlayerConnected", root, asInt);
    LoggingMethod(klass, "OnJointBroken", root, asFloat);
    LoggingMethod(klass, "OnApplicationPause", root, asBool);
    Behaviour* behaviour = OnEntity(klass);
    behaviour->SetEnabled(false);  // none of these is for enabled receivers only

    MessageData integer = MessageData::Integer(GetNonObjectTypeRecord(NonObjectTypeId::Integer), -7);
    MessageData number = MessageData::Float(GetNonObjectTypeRecord(NonObjectTypeId::Float), 2.5f);
    // The true value has its bit outside the low byte: cut down to one byte, 0x100 would be 0 and
    // arrive as false. The expected 1 shows that it is tested against zero instead.
    MessageData flag{GetNonObjectTypeRecord(NonObjectTypeId::Boolean), 0x100, 0};
    MessageData cleared{GetNonObjectTypeRecord(NonObjectTypeId::Boolean), 0, 0};
    behaviour->SendMessage(PlayerConnectedMessage, &integer);
    behaviour->SendMessage(JointBrokenMessage, &number);
    behaviour->SendMessage(ApplicationPauseMessage, &flag);
    behaviour->SendMessage(ApplicationPauseMessage, &cleared);
    EXPECT_EQ(log, (Log{"OnPlayerConnected:-7", "OnJointBroken:" + std::to_string(2.5f), "OnApplicationPause:1",
                        "OnApplicationPause:0"}));
}

TEST_F(BehaviourTest, AManagedArgumentOfTheWrongClassIsReportedAndNotDelivered)
{
    const ScriptClassPtr klass = Script("Bumper", {});
    LoggingMethod(klass, "OnCollisionBegin", collision, [](void*) { return std::string("hit"); });
    Behaviour* behaviour = OnEntity(klass);
    // Makes sure the method is found for this message, so that the silence below can only come
    // from the argument's class.
    ASSERT_TRUE(Behaviour::HandlesMessage(behaviour, CollisionBeginMessage.id, nullptr));
    const ScriptClassPtr stranger = UserClass("Stranger", root);

    // The stranger derives straight from the root and not from Collision. Passing it on would give
    // the method an object of a class it does not declare.
    MessageData wrong = MessageData::Pointer(&Behaviour::scriptObjectPayload, fake.NewObject(stranger));
    Behaviour::DeliverMessage(behaviour, CollisionBeginMessage.id, &wrong);
    EXPECT_EQ(log, Log{});
    EXPECT_EQ(ErrorsNaming(behaviour->GetInstanceId()), 1u);

    MessageData right = MessageData::Pointer(&Behaviour::scriptObjectPayload, fake.NewObject(collision));
    Behaviour::DeliverMessage(behaviour, CollisionBeginMessage.id, &right);
    EXPECT_EQ(log, Log{"OnCollisionBegin:hit"});
    // Still one: the matching argument was delivered without adding an error.
    EXPECT_EQ(ErrorsNaming(behaviour->GetInstanceId()), 1u);
}

// ===== Numbers and arguments =====

TEST_F(BehaviourTest, ConvertNumberBoxesANewValueOfTheAskedCode)
{
    const int32_t seven = 7;
    const float half = 2.5f;
    const double big = 1e10;
    const ScriptObjectPtr boxedSeven = BoxedNumber("Int32", &seven, sizeof(seven));
    const ScriptObjectPtr boxedHalf = BoxedNumber("Single", &half, sizeof(half));
    const ScriptObjectPtr boxedBig = BoxedNumber("Double", &big, sizeof(big));

    // The second argument is a type code. As the results show, 12 gives a Single, 13 a Double and
    // 8 an Int32.
    const ScriptObjectPtr asFloat = Behaviour::ConvertNumber(boxedSeven, 12);
    ASSERT_NE(asFloat, nullptr);
    EXPECT_EQ(ScriptObject::Class(asFloat), fake.CoreClass("Single"));
    EXPECT_EQ(Unboxed<float>(asFloat), 7.0f);
    const ScriptObjectPtr asDouble = Behaviour::ConvertNumber(boxedHalf, 13);
    ASSERT_NE(asDouble, nullptr);
    EXPECT_EQ(Unboxed<double>(asDouble), 2.5);
    const ScriptObjectPtr asInt = Behaviour::ConvertNumber(boxedHalf, 8);
    ASSERT_NE(asInt, nullptr);
    // The fraction is lost in the conversion to an integer: 2.5 gives 2.
    EXPECT_EQ(Unboxed<int32_t>(asInt), 2);
    // Beyond the range an integer saturates instead of taking an undefined value.
    EXPECT_EQ(Unboxed<int32_t>(Behaviour::ConvertNumber(boxedBig, 8)), INT32_MAX);

    // A number that already has the asked type comes back as the same box, so a caller must not
    // count on getting a fresh object.
    EXPECT_EQ(Behaviour::ConvertNumber(boxedHalf, 12), boxedHalf);
    // Null is the answer for a code that is not converted to, for a box that is no number, and for
    // no box at all; none of them raises.
    EXPECT_EQ(Behaviour::ConvertNumber(boxedSeven, 2), nullptr);
    EXPECT_EQ(Behaviour::ConvertNumber(fake.NewObject(fake.CoreClass("Boolean")), 8), nullptr);
    EXPECT_EQ(Behaviour::ConvertNumber(nullptr, 8), nullptr);
}

TEST_F(BehaviourTest, CallWithArgumentConvertsOrRefuses)
{
    const ScriptClassPtr klass = Script("Caller", {"NoArguments"});
    // This method declares a float while the case passes a boxed integer 3, so a conversion has to
    // come before the call and 3.000000 is what is logged.
    LoggingMethod(klass, "TakesFloat", fake.CoreClass("Single"),
                  [](void* value) { return std::to_string(*static_cast<float*>(value)); });
    LoggingMethod(klass, "TakesCollision", collision, [](void*) { return std::string("object"); });
    AddMethod(klass, "TakesTwo", {root, root});
    Behaviour* behaviour = OnEntity(klass);
    const int32_t three = 3;
    const ScriptObjectPtr boxedThree = BoxedNumber("Int32", &three, sizeof(three));
    ScriptObjectPtr exception = nullptr;

    // A method without parameters is called all the same and the argument is dropped.
    behaviour->CallWithArgument(behaviour->FindMethod("NoArguments"), boxedThree, &exception);
    behaviour->CallWithArgument(behaviour->FindMethod("TakesFloat"), boxedThree, &exception);
    behaviour->CallWithArgument(behaviour->FindMethod("TakesCollision"), fake.NewObject(collision), &exception);
    EXPECT_EQ(log, (Log{"NoArguments", "TakesFloat:" + std::to_string(3.0f), "TakesCollision:object"}));
    EXPECT_EQ(exception, nullptr);

    log.clear();
    // Two refusals of different kinds: a method with more than one parameter, and a null where a
    // number is needed. Each reports one error naming the behaviour and calls nothing.
    behaviour->CallWithArgument(behaviour->FindMethod("TakesTwo"), boxedThree, &exception);
    behaviour->CallWithArgument(behaviour->FindMethod("TakesFloat"), nullptr, &exception);
    EXPECT_EQ(log, Log{});
    EXPECT_EQ(ErrorsNaming(behaviour->GetInstanceId()), 2u);
    // Calling by name passes no argument, so a method that needs one is not called and the answer
    // is false.
    EXPECT_TRUE(behaviour->CallMethodByName("NoArguments"));
    EXPECT_FALSE(behaviour->CallMethodByName("TakesFloat"));
    EXPECT_EQ(log, Log{"NoArguments"});
}

// ===== Rendering and audio =====

struct FakeCamera {
    // The state is static because the lambdas put into the slots capture nothing.
    static inline std::vector<ImageEffectRecord> effects;
    static inline int removed = 0;
    static inline int camera = 0;
    static void Install()
    {
        // Static state outlives a case, so it is reset on every installation.
        effects.clear();
        removed = 0;
        RenderBehaviourSlots& slots = GetRenderBehaviourSlots();
        // Answers the same camera whatever the entity, so a behaviour registers or not by its
        // script alone.
        slots.CameraOfEntity = [](Entity*) -> void* { return &camera; };
        slots.AddImageEffect = [](void*, const ImageEffectRecord& record) { effects.push_back(record); };
        slots.RemoveImageEffect = [](void*, const ImageEffectRecord&) { ++removed; };
    }
};

TEST_F(BehaviourTest, AnImageEffectRegistersWithTheCameraWhileEnabled)
{
    FakeCamera::Install();
    Behaviour* plain = OnEntity(Script("Plain", {"Update"}));
    // The first script has no image method, so it must not register although its entity has a
    // camera.
    EXPECT_TRUE(FakeCamera::effects.empty());
    const ScriptClassPtr effectClass = Script("Effect", {});
    Logged(effectClass, "OnRenderImage", {eventSource, eventSource});
    Behaviour* effect = OnEntity(effectClass);
    ASSERT_EQ(FakeCamera::effects.size(), 1u);
    EXPECT_EQ(FakeCamera::effects[0].behaviour, effect);
    // Runs the effect through the recorded callback, as a camera would: the record has to be
    // usable on its own, with the behaviour given as an argument.
    FakeCamera::effects[0].callback(effect, nullptr, nullptr);
    EXPECT_EQ(log, Log{"OnRenderImage"});
    effect->SetEnabled(false);
    plain->SetEnabled(false);
    // Both behaviours were disabled but only one had registered, so one removal is right; a second
    // would remove something that was not added.
    EXPECT_EQ(FakeCamera::removed, 1);
}

class FakeAudio : public AudioModuleInterface {
public:
    void PrepareForSceneChange() override {}
    // Keys count up from 1, which leaves 0 free to mean no filter, as FilterOfKey treats it.
    uint32_t CreateBehaviourFilter(void*) override { return ++created; }
    // The fake answers itself as the filter of any non-zero key, so the case can compare the
    // filter with the address of the fake.
    void* FilterOfKey(uint32_t key) override { return key != 0 ? this : nullptr; }
    void ReleaseFilterKey(uint32_t key) override { released.push_back(key); }
    void SetFilterBypass(uint32_t key, int32_t mode) override { modes.push_back({key, mode}); }

    uint32_t created = 0;
    std::vector<uint32_t> released;
    std::vector<std::pair<uint32_t, int32_t>> modes;
};

TEST_F(BehaviourTest, AnAudioFilterMethodGetsAFilterSwitchedWithTheBehaviour)
{
    FakeAudio audio;
    // The interface is set before the behaviours are made, because the filter is created while
    // they are bound and enabled.
    SetAudioModuleInterface(&audio);
    Behaviour* silent = OnEntity(Script("Silent", {"Update"}));
    EXPECT_EQ(silent->AudioFilter(), nullptr);
    const ScriptClassPtr filterClass = Script("Filter", {});
    Logged(filterClass, "OnAudioFilterRead", {floatArray, fake.CoreClass("Int32")});
    Behaviour* filtering = OnEntity(filterClass);
    EXPECT_EQ(filtering->AudioFilter(), &audio);
    filtering->SetEnabled(false);
    filtering->SetEnabled(true);
    using Mode = std::pair<uint32_t, int32_t>;
    // The same key in all three entries: disabling bypasses the filter and enabling switches it
    // back on, without creating a new one.
    EXPECT_EQ(audio.modes, (std::vector<Mode>{{1, AudioModuleInterface::FilterOn},
                                              {1, AudioModuleInterface::FilterBypass},
                                              {1, AudioModuleInterface::FilterOn}}));
    // Destroyed while the fake is still registered, so that the release of key 1 can be recorded.
    DestroyObjectChecked(filtering, true);
    EXPECT_EQ(audio.released, std::vector<uint32_t>{1});
    // The fake lives on this function's stack; the pointer has to be gone before tear-down
    // destroys further behaviours.
    SetAudioModuleInterface(nullptr);
}

// ===== Wrappers by id =====

TEST_F(BehaviourTest, FromInstanceIdFindsLiveAndWaitingObjects)
{
    Behaviour* behaviour = OnEntity(Script("Found", {}));
    const ScriptObjectPtr instance = behaviour->Instance();
    ASSERT_NE(instance, nullptr);
    // Static, because the slot's lambda captures nothing and can reach only statics. Both are set
    // again on each run, since their values would survive a repeat of the test.
    static Behaviour* waiting = nullptr;
    waiting = MakeBehaviour();
    waiting->SetScriptFromClass(Script("Waiting", {}), nullptr);
    static int32_t asked = 0;
    asked = 0;
    // Stands in for the store's list of objects still being prepared, and counts how often it is
    // asked. TearDown clears the slot.
    GetObjectStoreSlots().GetObjectInPreparation = [](int32_t id) -> NativeObject* {
        ++asked;
        return id == 424242 ? waiting : nullptr;
    };
    const uint32_t live = ScriptObject::LiveLookupContextFlag;
    EXPECT_EQ(ScriptObject::FromInstanceId(0, live), nullptr);
    EXPECT_EQ(ScriptObject::FromInstanceId(behaviour->GetInstanceId(), 0), instance);
    EXPECT_EQ(ScriptObject::FromInstanceId(behaviour->GetInstanceId(), live), instance);
    // Neither the empty id nor a live object leads to the slot: the first is answered at once and
    // the second is found among the live objects.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ScriptObject::FromInstanceId(424242, live), waiting->Instance());
    EXPECT_EQ(ScriptObject::FromInstanceId(424244, live), nullptr);
    // Only the two ids without a live object were asked for, the one that is waiting and the one
    // that nobody knows.
    EXPECT_EQ(asked, 2);
    // The same id as above, but without the flag the waiting object is not found.
    EXPECT_EQ(ScriptObject::FromInstanceId(424242, 0), nullptr);
}

}  // namespace
