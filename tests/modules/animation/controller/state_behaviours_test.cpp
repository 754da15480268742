// State-machine behaviours of the controller graph nodes, through a fake script host: the
// instances each controller makes of its asset's behaviours, the lookup of a state's range in
// the asset's table, the messages of a frame, bad message types, raised exceptions, and a
// behaviour that destroys its controller while the layers are evaluated.

#include "modules/animation/controller/state_behaviour_dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "modules/animation/controller/state_behaviour_host.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "objects/named_object.h"
#include "objects/object_destruction.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/modules/animation/runtime/state_machine_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using namespace BoundControllerTest;

// A behaviour object: the fake host counts every one as having a script instance.
class FakeStateBehaviour : public NamedObject {
public:
    static constexpr int32_t PersistentId = 1196;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<FakeStateBehaviour, NamedObject>("FakeStateBehaviour"); }
    // Gives the object's own type, which FakeHost::HasInstance tests through IsDerivedFrom.
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FakeStateBehaviour(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    // Read by FakeHost::IsShared: a shared behaviour is used by the controllers as it is, any
    // other is copied for each of them.
    bool shared = false;
};

// Stands in for the script side: it answers the dispatcher's questions about a behaviour and
// records each message, so that the tests can check order and content.
class FakeHost final : public StateBehaviourHost {
public:
    // Plain values taken from the message, so a record can still be read after the state or the
    // controller it came from is gone. The controller pointer is then good for comparison only.
    struct Call {
        int32_t behaviour;
        uint32_t type;
        int32_t slot;
        int32_t layer;
        uint32_t pathId;
        uint32_t stateId;
        AnimationController* controller;
    };

    bool HasInstance(NativeObject& behaviour) override { return behaviour.IsDerivedFrom(FakeStateBehaviour::typeRecord); }
    bool IsActive(NativeObject&) override { return true; }
    // The cast is unchecked and relies on each behaviour here being a FakeStateBehaviour, as
    // MakeBehaviour makes them.
    bool IsShared(NativeObject& behaviour) override { return static_cast<FakeStateBehaviour&>(behaviour).shared; }
    bool IsOfClass(NativeObject&, ScriptClassPtr klass) override { return klass == Class(); }
    // The call is recorded before onInvoke runs, so it is counted even when the callback raises or
    // destroys the controller. A message without a state is recorded with state id 0.
    InvokeResult Invoke(NativeObject& behaviour, const StateBehaviourMessage& message) override
    {
        calls.push_back({behaviour.GetInstanceId(), message.type, message.slot, message.layer, message.pathId,
                         message.state != nullptr ? message.state->stateIds[2] : 0, message.controller});
        return onInvoke ? onInvoke(behaviour, message) : InvokeResult::Completed;
    }

    // The address of tag serves as a unique class token; it is only compared, never read as a
    // class. A null class therefore matches no behaviour.
    static ScriptClassPtr Class() { return reinterpret_cast<ScriptClassPtr>(&tag); }
    static inline int tag = 0;

    std::vector<Call> calls;
    // Lets a test choose the result or act in the middle of a message; while it is empty, each
    // call completes.
    std::function<InvokeResult(NativeObject&, const StateBehaviourMessage&)> onInvoke;
};

const uint32_t Go = Crc32OfCString("Go");
// Path ids for the selectors, distinct from the state ids so that a table entry can address either
// a state or a selector.
constexpr uint32_t EntryIds[2] = {701, 702};
constexpr uint32_t StateIds[2] = {11, 21};

// Two layers, each on its own machine: state StateIds[k] goes, once Go is set, through the
// entry selector EntryIds[k] to state StateIds[k] + 1.
ControllerDefinition* TwoLayersThroughSelectors(BlobAllocator& allocator)
{
    StateMachineTest::Builder build{allocator};
    StateMachineDefinition* machines[2] = {};
    // For k = 0 the path is state 11, selector 701, state 12; for k = 1 it is 21, 702, 22.
    for (uint32_t k = 0; k < 2; ++k) {
        SelectorStateDefinition* entry = build.Selector(true, EntryIds[k], {build.SelectorTransition(1)});
        // Destinations from SelectorDestinationBase on mean selectors instead of states; the base
        // itself is the machine's first, here entry.
        TransitionDefinition* go = build.Transition(ControllerConstants::SelectorDestinationBase,
                                                    {build.Condition(ConditionMode::BoolTrue, Go)});
        machines[k] =
            build.Machine({build.State(StateIds[k], -1, {go}), build.State(StateIds[k] + 1, -1)}, {}, {entry});
    }
    LayerDefinition* layers[2] = {LayerDefinition::Create(0, 0, allocator), LayerDefinition::Create(1, 0, allocator)};
    StateMachineTest::Parameters parameters(allocator, {{Go, ValueType::Bool}});
    ValueSet* defaults = ValueSets::Create(*parameters.layout, allocator);
    return ControllerDefinition::Assemble(2, layers, 2, machines, parameters.layout, defaults, allocator);
}

class StateBehavioursTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // The host is a member of the fixture, so the installed pointer has to be withdrawn in
        // TearDown before the fixture goes away.
        StateBehaviourHosts::Install(&host);
    }
    void TearDown() override
    {
        StateBehaviourHosts::Install(nullptr);
        Fixture::TearDown();
    }

    // MakeBehaviour produces objects from this class's type record, so the class has to be
    // registered before the first of them is made.
    void RegisterTestClasses() override { FakeStateBehaviour::RegisterClass(); }

    // The order of calls fixes each behaviour's index in the list, which is what the table's
    // ranges refer to.
    FakeStateBehaviour* MakeBehaviour(bool shared)
    {
        auto* made = static_cast<FakeStateBehaviour*>(
            ProduceObject(&FakeStateBehaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made->shared = shared;
        assets.push_back(made);
        behaviourList.PushBack(ObjectRef{made->GetInstanceId()});
        return made;
    }
    // The asset plays definition with the behaviours made so far and the given table entries
    // {path id, layer, first index, count} over indices 0, 1, ….
    void UseBehaviours(std::initializer_list<RangeTableEntry> entries)
    {
        for (const RangeTableEntry& entry : entries)
            table.entries.push_back(entry);
        // The indices map each position to itself, so a range {1, 2} means behaviours 1 and 2. The
        // loop runs over the list as it stands, so make the behaviours first; entries and indices
        // are appended, so call this once in a test.
        for (uint32_t i = 0; i < behaviourList.Size(); ++i)
            table.indices.PushBack(int32_t(i));
        // The asset points at the fixture's own list and table. The tests set them before
        // SetController, which is when the controller makes its instances.
        asset->behaviourObjects = &behaviourList;
        asset->behaviourTable = &table;
    }
    static RangeTableEntry Entry(uint32_t pathId, int32_t layer, uint32_t first, uint32_t count)
    {
        return RangeTableEntry{RangeTableKey{pathId, layer}, RangeTableRange{first, count}};
    }
    // Keeps the order in which the messages came. The id must be that of the controller's
    // instance, not of the asset's behaviour, unless that one is shared.
    std::vector<uint32_t> TypesOf(int32_t behaviour) const
    {
        std::vector<uint32_t> types;
        for (const FakeHost::Call& call : host.calls)
            if (call.behaviour == behaviour)
                types.push_back(call.type);
        return types;
    }

    FakeHost host;
    DynamicArray<ObjectRef> behaviourList{Label68};
    RangeTable table;
};

TEST_F(StateBehavioursTest, AKeyIsFoundOnlyWhenAnEntryEqualsIt)
{
    MakeBehaviour(false);
    MakeBehaviour(false);
    MakeBehaviour(false);
    // Path 1 has entries for layers 0 and 2 but none for 1, which leaves a gap within a path as
    // well as between paths.
    UseBehaviours({Entry(1, 0, 0, 1), Entry(1, 2, 1, 2), Entry(5, 0, 2, 1)});
    controller->SetController(asset);
    const StateBehaviourDispatcher& dispatcher = controller->GetGraphNode()->GetBehaviourDispatcher();
    struct Case {
        uint32_t pathId;
        int32_t layer;
        uint32_t first;
        uint32_t count;
    };
    // The first three keys exist. The others miss in different places: between two layers of one
    // path, between two paths, before the first entry and after the last. A miss gives an empty
    // range, not the nearest entry.
    for (const Case& c : {Case{1, 0, 0, 1}, Case{1, 2, 1, 2}, Case{5, 0, 2, 1}, Case{1, 1, 0, 0}, Case{3, 0, 0, 0},
                          Case{0, 0, 0, 0}, Case{9, 0, 0, 0}}) {
        const StateBehaviourDispatcher::Range range = dispatcher.FindBehaviourRange(c.pathId, c.layer);
        EXPECT_EQ(range.first, c.first) << c.pathId << "/" << c.layer;
        EXPECT_EQ(range.count, c.count) << c.pathId << "/" << c.layer;
    }
}

TEST_F(StateBehavioursTest, TwoControllersOfOneAssetCopyTheirOwnBehavioursAndShareTheSharedOne)
{
    FakeStateBehaviour* own = MakeBehaviour(false);
    FakeStateBehaviour* shared = MakeBehaviour(true);
    // One range covers both behaviours: index 0 is the one to copy, index 1 the shared one.
    UseBehaviours({Entry(StateIds[0], 0, 0, 2)});
    Entity* second = Entity::CreateWithComponents("second", {"Transform"});
    AnimationController* other = AddController(second);
    std::vector<int32_t> copies;
    for (AnimationController* playing : {controller, other}) {
        playing->SetController(asset);
        ControllerGraphNode* node = playing->GetGraphNode();
        ASSERT_EQ(node->GetBehaviourInstanceCount(), 2u);
        EXPECT_TRUE(playing->HasStateBehaviours());
        // The shared behaviour keeps its place in the list but is the asset's own object, under
        // the same id for both controllers.
        EXPECT_EQ(node->GetBehaviourInstance(1), shared->GetInstanceId());
        NativeObject* copy = ObjectRef::Dereference(node->GetBehaviourInstance(0));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, own);
        // The flags mark the copy as made by the engine, unlike the asset's behaviour it came
        // from.
        EXPECT_EQ(copy->GetHideFlags(), NativeObject::EngineMadeHideFlags);
        copies.push_back(copy->GetInstanceId());
    }
    EXPECT_NE(copies[0], copies[1]);
    // Both instances are of the class, so the single lookup gives the first in list order, the
    // copy.
    EXPECT_EQ(controller->GetBehaviour(FakeHost::Class()), ObjectRef::Dereference(copies[0]));
    DynamicArray<int32_t> found = controller->GetBehaviours(FakeHost::Class());
    EXPECT_EQ(std::vector<int32_t>(found.begin(), found.end()),
              (std::vector<int32_t>{copies[0], shared->GetInstanceId()}));
    EXPECT_EQ(controller->GetBehaviour(nullptr), nullptr) << "no behaviour of another class";

    // Letting go destroys the copy only.
    controller->ResetState();
    // The other controller's copy, the shared behaviour and the asset's original have to survive,
    // since this controller owns none of them.
    EXPECT_EQ(ObjectRef::Dereference(copies[0]), nullptr);
    EXPECT_NE(ObjectRef::Dereference(copies[1]), nullptr);
    EXPECT_NE(ObjectRef::Dereference(shared->GetInstanceId()), nullptr);
    EXPECT_NE(ObjectRef::Dereference(own->GetInstanceId()), nullptr);
    DestroyEntityHierarchy(second);
}

