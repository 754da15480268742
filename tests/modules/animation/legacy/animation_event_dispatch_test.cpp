// The event dispatch on the fake script runtime: which behaviours are called, which methods an
// event may name, the argument each parameter type gets, the script event value, and script
// exceptions.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_event_dispatch.h"
#include "modules/animation/bindings/animation_script_class_cache.h"
#include "core/log/report_once.h"
#include "tests/scripting/script_behaviour_fixture.h"

namespace {

// Script methods here are C++ callbacks: those declared with CountingMethod or ArgumentMethod
// append to calls, and the latter also to received and slotWords. A test declares classes, puts
// behaviours on an entity, fires an event at the entity's transform and then compares these lists
// and the captured reports, so the lists must be emptied between firings that are checked apart.
class AnimationEventDispatchTest : public ScriptBehaviourTest {
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // An ASSERT in the base SetUp only leaves that function, so its failure has to be checked
        // before core and fake are used.
        if (HasFatalFailure())
            return;
        CommonScriptClasses& common = core->CommonClasses();
        common.ClassWordRef(4) = fake.CoreClass("String");
        common.ClassWordRef(22) = fake.CoreClass("Single");
        DeclareEventClass();
        // Dropped after the classes are declared and again in TearDown, so the cache is built from
        // this test's classes and its pointers do not reach the next test.
        AnimationScriptClassCache::Drop();
        // Several tests expect exact report counts, so what the setup reported must not be among
        // them.
        reports.Clear();
    }
    void TearDown() override
    {
        AnimationScriptClassCache::Drop();
        ScriptBehaviourTest::TearDown();
    }
    void RegisterMoreClasses() override
    {
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
    }

    void DeclareEventClass()
    {
        eventClass = fake.AddClass(engine, CoreScriptNamespaces::Animation, AnimationScriptClasses::EventClassName,
                                   nullptr);
        // The value sizes, 36 here and 8 for the clip information, are the lengths of the records
        // the tests pass in and compare byte by byte.
        stateInformation = fake.AddClass(engine, CoreScriptNamespaces::Animation,
                                         AnimationScriptClasses::StateInformationClassName, nullptr,
                                         ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 36});
        clipInformation = fake.AddClass(engine, CoreScriptNamespaces::Animation, "ClipInformation", nullptr,
                                        ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 8});
        // The other classes the animation class cache requires, so that its build reports nothing.
        for (const char* name : {AnimationScriptClasses::HumanBoneClassName, AnimationScriptClasses::SkeletonBoneClassName,
                                 AnimationScriptClasses::BehaviourBaseClassName})
            fake.AddClass(engine, CoreScriptNamespaces::Animation, name, nullptr);
        fake.AddClass(engine, AnimationScriptClasses::PlaybackNamespace, AnimationScriptClasses::HandleClassName, nullptr);
        const auto type = [&](const char* name) { return ScriptFakeRuntime::TypeOf(fake.CoreClass(name)); };
        // EventField finds these fields by name, and the declared types fix how many bytes each
        // one takes in the object.
        fake.AddField(eventClass, "time", type("Single"));
        fake.AddField(eventClass, "functionName", type("String"));
        fake.AddField(eventClass, "stringParameter", type("String"));
        fake.AddField(eventClass, "objectReferenceParameter", ScriptFakeRuntime::TypeOf(engineObject));
        fake.AddField(eventClass, "floatParameter", type("Single"));
        fake.AddField(eventClass, "intParameter", type("Int32"));
        fake.AddField(eventClass, "messageOptions", type("Int32"));
        fake.AddField(eventClass, "source", type("Int32"));
        fake.AddField(eventClass, "state", type("Object"));
        fake.AddField(eventClass, "stateInformation", ScriptFakeRuntime::TypeOf(stateInformation));
        fake.AddField(eventClass, "clipInformation", ScriptFakeRuntime::TypeOf(clipInformation));
    }

    // A field of the script event object the method received.
    template <class T>
    T EventField(void* object, const char* name)
    {
        ScriptFieldPtr field = ScriptClass::FieldByName(eventClass, name);
        T out{};
        // The fields sit inside the object at their offsets. T must have the size of the declared
        // field: int32_t for Int32, a string pointer for String.
        std::memcpy(&out, static_cast<char*>(object) + ScriptField::Offset(field), sizeof(T));
        return out;
    }

    // A method that keeps its first argument: the pointer the runtime passed (a reference, or
    // the address of a value inside a box), and the 4 bytes it points at for value slots, which
    // live in the invocation's frame only while the call runs.
    void ArgumentMethod(ScriptClassPtr klass, const char* name, std::vector<ScriptClassPtr> parameters,
                        bool valueSlot = false)
    {
        // The label and the flag are captured by value, because the callback runs long after this
        // function has returned.
        const std::string label = std::string(ScriptClass::Name(klass)) + "." + name;
        AddMethod(klass, name, std::move(parameters), nullptr, false,
                  [this, label, valueSlot](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                      calls.push_back(label);
                      received.push_back(arguments != nullptr ? arguments[0] : nullptr);
                      uint32_t word = 0;
                      // For a reference parameter the argument can itself be null, as
                      // TakesReceiver shows, so bytes are copied only when the caller said that it
                      // is a value slot.
                      if (valueSlot && arguments != nullptr)
                          std::memcpy(&word, arguments[0], sizeof(word));
                      // Pushed for each call, as 0 when there is no slot, so slotWords and
                      // received keep matching indices.
                      slotWords.push_back(word);
                      return nullptr;
                  });
    }

    Entity* EntityWith(std::vector<ScriptClassPtr> classes, bool active = true)
    {
        // Behaviours follow the transform in the order given, so the first one is component 1, the
        // index the tests use.
        Entity* entity = MakeEntity("animated", active);
        for (ScriptClassPtr klass : classes)
            AddBehaviour(entity, klass);
        return entity;
    }
    // The values differ from one another and from zero, so a parameter that got the wrong field
    // shows up: 2.5 for the float, -7 for the integer, 3 for the options.
    static AnimationEvent Event(const char* name)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = name;
        event.stringParameter = "left";
        event.floatParameter = 2.5f;
        event.intParameter = -7;
        event.messageOptions = 3;
        return event;
    }

    ScriptClassPtr eventClass = nullptr;
    ScriptClassPtr stateInformation = nullptr;
    ScriptClassPtr clipInformation = nullptr;
    std::vector<void*> received;
    std::vector<uint32_t> slotWords;
};

}  // namespace

