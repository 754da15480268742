// State-machine behaviours on the installed Mono: the signatures the message checkers take or
// refuse, and a controller whose asset attaches compiled behaviours to its state, which receive
// their enter and update messages (a raising one stops no other, a shared one is not copied).
// The root's move is taken only by a behaviour whose class overrides the move message: the
// base class's own empty methods count as none.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/animation/bindings/state_behaviour_method_checkers.h"
#include "modules/animation/controller/state_behaviour_host.h"
#include "modules/animation/runtime/animation_controller_asset.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_class_info.h"
#include "scripting/script_object.h"
#include "scripting/script_wrapper.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/modules/animation/runtime/state_machine_test_support.h"
#include "tests/platform/mono/turntable_mono_fixture.h"
#include "tools/spin_controller.h"

namespace {

using namespace BoundControllerTest;

// The same hash names the state in the machine, in the behaviour table's key and in the enter text
// the test expects, so the three agree only while they share this constant.
const uint32_t Spin = Crc32OfCString("Spin");

// One layer whose machine has the one state Spin, without motion.
ControllerDefinition* SpinDefinition(BlobAllocator& allocator)
{
    // Each piece is made from the caller's allocator, so that allocator has to outlive the
    // definition returned here.
    StateMachineTest::Builder build{allocator};
    StateMachineDefinition* machines[1] = {build.Machine({build.State(Spin, -1)})};
    LayerDefinition* layers[1] = {LayerDefinition::Create(0, 0, allocator)};
    StateMachineTest::Parameters parameters(allocator, {});
    ValueSet* defaults = ValueSets::Create(*parameters.layout, allocator);
    return ControllerDefinition::Assemble(1, layers, 1, machines, parameters.layout, defaults, allocator);
}

// The behaviour's script field "calls", where the test classes note the messages they receive.
std::string Calls(const Behaviour* behaviour)
{
    if (behaviour == nullptr || behaviour->Instance() == nullptr)
        return "<none>";
    // The field is looked up on the instance's own class, so one helper serves all the test
    // classes. Such a class must have a string field of this name, because the result goes
    // straight into the offset lookup.
    const ScriptFieldPtr field = ScriptClass::FieldByName(ScriptObject::Class(behaviour->Instance()), "calls");
    ScriptStringPtr text = nullptr;
    // The offset counts from the start of the script object. What is copied is the string
    // reference held in the field, not its characters.
    std::memcpy(&text, reinterpret_cast<const char*>(behaviour->Instance()) + ScriptField::Offset(field),
                sizeof(text));
    return ScriptString::ToStdString(text);
}

class StateBehavioursMonoTest : public MonoScriptWorldTest {
protected:
    StateBehavioursMonoTest() : MonoScriptWorldTest("EngineTestAnimation.dll", "EngineTests.Animation") {}

    void RegisterTestClasses() override
    {
        ControllerMessages::Register();
        ControllerAsset::RegisterClass();
        BoundTestAsset::RegisterClass();
        ControllerOverride::RegisterClass();
        PlaybackGraphOwner::RegisterClass();
        AnimationController::RegisterClass();
    }
    void ExtendStartup(EngineTestStartupOptions& options) override { options.libraries.push_back(RenderTestLibrary()); }
    void SetUp() override
    {
        MonoScriptWorldTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked about here before more is built on the world.
        if (HasFatalFailure())
            return;
        PlaybackSystem::Create();
    }
    void TearDown() override
    {
        // The entity goes before the asset its controller plays, and the hierarchy call also takes
        // the child "a". Both pointers are still null after a test that made neither.
        if (entity != nullptr)
            DestroyEntityHierarchy(entity);
        if (asset != nullptr)
            NativeObject::Destroy(asset);
        // The system is absent when SetUp returned early. Otherwise its stage runs once more after
        // the entity and asset are gone, and the system is destroyed while the world still stands.
        if (PlaybackSystem* system = PlaybackSystem::Get()) {
            system->RunStage(2);
            PlaybackSystem::DestroyInstance();
        }
        MonoScriptWorldTest::TearDown();
    }

    Behaviour* MakeBehaviour(const char* className) { return MakeScriptBehaviour(UserClass(className), className); }

