/*
 * Evaluates small animation graphs by hand and checks the values, masks, motion and flags that
 * mixers, layer mixers, pose snapshots and motion offsets leave in an output. Leaves are
 * WritingNodes that write what the test sets on them. Tree keeps the context and one output that
 * successive evaluations share, so a result must replace what the previous one left. Where
 * rootMotion or humanoid is switched on, the output is released and made again, since its parts
 * are chosen when it is created. Layer mixers and snapshots are bound before use and released at
 * the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/animation/controller/layer_mixer_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/controller/motion_offset_node.h"
#include "modules/animation/controller/pose_snapshot_node.h"
#include "modules/animation/runtime/rig_definition.h"
#include "tests/modules/animation/controller/anim_node_test_support.h"

namespace {

using namespace AnimNodeTest;

using MixerNodesTest = Fixture;

// context must stay declared before output: members are initialised in that order, and output's
// initialiser reads context.
struct Tree {
    Context context;
    AnimOutput* output = AnimOutput::Create(context.constant, context.arena);

    // As the controller does: the defaults first, then the tree.
    AnimEvaluationTarget Evaluate(AnimGraphNode& root)
    {
        AnimGraphNode::EvaluateDefaultOutput(context.constant, context.frame, *output);
        // The flags start at 0, so what the caller finds in the returned target was set by this
        // evaluation.
        AnimEvaluationTarget target{output, 0};
        root.Evaluate(context.constant, context.Input(), target);
        return target;
    }
};

TEST_F(MixerNodesTest, AMixerPassesAFullWeightThroughAndBlendsEverythingElse)
{
    Tree tree;
    auto* mixer = Node<MixerNode>();
    auto* a = Node<WritingNode>();
    auto* b = Node<WritingNode>();
    a->values[0] = 1.0f;
    a->values[1] = 2.0f;
    b->values[0] = 5.0f;
    // b leaves value 1 unwritten, so its share of that value has to come from the defaults and not
    // from b.
    b->writes[1] = false;
    ASSERT_TRUE(AnimGraphNode::ConnectInput(a, mixer, 0, -1));
    ASSERT_TRUE(AnimGraphNode::ConnectInput(b, mixer, 0, -1));

    struct Case {
        const char* name;
        float weightA, weightB;
        uint8_t additive;
        float expected0, expected1;
        bool written1;
    };
    // In the third case value 0 is 0.25 * 1 + 0.5 * 5 = 2.75, and the missing quarter comes from
    // the default. Value 1 gets 0.25 * 2 = 0.5 from a alone, so three quarters are default: b's
    // half counts as missing too. The additive case has the same sums, 2.75 and 0.5, with nothing
    // filled in.
    const Case cases[] = {
        // Only a at full weight: straight through.
        {"full weight", 1.0f, 0.0f, 0, 1.0f, 2.0f, true},
        // Just below: blended, the rest completed from the defaults.
        {"0.999", 0.999f, 0.0f, 0, 0.999f * 1.0f + 0.001f * DefaultA, 0.999f * 2.0f + 0.001f * DefaultB, true},
        {"a quarter and a half", 0.25f, 0.5f, 0, 0.25f * 1.0f + 0.5f * 5.0f + 0.25f * DefaultA,
         0.25f * 2.0f + 0.75f * DefaultB, true},
        // Additive evaluations are not completed.
        {"additive", 0.25f, 0.5f, 1, 0.25f * 1.0f + 0.5f * 5.0f, 0.25f * 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mixer->SetInputWeight(0, c.weightA);
        mixer->SetInputWeight(1, c.weightB);
        // a records the outputs it was handed. Clearing the list per case lets the check below
        // demand exactly one evaluation.
        a->outputs.clear();
        EvaluationInput input = tree.context.Input();
        input.additive = c.additive;
        AnimEvaluationTarget target{tree.output, 0};
        // Called on the mixer itself and not through Tree::Evaluate: the input carries the
        // additive flag, and no defaults are laid down first. The output still holds the last
        // case's numbers, so the expected ones appear only if the mixer overwrites them.
        mixer->Evaluate(tree.context.constant, input, target);
        EXPECT_NEAR(tree.output->values->floats[0], c.expected0, 1e-5f);
        EXPECT_NEAR(tree.output->values->floats[1], c.expected1, 1e-5f);
        EXPECT_EQ(tree.output->mask->floats[1] != 0, c.written1);
        EXPECT_EQ(target.flags, 4) << "the inputs' flags reach the caller";
        ASSERT_EQ(a->outputs.size(), 1u);
        // Handed the caller's own output, a wrote straight into it; a different pointer means it
        // wrote into a temporary that the mixer then blended.
        const bool straight = c.weightA == 1.0f && c.weightB == 0.0f;
        EXPECT_EQ(a->outputs[0] == tree.output, straight) << "only a full single weight skips the temporary";
    }

    // No active input: nothing written.
    mixer->SetInputWeight(0, 0.0f);
    // The last case left value 1 marked as written, so the zero masks below show that this
    // evaluation cleared them and no input marked them again.
    mixer->SetInputWeight(1, 0.0f);
    const AnimEvaluationTarget target = tree.Evaluate(*mixer);
    EXPECT_EQ(tree.output->mask->floats[0], 0);
    EXPECT_EQ(tree.output->mask->floats[1], 0);
    EXPECT_EQ(target.flags, 0);
}

TEST_F(MixerNodesTest, MixedMotionIsTheWeightedSumOfTheInputs)
{
    Tree tree;
    tree.context.constant.rootMotion = 1;
    // The output was created while rootMotion was off. It is released to the same arena and made
    // again so that it has a motion part for the mixer to fill.
    AnimOutput::Release(tree.output, tree.context.arena);
    tree.output = AnimOutput::Create(tree.context.constant, tree.context.arena);
    ASSERT_NE(tree.output->motion, nullptr);
    auto* mixer = Node<MixerNode>();
    auto* a = Node<WritingNode>();
    auto* b = Node<WritingNode>();
    a->motionX = 2.0f;
    b->motionX = 6.0f;
    AnimGraphNode::ConnectInput(a, mixer, 0, -1);
    AnimGraphNode::ConnectInput(b, mixer, 0, -1);
    // The weights add up to 1, so nothing is completed from defaults: 0.75 * 2 + 0.25 * 6 = 3.
    mixer->SetInputWeight(0, 0.75f);
    mixer->SetInputWeight(1, 0.25f);
    tree.Evaluate(*mixer);
    EXPECT_NEAR(tree.output->motion->linearVelocity.x, 0.75f * 2.0f + 0.25f * 6.0f, 1e-5f);
    EXPECT_NEAR(tree.output->motion->transformB.rotation.w, 1.0f, 1e-5f);
}

TEST_F(MixerNodesTest, ALayerMixerStacksMaskedLayersAndInvertsOnlyWithSeveral)
{
    Tree tree;
    auto* layers = Node<LayerMixerNode>();
    auto* bottom = Node<WritingNode>();
    auto* top = Node<WritingNode>();
    bottom->values[0] = 1.0f;
    bottom->values[1] = 2.0f;
    bottom->writes[1] = false;
    top->values[0] = 3.0f;
    top->values[1] = 4.0f;
    ASSERT_TRUE(AnimGraphNode::ConnectInput(bottom, layers, 0, -1));
    // Layer settings come with connected inputs: one input gives index 0, and an index past the
    // inputs reads as null.
    ASSERT_NE(layers->GetLayerSettings(0), nullptr);
    EXPECT_EQ(layers->GetLayerSettings(1), nullptr);

    // One layer: its value mask is applied, the output mask is not inverted.
    ValueSetMask* onlyFirst = ValueSets::CreateMask(*tree.context.layout, tree.context.arena);
    // The mask lets value 0 through and stops value 1. It must be in the settings before the tree
    // is bound and evaluated.
    onlyFirst->floats[0] = 1;
    layers->GetLayerSettings(0)->valueMask = onlyFirst;
    AnimGraphNode::BindTree(layers, tree.context.constant);
    tree.Evaluate(*layers);
    EXPECT_EQ(tree.output->mask->floats[0], 1);
    EXPECT_EQ(tree.output->mask->floats[1], 0);
    EXPECT_EQ(tree.output->values->floats[0], 1.0f);

    // Two: the top layer overrides half way on both values; the mask marks what was written.
    AnimGraphNode::ReleaseTreeRecursive(layers);
    // The tree is released before an input is added and bound again after it, so that binding sees
    // both layers.
    ASSERT_TRUE(AnimGraphNode::ConnectInput(top, layers, 0, -1));
    layers->GetLayerSettings(0)->valueMask = nullptr;
    // With the top layer at one half, value 0 goes from 1 half way to 3 and becomes 2.
    layers->SetInputWeight(1, 0.5f);
    AnimGraphNode::BindTree(layers, tree.context.constant);
    tree.Evaluate(*layers);
    EXPECT_EQ(tree.output->mask->floats[0], 1);
    EXPECT_EQ(tree.output->mask->floats[1], 1);
    EXPECT_NEAR(tree.output->values->floats[0], 1.0f + 0.5f * (3.0f - 1.0f), 1e-6f);
    // Value 1 was not written below: the top layer blends from the defaults.
    EXPECT_NEAR(tree.output->values->floats[1], DefaultB + 0.5f * (4.0f - DefaultB), 1e-6f);

    // Additive: on top of what is there.
    layers->GetLayerSettings(1)->additive = 1;
    // No new binding is needed for the additive setting, which takes effect at the next
    // evaluation. Value 0 is now 1 + 0.5 * 3 = 2.5, where the override gave 2.
    tree.Evaluate(*layers);
    EXPECT_NEAR(tree.output->values->floats[0], 1.0f + 0.5f * 3.0f, 1e-6f);
    AnimGraphNode::ReleaseTreeRecursive(layers);
}

TEST_F(MixerNodesTest, LayersOfMotionAndHandsFollowTheirSettingsAndTheRig)
{
    Tree tree;
    auto* rig = new (tree.context.arena.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    auto* human = new (tree.context.arena.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    human->flagA = 1;  // only the first hand is bound
    rig->human.Set(human);
    tree.context.constant.rig = rig;
    tree.context.constant.rootMotion = 1;
    tree.context.constant.humanoid = 1;
    // Made again only after the rig, rootMotion and humanoid are set in the constants, because the
    // checks read both motion and humanPose.
    AnimOutput::Release(tree.output, tree.context.arena);
    tree.output = AnimOutput::Create(tree.context.constant, tree.context.arena);

    auto* layers = Node<LayerMixerNode>();
    auto* bottom = Node<WritingNode>();
    auto* top = Node<WritingNode>();
    bottom->motionX = 1.0f;
    top->motionX = 9.0f;
    top->firstHandDof = 0.8f;
    top->secondHandDof = 0.6f;
    // No weights are set in this test: the expected numbers rest on a connected layer starting at
    // full weight.
    AnimGraphNode::ConnectInput(bottom, layers, 0, -1);
    AnimGraphNode::ConnectInput(top, layers, 0, -1);
    layers->GetLayerSettings(0)->rootMotion = 1;
    layers->GetLayerSettings(1)->rootMotion = 1;
    layers->GetLayerSettings(1)->additive = 1;
    AnimGraphNode::BindTree(layers, tree.context.constant);
    tree.Evaluate(*layers);
    EXPECT_EQ(tree.output->motion->linearVelocity.x, 1.0f) << "an additive layer adds no root motion";
    EXPECT_NEAR(tree.output->humanPose->hands[0].fingerValues[0], 0.8f, 1e-6f);
    EXPECT_EQ(tree.output->humanPose->hands[1].fingerValues[0], 0.0f) << "the unbound hand's bit is cleared";

    // As an override the same layer gives 9: neither the sum 10 nor the average 5 of the two
    // motions.
    layers->GetLayerSettings(1)->additive = 0;
    tree.Evaluate(*layers);
    EXPECT_EQ(tree.output->motion->linearVelocity.x, 9.0f) << "an override layer at full weight replaces";
    AnimGraphNode::ReleaseTreeRecursive(layers);
}

TEST_F(MixerNodesTest, OutputListsKeepTheirOutputsAtTheSameCount)
{
    Context context;
    AnimOutputList list;
    ASSERT_TRUE(AnimOutputList::Resize(list, 3, context.constant, context.arena));
    AnimOutput* first = list.outputs[0];
    // Asking for the count the list already has must not make new outputs; the first pointer is
    // compared to prove it.
    ASSERT_TRUE(AnimOutputList::Resize(list, 3, context.constant, context.arena));
    EXPECT_EQ(list.outputs[0], first);
    ASSERT_TRUE(AnimOutputList::Resize(list, 2, context.constant, context.arena));
    EXPECT_EQ(list.count, 2u);
    AnimOutputList::Release(list, context.arena);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.outputs, nullptr);
}

TEST_F(MixerNodesTest, ASnapshotReplaysTheCapturedOutputAndAnOffsetMovesTheMotion)
{
    Tree tree;
    tree.context.constant.rootMotion = 1;
    AnimOutput::Release(tree.output, tree.context.arena);
    tree.output = AnimOutput::Create(tree.context.constant, tree.context.arena);
    auto* snapshot = Node<PoseSnapshotNode>();
    AnimGraphNode::BindTree(snapshot, tree.context.constant);
    tree.output->values->floats[0] = 7.0f;
    tree.output->values->floats[1] = -3.0f;
    tree.output->mask->floats[0] = 1;
    tree.output->motion->transformB.position.y = 2.5f;
    // Capturing without a request does nothing, so this call and the next leave the snapshot empty
    // and the first replay reads 0, not 7.
    snapshot->CapturePose(tree.context.constant, tree.output);
    tree.output->values->floats[0] = 0.0f;
    snapshot->CapturePose(tree.context.constant, tree.output);  // no request: kept
    AnimOutput* replay = AnimOutput::Create(tree.context.constant, tree.context.arena);
    AnimEvaluationTarget target{replay, 0};
    snapshot->Evaluate(tree.context.constant, tree.context.Input(), target);
    EXPECT_EQ(replay->values->floats[0], 0.0f) << "nothing captured before a request";
    snapshot->RequestCapture();
    tree.output->values->floats[0] = 7.0f;
    snapshot->CapturePose(tree.context.constant, tree.output);
    // The source is changed after the capture. Replaying 7 and not 1 shows that the snapshot holds
    // its own copy.
    tree.output->values->floats[0] = 1.0f;
    snapshot->Evaluate(tree.context.constant, tree.context.Input(), target);
    EXPECT_EQ(replay->values->floats[0], 7.0f);
    EXPECT_EQ(replay->values->floats[1], -3.0f);
    EXPECT_EQ(replay->mask->floats[0], 1);
    EXPECT_EQ(replay->motion->transformB.position.y, 2.5f);
    AnimGraphNode::ReleaseTreeRecursive(snapshot);

    // A quarter turn about y and a shift: x becomes -z, then the shift is added.
    auto* offset = Node<MotionOffsetNode>();
    auto* source = Node<WritingNode>();
    source->motionX = 2.0f;
    AnimGraphNode::ConnectInput(source, offset, 0, -1);
    // The sine and cosine of 45 degrees, half of the quarter turn. The source's (2, 0, 0) turns to
    // (0, 0, -2), and the shift makes it (0, 1, -2). Shifting first would turn the shift as well.
    const float h = std::sqrt(0.5f);
    offset->SetRotation(0.0f, h, 0.0f, h);
    offset->SetPosition(0.0f, 1.0f, 0.0f);
    tree.Evaluate(*offset);
    const TrsTransform& moved = tree.output->motion->transformB;
    EXPECT_NEAR(moved.position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(moved.position.y, 1.0f, 1e-6f);
    EXPECT_NEAR(moved.position.z, -2.0f, 1e-6f);
    EXPECT_NEAR(moved.rotation.y, h, 1e-6f);
    EXPECT_NEAR(moved.rotation.w, h, 1e-6f);
    // A quaternion of length zero is no rotation and cannot be normalised, so the node must
    // replace it.
    offset->SetRotation(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(offset->GetRotation().w, 1.0f) << "a zero rotation reads as the identity";
}

}  // namespace
