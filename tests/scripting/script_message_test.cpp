/*
 * Checks which script behaviours receive a message, in what order, and what happens when a handler
 * changes the scene during delivery. Counting methods add their class and method name to a shared
 * list, so one comparison states both the recipients and their order. Sends go to a single entity,
 * down through its children or up through its ancestors. The method cache is created before a test
 * sends anything, and some tests count runtime calls to show that repeated sends are answered from
 * it.
 */
#include "scripting/script_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "objects/object_destruction.h"
#include "scripting/script_method_cache.h"
#include "tests/scripting/script_behaviour_fixture.h"

namespace {

class ScriptMessageTest : public ScriptBehaviourTest {
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // The cache and the classes need a complete base fixture; a fatal failure there does not
        // stop this function by itself.
        if (HasFatalFailure())
            return;
        ScriptMethodCache::Create();
        listener = ScriptClassNamed("Listener");
        CountingMethod(listener, "OnHit");
        // A class that has a method but not OnHit, used to show that such a behaviour is passed
        // over.
        quiet = ScriptClassNamed("Quiet");
        CountingMethod(quiet, "Other");
    }
    void TearDown() override
    {
        // The cache goes before the base fixture tears down the classes and methods it was used
        // with.
        ScriptMethodCache::Destroy();
        ScriptBehaviourTest::TearDown();
    }
    // An entity with one Listener behaviour, named by the label its handler notes.
    Entity* Listening(const char* name, bool active = true)
    {
        Entity* entity = MakeEntity(name, active);
        ScriptClassPtr klass = ScriptClassNamed(name, listener);
        // Each entity's class gets an OnHit of its own, so the noted label shows the entity's
        // name, such as Kept.OnHit, and not that of the shared parent class.
        CountingMethod(klass, "OnHit");
        AddBehaviour(entity, klass);
        return entity;
    }

    ScriptClassPtr listener = nullptr;
    ScriptClassPtr quiet = nullptr;
};

}  // namespace

TEST_F(ScriptMessageTest, SendCallsEveryBehaviourWithTheMethodAndAHandlerThatDestroysTheEntityStopsIt)
{
    Entity* entity = MakeEntity("Target");
    // The behaviour without the method comes first, so the walk has to go past it to reach the two
    // that have one.
    AddBehaviour(entity, quiet);
    ScriptClassPtr first = ScriptClassNamed("First", listener);
    ScriptClassPtr second = ScriptClassNamed("Second", listener);
    CountingMethod(first, "OnHit");
    CountingMethod(second, "OnHit");
    AddBehaviour(entity, first);
    AddBehaviour(entity, second);
    EXPECT_TRUE(ScriptMessage::Send(entity, "OnHit", nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"First.OnHit", "Second.OnHit"}));
    // The result tells whether some handler took the message; with no match it is false.
    EXPECT_FALSE(ScriptMessage::Send(entity, "Missing", nullptr));

    calls.clear();
    Entity* doomed = MakeEntity("Doomed");
    ScriptClassPtr destroyer = ScriptClassNamed("Destroyer", listener);
    // The handler destroys the very entity whose behaviours are being walked, so the walk may not
    // go on to the next one afterwards.
    CountingMethod(destroyer, "OnHit", {}, [doomed] { DestroyObjectChecked(doomed, true); });
    AddBehaviour(doomed, destroyer);
    AddBehaviour(doomed, first);
    // Still true, because one handler ran before the entity was gone.
    EXPECT_TRUE(ScriptMessage::Send(doomed, "OnHit", nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"Destroyer.OnHit"})) << "later behaviours receive nothing";
}

TEST_F(ScriptMessageTest, ALaterHandlerThatDestroysTheEntityStopsTheWalkAndOneThatDestroysAnotherObjectDoesNot)
{
    Entity* bystander = MakeEntity("Bystander");
    Entity* doomed = MakeEntity("Doomed");
    // Builds a listener class whose OnHit notes its label and then runs the action; a null action
    // leaves only the note.
    const auto handler = [this](const char* name, std::function<void()> action) {
        ScriptClassPtr klass = ScriptClassNamed(name, listener);
        CountingMethod(klass, "OnHit", {}, std::move(action));
        return klass;
    };
    AddBehaviour(doomed, handler("First", nullptr));
    // A destruction during the walk must not end it by itself. Only the loss of the receiving
    // entity counts, so Second still gets the message.
    AddBehaviour(doomed, handler("OtherDestroyer", [bystander] { DestroyObjectChecked(bystander, true); }));
    AddBehaviour(doomed, handler("Second", nullptr));
    // The fourth of five behaviours, so the check for a destroyed entity is needed after every
    // handler and not just after the first.
    AddBehaviour(doomed, handler("LateDestroyer", [doomed] { DestroyObjectChecked(doomed, true); }));
    AddBehaviour(doomed, handler("Last", nullptr));
    EXPECT_TRUE(ScriptMessage::Send(doomed, "OnHit", nullptr));
    EXPECT_EQ(calls, (std::vector<std::string>{"First.OnHit", "OtherDestroyer.OnHit", "Second.OnHit",
                                               "LateDestroyer.OnHit"}));
}