    // A member rather than a local of the test, so the definition built in it lasts until TearDown
    // has destroyed the controller and the asset.
    BlobTest::BumpAllocator parts{1 << 16};
    BoundTestAsset* asset = nullptr;
    Entity* entity = nullptr;
};

TEST_F(StateBehavioursMonoTest, TheCheckersTakeTheMessageSignaturesAndRefuseOthers)
{
    ScriptClassPtr klass = UserClass("SignatureCases");
    ASSERT_NE(klass, nullptr);
    // The capture starts before the script asset is made, so refusals reported while its class
    // information is built are counted.
    ReportCapture reports;
    ScriptAsset* script = ScriptAsset::CreateForClass(klass);
    ASSERT_NE(script, nullptr);
    const ScriptClassInfo* info = script->ClassInfo();
    ASSERT_NE(info, nullptr);
    struct Case {
        const char* what;
        int32_t slot;
        bool kept;
    };
    // A kept method leaves its slot filled and a refused one leaves it empty. Slot 25 shows that a
    // differing parameter count alone is no refusal; slots 24, 26 and 28 have a wrong parameter
    // type.
    for (const Case& c : {Case{"the base's enter: controller, state, layer", 22, true},
                          Case{"update: an integer in place of the state", 24, false},
                          Case{"move without parameters: another count", 25, true},
                          Case{"IK: an integer in place of the node", 26, false},
                          Case{"the base's state machine entry: controller, path", 27, true},
                          Case{"state machine exit: a float in place of the path", 28, false}})
        EXPECT_EQ(!info->methods[uint32_t(c.slot)].IsEmpty(), c.kept) << c.what;
    // Three refused cases give exactly three reports, so the kept signatures, the one with another
    // count included, add none.
    EXPECT_EQ(reports.Count(), 3u) << "each refusal is reported";
}

TEST_F(StateBehavioursMonoTest, AStatesBehavioursReceiveTheirMessagesOnTheirOwnCopies)
{
    // The thrower comes first in the list, so the messages noted by the two after it show that its
    // exception did not stop them.
    Behaviour* thrower = MakeBehaviour("StateThrower");
    Behaviour* recorder = MakeBehaviour("StateRecorder");
    Behaviour* shared = MakeBehaviour("SharedStateRecorder");
    ASSERT_NE(thrower, nullptr);
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(shared, nullptr);
    DynamicArray<ObjectRef> behaviours(Label68);
    RangeTable table;
    for (Behaviour* behaviour : {thrower, recorder, shared}) {
        // The index is taken before the behaviour is appended, so the three get 0, 1 and 2;
        // appending first would shift each index by one.
        table.indices.PushBack(int32_t(behaviours.Size()));
        behaviours.PushBack(ObjectRef{behaviour->GetInstanceId()});
    }
    // The range 0, 3 covers all three indices, so the one state Spin owns every behaviour in the
    // list.
    table.entries.push_back(RangeTableEntry{RangeTableKey{Spin, 0}, RangeTableRange{0, 3}});

    ControllerDefinition* definition = SpinDefinition(parts);
    asset = static_cast<BoundTestAsset*>(
        ProduceObject(&BoundTestAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // The asset is filled in before SetController and EnsureBound use it. It holds plain pointers
    // to the local list and table, which therefore must stay alive while the controller plays.
    asset->definition = definition;
    asset->set = PositionOfA(parts);
    asset->behaviourObjects = &behaviours;
    asset->behaviourTable = &table;
    entity = Entity::CreateWithComponents("animated", {"Transform", "AnimationController"});
    // The asset's clip set binds a position of "a": without it the controller stays unbound.
    Transform::SetParent(Entity::CreateWithComponents("a", {"Transform"})->GetTransform(), entity->GetTransform(), 0);
    auto* controller =
        static_cast<AnimationController*>(entity->QueryComponentByTypeRange(AnimationController::typeRecord));
    ASSERT_NE(controller, nullptr);
    controller->SetController(asset);
    ASSERT_TRUE(controller->EnsureBound());
    ControllerGraphNode* node = controller->GetGraphNode();
    ASSERT_EQ(node->GetBehaviourInstanceCount(), 3u);
    EXPECT_EQ(node->GetBehaviourInstance(2), shared->GetInstanceId()) << "shared, not copied";
    // Position 1 is the recorder's place in the list. The node's object there must be a different
    // one, and its notes are the ones checked below.
    const Behaviour* copy = Behaviour::Cast(ObjectRef::Dereference(node->GetBehaviourInstance(1)));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, recorder);

    ReportCapture reports;
    // Two updates yield one enter and one update message in the copy: the state is entered once
    // and not again on the second call.
    controller->ManualUpdate(0.1f);
    controller->ManualUpdate(0.1f);
    // The hash is compared as a signed number, as the script writes it: a hash with its top bit
    // set prints as negative, for example 4294967295 as -1.
    EXPECT_EQ(Calls(copy), "enter " + std::to_string(int32_t(Spin)) + " 0 controller;update node;");
    EXPECT_EQ(Calls(recorder), "") << "the asset's own object is not played";
    EXPECT_EQ(Calls(shared), "enter;");
    bool thrown = false;
    for (const ReportCapture::Entry& entry : reports.Reports())
        thrown = thrown || entry.text.find("thrown on enter") != std::string::npos;
    EXPECT_TRUE(thrown) << "the exception is reported";
}

// The sample's turntable: Idle, then Spin, whose clip moves the root forward (z) at
// SpinController::SpinMetresPerSecond, with the root's move applied by the controller.
class StateBehaviourRootMotionMonoTest : public TurntableMonoTest {
protected:
    // Plays Idle and PlayedInSpin seconds of Spin, with one behaviour of the class on Spin; the
    // calls of its controller's copy, and the distance the turntable moved.
    void Play(const char* className, std::string& calls, Vector3f& moved)
    {
        AnimationController* controller =
            MakeTurntable({className}, SpinController::SpinMetresPerSecond, /*applyRootMotion=*/true);
        // Fatal assertions need a function returning void, which is why the results leave through
        // reference parameters.
        ASSERT_NE(controller, nullptr);
        ControllerGraphNode* node = controller->GetGraphNode();
        ASSERT_EQ(node->GetBehaviourInstanceCount(), 1u);
        const Vector3f start = turntable->GetTransform()->GetPosition();
        // Rounding keeps the frame count whole: the half second in Spin is 5 frames of 0.1, and a
        // quotient falling just below a whole number would lose a frame if truncated.
        const int32_t frames = int32_t(std::lround((SpinController::IdleLength + PlayedInSpin) / FrameDelta));
        for (int32_t frame = 0; frame < frames; ++frame) {
            // Each frame advances the graph's time, then evaluates, then writes, so the transform
            // receives the values of the same frame.
            controller->GetGraph()->Advance(FrameDelta);
            PlaybackSystem::Get()->RunStage(controller->GetEvaluateStage());
            PlaybackSystem::Get()->RunStage(controller->GetWriteStage());
        }
        moved = turntable->GetTransform()->GetPosition() - start;
        calls = Calls(Behaviour::Cast(ObjectRef::Dereference(node->GetBehaviourInstance(0))));
    }

    static constexpr float FrameDelta = 0.1f;
    static constexpr float PlayedInSpin = 0.5f;
};

TEST_F(StateBehaviourRootMotionMonoTest, OnlyABehaviourThatOverridesTheMoveTakesTheRootsMove)
{
    // Without a move override the controller applies half a second of Spin, half of
    // SpinMetresPerSecond along z. With one, the behaviour takes the move and the turntable stays
    // where it was.
    const struct {
        const char* className;
        const char* calls;
        float forward;
    } cases[] = {
        {"EnterOnly", "enter;", SpinController::SpinMetresPerSecond * PlayedInSpin},
        {"MoveKeeper", "move;", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        std::string calls;
        Vector3f moved;
        Play(c.className, calls, moved);
        // An assertion that fails in Play ends only Play, so the loop stops here before comparing
        // results that were never filled in.
        if (HasFatalFailure())
            return;
        EXPECT_EQ(calls, c.calls);
        EXPECT_NEAR(moved.x, 0.0f, 1e-4f);
        EXPECT_NEAR(moved.y, 0.0f, 1e-4f);
        EXPECT_NEAR(moved.z, c.forward, 1e-4f);
        // Each case builds its own turntable, so this one is destroyed first and the pointer
        // cleared, leaving nothing that refers to the destroyed entity.
        DestroyEntityHierarchy(turntable);
        turntable = nullptr;
    }
}

}  // namespace