TEST_F(StateBehavioursTest, FramesSendTheCurrentStateItsEnterThenItsUpdateEachWithAMove)
{
    definition = TwoLayersThroughSelectors(parts);
    asset->definition = definition;
    MakeBehaviour(false);
    // Only the first layer's start state has a behaviour, so the second layer adds no messages to
    // the list. Go stays unset, so the state doesn't change between the frames.
    UseBehaviours({Entry(StateIds[0], 0, 0, 1)});
    controller->SetController(asset);
    ASSERT_TRUE(controller->HasStateBehaviours());
    const int32_t copy = controller->GetGraphNode()->GetBehaviourInstance(0);
    controller->ManualUpdate(0.1f);
    controller->ManualUpdate(0.1f);
    // The first frame sends enter (1) and move (8), the second update (4) and move (8); a state
    // gets no update in the frame it is entered.
    EXPECT_EQ(TypesOf(copy), (std::vector<uint32_t>{1, 8, 4, 8})) << "the root-motion step sends the move";
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls[0].slot, 22);
    EXPECT_EQ(host.calls[0].stateId, StateIds[0]);
    EXPECT_EQ(host.calls[0].controller, controller);
}

TEST_F(StateBehavioursTest, ABadMessageTypeIsReportedPerBehaviourAndARaisingOneStopsNoOther)
{
    MakeBehaviour(false);
    MakeBehaviour(false);
    UseBehaviours({Entry(StateIds[0], 0, 0, 2)});
    controller->SetController(asset);
    StateBehaviourDispatcher& dispatcher = controller->GetGraphNode()->GetBehaviourDispatcher();
    StateInfoBlock state;
    // This is the id looked up in the table, so it must equal the entry's path id for the two
    // behaviours to be found.
    state.stateIds[2] = StateIds[0];
    {
        ReportCapture reports;
        // 3 is not a message type. The check is made for each behaviour in the range, hence two
        // reports, and it comes before the host is called, hence no calls.
        EXPECT_FALSE(dispatcher.NotifyState(state, 0, 3));
        EXPECT_EQ(reports.Count(), 2u);
        EXPECT_TRUE(host.calls.empty());
    }
    const int32_t first = controller->GetGraphNode()->GetBehaviourInstance(0);
    // Only the first behaviour raises; the second must still get the message.
    host.onInvoke = [&](NativeObject& behaviour, const StateBehaviourMessage&) {
        return behaviour.GetInstanceId() == first ? StateBehaviourHost::InvokeResult::Raised
                                                  : StateBehaviourHost::InvokeResult::Completed;
    };
    // True means that at least one behaviour completed, not that all did.
    EXPECT_TRUE(dispatcher.NotifyState(state, 0, 1));
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[1].behaviour, controller->GetGraphNode()->GetBehaviourInstance(1));
    host.calls.clear();
    host.onInvoke = [](NativeObject&, const StateBehaviourMessage&) { return StateBehaviourHost::InvokeResult::Raised; };
    EXPECT_FALSE(dispatcher.NotifyState(state, 0, 1)) << "none completed";
    // Both were called although both raised, so the false result doesn't come from stopping early.
    EXPECT_EQ(host.calls.size(), 2u);
}

