/*
 * Tests playback nodes against a live playback system, from their port lists and connections to
 * handles and the weighted walk over inputs. Nodes come from the fixture's MakeNode, which lists
 * them for tear-down; a test that has the system destroy a node takes it off that list with
 * Forget. A destruction request frees nothing by itself: the node stays readable until the next
 * RunStage, so checks on handles come after that call. Refused calls are judged by their return
 * value, by the unchanged ports and by the texts gathered in a ReportCapture.
 */
#include "modules/animation/playback/playback_node.h"

#include <gtest/gtest.h>

#include "modules/animation/playback/traverse_inputs.h"
#include "tests/modules/animation/playback/playback_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using PlaybackNodeTest = PlaybackSystemFixture;

// Runs the prepare walk from root at weight 1 and returns the hash it gathered. The walk state is
// new on each call, so two results differ only if the tree does, not because an earlier walk left
// something behind.
uint64_t HashBelow(PlaybackNode* root)
{
    TraverseState walk{&VisitPrepare};
    GraphFrameData frame;
    TraverseInputs(walk, frame, root, nullptr, TraverseArguments{}, 1.0f);
    return walk.hash;
}

TEST_F(PlaybackNodeTest, AFreshNodeHasNoInputsAndOneUnconnectedOutput)
{
    PlaybackNode* node = MakeNode();
    EXPECT_EQ(node->GetInputCount(), 0);
    ASSERT_EQ(node->GetOutputCount(), 1);
    EXPECT_EQ(node->GetOutput(0), nullptr);
    // Slot 0 does not exist yet; reading its weight answers the default instead of failing.
    EXPECT_EQ(node->GetInputWeight(0), PlaybackNode::DefaultInputWeight);
    EXPECT_EQ(node->GetKind(), PlaybackNode::PlainKind);
    EXPECT_EQ(node->GetPlayState(), 1);
    EXPECT_TRUE(node->IsThreadSafe());
    EXPECT_EQ(node->GetPorts()->sizeClass, 0);
}