TEST_F(ScriptMessageTest, AnInactiveEntityGetsNothingAndTheAwakingGuardWarnsButDelivers)
{
    Entity* inactive = Listening("Asleep", false);
    // Neither an inactive nor a null entity is an error: both sends return false and call nothing.
    EXPECT_FALSE(ScriptMessage::Send(inactive, "OnHit", nullptr));
    EXPECT_FALSE(ScriptMessage::Send(nullptr, "OnHit", nullptr));
    EXPECT_TRUE(calls.empty());

    Entity* awake = Listening("Awake");
    // The flags live outside the fixture, so the former value is kept and put back right after the
    // send; otherwise later tests would also get the warning.
    const uint32_t formerGuard = SetCallbackGuardFlags(CallbackGuardAwakingEntities);
    reports.Clear();
    // Uses the form that takes the message name as a script string, while the other sends pass a
    // plain C string.
    EXPECT_TRUE(ScriptMessage::Send(awake, ScriptString::NewFromUtf8("OnHit"), nullptr));
    SetCallbackGuardFlags(formerGuard);
    EXPECT_EQ(calls, (std::vector<std::string>{"Awake.OnHit"}));
    EXPECT_EQ(ReportsOfMode(ReportMode::Warning), 1u);
    EXPECT_EQ(reports.CountContaining({"being loaded"}), 1u);
}

TEST_F(ScriptMessageTest, BroadcastResolvesChildrenAfterTheEntitysOwnHandlersRan)
{
    Entity* root = MakeEntity("Root");
    Entity* kept = Listening("Kept");
    Entity* removed = Listening("Removed");
    Entity* inactive = Listening("Inactive", false);
    Parent(kept, root);
    Parent(removed, root);
    Parent(inactive, root);
    // Placed below Kept, so the expected order also shows that a child's own subtree is finished
    // before the next child is visited.
    Entity* grandchild = Listening("Grandchild");
    Parent(grandchild, kept);

    // The root's handler destroys one child and makes another, as a child loaded on demand
    // would appear.
    Entity* late = nullptr;
    ScriptClassPtr rootClass = ScriptClassNamed("RootHandler", listener);
    // Captures by reference because late is assigned only when the handler runs, in the middle of
    // the broadcast.
    CountingMethod(rootClass, "OnHit", {}, [&] {
        DestroyObjectChecked(removed, true);
        late = Listening("Late");
        Parent(late, root);
    });
    AddBehaviour(root, rootClass);

    EXPECT_TRUE(ScriptMessage::Broadcast(root, "OnHit", nullptr));
    // Removed is gone before its turn and Inactive is skipped, while Late is reached although it
    // did not exist when the broadcast began. A child list taken before the root's handler ran
    // would hold a destroyed entity and miss the new one.
    EXPECT_EQ(calls, (std::vector<std::string>{"RootHandler.OnHit", "Kept.OnHit", "Grandchild.OnHit", "Late.OnHit"}));
}

TEST_F(ScriptMessageTest, SendUpwardsSkipsAnInactiveAncestorAndGoesOn)
{
    Entity* top = Listening("Top");
    Entity* middle = Listening("Middle", false);
    Entity* lower = Listening("Lower");
    Entity* leaf = Listening("Leaf");
    Parent(middle, top);
    Parent(lower, middle);
    Parent(leaf, lower);
    // Lower is switched on itself, yet stays inactive in effect because its parent Middle is off.
    EntityTestAccess::SetActiveSelf(*lower, true);

    // Leaf, Lower and Middle are passed over without ending the climb, so the result is true
    // thanks to Top alone.
    EXPECT_TRUE(ScriptMessage::SendUpwards(leaf, "OnHit", nullptr));
    // Below an inactive entity everything is inactive: only the top receives it.
    EXPECT_EQ(calls, (std::vector<std::string>{"Top.OnHit"}));

    calls.clear();
    EntityTestAccess::SetActiveSelf(*middle, true);
    EntityTestAccess::SetActiveSelf(*lower, true);
    EntityTestAccess::SetActiveSelf(*leaf, true);
    EntityTestAccess::SetActiveSelf(*top, true);
    EXPECT_TRUE(ScriptMessage::SendUpwards(leaf, "OnHit", nullptr));
    // With the whole chain active the order runs from the starting entity to the outermost
    // ancestor.
    EXPECT_EQ(calls, (std::vector<std::string>{"Leaf.OnHit", "Lower.OnHit", "Middle.OnHit", "Top.OnHit"}));
    EXPECT_FALSE(ScriptMessage::SendUpwards(leaf, "Missing", nullptr));
}