TEST_F(StateBehavioursTest, DestroyingTheControllerInAStateMachineEntryStopsTheRemainingLayers)
{
    definition = TwoLayersThroughSelectors(parts);
    asset->definition = definition;
    MakeBehaviour(false);
    MakeBehaviour(false);
    // The entries are keyed by selector ids, not state ids, so the messages come from passing
    // through the selectors: behaviour 0 on layer 0, behaviour 1 on layer 1.
    UseBehaviours({Entry(EntryIds[0], 0, 0, 1), Entry(EntryIds[1], 1, 1, 1)});
    controller->SetController(asset);
    ControllerGraphNode* node = controller->GetGraphNode();
    // Opens the transitions of both layers, which test the same parameter.
    ASSERT_EQ(controller->SetBool(Go, 1), ControllerStatus::Done);

    // Without a destruction both layers pass their selectors.
    ASSERT_TRUE(node->EvaluateLayers(0.1f));
    EXPECT_EQ(host.calls.size(), 2u);
    for (const FakeHost::Call& call : host.calls)
        EXPECT_EQ(call.type, BehaviourDispatcher::StateMachineEntryMessage);

    // Both machines have left their start states, so they are bound afresh to pass the selectors
    // again. The node is fetched again and Go set again, because neither is carried over from
    // before the rebind.
    controller->HardRebind(false);
    node = controller->GetGraphNode();
    ASSERT_EQ(controller->SetBool(Go, 1), ControllerStatus::Done);
    host.calls.clear();
    // Destroys the controller from within its own evaluation, while EvaluateLayers is still
    // running.
    host.onInvoke = [&](NativeObject&, const StateBehaviourMessage& message) {
        DestroyObjectChecked(message.controller, true);
        return StateBehaviourHost::InvokeResult::Completed;
    };
    // False tells the caller that the controller went away during the call; node must not be used
    // from here on.
    EXPECT_FALSE(node->EvaluateLayers(0.1f));
    ASSERT_EQ(host.calls.size(), 1u) << "layer 1 is not evaluated";
    // The one message is from layer 0's selector, the one whose behaviour destroyed the
    // controller.
    EXPECT_EQ(host.calls[0].pathId, EntryIds[0]);
    // The object is already destroyed, so the fixture's pointer is cleared before teardown.
    controller = nullptr;
}

}  // namespace
