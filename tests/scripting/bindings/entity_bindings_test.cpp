/*
 * Drives the script calls for entities, components, tags, messages and hierarchy queries through
 * the fake runtime and compares the answers with the native objects behind the wrappers. SetUp
 * builds one small hierarchy with an inactive branch and registers one tag, and the tests start
 * from that state. Two kinds of failure are kept apart: a refused value leaves a report and the
 * old state, while a dead receiver or an undefined tag name in a comparison or search raises a
 * script exception. The last test runs a long list of instance entries against destroyed objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "objects/component.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "scripting/bindings/entity_routines.h"
#include "scripting/script_asset.h"
#include "scripting/script_method_cache.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// One hierarchy for every case:
//   Root [Transform, Mover]
//     Dark (own flag off) [Transform, Mover, Shy]
//       Below [Transform]
//     Lit [Transform]
class EntityBindingsTest : public BindingTest {
protected:
    // Entities are made first, then parented, then given their behaviours. Mover and Shy are the
    // script classes the queries look for, and Shy sits on Dark only, so a query for it shows
    // whether inactive entities are visited.
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before its fixture state is used.
        if (HasFatalFailure())
            return;
        mover = ScriptClassNamed("Mover");
        rootEntity = MakeEntity("Root");
        dark = MakeEntity("Dark", false);
        below = MakeEntity("Below");
        lit = MakeEntity("Lit");
        Parent(dark, rootEntity);
        Parent(below, dark);
        Parent(lit, rootEntity);
        // The transform holds index 0, so this behaviour becomes component 1 of Root, the index
        // the parent query test reads.
        AddBehaviour(rootEntity, mover);
        darkMover = AddBehaviour(dark, mover);
        shy = ScriptClassNamed("Shy");
        darkShy = AddBehaviour(dark, shy);
        // Tag number 20000 answers to the name "Enemy" in the tests below.
        tags->RegisterTag(20000, "Enemy", 5);
        // Drops whatever building the hierarchy reported, so that tests can count reports from
        // zero.
        reports.Clear();
    }

    // Covers entries that take an entity and a type object and return one object. Entries with
    // further arguments, such as GetComponentInChildren with its flag, are called directly.
    ScriptObjectPtr EntityCall(const char* entry, Entity* entity, ScriptObjectPtr type)
    {
        return Call<ScriptObjectPtr>((std::string("Engine.Core.Entity::") + entry).c_str(), WrapperOf(entity), type);
    }

    ScriptClassPtr mover = nullptr;
    Entity* rootEntity = nullptr;
    Entity* dark = nullptr;
    Entity* below = nullptr;
    Entity* lit = nullptr;
    Behaviour* darkMover = nullptr;
    ScriptClassPtr shy = nullptr;
    Behaviour* darkShy = nullptr;
};

}  // namespace

TEST_F(EntityBindingsTest, TheFastQueryOfADetachedComponentClearsItsSlotThenRaises)
{
    // The fast query receives the address of end and writes its answer into the pointer just below
    // it, which is slot. The order of these two members is therefore part of the test: swapping
    // them or putting a field between them would send the write elsewhere.
    struct {
        ScriptObjectPtr slot;
        void* end;
    } result;
    result.slot = fake.NewObject(root);  // a stale value the call must clear
    // Produced without an entity, so the query has a live receiver but no component list to
    // search.
    auto* loose = static_cast<Transform*>(ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    Call<void>("Engine.Core.Component::GetComponentFastPath", WrapperOf(loose), TypeOf(transformClass),
               reinterpret_cast<char*>(&result.end));
    // The slot must be cleared even though the call raises, or the script side would go on with
    // the stale object.
    EXPECT_EQ(result.slot, nullptr);
    EXPECT_EQ(Raised(), "NullReferenceException: ");

    // The same struct is used again with an attached transform, which shows that the slot is
    // filled when the query succeeds.
    Call<void>("Engine.Core.Component::GetComponentFastPath", WrapperOf(lit->GetTransform()), TypeOf(transformClass),
               reinterpret_cast<char*>(&result.end));
    EXPECT_EQ(result.slot, WrapperOf(lit->GetTransform()));
    EXPECT_EQ(Raised(), "");
    // No entity owns this transform, so the test destroys it itself.
    NativeObject::Destroy(loose);
}

TEST_F(EntityBindingsTest, HierarchyQueriesKeepToTheActivityRules)
{
    // Below and its parent Dark are inactive: the parents' walk passes over both.
    EXPECT_EQ(EntityCall("GetComponentInParent", below, TypeOf(mover)), WrapperOf(rootEntity->GetComponentAtIndex(1)));
    // Shy exists only on the inactive Dark, so the walk up from Below passes it over and ends with
    // nothing.
    EXPECT_EQ(EntityCall("GetComponentInParent", below, TypeOf(shy)), nullptr);
    ScriptObjectPtr type = TypeOf(shy);
    // The last argument decides whether inactive entities count: with 0 the Shy on Dark stays
    // hidden, with 1 the same query finds it.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Entity::GetComponentInChildren", WrapperOf(rootEntity), type, 0),
              nullptr);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Entity::GetComponentInChildren", WrapperOf(rootEntity), type, 1),
              WrapperOf(darkShy));
    EXPECT_EQ(Raised(), "");
}

TEST_F(EntityBindingsTest, AddingByTypeRefusesTheBaseAndUnknownClassesAndMakesMissingAssets)
{
    // The behaviour base class itself cannot be added: the call returns null and leaves one error.
    EXPECT_EQ(EntityCall("AddComponentByType", lit, TypeOf(behaviourBase)), nullptr);
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    reports.Clear();

    // This class derives from the component class but has no engine type behind it, which gives a
    // warning with the class name where the base class gave an error.
    ScriptClassPtr unknown = EngineClass("NoSuchEngineClass", component);
    EXPECT_EQ(EntityCall("AddComponentByType", lit, TypeOf(unknown)), nullptr);
    ASSERT_EQ(ReportsOfMode(ReportMode::Warning), 1u);
    EXPECT_NE(reports.Reports()[0].text.find("NoSuchEngineClass"), std::string::npos);
    reports.Clear();

    ScriptClassPtr fresh = ScriptClassNamed("Fresh");
    // Guards the premise: if an asset for the class existed already, the check after the call
    // would prove nothing.
    ASSERT_EQ(core->GetScriptAssets().FindByClass(fresh), nullptr);
    // The old count is also the index at which the new component must appear: Lit holds only its
    // transform, so the count is 1 and the behaviour lands at index 1.
    const uint32_t before = lit->GetComponentCount();
    EntityCall("AddComponentByType", lit, TypeOf(fresh));
    EXPECT_NE(core->GetScriptAssets().FindByClass(fresh), nullptr);
    ASSERT_EQ(lit->GetComponentCount(), before + 1);
    // The native component is a plain Behaviour whatever script class was asked for.
    EXPECT_EQ(lit->GetComponentAtIndex(before)->GetTypeRecord()->persistentId, Behaviour::PersistentId);
    EXPECT_EQ(Raised(), "");
}

TEST_F(EntityBindingsTest, ConstructingWithoutANameGivesTheDefaultEntity)
{
    // The wrapper exists before its entity, and Construct makes the native object and ties the two
    // together.
    ScriptObjectPtr wrapper = fake.NewObject(entityClass);
    Call<void>("Engine.Core.Entity::Construct", wrapper, NullText());
    auto* made = static_cast<Entity*>(ScriptWrapper::NativeObjectOf(wrapper));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), Binding::DefaultEntityName);
    // Pins the constant itself, because the comparison above uses the same constant on both sides
    // and would pass for any default name.
    EXPECT_EQ(std::strlen(Binding::DefaultEntityName), 15u);
    ASSERT_EQ(made->GetComponentCount(), 1u);
    EXPECT_NE(made->GetTransform(), nullptr);
    // The link must hold both ways: the wrapper led to the entity above, and here the entity leads
    // back to the same wrapper and not to a second one.
    EXPECT_EQ(WrapperOf(made), wrapper);
}

TEST_F(EntityBindingsTest, LayersAndTagsTheEngineRefusesAreReportedAndKept)
{
    // A known layer is set natively first, so the refused call has a value to leave in place.
    lit->SetLayer(3);
    Call<void>("Engine.Core.Entity::SetLayer", WrapperOf(lit), 32);
    EXPECT_EQ(lit->GetLayer(), 3);
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);

    const uint16_t tagBefore = lit->GetTag();
    reports.Clear();
    Call<void>("Engine.Core.Entity::SetTag", WrapperOf(lit), NullText());
    ASSERT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    // A null tag has no name to print, so the report identifies the entity by its instance id.
    EXPECT_NE(reports.Reports()[0].text.find(std::to_string(lit->GetInstanceId())), std::string::npos);
    reports.Clear();
    Call<void>("Engine.Core.Entity::SetTag", WrapperOf(lit), Text("Ghost"));
    ASSERT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    EXPECT_NE(reports.Reports()[0].text.find("Ghost"), std::string::npos);
    // Checked after both refused calls, so it covers the null tag and the unknown one.
    EXPECT_EQ(lit->GetTag(), tagBefore);
    EXPECT_EQ(Raised(), "");

    // After the refusals a registered name still works, and it is stored as the number 20000 from
    // SetUp.
    Call<void>("Engine.Core.Entity::SetTag", WrapperOf(lit), Text("Enemy"));
    EXPECT_EQ(lit->GetTag(), 20000);
    EXPECT_TRUE(Call<int32_t>("Engine.Core.Entity::CompareTag", WrapperOf(lit), Text("Enemy")));
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.Entity::GetTag", WrapperOf(lit))), "Enemy");
}

// Comparing or searching with an unknown tag raises, while setting one in the test above only
// reports. The return values are ignored because the exception is the result.
TEST_F(EntityBindingsTest, UndefinedTagsRaiseTheEngineExceptionNamingThem)
{
    Call<int32_t>("Engine.Core.Entity::CompareTag", WrapperOf(lit), Text("Ghost"));
    EXPECT_EQ(Raised(), "EngineException: The tag \"Ghost\" is not defined");
    Call<int32_t>("Engine.Core.Component::CompareTag", WrapperOf(lit->GetTransform()), Text("Ghost"));
    EXPECT_EQ(Raised(), "EngineException: The tag \"Ghost\" is not defined");
    Call<ScriptArrayPtr>("Engine.Core.Entity::FindAllWithTag", Text("Ghost"));
    EXPECT_EQ(Raised(), "EngineException: The tag \"Ghost\" is not defined");

    tags->RegisterTag(20001, "", 0);
    // The number is set on the entity directly and not through the script call, so that only the
    // way back from number to text is tested.
    lit->SetTag(20001);
    Call<ScriptStringPtr>("Engine.Core.Entity::GetTag", WrapperOf(lit));
    EXPECT_EQ(RaisedKind(), "EngineException");
}

TEST_F(EntityBindingsTest, TaggedEntitiesAreFoundInListOrder)
{
    // Both the creation and the tagging run First, then Second, and the array must keep that
    // order.
    Entity* first = Entity::CreateWithComponents("First", {"Transform"});
    Entity* second = Entity::CreateWithComponents("Second", {"Transform"});
    first->SetTag(20000);
    second->SetTag(20000);
    ScriptArrayPtr found = Call<ScriptArrayPtr>("Engine.Core.Entity::FindAllWithTag", Text("Enemy"));
    ASSERT_EQ(ScriptArray::Length(found), 2u);
    EXPECT_EQ(ScriptArray::GetRef(found, 0), WrapperOf(first));
    EXPECT_EQ(ScriptArray::GetRef(found, 1), WrapperOf(second));
    // The single lookup answers with the first element of the list found above.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.EntityLookup::FindWithTag", Text("Enemy")), WrapperOf(first));
    EXPECT_EQ(Raised(), "");
}

TEST_F(EntityBindingsTest, MessagesIgnoreTheirOptions)
{
    // The cache lives only for this test. The checks in between are EXPECT and not ASSERT, so a
    // failing row still reaches the Destroy at the end.
    ScriptMethodCache::Create();
    ScriptClassPtr listener = ScriptClassNamed("Listener");
    CountingMethod(listener, "Ping");
    Entity* target = MakeEntity("Target");
    AddBehaviour(target, listener);
    for (int32_t options : {0, 1, 2, -1}) {
        calls.clear();
        // The same message goes out twice, once through the entity and once through its transform,
        // and the component call must reach the behaviours of the entity that owns it. Two records
        // are therefore expected whatever the options value is.
        Call<void>("Engine.Core.Entity::SendMessage", WrapperOf(target), Text("Ping"), nullptr, options);
        Call<void>("Engine.Core.Component::SendMessage", WrapperOf(target->GetTransform()), Text("Ping"), nullptr,
                   options);
        EXPECT_EQ(calls, (std::vector<std::string>{"Listener.Ping", "Listener.Ping"})) << options;
    }
    ScriptMethodCache::Destroy();
}

TEST_F(EntityBindingsTest, LookupsThatFindNothingGiveTheirEmptyAnswers)
{
    // The preset differs from the expected 0, so the test notices if the call leaves the handle
    // unwritten.
    int32_t handle = 77;
    Call<void>("Engine.Core.Entity::GetScene", WrapperOf(lit), &handle);
    EXPECT_EQ(handle, 0);
    // No engine class has this id, and the answer is null without an exception.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.EntityLookup::GetScriptTypeForClassId", 99999), nullptr);
    // The call returns a type object, which is turned back into its class to be compared with the
    // entity class.
    EXPECT_EQ(ScriptClass::FromTypeObject(
                  Call<ScriptObjectPtr>("Engine.Core.EntityLookup::GetScriptTypeForClassId", Entity::PersistentId)),
              entityClass);
    EXPECT_EQ(Raised(), "");
}

// Every instance entry on a wrapper whose object is gone: the null-reference exception, and no
// report or change.
TEST_F(EntityBindingsTest, EveryInstanceEntryRaisesForADestroyedObject)
{
    ScriptObjectPtr deadEntity = DeadWrapper(entityClass);
    // One dead transform wrapper serves the Component and the ScriptBehaviour entries alike, as
    // the expected exception depends only on the native object being gone.
    ScriptObjectPtr deadComponent = DeadWrapper(transformClass);
    ScriptObjectPtr type = TypeOf(transformClass);
    struct {
        ScriptObjectPtr slot = nullptr;
        void* end = nullptr;
    } result;
    // The value 5 must survive the GetScene row, which is checked after the loop.
    int32_t handle = 5;
    // This local list hides the calls record used by the message test. The lambdas capture by
    // reference and run only in the loop below, while the wrappers, result and handle are still in
    // scope.
    const std::vector<std::function<void()>> calls = {
        [&] { Call<void>("Engine.Core.Component::GetComponentFastPath", deadComponent, type, reinterpret_cast<char*>(&result.end)); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Component::GetEntity", deadComponent); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Component::GetComponentByName", deadComponent, Text("Transform")); },
        [&] { Call<void>("Engine.Core.Component::GetComponentsIntoList", deadComponent, type, nullptr); },
        [&] { Call<int32_t>("Engine.Core.Component::CompareTag", deadComponent, Text("Enemy")); },
        [&] { Call<void>("Engine.Core.Component::SendMessage", deadComponent, Text("Ping"), nullptr, 0); },
        [&] { Call<void>("Engine.Core.Component::SendMessageUpwards", deadComponent, Text("Ping"), nullptr, 0); },
        [&] { Call<void>("Engine.Core.Component::BroadcastMessage", deadComponent, Text("Ping"), nullptr, 0); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Entity::GetComponent", deadEntity, type); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Entity::GetComponentInChildren", deadEntity, type, 1); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Entity::GetComponentInParent", deadEntity, type); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Entity::GetComponents", deadEntity, type, 1, 1, 1, 0, nullptr); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Entity::GetComponentByName", deadEntity, Text("Transform")); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Entity::GetTransform", deadEntity); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Entity::AddComponentByType", deadEntity, type); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.Entity::AddComponentByName", deadEntity, Text("Transform")); },
        [&] { Call<void>("Engine.Core.Entity::SetLayer", deadEntity, 1); },
        [&] { Call<void>("Engine.Core.Entity::SetActive", deadEntity, 1); },
        [&] { Call<int32_t>("Engine.Core.Entity::IsActiveInHierarchy", deadEntity); },
        [&] { Call<void>("Engine.Core.Entity::SetActiveRecursively", deadEntity, 0); },
        [&] { Call<void>("Engine.Core.Entity::SetUnkeptFlag", deadEntity, 1); },
        [&] { Call<int32_t>("Engine.Core.Entity::GetUnkeptFlag", deadEntity); },
        [&] { Call<int32_t>("Engine.Core.Entity::CompareTag", deadEntity, Text("Enemy")); },
        [&] { Call<void>("Engine.Core.Entity::SetTag", deadEntity, Text("Enemy")); },
        [&] { Call<ScriptStringPtr>("Engine.Core.Entity::GetTag", deadEntity); },
        [&] { Call<void>("Engine.Core.Entity::GetScene", deadEntity, &handle); },
        [&] { Call<void>("Engine.Core.Entity::SendMessage", deadEntity, Text("Ping"), nullptr, 0); },
        [&] { Call<void>("Engine.Core.Entity::SendMessageUpwards", deadEntity, Text("Ping"), nullptr, 0); },
        [&] { Call<void>("Engine.Core.Entity::BroadcastMessage", deadEntity, Text("Ping"), nullptr, 0); },
        [&] { Call<void>("Engine.Core.ScriptBehaviour::Invoke", deadComponent, Text("Ping"), 1.0f); },
        [&] { Call<void>("Engine.Core.ScriptBehaviour::InvokeRepeating", deadComponent, Text("Ping"), 1.0f, 1.0f); },
        [&] { Call<void>("Engine.Core.ScriptBehaviour::CancelInvoke", deadComponent, Text("Ping")); },
        [&] { Call<void>("Engine.Core.ScriptBehaviour::CancelAllInvokes", deadComponent); },
        [&] { Call<int32_t>("Engine.Core.ScriptBehaviour::IsInvoking", deadComponent, Text("Ping")); },
        [&] { Call<int32_t>("Engine.Core.ScriptBehaviour::IsInvokingAny", deadComponent); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.ScriptBehaviour::StartCoroutine", deadComponent, fake.NewObject(root)); },
        [&] { Call<ScriptObjectPtr>("Engine.Core.ScriptBehaviour::StartCoroutineByName", deadComponent, Text("Run"), nullptr); },
        [&] { Call<void>("Engine.Core.ScriptBehaviour::StopCoroutineByName", deadComponent, Text("Run")); },
        [&] { Call<void>("Engine.Core.ScriptBehaviour::StopCoroutineByEnumerator", deadComponent, fake.NewObject(root)); },
        [&] { Call<void>("Engine.Core.ScriptBehaviour::StopAllCoroutines", deadComponent); },
        [&] { Call<int32_t>("Engine.Core.ScriptBehaviour::GetGuiFlag", deadComponent); },
        [&] { Call<void>("Engine.Core.ScriptBehaviour::SetGuiFlag", deadComponent, 1); },
    };
    // Taken before the loop, so an invoke or coroutine entry that scheduled something despite the
    // exception would show as a difference.
    const uint32_t scheduled = scheduler->EntryCount();
    for (size_t i = 0; i < calls.size(); ++i) {
        calls[i]();
        // Checked after each entry, so an exception cannot be credited to the wrong one. The
        // printed number is the position in the list, counted from 0.
        EXPECT_EQ(Raised(), "NullReferenceException: ") << "entry " << i;
    }
    // A dead receiver must be noticed before the output is written: the scene handle would
    // otherwise have changed from 5.
    EXPECT_EQ(handle, 5);
    EXPECT_EQ(scheduler->EntryCount(), scheduled);
    EXPECT_EQ(reports.Count(), 0u);
}