TEST_F(ScriptMessageTest, ASecondSendOfTheSameMessageMakesNoRuntimeMethodSearch)
{
    Entity* entity = Listening("Cached");
    // Quiet lacks OnHit, so the cache must also remember that a method was not found; otherwise
    // this class would be searched again on each send.
    AddBehaviour(entity, quiet);
    EXPECT_TRUE(ScriptMessage::Send(entity, "OnHit", nullptr));
    // The first send may search and fill the cache; only calls made by the second are counted.
    fake.ClearCalls();
    EXPECT_TRUE(ScriptMessage::Send(entity, "OnHit", nullptr));
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::IterateMethods), 0u);
    // One call per send, which rules out that the second made no search because it delivered
    // nothing.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ScriptMessageTest, TheArgumentReachesAHandlerThatTakesOne)
{
    ScriptClassPtr taker = ScriptClassNamed("Taker");
    ScriptObjectPtr received = nullptr;
    AddMethod(taker, "OnValue", {root}, nullptr, false,
              [&received](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                  // An object argument is passed as the reference itself, so the slot is cast and
                  // not read through.
                  received = static_cast<ScriptObjectPtr>(arguments[0]);
                  return nullptr;
              });
    Entity* entity = MakeEntity("Taking");
    AddBehaviour(entity, taker);
    ScriptObjectPtr value = fake.NewObject(root);
    EXPECT_TRUE(ScriptMessage::Send(entity, "OnValue", value));
    EXPECT_EQ(received, value);
}

TEST_F(ScriptMessageTest, EachHandlerKeepsItsOwnParameterCountAcrossRepeatedSendsAndAReload)
{
    // One name, two classes: the first handler takes nothing, the second one object.
    ScriptClassPtr bare = ScriptClassNamed("Bare");
    CountingMethod(bare, "OnValue");
    ScriptClassPtr taker = ScriptClassNamed("Taker");
    std::vector<ScriptObjectPtr> received;
    AddMethod(taker, "OnValue", {root}, nullptr, false,
              [&received](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                  received.push_back(static_cast<ScriptObjectPtr>(arguments[0]));
                  return nullptr;
              });
    Entity* entity = MakeEntity("Both");
    AddBehaviour(entity, bare);
    AddBehaviour(entity, taker);
    const ScriptObjectPtr value = fake.NewObject(root);

    // Sends the message once with a value and once without, starting from empty records, so the
    // same expectations can be repeated in each cache state.
    const auto sendBoth = [&](const char* when) {
        calls.clear();
        received.clear();
        reports.Clear();
        EXPECT_TRUE(ScriptMessage::Send(entity, "OnValue", value)) << when;
        EXPECT_EQ(calls, std::vector<std::string>{"Bare.OnValue"}) << when;
        EXPECT_EQ(received, std::vector<ScriptObjectPtr>{value}) << when;
        // Without an argument the one-parameter handler is refused, every time.
        EXPECT_TRUE(ScriptMessage::Send(entity, "OnValue", nullptr)) << when;
        // The list was not cleared between the sends, so the two entries are one per send: Bare
        // runs with or without a value.
        EXPECT_EQ(calls, (std::vector<std::string>{"Bare.OnValue", "Bare.OnValue"})) << when;
        // Still the single value from the first send. The refused handler gives one error, while
        // Send returns true because Bare handled the message.
        EXPECT_EQ(received.size(), 1u) << when;
        EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u) << when;
    };
    sendBoth("first sends");

    // The counts are kept: the only signature asked is the parameter type that converts the
    // value for the one-parameter handler.
    fake.ClearCalls();
    sendBoth("repeated sends");
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::MethodSignature), 1u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::SignatureParameterCount), 0u);

    // A reload empties the cache through its assemblies-loaded listener; the counts are asked again.
    GlobalCallbacks::Get().Invoke<GlobalList::AssembliesLoaded>();
    // The same results must come out once the parameter counts have been learned anew.
    sendBoth("after an assembly load");
}
