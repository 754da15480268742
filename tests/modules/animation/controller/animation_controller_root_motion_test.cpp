// Root motion and target matching on a real animation controller: a node that moves the root
// is the controller's output, and the entity's components take (or leave) the move and
// root-motion messages. The schedule, the per-frame share and the correction of target
// matching are checked on their own first.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/memory/labelled_new.h"
#include "modules/animation/controller/anim_graph_node.h"
#include "modules/animation/controller/target_matching.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/runtime/rotation_lanes.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/root_motion_message_data.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"

namespace {

using BoundControllerTest::Fixture;

// Checks how animated motion reaches an entity, first through the target matching functions alone
// and then through a bound controller. A fixed motion goes into the bound set's motion record, the
// controller's update turns it into a delta and velocities, and message handlers note in shared
// static state what they were sent and whether they took it. That state outlives a test, so the
// fixture resets it before each one. The last group replaces the fixed motion with the
// controller's own state machine and advances it frame by frame. Root motion has to be chosen
// before binding, because the motion record is made at bind time.
constexpr float Tolerance = 1.0e-5f;

::testing::AssertionResult Near(const Vector3f& actual, const Vector3f& expected)
{
    // The limit is absolute and applies to each component alone. A NaN component fails these
    // comparisons, so it ends in the failure branch with its values printed.
    if (std::fabs(actual.x - expected.x) <= Tolerance && std::fabs(actual.y - expected.y) <= Tolerance &&
        std::fabs(actual.z - expected.z) <= Tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// The fourth position lane is filled with zero, and a caller that passes no rotation gets the
// identity.
TrsTransform At(float x, float y, float z, const Quaternionf& q = Quaternionf::Identity())
{
    TrsTransform t;
    t.position = BlobFields::Float3Slot{x, y, z, 0.0f};
    t.rotation = BlobFields::Float4Slot{q.x, q.y, q.z, q.w};
    return t;
}

TEST(TargetMatchingTest, ARequestIsPlacedInThisLoopAtOnceOrInTheNextLoop)
{
    // At normalized time 2.25 the loop began at 2.0, so a start of 0.5 becomes 2.5 and a target of
    // 0.75 becomes 2.75. At 2.75 both 0.1 and 0.5 have gone by, so they move to the loop at 3.0
    // and become 3.1 and 3.5. If the start alone has gone by, the match starts at the current
    // time.
    const struct {
        const char* name;
        float normalizedTime;
        bool loops;
        float startTime, targetTime;
        bool accepted;
        float start, end;
    } cases[] = {
        {"start ahead", 2.25f, true, 0.5f, 0.75f, true, 2.5f, 2.75f},
        {"only the target ahead: start at once", 2.25f, true, 0.1f, 0.75f, true, 2.25f, 2.75f},
        {"both behind: the next loop", 2.75f, true, 0.1f, 0.5f, true, 3.1f, 3.5f},
        {"not looping, target before the start", 0.75f, false, 0.1f, 0.5f, false, 1.1f, 1.5f},
        {"not looping, target ahead", 0.25f, false, 0.5f, 0.75f, true, 0.5f, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TargetMatching::Schedule schedule;
        // The schedule is filled in even when the request is refused: the fourth case expects
        // false and still checks 1.1 and 1.5. A caller therefore has to look at the return value,
        // not at the times.
        EXPECT_EQ(TargetMatching::ScheduleMatch(c.normalizedTime, c.loops, c.startTime, c.targetTime, schedule),
                  c.accepted);
        EXPECT_FLOAT_EQ(schedule.start, c.start);
        EXPECT_FLOAT_EQ(schedule.end, c.end);
    }
}

// The time passed in is the one after the frame's step. In the first case 0.5 of the state is left
// after a step of 0.25, so 0.75 was left before it and the frame's share is 0.25 / 0.75, a third.
TEST(TargetMatchingTest, AFrameAppliesItsShareOfWhatIsLeftAndAllOfItAtTheEnd)
{
    // Length 2 s, 0.5 s frames: a step of 0.25 of the state.
    EXPECT_FLOAT_EQ(TargetMatching::StepRatio(0.5f, 0.5f, 2.0f, 1.0f), 0.25f / 0.75f);
    // The time is 0.25 past the end and the step was 0.25, so nothing was left when the frame
    // began. The ratio is then 1 and not a division by zero.
    EXPECT_FLOAT_EQ(TargetMatching::StepRatio(1.25f, 0.5f, 2.0f, 1.0f), 1.0f) << "nothing left";
    EXPECT_FLOAT_EQ(TargetMatching::StepRatio(0.5f, 0.0f, 2.0f, 1.0f), 0.0f) << "a frame without time";
    // A length of zero gives no finite step, so the whole correction is due at once.
    EXPECT_FLOAT_EQ(TargetMatching::StepRatio(0.5f, 0.5f, 0.0f, 1.0f), 1.0f) << "a state without length";
}

TEST(TargetMatchingTest, TheWholeCorrectionPutsThePartOnTheTargetAndNoneLeavesTheDelta)
{
    // The two rotations used here are quarter turns about different axes, y for the match and z
    // for the root. They do not commute, so a correction composed in the wrong order would miss
    // the target.
    TargetMatchState match;
    match.position = Vector3f(4.0f, 1.0f, -2.0f);
    match.rotation = Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    match.rotationWeight = 1.0f;
    const TrsTransform root = At(1.0f, 0.0f, 0.0f, Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    const TrsTransform delta = At(0.0f, 0.5f, 0.0f);
    const TrsTransform part = At(0.0f, 0.0f, 1.0f);

    using namespace RotationLanes;
    // With a ratio of 1 the result is a new delta in the root's own space. It replaces the
    // animated delta and is not added on top of it.
    const TrsTransform full = TargetMatching::CorrectDelta(root, delta, part, match, 1.0f);
    // Root, then corrected delta, then part is the order in which the part's final place is built,
    // so the check repeats that chain rather than comparing the delta with a number.
    const TrsTransform reached = Store(Compose(Compose(Load(root), Load(full)), Load(part)));
    EXPECT_TRUE(Near(Vector3f(reached.position.x, reached.position.y, reached.position.z), match.position));
    const Quaternionf rotation(reached.rotation.x, reached.rotation.y, reached.rotation.z, reached.rotation.w);
    // A quaternion and its negation are the same rotation, so the dot product may come out as 1 or
    // -1.
    EXPECT_NEAR(std::fabs(Dot(rotation, match.rotation)), 1.0f, Tolerance);

    // With a ratio of 0 the animated delta has to come back unchanged: half a unit along y and no
    // turn, although the match is far away.
    const TrsTransform none = TargetMatching::CorrectDelta(root, delta, part, match, 0.0f);
    EXPECT_TRUE(Near(Vector3f(none.position.x, none.position.y, none.position.z), Vector3f(0.0f, 0.5f, 0.0f)));
    EXPECT_NEAR(none.rotation.w, 1.0f, Tolerance);
}

// Writes a fixed motion into the record: `raw` as the linear motion (a displacement unless the
// frame keeps velocities), a turn about y, and the part transform of target matching.
struct MovingNode : AnimGraphNode {
    // The record's field is a velocity, but the value is read as a displacement over the frame
    // unless the controller keeps blended velocities.
    Vector3f raw{0.0f, 0.0f, 0.0f};
    // Radians about y, under the same rule as the linear motion: 0.5 over a frame of 0.5 s is
    // reported as 1 radian per second.
    float turn = 0.0f;
    // Travels in the record's extra value and arrives in the move message as the gravity weight.
    float weight = 1.0f;

    void Evaluate(const EvaluationConstant&, const EvaluationInput&, AnimEvaluationTarget& target) override
    {
        // The record is absent when the controller was bound without root motion or root curves.
        // The assertion then leaves this method before anything is written.
        RootMotionRecord* motion = target.output->motion;
        ASSERT_NE(motion, nullptr);
        // Init comes first because it sets up the whole record; the three writes after it would be
        // lost if it ran later.
        RootMotionRecord::Init(*motion);
        motion->linearVelocity = BlobFields::Float4Slot{raw.x, raw.y, raw.z, 0.0f};
        motion->angularVelocity = BlobFields::Float4Slot{0.0f, turn, 0.0f, 0.0f};
        motion->extraValue = weight;
    }
};

// The handlers below capture nothing and know nothing of the fixture, so static members are their
// way to pass results to a test.
struct Moves {
    static inline std::vector<RootMotionMessageData> received;
    static inline bool take = false;
    static inline int32_t rootMotionMessages = 0;
    static inline bool insideStep = false;
};

// Takes the move message, as a physics body does, and moves the body itself when `take`.
class MoveTaker : public Component {
public:
    static constexpr int32_t PersistentId = 1197;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<MoveTaker, Component>("MoveTaker"); }
    static void RegisterHandlers()
    {
        MessageTable::Get().RegisterHandler(
            typeRecord, AnimatorBodyMoveMessage,
            [](NativeObject*, int32_t, MessageData* data) {
                // The message arrives by pointer and the sender reads the answer from it. The copy
                // is stored before the answer is written, so the list shows the message as it was
                // sent.
                auto* move = data->AsPointer<RootMotionMessageData>();
                Moves::received.push_back(*move);
                // Zero tells the controller that nobody took the move, and it then moves the
                // transform itself.
                move->handled = Moves::take ? 1 : 0;
            },
            nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    MoveTaker(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

// A script that takes the root-motion message.
class RootMotionScript : public Component {
public:
    static constexpr int32_t PersistentId = 1198;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<RootMotionScript, Component>("RootMotionScript"); }
    static void RegisterHandlers()
    {
        MessageTable::Get().RegisterHandler(
            typeRecord, AnimatorMoveMessage,
            [](NativeObject* receiver, int32_t, MessageData*) {
                auto* self = static_cast<RootMotionScript*>(receiver);
                // The receiver is the script, so the controller is looked up on the entity that
                // both components share.
                auto* controller = static_cast<AnimationController*>(
                    self->GetEntity()->QueryComponentByTypeRange(AnimationController::typeRecord));
                // The flag has to be sampled here, while the message is being handled, because it
                // is cleared again by the time the update returns to the test.
                Moves::insideStep = (controller->GetFlags() & AnimationController::InRootMotionCallback) != 0;
                ++Moves::rootMotionMessages;
            },
            nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    RootMotionScript(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    // Reported to the entity as part of its flags, which marks it as having a component that
    // receives root motion. MoveTaker does not report it.
    uint32_t GetEntityFlags() const override { return AnimationController::RootMotionReceiverFlag; }
};

// The base fixture supplies the entity, the controller and the asset. This class adds the two
// message-taking components and a node whose motion a test can set, though the node has no effect
// until it is bound as the output.
class AnimationControllerRootMotionTest : public Fixture {
protected:
    void RegisterTestClasses() override
    {
        MoveTaker::RegisterClass();
        RootMotionScript::RegisterClass();
    }
    void RegisterTestHandlers() override
    {
        MoveTaker::RegisterHandlers();
        RootMotionScript::RegisterHandlers();
    }
    void SetUp() override
    {
        Fixture::SetUp();
        // These are statics, so without the resets a message from an earlier test would be counted
        // in the next one.
        Moves::received.clear();
        Moves::take = false;
        Moves::rootMotionMessages = 0;
        Moves::insideStep = false;
        moving = NewLabelled<MovingNode>(PlaybackLabels::Records);
    }
    void TearDown() override
    {
        // The controller lets go of the node before its destruction is requested, so it is not
        // left with an output that is gone. Both steps need the controller and the playback
        // system, so they come before the base teardown.
        controller->BindOutput(nullptr, 0);
        PlaybackSystem::Get()->RequestNodeDestroy(moving);
        Fixture::TearDown();
    }
    // The moving node drives the controller, which applies root motion.
    void Drive()
    {
        // This comes before binding because binding decides whether a motion record exists.
        // Switching it on later would drop the binding and call for another EnsureBound.
        controller->SetApplyRootMotion(true);
        controller->BindOutput(moving, 0);
        // A failed assertion here ends Drive but not the test that called it.
        ASSERT_TRUE(controller->EnsureBound());
        ASSERT_NE(controller->GetMainSet().workspace.motion, nullptr);
    }
    Vector3f RootPosition() { return root->GetTransform()->GetPosition(); }

    MovingNode* moving = nullptr;
};

TEST_F(AnimationControllerRootMotionTest, TheRootMovesByTheEvaluatedMotionAndTheVelocitiesComeFromIt)
{
    Drive();
    root->GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // The controller keeps a root of its own. Without this call the motion would start from the
    // old root and not from x = 1.
    controller->SyncRootFromTransform(1);
    moving->raw = Vector3f(0.0f, 0.0f, 0.25f);
    moving->turn = 0.5f;
    // The displacement of 0.25 over 0.5 s gives a velocity of 0.5, and the turn of 0.5 radians
    // gives an angular velocity of 1.
    controller->ManualUpdate(0.5f);

    EXPECT_TRUE(Near(RootPosition(), Vector3f(1.0f, 0.0f, 0.25f)));
    EXPECT_TRUE(Near(controller->GetDeltaPosition(), Vector3f(0.0f, 0.0f, 0.25f)));
    EXPECT_TRUE(Near(controller->GetVelocity(), Vector3f(0.0f, 0.0f, 0.5f)));
    EXPECT_TRUE(Near(controller->GetAngularVelocity(), Vector3f(0.0f, 1.0f, 0.0f)));
    const Quaternionf turned = root->GetTransform()->GetRotation();
    EXPECT_NEAR(turned.y, std::sin(0.25f), Tolerance) << "half of the 0.5 rad turn's angle";
    EXPECT_NEAR(controller->GetDeltaRotation().y, std::sin(0.25f), Tolerance);
    ASSERT_EQ(Moves::received.size(), 0u) << "no component takes the move message";
    EXPECT_TRUE(Near(controller->GetRootPosition(), RootPosition()));
}

TEST_F(AnimationControllerRootMotionTest, KeepingTheBlendedVelocityTakesTheMotionAsVelocities)
{
    // The same raw value of 2 is read in two ways. As a velocity it moves the root by 2 * 0.5 = 1;
    // as a displacement over 0.5 s it is reported as a velocity of 2 / 0.5 = 4.
    Drive();
    controller->SetKeepBlendedVelocity(true);
    moving->raw = Vector3f(2.0f, 0.0f, 0.0f);
    controller->ManualUpdate(0.5f);
    EXPECT_TRUE(Near(controller->GetVelocity(), Vector3f(2.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(RootPosition(), Vector3f(1.0f, 0.0f, 0.0f)));

    controller->SetKeepBlendedVelocity(false);
    controller->ManualUpdate(0.5f);
    EXPECT_TRUE(Near(controller->GetVelocity(), Vector3f(4.0f, 0.0f, 0.0f))) << "a displacement over the frame";
}

TEST_F(AnimationControllerRootMotionTest, AComponentThatTakesTheMoveLeavesTheTransformToIt)
{
    Entity::AddComponentsByName(root, {"MoveTaker"});
    Drive();
    moving->raw = Vector3f(0.5f, 0.0f, 0.0f);
    moving->weight = 0.75f;
    // The handler claims the move but moves nothing, so a transform still at the origin shows that
    // the controller left it alone.
    Moves::take = true;
    controller->ManualUpdate(0.5f);
    ASSERT_EQ(Moves::received.size(), 1u);
    EXPECT_TRUE(Near(Moves::received[0].deltaPosition, Vector3f(0.5f, 0.0f, 0.0f)));
    EXPECT_EQ(Moves::received[0].gravityWeight, 0.75f);
    EXPECT_TRUE(Near(RootPosition(), Vector3f(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(controller->GetRootPosition(), Vector3f(0.0f, 0.0f, 0.0f))) << "the root follows the transform";

    // The message is still sent in this second update, but its answer is zero. The built-in move
    // then adds 0.5, starting from the origin because the first move did not stay in the
    // controller's root.
    Moves::take = false;
    controller->ManualUpdate(0.5f);
    EXPECT_TRUE(Near(RootPosition(), Vector3f(0.5f, 0.0f, 0.0f))) << "a message left untaken: the built-in move";
}

TEST_F(AnimationControllerRootMotionTest, NoMotionLeavesTheTransformUntouched)
{
    // The node's motion keeps its default of zero, so the record exists but holds no movement.
    Drive();
    controller->ManualUpdate(0.5f);
    // A root placed elsewhere between the evaluation and the move would be taken by any move.
    controller->SetRootPosition(Vector3f(5.0f, 5.0f, 5.0f));
    // Runs the step by itself on the record of the last evaluation. If a zero motion were still
    // written out, the entity would land on (5, 5, 5).
    controller->ApplyRootMotionStep();
    EXPECT_TRUE(Near(RootPosition(), Vector3f(0.0f, 0.0f, 0.0f)));
}

TEST_F(AnimationControllerRootMotionTest, AScriptThatTakesTheRootMotionMessageMovesTheEntityItself)
{
    // MoveTaker is added as a witness: had the built-in move run as well, its message would show
    // up in the received list.
    Entity::AddComponentsByName(root, {"RootMotionScript", "MoveTaker"});
    Drive();
    moving->raw = Vector3f(0.5f, 0.0f, 0.0f);
    controller->ManualUpdate(0.5f);
    EXPECT_EQ(Moves::rootMotionMessages, 1);
    EXPECT_TRUE(Moves::insideStep);
    EXPECT_EQ(Moves::received.size(), 0u) << "no built-in move";
    EXPECT_TRUE(Near(RootPosition(), Vector3f(0.0f, 0.0f, 0.0f)));
    // The flag covers just the time of the callback; left set, it would make later code believe
    // that it is still inside the step.
    EXPECT_EQ(controller->GetFlags() & AnimationController::InRootMotionCallback, 0u);
}

TEST_F(AnimationControllerRootMotionTest, AReplayingRecorderPlacesTheEntityAtTheRootWithoutAMove)
{
    Entity::AddComponentsByName(root, {"MoveTaker"});
    Drive();
    // In this mode the step copies the controller's root straight to the transform. No frame is
    // evaluated here, so the new position can come from SetRootPosition alone.
    controller->SetRecorderMode(1);
    controller->SetRootPosition(Vector3f(2.0f, 0.0f, 0.0f));
    controller->ApplyRootMotionStep();
    EXPECT_TRUE(Near(RootPosition(), Vector3f(2.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Moves::received.empty());
    // The built-in move is meant to be called from within the step's callback, so a direct call
    // sends no message.
    controller->ApplyDefaultMove();
    EXPECT_TRUE(Moves::received.empty()) << "outside the root-motion step the built-in move does nothing";
}

TEST_F(AnimationControllerRootMotionTest, WithoutRootMotionTheEntityStaysAndTheRootFollowsIt)
{
    controller->BindOutput(moving, 0);
    ASSERT_TRUE(controller->EnsureBound());
    EXPECT_EQ(controller->GetMainSet().workspace.motion, nullptr) << "a generic controller without root motion";
    // The change drops the current binding at once but does not bind again, so the workspace must
    // not be used until the next EnsureBound.
    controller->SetApplyRootMotion(true);
    EXPECT_FALSE(controller->GetMainSet().IsBound()) << "switched on: bound again with a motion record";
    ASSERT_TRUE(controller->EnsureBound());
    EXPECT_NE(controller->GetMainSet().workspace.motion, nullptr);
}

// One binding of the controller's own transform (path hash 0) for a curve of attribute.
ClipSet* RootBinding(BlobAllocator& allocator, uint32_t attribute, uint32_t valueType)
{
    // Begins with the fixture's clip set for another transform, then points its binding at the
    // root and swaps the value layout to match the attribute.
    ClipSet* made = BoundControllerTest::PositionOfA(allocator);
    made->transformBindings[0] = ClipSetTransformBinding{Crc32OfCString(""), attribute};
    // One value of the requested type. The binding and the layout must agree, because the test
    // writes element 0 of that type's array.
    made->runtime->layout = ValueSetLayouts::CreateSequential(allocator, valueType, 1);
    return made;
}

TEST_F(AnimationControllerRootMotionTest, CurvesOfTheRootBindWithAMotionRecordAndTheStepWritesThem)
{
    const Vector3f curvePosition(7.0f, 0.0f, 0.0f);
    const Vector3f curveScale(2.0f, 2.0f, 2.0f);
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    const Vector3f unit(1.0f, 1.0f, 1.0f);
    // Any curve of the root calls for a motion record, even with root motion off, but a scale
    // curve does not count as a root curve. A position curve is written to the transform if root
    // motion is off and gives way to it if on; a scale curve is written in both cases.
    const struct {
        const char* name;
        bool root;
        uint32_t attribute;
        bool applyRootMotion;
        bool motionRecord;
        bool rootCurves;
        Vector3f position, scale;
    } cases[] = {
        {"another transform's curve", false, TransformAttribute::Position, false, false, false, origin, unit},
        {"root position", true, TransformAttribute::Position, false, true, true, curvePosition, unit},
        {"root position, moved by root motion", true, TransformAttribute::Position, true, true, true, origin, unit},
        {"root scale", true, TransformAttribute::Scale, false, true, false, origin, curveScale},
        {"root scale with root motion", true, TransformAttribute::Scale, true, true, false, origin, curveScale},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller lets go of the asset before its clip set is exchanged, so the next
        // SetController binds the new set from the start.
        controller->SetController(nullptr);
        Transform* transform = root->GetTransform();
        // One entity serves all the cases, so the position and scale written by the previous case
        // have to be undone.
        transform->SetLocalPosition(origin);
        transform->SetLocalScale(unit);
        const bool scale = c.attribute == TransformAttribute::Scale;
        asset->set = c.root ? RootBinding(parts, c.attribute, scale ? ValueType::Scale : ValueType::Position) : set;
        controller->SetApplyRootMotion(c.applyRootMotion);
        controller->SetController(asset);
        ASSERT_TRUE(controller->EnsureBound());
        EXPECT_EQ(controller->GetMainSet().workspace.motion != nullptr, c.motionRecord);
        EXPECT_EQ(controller->HasRootCurves(), c.rootCurves) << "position or rotation of the root";

        ValueSet& values = *controller->GetMainSet().workspace.values;
        // The value is put into the workspace by hand in place of a clip evaluation, which leaves
        // the step as the sole thing under test.
        if (scale)
            values.scales[0] = BlobFields::Float3Slot{curveScale.x, curveScale.y, curveScale.z, 0.0f};
        else
            values.positions[0] = BlobFields::Float3Slot{curvePosition.x, curvePosition.y, curvePosition.z, 0.0f};
        controller->ApplyRootMotionStep();
        EXPECT_TRUE(Near(transform->GetLocalPosition(), c.position));
        EXPECT_TRUE(Near(transform->GetLocalScale(), c.scale));
        EXPECT_TRUE(Near(controller->GetRootPosition(), c.position)) << "the root follows the transform";
    }
}

// ---- Target matching through the controller's state machine ------------------------------------

class AnimationControllerTargetMatchTest : public AnimationControllerRootMotionTest {
protected:
    // Here the asset's state machine remains the output and the moving node is not bound, so
    // movement of the root comes from the match alone.
    void BindAsset()
    {
        controller->SetApplyRootMotion(true);
        controller->SetController(asset);
        ASSERT_TRUE(controller->EnsureBound());
        ASSERT_NE(controller->GetMainSet().workspace.motion, nullptr);
    }
    void Start(int32_t bodyPart, float startTime, float targetTime)
    {
        // The rotation weight is the one field changed; the rest of the mask keeps its defaults.
        MatchTargetWeightMask mask;
        mask.rotationWeight = 1.0f;
        controller->StartTargetMatch(target, Quaternionf::Identity(), bodyPart, mask, startTime, targetTime);
    }
    // One frame through the playback system, which moves the state machine on.
    void RunFrame(float delta)
    {
        // The order matters: the graph's time moves on first, the evaluate stage then works out
        // the pose and the correction, and the write stage brings the result to the transform.
        controller->GetGraph()->Advance(delta);
        PlaybackSystem::Get()->RunStage(controller->GetEvaluateStage());
        PlaybackSystem::Get()->RunStage(controller->GetWriteStage());
    }
    float StateTime()
    {
        StateInfoBlock state;
        // The two zeros select layer 0 and its current state; during a transition the state being
        // entered is found under kind 1.
        EXPECT_TRUE(controller->GetGraphNode()->GetStateInfoByKind(0, 0, state));
        return state.normalizedTime;
    }

    // The height is zero and z / x is 4 / 3, which lets a test check the direction of a partial
    // move.
    const Vector3f target{3.0f, 0.0f, 4.0f};
};

TEST_F(AnimationControllerTargetMatchTest, OnlyABoundControllerWithABodyPartUpToFiveStartsAMatch)
{
    Start(0, 0.0f, 1.0f);
    EXPECT_FALSE(controller->IsTargetMatchActive()) << "not bound";
    BindAsset();
    // Body part 6 is one past the last accepted value, so the request is dropped even though the
    // controller is bound.
    Start(6, 0.0f, 1.0f);
    EXPECT_FALSE(controller->IsTargetMatchActive());
    Start(0, 0.5f, 1.0f);
    ASSERT_TRUE(controller->IsTargetMatchActive());
    EXPECT_EQ(controller->GetMainSet().frame->targetIndex, 0);
    EXPECT_FLOAT_EQ(controller->GetTargetMatch().startTime, 0.5f);
}

TEST_F(AnimationControllerTargetMatchTest, ACompletedMatchSnapsAtTheNextEvaluationAndStops)
{
    BindAsset();
    Start(0, 0.0f, 0.9f);
    ASSERT_TRUE(controller->IsTargetMatchActive());
    RunFrame(0.0f);
    EXPECT_TRUE(controller->IsTargetMatchActive()) << "a frame without time corrects nothing";
    EXPECT_TRUE(Near(RootPosition(), Vector3f(0.0f, 0.0f, 0.0f)));

    // Completing a match does not move the root at this point. It marks the match for a snap,
    // which the next evaluated frame carries out before the match ends.
    controller->StopTargetMatch(true);
    RunFrame(0.25f);
    EXPECT_FALSE(controller->IsTargetMatchActive());
    EXPECT_TRUE(Near(RootPosition(), target));
}

TEST_F(AnimationControllerTargetMatchTest, EachFrameTakesItsShareAndTheTargetTimeReachesTheTarget)
{
    BindAsset();
    Start(0, 0.0f, 0.9f);
    RunFrame(0.25f);
    const Vector3f first = RootPosition();
    EXPECT_GT(first.x, 0.0f);
    EXPECT_LT(first.x, target.x) << "a share of the way";
    // The share scales x and z alike, so their ratio stays 4 / 3 however large the first step is.
    EXPECT_NEAR(first.z / first.x, target.z / target.x, Tolerance) << "straight toward the target";
    int32_t frames = 1;
    // The limit of eight frames turns a match that does not end into a failed expectation instead
    // of an endless loop.
    while (controller->IsTargetMatchActive() && frames < 8) {
        RunFrame(0.25f);
        ++frames;
    }
    EXPECT_FALSE(controller->IsTargetMatchActive());
    EXPECT_GE(StateTime(), 0.9f) << "stopped at the target time, after " << frames << " frames";
    EXPECT_TRUE(Near(RootPosition(), target));
}

// One layer of two states without motion, "A" (the default) and "B".
ControllerDefinition* TwoStates(BlobAllocator& allocator)
{
    auto* machine = BoundControllerTest::New<StateMachineDefinition>(allocator);
    auto* states = static_cast<OffsetPtr<StateDefinition>*>(
        OffsetPtrArray::AllocateIndices(RefOf(machine->states, &allocator), 2));
    const char* names[2] = {"A", "B"};
    for (uint32_t index = 0; index < 2; ++index) {
        StateDefinition* state = StateDefinition::New(allocator);
        // All three ids get the same hash, so a lookup by name hash finds the state whichever of
        // them it compares.
        state->id = state->idA = state->idB = Crc32OfCString(names[index]);
        states[index].Set(state);
    }
    StateMachineDefinition* machines[1] = {machine};
    LayerDefinition* layers[1] = {LayerDefinition::Create(0, 0, allocator)};
    // The layout is empty, so the definition has no parameters and its default value set holds
    // nothing.
    auto* layout = BoundControllerTest::New<ValueSetLayout>(allocator);
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    return ControllerDefinition::Assemble(1, layers, 1, machines, layout, defaults, allocator);
}

TEST_F(AnimationControllerTargetMatchTest, ATransitionOrANewStateOnLayerZeroSnapsTheMatchAndStopsIt)
{
    asset->definition = TwoStates(parts);
    // With 0.5 s the second frame is still inside the transition, so B is the next state, kind 1.
    // With 0 the change is immediate and B is already the current state, kind 0.
    for (const float duration : {0.5f, 0.0f}) {
        SCOPED_TRACE(duration);
        controller->SetController(nullptr);
        // The first pass ends with the root on the target. Without this reset the second pass
        // would start there and prove nothing.
        root->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        BindAsset();
        Start(0, 0.0f, 0.9f);
        RunFrame(0.1f);
        // Shows that the match was still running before the cross fade, so its end can be put down
        // to the change of state.
        ASSERT_TRUE(controller->IsTargetMatchActive());
        controller->GetGraphNode()->CrossFade(0, Crc32OfCString("B"), 0.0f, duration, 0.0f);
        RunFrame(0.1f);
        StateInfoBlock state;
        ASSERT_TRUE(controller->GetGraphNode()->GetStateInfoByKind(0, duration > 0.0f ? 1 : 0, state));
        EXPECT_EQ(state.stateIds[0], Crc32OfCString("B")) << "in the transition, or in the new state";
        EXPECT_FALSE(controller->IsTargetMatchActive());
        EXPECT_TRUE(Near(RootPosition(), target));
    }
}

TEST_F(AnimationControllerTargetMatchTest, AStopWithoutCompletionLeavesTheRoot)
{
    BindAsset();
    Start(0, 0.0f, 1.0f);
    // With false the match is dropped without a snap, and the frame that follows must not apply a
    // remaining share either.
    controller->StopTargetMatch(false);
    EXPECT_FALSE(controller->IsTargetMatchActive());
    RunFrame(0.25f);
    EXPECT_TRUE(Near(RootPosition(), Vector3f(0.0f, 0.0f, 0.0f)));
}

}  // namespace
