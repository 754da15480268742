/*
 * Checks wrappers, script arrays and lists, object searches, behaviour creation and destruction
 * against a fake script runtime. The tests go from a native object to its script wrapper and back,
 * and judge the result by returned handles, by the runtime calls the fake counts and by the
 * captured reports. The fixture's `log` collects the names of script methods that ran, so its
 * content shows which instances were awakened. Counters, reports and log add up within a test, so
 * a step that is measured alone needs a clear before it. Immediate destruction through
 * `ScriptObject::Destroy` needs the global run flag set, and the object only goes when the
 * scheduler runs its calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "scripting/script_api.h"
#include "scripting/script_array.h"
#include "scripting/script_asset.h"
#include "scripting/script_list.h"
#include "scripting/script_object.h"
#include "scripting/script_wrapper.h"
#include "tests/scripting/attached_thread_race.h"
#include "tests/scripting/script_object_fixture.h"

// ---- Wrappers ---------------------------------------------------------------------------------

TEST_F(ScriptObjectTest, GetOrCreateWrapperMakesOneWrapperOfTheNearestWrapperClass)
{
    Widget* widget = Make<Widget>();
    Gadget* gadget = Make<Gadget>();
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(nullptr), nullptr);

    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(widget);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptObject::Class(wrapper), widgetClass);
    // The link is checked from both sides: the native object knows its wrapper, and the wrapper
    // carries the native object's instance id.
    EXPECT_EQ(widget->GetScriptWrapper(), wrapper);
    EXPECT_EQ(ScriptWrapper::InstanceId(wrapper), widget->GetInstanceId());

    // The cached wrapper comes back without a new managed object.
    fake.ClearCalls();
    // The counters were cleared after the first creation, so the zero below speaks for this second
    // request alone.
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(widget), wrapper);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewObject), 0u);

    // A subclass without a script class of its own gets its base's.
    ScriptObjectPtr gadgetWrapper = ScriptObject::GetOrCreateWrapper(gadget);
    ASSERT_NE(gadgetWrapper, nullptr);
    // The two objects share a wrapper class but not a wrapper; the native pointer read back below
    // tells them apart.
    EXPECT_NE(gadgetWrapper, wrapper);
    EXPECT_EQ(ScriptObject::Class(gadgetWrapper), widgetClass);
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(gadgetWrapper), gadget);
    EXPECT_EQ(reports.Count(), 0u);
}

// Covers two separate grounds for refusal: the kind of the native object, even where a script
// class would be available, and the lack of any script class for it or its bases.
TEST_F(ScriptObjectTest, GetOrCreateWrapperGivesNullWhereNoWrapperMayBeMade)
{
    // The behaviour class never gets a wrapper here, though the engine image has a class of its
    // name; a class without wrapper class (nothing in the engine image names it) gets none.
    ASSERT_NE(core->ScriptClassOfNativeOrBase(Behaviour::typeRecord), nullptr);
    Behaviour* behaviourObject = Make<Behaviour>();
    ScriptCore* noWrapperClass = core;  // the script core's own class has no engine class
    fake.ClearCalls();
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(behaviourObject), nullptr);
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(noWrapperClass), nullptr);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewObject), 0u);
    // The refused request must leave no trace on the object, or a later request would find a
    // half-made wrapper.
    EXPECT_EQ(behaviourObject->GetScriptWrapper(), nullptr);

    // Once its script gave it a wrapper, that wrapper is the behaviour's.
    ScriptObjectPtr fromScript = ScriptObject::NewBound(widgetClass, behaviourObject);
    ASSERT_NE(fromScript, nullptr);
    // The refusal covers making a wrapper, not handing out one that exists: the call that gave
    // null above now returns the bound object.
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(behaviourObject), fromScript);
}

TEST_F(ScriptObjectTest, WrapperOfInstanceIdFollowsTheIdsObject)
{
    Widget* widget = Make<Widget>();
    // Id 0 stands for no object. The id 200 below the widget's is a nonzero one that matches
    // nothing, so the map lookup itself has to fail.
    EXPECT_EQ(ScriptObject::WrapperOfInstanceId(0), nullptr);
    EXPECT_EQ(ScriptObject::WrapperOfInstanceId(widget->GetInstanceId() - 200), nullptr);  // no such object
    // The widget has no wrapper yet, so the request by id must create one and not just look it up.
    // The direct request below then has to find that same wrapper.
    ScriptObjectPtr wrapper = ScriptObject::WrapperOfInstanceId(widget->GetInstanceId());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper, ScriptObject::GetOrCreateWrapper(widget));
}

// Several threads ask for the wrapper of one object that has none yet. Whichever thread makes it,
// all of them must receive the one that ends up stored on the object.
TEST_F(ScriptObjectTest, ConcurrentFirstRequestsShareOneWrapper)
{
    constexpr int ThreadCount = 6;
    // Each round needs a fresh widget, because the creation path is open only until the first
    // wrapper is stored. Repeating it gives the threads more chances to overlap.
    for (int round = 0; round < 20; ++round) {
        Widget* widget = Make<Widget>();
        const std::vector<ScriptObjectPtr> results =
            RaceOnAttachedThreads(ThreadCount, [&] { return ScriptObject::GetOrCreateWrapper(widget); });
        ASSERT_NE(widget->GetScriptWrapper(), nullptr);
        // Comparing with the stored wrapper, and not just the results with one another, also
        // exposes a thread that returned its own surplus wrapper.
        for (ScriptObjectPtr result : results)
            EXPECT_EQ(result, widget->GetScriptWrapper()) << "round " << round;
        NativeObject::Destroy(widget);
    }
    // The count runs over all rounds: no thread may have entered the runtime without being
    // attached to it.
    EXPECT_EQ(fake.UnattachedCalls(), 0u);
}

// ---- Arrays and lists -------------------------------------------------------------------------

namespace {

// Reads an array back as native pointers, keeping order and length. An empty element becomes null,
// so a comparison with an expected vector also checks cleared tails.
std::vector<NativeObject*> NativesOf(ScriptArrayPtr array)
{
    std::vector<NativeObject*> natives;
    for (uint32_t index = 0; index < ScriptArray::Length(array); ++index)
        natives.push_back(ScriptWrapper::NativeObjectOf(ScriptArray::GetRef(array, index)));
    return natives;
}

}  // namespace

TEST_F(ScriptObjectTest, NativeObjectsFillAnArrayFromTheStartAndClearTheRest)
{
    Widget* first = Make<Widget>();
    Widget* second = Make<Widget>();
    // The marker is put in every slot before the fill, so that a slot left alone (marker), a slot
    // written (another wrapper) and a slot cleared (null) can be told apart.
    ScriptObjectPtr marker = ScriptObject::GetOrCreateWrapper(Make<Widget>());
    ScriptArrayPtr array = ScriptArray::New(widgetClass, 8, 5);
    for (uint32_t index = 0; index < 5; ++index)
        ScriptArray::SetRef(array, index, marker);

    NativeObject* const natives[] = {first, second, nullptr};
    // Three objects from index 1 in an array of five: indices 1 to 3 take the objects, index 4 is
    // cleared and index 0 is not touched.
    EXPECT_EQ(ScriptArray::FromNativeObjects(array, natives, 3, 1), 3u);
    EXPECT_EQ(ScriptArray::GetRef(array, 0), marker);  // before the start: kept
    // Neither widget had a wrapper before the fill, so filling the array also creates the wrappers
    // it needs.
    EXPECT_EQ(ScriptArray::GetRef(array, 1), first->GetScriptWrapper());
    EXPECT_EQ(ScriptArray::GetRef(array, 2), second->GetScriptWrapper());
    EXPECT_EQ(ScriptArray::GetRef(array, 3), nullptr);  // a null object has no wrapper
    EXPECT_EQ(ScriptArray::GetRef(array, 4), nullptr);  // after the last: cleared

    // More objects than room: nothing is written past the end.
    ScriptArrayPtr small = ScriptArray::New(widgetClass, 8, 1);
    // The result counts the objects offered, not those stored: two objects for one slot give 2,
    // which tells a caller that the array was too short.
    EXPECT_EQ(ScriptArray::FromNativeObjects(small, natives, 2, 0), 2u);
    EXPECT_EQ(NativesOf(small), std::vector<NativeObject*>{first});

    // This variant takes script objects as they are and makes the array itself, with a length
    // equal to the count. A null among them keeps its place.
    ScriptObjectPtr objects[] = {marker, nullptr};
    ScriptArrayPtr made = ScriptArray::FromObjects(objects, 2, widgetClass);
    ASSERT_EQ(ScriptArray::Length(made), 2u);
    EXPECT_EQ(ScriptArray::GetRef(made, 0), marker);
    EXPECT_EQ(ScriptArray::GetRef(made, 1), nullptr);
}

TEST_F(ScriptObjectTest, InstanceIdsFillAnArrayWithTheirObjectsAndNullWhereNoneResolves)
{
    Widget* first = Make<Widget>();
    Widget* gone = Make<Widget>();
    // The id must be read before the object is destroyed, since the pointer is no longer valid
    // afterwards.
    const int32_t goneId = gone->GetInstanceId();
    NativeObject::Destroy(gone);
    ScriptObjectPtr marker = ScriptObject::GetOrCreateWrapper(Make<Widget>());
    ScriptArrayPtr array = ScriptArray::New(widgetClass, 8, 5);
    for (uint32_t index = 0; index < 5; ++index)
        ScriptArray::SetRef(array, index, marker);

    // One live id, the empty id and the id of a destroyed object. Ids that do not resolve are not
    // skipped: they leave null at their own index, so positions in the array still match positions
    // in the id list.
    const int32_t ids[] = {first->GetInstanceId(), 0, goneId};
    EXPECT_EQ(ScriptArray::FromInstanceIds(array, ids, 3, 1), 3u);
    EXPECT_EQ(ScriptArray::GetRef(array, 0), marker);
    EXPECT_EQ(ScriptArray::GetRef(array, 1), first->GetScriptWrapper());
    EXPECT_EQ(ScriptArray::GetRef(array, 2), nullptr);
    EXPECT_EQ(ScriptArray::GetRef(array, 3), nullptr);
    EXPECT_EQ(ScriptArray::GetRef(array, 4), nullptr);

    ScriptArrayPtr small = ScriptArray::New(widgetClass, 8, 1);
    // Unresolved ids and those without room count too: three ids for a single slot give 3.
    EXPECT_EQ(ScriptArray::FromInstanceIds(small, ids, 3, 0), 3u);
    EXPECT_EQ(NativesOf(small), std::vector<NativeObject*>{first});
}

TEST_F(ScriptObjectTest, AListGrowsOnlyWhenShortAndCountsEveryFill)
{
    // The core library's list as the runtime lays it out: a constant first, then the items.
    const ScriptClassPtr list = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", "List`1", root);
    const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
    fake.AddField(list, "DefaultCapacity", intType, 0x10 | 0x40 | 1);
    const ScriptFieldPtr items = fake.AddField(list, "_items", ScriptFakeRuntime::TypeOf(fake.CoreClass("Array")), 1);
    const ScriptFieldPtr size = fake.AddField(list, "_size", intType, 1);
    const ScriptFieldPtr version = fake.AddField(list, "_version", intType, 1);
    // The lookup must pass over the constant. Taking the first declared field would give
    // `DefaultCapacity`, which holds no array.
    ASSERT_EQ(ScriptClass::ListItemsField(list), items);
    const ScriptObjectPtr listObject = fake.NewObject(list);
    // Reads a field's whole word as an integer. The list's counters are 32 bits wide, so the
    // checks below mask off the upper half, which is not part of their value.
    const auto word = [&](ScriptFieldPtr field) { return reinterpret_cast<intptr_t>(fake.FieldWord(listObject, field)); };

    Widget* a = Make<Widget>();
    Widget* b = Make<Widget>();
    NativeObject* const two[] = {a, b};
    // The new list has no items array yet, so the first fill has to make one and store it in the
    // field.
    ASSERT_TRUE(ScriptList::FromNativeObjects(listObject, widgetClass, two, 2));
    const auto grown = static_cast<ScriptArrayPtr>(static_cast<ScriptObjectPtr>(fake.FieldWord(listObject, items)));
    EXPECT_EQ(NativesOf(grown), (std::vector<NativeObject*>{a, b}));
    EXPECT_EQ(word(size) & 0xFFFFFFFF, 2);
    // The version counts fills, not elements: two objects in one call raise it by 1. Script code
    // that is enumerating a list relies on this number to notice a change.
    EXPECT_EQ(word(version) & 0xFFFFFFFF, 1);

    // Fewer objects reuse the array, clear its tail and count again.
    NativeObject* const one[] = {b};
    ASSERT_TRUE(ScriptList::FromNativeObjects(listObject, widgetClass, one, 1));
    // The array keeps its length of 2 although the list now has size 1. Clearing the unused slot
    // matters because a leftover reference there would keep a wrapper reachable.
    EXPECT_EQ(fake.FieldWord(listObject, items), static_cast<void*>(grown));
    EXPECT_EQ(NativesOf(grown), (std::vector<NativeObject*>{b, nullptr}));
    EXPECT_EQ(word(size) & 0xFFFFFFFF, 1);
    EXPECT_EQ(word(version) & 0xFFFFFFFF, 2);

    // Not a list: refused, nothing written.
    EXPECT_FALSE(ScriptList::FromNativeObjects(fake.NewObject(widgetClass), widgetClass, one, 1));
    EXPECT_FALSE(ScriptList::FromNativeObjects(nullptr, widgetClass, one, 1));
}

// ---- Finding objects --------------------------------------------------------------------------

TEST_F(ScriptObjectTest, FindObjectsOfTypeFollowsTheModes)
{
    Widget* plain = Make<Widget>();
    Widget* hidden = Make<Widget>();
    hidden->SetHandlingFlags(NativeObject::HandlingKeptByEarlyTeardown);  // bit 15 of the word
    // Makes sure that the flag really reached the object's word; otherwise the mode table below
    // would fail for a reason unrelated to the search.
    ASSERT_NE(hidden->GetWord() & (1u << 15), 0u);
    Widget* fromFile = Make<Widget>();
    fromFile->SetPersistent(true);
    Gadget* gadget = Make<Gadget>();
    // Neither this entity nor its behaviour is a widget, so a search for the widget type must
    // leave both out in all three modes.
    Entity* inactive = MakeEntity(false);
    Behaviour* onInactive = BehaviourOf(Script("OnInactive", behaviourBase), inactive);
    (void)onInactive;

    const ScriptObjectPtr widgetType = ScriptClass::TypeObject(widgetClass);
    struct Case {
        ScriptObject::FindMode mode;
        std::vector<NativeObject*> expected;
    };
    // `Visible` drops only the hidden widget, `ActiveOnly` also drops the persistent one, and
    // `IncludeHidden` returns all four. The gadget appears each time because a search for a class
    // includes its subclasses.
    const Case cases[] = {
        {ScriptObject::FindMode::Visible, {plain, fromFile, gadget}},
        {ScriptObject::FindMode::ActiveOnly, {plain, gadget}},
        {ScriptObject::FindMode::IncludeHidden, {plain, hidden, fromFile, gadget}},
    };
    for (const Case& test : cases) {
        ScriptArrayPtr found = ScriptObject::FindObjectsOfType(widgetType, test.mode);
        ASSERT_NE(found, nullptr);
        // The array is typed by the class asked for, even when an element's native object is of a
        // subclass.
        EXPECT_EQ(ScriptObject::Class(static_cast<ScriptObjectPtr>(found)), ScriptArray::ClassOf(widgetClass, 1));
        std::vector<NativeObject*> natives = NativesOf(found);
        // The order of the results is not part of what is tested, so both sides are sorted by
        // address before they are compared.
        std::sort(natives.begin(), natives.end());
        std::vector<NativeObject*> expected = test.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(natives, expected) << "mode " << static_cast<int>(test.mode);
    }

    // A class below the wrapper class: its native class is found, but no wrapper derives from it.
    const ScriptClassPtr special = UserClass("SpecialWidget", widgetClass);
    ScriptArrayPtr none = ScriptObject::FindObjectsOfType(ScriptClass::TypeObject(special), ScriptObject::FindMode::IncludeHidden);
    // A valid type without matches gives an empty array. Null is the answer for types that are
    // refused.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptArray::Length(none), 0u);
    EXPECT_EQ(reports.Count(), 0u);
}

// A refused type gives null and one report. That holds for a missing type as well as for a script
// class with no native class behind it.
TEST_F(ScriptObjectTest, FindObjectsOfTypeRefusesTypesWithoutNativeClass)
{
    EXPECT_EQ(ScriptObject::FindObjectsOfType(nullptr, ScriptObject::FindMode::Visible), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    reports.Clear();
    EXPECT_EQ(ScriptObject::FindObjectsOfType(ScriptClass::TypeObject(fake.CoreClass("String")),
                                              ScriptObject::FindMode::Visible),
              nullptr);
    // Asserted and not just expected, because the checks below read the first report and would run
    // past an empty list.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Reports()[0].text.find("String."), std::string::npos) << reports.Reports()[0].text;
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
}

TEST_F(ScriptObjectTest, FindObjectsOfTypeGathersMoreThanTheStackHolds)
{
    std::vector<NativeObject*> made;
    // Goes 40 objects past the fixed capacity, so the search must carry on beyond it. A lost,
    // repeated or overwritten entry at the changeover would make the sorted lists differ.
    for (uint32_t i = 0; i < ScriptObject::FindStackCapacity + 40; ++i)
        made.push_back(Make<Widget>());
    ScriptArrayPtr found = ScriptObject::FindObjectsOfType(ScriptClass::TypeObject(widgetClass), ScriptObject::FindMode::Visible);
    std::vector<NativeObject*> natives = NativesOf(found);
    std::sort(natives.begin(), natives.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(natives, made);
}

// The rule behind the table: persistence excludes plain objects and entities, an entity must be
// active, and a behaviour is judged by the base of its script class.
TEST_F(ScriptObjectTest, ActiveForQueriesTable)
{
    Entity* active = MakeEntity(true);
    Entity* inactive = MakeEntity(false);
    Entity* fromFile = MakeEntity(true);
    const ScriptClassPtr assetKind = Script("AssetKind", secondBase);
    const ScriptClassPtr behaviourKind = Script("BehaviourKind", behaviourBase);
    Widget* persistentWidget = Make<Widget>();
    persistentWidget->SetPersistent(true);
    // This entity is also active, so its row shows that being persistent outweighs the active
    // state.
    fromFile->SetPersistent(true);
    struct Case {
        const char* what;
        NativeObject* object;
        bool expected;
    };
    // Both behaviour kinds are tried with an inactive entity and with none. The ordinary kind
    // needs an active entity in order to count, while the second kind counts whatever its entity's
    // state.
    const Case cases[] = {
        {"a plain object", Make<Widget>(), true},
        {"an object from a file", persistentWidget, false},
        {"an entity from a file", fromFile, false},
        {"an active entity", active, true},
        {"an inactive entity", inactive, false},
        {"a behaviour on an active entity", BehaviourOf(behaviourKind, active), true},
        {"a behaviour on an inactive entity", BehaviourOf(behaviourKind, inactive), false},
        {"a behaviour without entity", BehaviourOf(behaviourKind), false},
        {"a second-kind behaviour without entity", BehaviourOf(assetKind), true},
        {"a second-kind behaviour on an inactive entity", BehaviourOf(assetKind, inactive), true},
        {"null", nullptr, false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ScriptObject::IsActiveForQueries(test.object), test.expected) << test.what;
}

// ---- Creating behaviours ----------------------------------------------------------------------

TEST_F(ScriptObjectTest, CreateInstanceBindsTheClassAndAwakesOnlyWhenAsked)
{
    const ScriptClassPtr klass = Script("Created", secondBase, {"Awake"});
    const ScriptObjectPtr type = ScriptClass::TypeObject(klass);

    const ScriptObjectPtr asleep = ScriptObject::CreateInstance(type, false);
    ASSERT_NE(asleep, nullptr);
    const Behaviour* first = Behaviour::Cast(ScriptWrapper::NativeObjectOf(asleep));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ScriptClass(), klass);
    EXPECT_EQ(first->GetMemoryLabel(), Label50);
    EXPECT_LT(first->GetInstanceId(), 0);
    EXPECT_EQ(ScriptObject::Class(asleep), klass);
    // The class has an `Awake` that logs its name, so an empty log proves that the instance was
    // made without calling it.
    EXPECT_TRUE(log.empty());

    const ScriptObjectPtr awake = ScriptObject::CreateInstance(type, true);
    ASSERT_NE(awake, nullptr);
    EXPECT_NE(awake, asleep);
    // Exactly one entry: the second instance was awakened, and creating it did not awaken the
    // first one late.
    EXPECT_EQ(log, std::vector<std::string>{"Awake"});
    EXPECT_EQ(ScriptObject::CreateInstance(nullptr, true), nullptr);
}

TEST_F(ScriptObjectTest, CreateInstanceByNameRefusesAllButResolvedSecondKindClasses)
{
    const ScriptClassPtr assetKind = Script("AssetKind", secondBase, {"Awake"});
    const ScriptClassPtr behaviourKind = Script("BehaviourKind", behaviourBase);
    ScriptAsset::CreateForClass(assetKind);
    ScriptAsset::CreateForClass(behaviourKind);
    ScriptAsset* missing = ScriptAsset::CreateForClass(Script("Missing", secondBase));
    // Renaming the asset and resolving again leaves an asset that exists under the name "Vanished"
    // but has no class. That differs from "Nobody", for which there is no asset at all, and it has
    // its own report.
    missing->SetClassName("Vanished");
    missing->ResolveClass();
    ASSERT_EQ(missing->Class(), nullptr);
    reports.Clear();

    struct Case {
        const char* name;
        const char* reportPart;  // null: no report, an instance
    };
    // The refused names come first and the one success last. The log is not cleared between rows,
    // so a second successful row would find two entries where the check allows one. A null name is
    // reported as an empty one.
    const Case cases[] = {
        {"Nobody", "Nobody"},
        {"Vanished", "cannot be found"},
        {"BehaviourKind", "does not derive"},
        {nullptr, "''"},
        {"AssetKind", nullptr},
    };
    for (const Case& test : cases) {
        reports.Clear();
        const ScriptObjectPtr made = ScriptObject::CreateInstanceByName(test.name);
        const char* name = test.name != nullptr ? test.name : "(null)";
        if (test.reportPart == nullptr) {
            ASSERT_NE(made, nullptr) << name;
            const Behaviour* behaviour = Behaviour::Cast(ScriptWrapper::NativeObjectOf(made));
            ASSERT_NE(behaviour, nullptr);
            EXPECT_EQ(behaviour->ScriptClass(), assetKind);
            // An instance made by name also refers to a script asset, so the id in its script
            // reference must not be 0.
            EXPECT_NE(behaviour->ScriptReference().instanceId, 0);
            EXPECT_EQ(log, std::vector<std::string>{"Awake"});
            EXPECT_EQ(reports.Count(), 0u) << name;
            continue;
        }
        EXPECT_EQ(made, nullptr) << name;
        ASSERT_EQ(reports.Count(), 1u) << name;
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error) << name;
        EXPECT_NE(reports.Reports()[0].text.find(test.reportPart), std::string::npos) << reports.Reports()[0].text;
    }
}

TEST_F(ScriptObjectTest, AConstructedInstanceIsBoundOnceWithAWarning)
{
    const ScriptClassPtr klass = Script("Constructed", secondBase, {"Awake"});
    // Registered without a namespace, unlike the classes made by `Script`, which stand in "Game".
    // It is used at the end to check how the warning writes such a name.
    fake.AddClass(user, "", "Bare", secondBase);
    // Made directly in the runtime, the script object has no native behaviour yet. Binding it
    // creates the behaviour, links the two in both directions and awakens it.
    const ScriptObjectPtr object = fake.NewObject(klass);
    ScriptObject::BindConstructedInstance(object);
    const Behaviour* bound = Behaviour::Cast(ScriptWrapper::NativeObjectOf(object));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->Instance(), object);
    EXPECT_EQ(log, std::vector<std::string>{"Awake"});
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_NE(reports.Reports()[0].text.find("'Game.Constructed'"), std::string::npos);

    // An object that is already bound is left as it is: the same native behaviour, no second
    // warning and no second `Awake`.
    ScriptObject::BindConstructedInstance(object);
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(object), bound);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(log.size(), 1u);

    // Without a namespace the name stands alone.
    ScriptObject::BindConstructedInstance(fake.NewObject(ScriptImage::FindClass(user, "", "Bare")));
    // The count includes the warning from the first binding, so the new one is at index 1.
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_NE(reports.Reports()[1].text.find("'Bare'"), std::string::npos) << reports.Reports()[1].text;
}

// ---- Destroying and unloading -----------------------------------------------------------------

TEST_F(ScriptObjectTest, DestroyWithoutDelayDisablesBeforeTheScheduledDestruction)
{
    const ScriptClassPtr klass = Script("Doomed", behaviourBase);
    Behaviour* behaviour = BehaviourOf(klass, MakeEntity());
    ASSERT_TRUE(behaviour->IsEnabled());
    // Kept as a number because the behaviour is looked up again after its destruction, when the
    // pointer can no longer be used.
    const int32_t id = behaviour->GetInstanceId();

    // Refused while the engine does not run.
    SetGlobalFlag(false);
    // The refusal makes a report and must come before any change: a behaviour that stays alive
    // must not be left disabled.
    ScriptObject::Destroy(ObjectRef{id}, 0.0f);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_TRUE(behaviour->IsEnabled());

    SetGlobalFlag(true);
    reports.Clear();
    ScriptObject::Destroy(ObjectRef{id}, 0.0f);
    // The object goes later, but it stops being enabled at once, so it is out of action while its
    // destruction is pending.
    EXPECT_FALSE(behaviour->IsEnabled());
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), behaviour);  // still alive: only scheduled

    // With a delay the behaviour stays enabled until it goes.
    Behaviour* later = BehaviourOf(klass, MakeEntity());
    const int32_t laterId = later->GetInstanceId();
    ScriptObject::Destroy(ObjectRef{laterId}, 2.5f);
    EXPECT_TRUE(later->IsEnabled());
    ScriptObject::Destroy(ObjectRef{0}, 0.0f);  // no object: nothing
    EXPECT_EQ(reports.Count(), 0u);

    // Clearing the scheduler runs both destructions while their entities still stand (the
    // teardown would destroy the entities first).
    SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, nullptr);
    // The scheduler leaves its global slot before it is destroyed, so the slot never holds a dead
    // pointer. Its destruction runs the pending calls without waiting out the 2.5 delay.
    NativeObject::Destroy(scheduler);
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Find(laterId), nullptr);
}

TEST_F(ScriptObjectTest, UnloadAssetTable)
{
    const ScriptClassPtr assetKind = Script("AssetKind", secondBase);
    const ScriptClassPtr behaviourKind = Script("BehaviourKind", behaviourBase);
    // Marks an object as loaded from a file and returns it, so that the rows of the table can be
    // written as single expressions.
    const auto persistent = [](NativeObject* object) {
        object->SetPersistent(true);
        return object;
    };
    struct Case {
        const char* what;
        NativeObject* object;
        bool destroyed;
        const char* reportPart;  // null: no report
    };
    // Only persistent objects that count as assets may go. Two rows hold a `Behaviour` and differ
    // just in the script class: the second kind is destroyed like an asset, the ordinary kind is
    // refused as a component. The script core is refused with the same text.
    const Case cases[] = {
        {"an asset from a file", persistent(Make<Widget>()), true, nullptr},
        {"a second-kind behaviour from a file", persistent(BehaviourOf(assetKind)), true, nullptr},
        {"an entity from a file", persistent(MakeEntity()), false, "Entities and components"},
        {"a behaviour from a file", persistent(BehaviourOf(behaviourKind)), false, "Entities and components"},
        {"the script core", persistent(core), false, "Entities and components"},
        {"a run-time asset", Make<Widget>(), false, "Only assets loaded from files"},
    };
    for (const Case& test : cases) {
        reports.Clear();
        // Read before the call, since a successful unload destroys the object. The id then serves
        // both the map lookup and the check of the report's context.
        const int32_t id = test.object->GetInstanceId();
        ScriptObject::UnloadAsset(test.object);
        EXPECT_EQ(InstanceIdMap::Get()->Find(id) == nullptr, test.destroyed) << test.what;
        if (test.reportPart == nullptr) {
            EXPECT_EQ(reports.Count(), 0u) << test.what;
            continue;
        }
        ASSERT_EQ(reports.Count(), 1u) << test.what;
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        EXPECT_EQ(reports.Reports()[0].context, id) << test.what;
        EXPECT_NE(reports.Reports()[0].text.find(test.reportPart), std::string::npos) << test.what;
    }
    // A null object must be accepted without a crash; nothing further is checked after the call.
    ScriptObject::UnloadAsset(nullptr);
}

// ---- Handle slots and class names -------------------------------------------------------------

TEST_F(ScriptObjectTest, AHandleSlotKeepsItsObjectAndReplacesADeadOne)
{
    // The address of the slot doubles as the record here: the wrapper merely stores that pointer
    // in its first field, so any address that is not null will do.
    ScriptGCHandle slot = InvalidScriptGCHandle;
    const ScriptObjectPtr made = ScriptWrapper::ForRecord(&slot, &slot, widgetClass);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(slot, InvalidScriptGCHandle);
    EXPECT_EQ(ScriptGCHandles::Target(slot), made);
    EXPECT_EQ(fake.FieldWord(made, pointerField), &slot);
    // The handle in the slot still has a target, so the call returns that object and makes no new
    // one.
    EXPECT_EQ(ScriptWrapper::ForRecord(&slot, &slot, widgetClass), made);

    // A freed handle of the fake answers no target, as one whose object was collected does.
    ScriptGCHandles::Free(slot);
    // The slot still contains the old handle value, not the invalid one. The function therefore
    // has to ask for the handle's target; a look at the value alone would not show that the object
    // is gone.
    const ScriptObjectPtr remade = ScriptWrapper::ForRecord(&slot, &slot, widgetClass);
    ASSERT_NE(remade, nullptr);
    EXPECT_NE(remade, made);
    EXPECT_EQ(ScriptGCHandles::Target(slot), remade);
    // The handle belongs to whoever owns the slot, so the test frees it. The last call then shows
    // that a null record gives no wrapper.
    ScriptGCHandles::Free(slot);
    EXPECT_EQ(ScriptWrapper::ForRecord(&slot, nullptr, widgetClass), nullptr);
}

TEST_F(ScriptObjectTest, IsNamedTakesOnlyTheCoreImagesClass)
{
    EXPECT_TRUE(ScriptClass::IsNamed(behaviourBase));
    // A user class with the same name, even one derived from the real class, is turned down: the
    // image a class comes from counts as well as its name.
    EXPECT_FALSE(ScriptClass::IsNamed(UserClass(ScriptClass::NamedClassName, behaviourBase)));
    EXPECT_FALSE(ScriptClass::IsNamed(behaviour));
    EXPECT_FALSE(ScriptClass::IsNamed(nullptr));
}

TEST_F(ScriptObjectTest, DestroyingAnEntityDisablesItsOwnAndItsChildrensComponentsOnly)
{
    // Without the run flag the immediate destruction below would be refused with a report. The
    // fixture clears the flag again after the test.
    SetGlobalFlag(true);
    const ScriptClassPtr klass = Script("Member", behaviourBase);
    Entity* parent = Entity::CreateWithComponents("Parent", {"Transform"});
    Entity* child = Entity::CreateWithComponents("Child", {"Transform"});
    Entity* grandchild = Entity::CreateWithComponents("Grandchild", {"Transform"});
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(grandchild, nullptr);
    // Builds a chain of three levels, parent, child and grandchild, with one behaviour on each.
    // That is the least depth that can show where the disabling stops.
    ASSERT_TRUE(Transform::SetParent(child->GetTransform(), parent->GetTransform(), 0));
    ASSERT_TRUE(Transform::SetParent(grandchild->GetTransform(), child->GetTransform(), 0));
    Behaviour* onParent = BehaviourOf(klass, parent);
    Behaviour* onChild = BehaviourOf(klass, child);
    Behaviour* onGrandchild = BehaviourOf(klass, grandchild);
    reports.Clear();

    ScriptObject::Destroy(ObjectRef{parent->GetInstanceId()}, 0.0f);
    // Disabling reaches the entity itself and its direct children, then ends: the grandchild's
    // behaviour stays enabled for now, although it lies below the destroyed entity.
    EXPECT_FALSE(onParent->IsEnabled());
    EXPECT_FALSE(onChild->IsEnabled());
    EXPECT_TRUE(onGrandchild->IsEnabled());
    EXPECT_EQ(reports.Count(), 0u);

    // The pointer can still be read because the destruction is only scheduled. The id has to be
    // taken before the scheduler goes, as that runs the pending destruction.
    const int32_t parentId = parent->GetInstanceId();
    SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, nullptr);
    NativeObject::Destroy(scheduler);
    EXPECT_EQ(InstanceIdMap::Get()->Find(parentId), nullptr);
}