TEST_F(PlaybackNodeTest, TheFourthInputMovesTheListsToTheNextClassAndTheLastClassGrowsInPlace)
{
    PortListPool& pool = PlaybackSystem::GetPortListPool();
    PlaybackNode* node = MakeNode();
    PlaybackNode* inputs[70];
    for (PlaybackNode*& input : inputs)
        input = MakeNode();
    // The block the node was born with. The first three inputs must fit in it, which the unchanged
    // pointer proves.
    const PortListBlock* classZero = node->GetPorts();
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(PlaybackNode::Connect(inputs[i], node, 0, -1));
    EXPECT_EQ(node->GetPorts(), classZero);
    // Free blocks are those created minus those in use. Read just before the move, so that one
    // more afterwards can only be the block this node gave back.
    const int32_t freeBefore = pool.GetCreated(0) - pool.GetInUse(0);
    // Set before the move, so that the later check shows the weights travelling with the inputs.
    node->SetInputWeight(1, 0.25f);
    ASSERT_TRUE(PlaybackNode::Connect(inputs[3], node, 0, -1));
    EXPECT_EQ(node->GetPorts()->sizeClass, 1);
    EXPECT_EQ(node->GetPorts()->inputs.Capacity(), 8u);
    EXPECT_EQ(pool.GetCreated(0) - pool.GetInUse(0), freeBefore + 1) << "the class-0 block went back";
    ASSERT_EQ(node->GetInputCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(node->GetInput(i), inputs[i]);
    EXPECT_EQ(node->GetInputWeight(1), 0.25f);
    ASSERT_EQ(node->GetOutputCount(), 1);

    // Seventy inputs exceed the 64 that the last class holds at first. There is no larger class to
    // move to, so the list itself must double to 128.
    for (int32_t i = 4; i < 70; ++i)
        ASSERT_TRUE(PlaybackNode::Connect(inputs[i], node, 0, -1));
    EXPECT_EQ(node->GetPorts()->sizeClass, 4);
    EXPECT_EQ(node->GetPorts()->inputs.Capacity(), 128u) << "class 4 doubled in place";
    EXPECT_EQ(node->GetInput(69), inputs[69]);
}

TEST_F(PlaybackNodeTest, ConnectFollowsTheSourceAndTargetCases)
{
    ReportCapture reports;
    struct Case {
        const char* name;
        bool source;
        int target;  // 0 absent, 1 node, 2 marker
        bool sourceTaken;
        bool slotHoldsMarker;
        bool expected;
        bool targetGetsSlot;
        bool sourcePointsAtTarget;
    };
    const Case cases[] = {
        {"both present", true, 1, false, false, true, true, true},
        {"target absent", true, 0, false, false, true, false, false},
        {"target is the marker", true, 2, false, false, true, false, false},
        {"null source", false, 1, false, false, true, true, false},
        {"source port already taken", true, 1, true, false, false, false, false},
        {"target slot holds the marker", true, 1, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackNode* source = c.source ? MakeNode() : nullptr;
        PlaybackNode* target = MakeNode();
        PlaybackNode* other = MakeNode();
        // Uses up the source's single output port, so the call under test must refuse and leave
        // the port pointing at `other`.
        if (c.sourceTaken) {
            ASSERT_TRUE(PlaybackNode::Connect(source, other, 0, -1));
        }
        // Slot -1 appends a new input. The marker row aims at slot 0 instead, because it tests
        // writing over an occupied slot.
        int32_t slot = -1;
        if (c.slotHoldsMarker) {
            ASSERT_TRUE(target->AddInputSlot(GraphOutputMarker(), -1));
            slot = 0;
        }
        PlaybackNode* targetArgument = c.target == 0 ? nullptr : c.target == 2 ? GraphOutputMarker() : target;
        const int32_t inputsBefore = target->GetInputCount();
        EXPECT_EQ(PlaybackNode::Connect(source, targetArgument, 0, slot), c.expected);
        // A null source still gets its slot: with no inputs before, the count becomes 1 and input
        // 0 reads null.
        if (c.targetGetsSlot) {
            ASSERT_EQ(target->GetInputCount(), inputsBefore + 1);
            EXPECT_EQ(target->GetInput(inputsBefore), source);
        } else if (c.slotHoldsMarker) {
            EXPECT_TRUE(IsGraphOutputMarker(target->GetInput(0)));
        } else {
            EXPECT_EQ(target->GetInputCount(), inputsBefore);
        }
        if (source != nullptr) {
            // After a refused call the port must be as it was: `other` if it was taken, null if it
            // was free.
            EXPECT_EQ(source->GetOutput(0), c.sourcePointsAtTarget ? target : c.sourceTaken ? other : nullptr);
        }
    }
    // Counted over the whole table: two rows are refused, but just one report has this text.
    EXPECT_EQ(reports.CountContaining({"already connected"}), 1u);
}

TEST_F(PlaybackNodeTest, PortsAndSlotsOutOfRangeAreRefused)
{
    ReportCapture reports;
    PlaybackNode* source = MakeNode();
    PlaybackNode* target = MakeNode();
    // A new node has output port 0 alone, so port 1 is already out of range.
    EXPECT_FALSE(source->SetOutput(target, 1));
    EXPECT_FALSE(source->SetOutput(target, -2));
    EXPECT_FALSE(target->AddInputSlot(source, 0));
    // For input slots -1 means append, which makes -2 the first negative value that is refused.
    EXPECT_FALSE(target->AddInputSlot(source, -2));
    PlaybackNode::Disconnect(target, 0);
    EXPECT_EQ(reports.CountContaining({"no output port"}), 2u);
    EXPECT_EQ(reports.CountContaining({"no input 0"}), 1u);
    PlaybackNode::Disconnect(nullptr, 0);  // nothing, no report
    // Two reports about output ports and one about input 0 make three, so two of the four refused
    // calls above return false without reporting.
    EXPECT_EQ(reports.Count(), 3u);

    ASSERT_TRUE(PlaybackNode::Connect(source, target, 0, -1));
    // Neither a negative weight nor a weight for the missing slot 1 is taken over; slot 0 keeps 1.
    target->SetInputWeight(0, -1.0f);
    target->SetInputWeight(1, 0.5f);
    EXPECT_EQ(target->GetInputWeight(0), 1.0f);
    EXPECT_EQ(target->FindInput(source), 0);
    EXPECT_EQ(target->FindInput(target), -1);
}

TEST_F(PlaybackNodeTest, DisconnectingANodeMarkedToGoDestroysItAndItsSubtreeAndEndsTheirHandles)
{
    PlaybackNode* root = MakeNode();
    PlaybackNode* child = MakeNode();
    PlaybackNode* grandchild = MakeNode();
    ASSERT_TRUE(PlaybackNode::Connect(child, root, 0, -1));
    ASSERT_TRUE(PlaybackNode::Connect(grandchild, child, 0, -1));
    // The mark sits on the child alone. The grandchild has none and must go because it hangs below
    // the child.
    child->SetDestroyWhenDisconnected(true);
    const Handle childHandle = Handle::Create(child);
    const Handle grandchildHandle = Handle::Create(grandchild);
    // Both nodes will be freed by the stage below; left on the list, they would be requested again
    // at tear-down through dead pointers.
    Forget(child);
    Forget(grandchild);

    PlaybackNode::Disconnect(root, 0);
    EXPECT_EQ(root->GetInput(0), nullptr);
    EXPECT_EQ(root->GetInputWeight(0), 1.0f) << "the weight stays";
    // Reading the state through the raw pointers is valid here, since both nodes live until the
    // next stage start.
    EXPECT_NE(child->GetState() & PlaybackNodeState::DestroyRequested, 0u);
    EXPECT_NE(grandchild->GetState() & PlaybackNodeState::DestroyRequested, 0u);
    System().RequestNodeDestroy(child);  // a second request is harmless
    EXPECT_TRUE(childHandle.IsValid()) << "freed only at the next stage start";

    System().RunStage(2);
    EXPECT_FALSE(childHandle.IsValid());
    EXPECT_FALSE(grandchildHandle.IsValid());
    // The record outlives its node, so a handle held after the destruction can still read it and
    // finds no owner.
    EXPECT_EQ(childHandle.record->owner, nullptr);
    EXPECT_EQ(childHandle.Node(), nullptr);
}

TEST_F(PlaybackNodeTest, HandleRecordsComePrefilledAndAreNeverGivenToAnotherNode)
{
    std::vector<HandleRecord*> taken;
    // Takes exactly the prefilled number of records, one per node. Those carry version 11, while
    // the record made afterwards for `late` starts at 10; that difference shows where the
    // prefilled supply ends.
    for (int32_t i = 0; i < PlaybackSystem::PrefilledHandleRecords; ++i) {
        PlaybackNode* node = MakeNode();
        const Handle handle = Handle::Create(node);
        EXPECT_EQ(handle.version, 11);
        EXPECT_TRUE(handle.IsValid());
        EXPECT_EQ(Handle::Create(node).record, handle.record) << "one record per node";
        taken.push_back(handle.record);
    }
    PlaybackNode* late = MakeNode();
    EXPECT_EQ(Handle::Create(late).version, 10);

    PlaybackNode* doomed = MakeNode();
    const Handle stale = Handle::Create(doomed);
    Forget(doomed);
    System().RequestNodeDestroy(doomed);
    System().RunStage(0);
    // Made after `doomed` was freed, so it could be given a recycled record. If it were, the stale
    // handle might come to life again for the wrong node.
    PlaybackNode* next = MakeNode();
    const Handle fresh = Handle::Create(next);
    EXPECT_NE(fresh.record, stale.record);
    EXPECT_FALSE(stale.IsValid());
    EXPECT_FALSE(Handle::Null().IsValid());
}

TEST_F(PlaybackNodeTest, TheTopologyHashFollowsSlotsAndNodesButNotWeights)
{
    PlaybackNode* root = MakeNode();
    PlaybackNode* a = MakeNode();
    PlaybackNode* b = MakeNode();
    ASSERT_TRUE(PlaybackNode::Connect(a, root, 0, -1));
    ASSERT_TRUE(PlaybackNode::Connect(b, root, 0, -1));
    const uint64_t original = HashBelow(root);

    // Weight 0 also stops the walk below this slot, but `a` has no inputs of its own, so no slots
    // drop out of the hash.
    root->SetInputWeight(0, 0.0f);
    EXPECT_EQ(HashBelow(root), original) << "weights do not count";
    root->SetInputWeight(0, 1.0f);

    // Same nodes, swapped slots.
    ASSERT_TRUE(root->AddInputSlot(b, 0));
    // AddInputSlot overwrites the given slot. After the first call both slots hold b, and after
    // this one they hold b and a.
    ASSERT_TRUE(root->AddInputSlot(a, 1));
    EXPECT_NE(HashBelow(root), original);
    ASSERT_TRUE(root->AddInputSlot(a, 0));
    ASSERT_TRUE(root->AddInputSlot(b, 1));
    EXPECT_EQ(HashBelow(root), original);

    // A new node where a freed one was: the address may repeat, the hash must not.
    PlaybackNode::Disconnect(root, 1);
    b->SetDestroyWhenDisconnected(false);
    Forget(b);
    System().RequestNodeDestroy(b);
    // The stage start frees b before the next node is made, which lets the allocator hand out the
    // same address.
    System().RunStage(2);
    PlaybackNode* reused = MakeNode();
    ASSERT_TRUE(root->AddInputSlot(reused, 1));
    const uint64_t withNewNode = HashBelow(root);
    EXPECT_NE(withNewNode, original);
}

TEST_F(PlaybackNodeTest, ZeroWeightStopsBothVisitorsExceptThatThePrepareWalkFollowsMarkedNodes)
{
    RecordingNode::Log log;
    PlaybackNode* root = MakeNode<RecordingNode>(log);
    PlaybackNode* plain = MakeNode<RecordingNode>(log);
    PlaybackNode* plainChild = MakeNode<RecordingNode>(log);
    // The 1 is the traversal mode, which marks this node to be followed by a prepare walk that
    // asks for it.
    PlaybackNode* followed = MakeNode<RecordingNode>(log, 1);
    PlaybackNode* followedChild = MakeNode<RecordingNode>(log);
    ASSERT_TRUE(PlaybackNode::Connect(plain, root, 0, -1));
    ASSERT_TRUE(PlaybackNode::Connect(plainChild, plain, 0, -1));
    ASSERT_TRUE(PlaybackNode::Connect(followed, root, 0, -1));
    ASSERT_TRUE(PlaybackNode::Connect(followedChild, followed, 0, -1));
    root->SetInputWeight(0, 0.0f);
    root->SetInputWeight(1, 0.0f);
    GraphFrameData frame;

    TraverseState prepare{&VisitPrepare};
    prepare.followMarkedNodes = true;
    TraverseInputs(prepare, frame, root, nullptr, TraverseArguments{}, 1.0f);
    // The followed node is entered at weight 0, so neither it nor its input is visited, but its
    // slots count in the hash.
    EXPECT_EQ(log.prepared, (std::vector<const PlaybackNode*>{root}));
    // The same walk without following. Its hash lacks the slots below the marked node, so the two
    // hashes must differ.
    TraverseState noFollow{&VisitPrepare};
    TraverseInputs(noFollow, frame, root, nullptr, TraverseArguments{}, 1.0f);
    EXPECT_NE(prepare.hash, noFollow.hash) << "the followed node's slots joined the hash";

    TraverseState process{&VisitProcess};
    TraverseInputs(process, frame, root, nullptr, TraverseArguments{}, 1.0f);
    EXPECT_EQ(log.processed, (std::vector<const PlaybackNode*>{root}));

    // Opens slot 0 alone; slot 1 stays at weight 0, so the followed branch must still be missing
    // from the log.
    root->SetInputWeight(0, 0.5f);
    log.processed.clear();
    TraverseState again{&VisitProcess};
    TraverseInputs(again, frame, root, nullptr, TraverseArguments{}, 1.0f);
    EXPECT_EQ(log.processed, (std::vector<const PlaybackNode*>{root, plain, plainChild})) << "parents first";
}

TEST_F(PlaybackNodeTest, PrefillDoublesAClassThatRanDryAndOnlyThen)
{
    PortListPool& pool = PlaybackSystem::GetPortListPool();
    // Settles shortages left from before, as the pool is reached through a static call. For the
    // same reason the counts below are compared with readings taken here, not with fixed numbers.
    pool.Prefill();
    const int32_t createdBefore = pool.GetCreated(0);
    // A new node takes one class-0 block, so making nodes empties the free list without creating
    // blocks.
    while (!pool.IsFreeListEmpty(0))
        MakeNode();
    MakeNode();  // runs dry: a new block
    const int32_t created = pool.GetCreated(0);
    EXPECT_EQ(created, createdBefore + 1);
    pool.Prefill();
    // Doubling counts the extra block too: if 64 blocks had existed, the extra node would make 65
    // and Prefill would bring them to 130.
    EXPECT_EQ(pool.GetCreated(0), 2 * created);
    EXPECT_FALSE(pool.IsFreeListEmpty(0));
    pool.Prefill();  // nothing ran dry since
    EXPECT_EQ(pool.GetCreated(0), 2 * created);
}

}  // namespace