TEST_F(AnimationEventDispatchTest, EveryBehaviourThatDefinesTheMethodIsCalledInComponentOrder)
{
    ScriptClassPtr first = ScriptClassNamed("First");
    ScriptClassPtr silent = ScriptClassNamed("Silent");
    ScriptClassPtr second = ScriptClassNamed("Second");
    CountingMethod(first, "Step");
    CountingMethod(second, "Step");
    // The class without Step sits between the two that have it, so the search must go on past it,
    // not stop there.
    Entity* entity = EntityWith({first, silent, second});
    AnimationEvent event = Event("Step");
    EXPECT_TRUE(FireAnimationEventOnEntity(event, entity->GetTransform(), nullptr, nullptr, nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"First.Step", "Second.Step"}));
    EXPECT_EQ(reports.Count(), 0u) << "a behaviour without the method is skipped silently";

    calls.clear();
    Entity* inactive = EntityWith({first}, false);
    // No behaviour ran on the inactive entity, and the result says so.
    EXPECT_FALSE(FireAnimationEventOnEntity(event, inactive->GetTransform(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(calls.empty());
}

TEST_F(AnimationEventDispatchTest, OnlyInstanceMethodsOfAtMostOneParameterRun)
{
    ScriptClassPtr klass = ScriptClassNamed("Picky");
    // Two parameters are one too many; Shared is refused for being static, and the other three for
    // their names.
    CountingMethod(klass, "Two", {fake.CoreClass("Int32"), fake.CoreClass("Int32")});
    AddMethod(klass, "Shared", {}, nullptr, true,
              [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                  calls.push_back("static");
                  return nullptr;
              });
    CountingMethod(klass, "get_Health");
    CountingMethod(klass, "set_Health", {fake.CoreClass("Single")});
    CountingMethod(klass, ".ctor");
    Entity* entity = EntityWith({klass});
    calls.clear();  // the instance's construction ran its constructor

    AnimationEvent two = Event("Two");
    FireAnimationEventOnEntity(two, entity->GetTransform(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"'Two'", "Picky"}), 1u) << "the error names the method and the script";

    reports.Clear();
    ReportOnce::Clear();  // a refusal reports once per process otherwise
    // get_Health is fired twice so that the count of 1 below proves the second refusal stays
    // silent.
    for (const char* name : {"Shared", "get_Health", "get_Health", "set_Health", ".ctor"}) {
        AnimationEvent refused = Event(name);
        FireAnimationEventOnEntity(refused, entity->GetTransform(), nullptr, nullptr, nullptr);
    }
    EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
    EXPECT_EQ(reports.CountContaining({"get_Health", "Picky"}), 1u) << "once per name and class";
}

TEST_F(AnimationEventDispatchTest, EachParameterTypeGetsItsArgument)
{
    ScriptClassPtr klass = ScriptClassNamed("Receiver");
    // An enum parameter takes the event's integer, so TakesEnum is expected to see -7 as TakesInt
    // does.
    ScriptClassPtr mood = EngineClass("Mood", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .isEnum = true});
    ArgumentMethod(klass, "TakesFloat", {fake.CoreClass("Single")}, true);
    ArgumentMethod(klass, "TakesInt", {fake.CoreClass("Int32")}, true);
    ArgumentMethod(klass, "TakesString", {fake.CoreClass("String")});
    ArgumentMethod(klass, "TakesEvent", {eventClass});
    ArgumentMethod(klass, "TakesReceiver", {klass});
    ArgumentMethod(klass, "TakesEnum", {mood}, true);
    Entity* entity = EntityWith({klass});
    Behaviour* target = Behaviour::Cast(entity->GetComponentAtIndex(1));
    ASSERT_NE(target, nullptr);

    const auto fire = [&](const char* name, int32_t objectId = 0) {
        received.clear();
        slotWords.clear();
        AnimationEvent event = Event(name);
        // Id 0, the default, is an empty reference; the id of a behaviour arrives at the method as
        // that behaviour's script instance.
        event.objectReferenceParameter.instanceId = objectId;
        FireAnimationEventOnEntity(event, entity->GetTransform(), nullptr, nullptr, nullptr);
        EXPECT_EQ(received.size(), 1u) << name;
        return received.empty() ? nullptr : received[0];
    };
    // For value parameters the pointer fire returns is already dead, so the word copied during the
    // call is used.
    const auto slot = [&](const char* name) {
        fire(name);
        return slotWords.empty() ? 0u : slotWords[0];
    };
    // The slot holds the raw bits of the float, so they are reinterpreted; a numeric cast would
    // turn the bit pattern into a huge number.
    EXPECT_EQ(std::bit_cast<float>(slot("TakesFloat")), 2.5f);
    EXPECT_EQ(int32_t(slot("TakesInt")), -7);
    EXPECT_EQ(ScriptString::ToStdString(static_cast<ScriptStringPtr>(fire("TakesString"))), "left");
    EXPECT_EQ(int32_t(slot("TakesEnum")), -7);
    EXPECT_EQ(fire("TakesReceiver"), nullptr) << "an empty reference passes null";
    EXPECT_EQ(fire("TakesReceiver", target->GetInstanceId()), target->Instance());
    void* value = fire("TakesEvent");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(EventField<float>(value, "floatParameter"), 2.5f);
    EXPECT_EQ(EventField<int32_t>(value, "intParameter"), -7);
    EXPECT_EQ(EventField<int32_t>(value, "messageOptions"), 3);
    EXPECT_EQ(ScriptString::ToStdString(EventField<ScriptStringPtr>(value, "functionName")), "TakesEvent");
    // No state or clip record was passed to the firing, and the source is then 0.
    EXPECT_EQ(EventField<int32_t>(value, "source"), 0);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(AnimationEventDispatchTest, TheEventValueCarriesTheFiringRecordsAndTheSource)
{
    ScriptClassPtr klass = ScriptClassNamed("Watcher");
    ArgumentMethod(klass, "Seen", {eventClass});
    Entity* entity = EntityWith({klass});
    uint8_t stateInfo[36];
    uint8_t clipInfo[8];
    // 1 to 36 and 100 to 107 share no byte and contain no zero, so a field left unfilled or filled
    // from the other record cannot compare equal.
    for (uint8_t i = 0; i < 36; ++i)
        stateInfo[i] = uint8_t(i + 1);
    for (uint8_t i = 0; i < 8; ++i)
        clipInfo[i] = uint8_t(100 + i);
    AnimationEvent event = Event("Seen");
    FireAnimationEventOnEntity(event, entity->GetTransform(), nullptr, stateInfo, clipInfo);
    ASSERT_EQ(received.size(), 1u);
    // Source becomes 2 when both records are given; the last firing below, with the state record
    // alone, gets 0.
    EXPECT_EQ(EventField<int32_t>(received[0], "source"), 2);
    const char* base = static_cast<char*>(received[0]);
    EXPECT_EQ(std::memcmp(base + ScriptField::Offset(ScriptClass::FieldByName(eventClass, "stateInformation")),
                          stateInfo, 36),
              0);
    EXPECT_EQ(std::memcmp(base + ScriptField::Offset(ScriptClass::FieldByName(eventClass, "clipInformation")),
                          clipInfo, 8),
              0);
    EXPECT_EQ(event.firingInfo, nullptr) << "the three firing words are cleared afterwards";
    EXPECT_EQ(event.firingInfo2, nullptr);

    // Read back from a script value, the firing words untouched.
    AnimationEvent copy;
    // Set beforehand to a known pointer, so the check at the end shows that reading a script value
    // leaves it alone.
    copy.firingInfo = stateInfo;
    ScriptAnimationEvent::FromScriptValue(static_cast<ScriptObjectPtr>(received[0]), copy);
    EXPECT_EQ(copy.functionName, "Seen");
    EXPECT_EQ(copy.stringParameter, "left");
    EXPECT_EQ(copy.intParameter, -7);
    EXPECT_EQ(copy.time, 0.5f);
    EXPECT_EQ(copy.firingInfo, stateInfo);

    // Emptied so that index 0 is the object of the firing that follows.
    received.clear();
    FireAnimationEventOnEntity(event, entity->GetTransform(), nullptr, stateInfo, nullptr);
    EXPECT_EQ(EventField<int32_t>(received[0], "source"), 0) << "no clip information";
}

TEST_F(AnimationEventDispatchTest, AScriptExceptionIsLoggedWithTheBehaviourAndGoesNoFurther)
{
    ScriptClassPtr klass = ScriptClassNamed("Thrower");
    // The callback reports failure through its exception argument, and it leaves calls alone, so
    // the list checked at the end holds only After.
    AddMethod(klass, "Fail", {}, nullptr, false, [this](void*, void**, ScriptObjectPtr* exception) -> ScriptObjectPtr {
        *exception = fake.NewException("System", "InvalidOperationException", "no footing");
        return nullptr;
    });
    CountingMethod(klass, "After");
    Entity* entity = EntityWith({klass});
    Behaviour* thrower = Behaviour::Cast(entity->GetComponentAtIndex(1));
    AnimationEvent event = Event("Fail");
    uint8_t info[36] = {};
    // True although the method threw: it was found and run. The same buffer serves as both
    // records, being long enough for the larger one.
    EXPECT_TRUE(FireAnimationEventOnEntity(event, entity->GetTransform(), nullptr, info, info));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].context, thrower->GetInstanceId());
    // The firing words are cleared on the failing path too, so the event keeps no pointer to the
    // caller's buffer.
    EXPECT_EQ(event.firingInfo, nullptr);

    // Through a clip's firing too.
    auto* clip = static_cast<AnimationClip*>(ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    AnimationEvent after = Event("After");
    after.time = 0.5f;
    clip->events.push_back(after);
    // Time 0.5 lies between 0 and 1, so the event fires once, on the same entity.
    clip->FireEvents(0.0f, 1.0f, entity->GetTransform(), nullptr, nullptr, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"Thrower.After"}));
    NativeObject::Destroy(clip);
}
