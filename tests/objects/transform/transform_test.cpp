/*
 * Drives Transform through small trees built by the scene fixture and checks what a caller can
 * observe: returned values, slots in the shared hierarchy, scene membership, messages and reports.
 * Most tests clear HandlerLog() just before the call under test, because building the tree can log
 * messages of its own. ExpectListMatchesTree then compares the node order of the hierarchy with
 * the parent and child links after a structural change. The repair tests at the end skip the
 * fixture's builder and set raw links through TransformTestAccess, so that they can start from
 * states the public calls refuse to make.
 */
#include "objects/transform/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "objects/transform/transform_change_notifier.h"
#include "objects/transform/transform_object_slots.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Reports are compared by their numeric mode, so the enum value is converted once here.
constexpr uint32_t ErrorMode = uint32_t(ReportMode::Error);

TEST_F(TransformTest, RegistersUnderComponentAndStartsTheNotifier)
{
    const TypeRecord* record = TypeRegistry::FindByPersistentID(4);
    // Compares addresses: the lookup must give the static record itself and not an equal one. The
    // assertion stops the test before a null record is dereferenced below.
    ASSERT_EQ(record, &Transform::typeRecord);
    EXPECT_STREQ(record->name, "Transform");
    EXPECT_EQ(record->base, &Component::typeRecord);
    ASSERT_NE(TransformChangeNotifier::Get(), nullptr);
    EXPECT_NE(TransformChangeNotifier::GetPollBitMask(), 0u);
    EXPECT_NE(GetTransformObjectSlots().sendChangedMessages, nullptr);
}

TEST_F(TransformTest, ChangesReachTheEntityAsTransformChangedMessage)
{
    Transform* root = MakeTransform("root");
    HandlerLog().clear();
    root->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // One write gives one message, and for a position change its value is 1. The assertion guards
    // the indexing that follows.
    ASSERT_EQ(HandlerLog().size(), 1u);
    EXPECT_EQ(HandlerLog()[0].messageId, TransformChangedMessage.id);
    EXPECT_EQ(HandlerLog()[0].data.value, 1u);
    HandlerLog().clear();
    // Writing the value the node already holds counts as no change, so no message follows.
    root->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(HandlerLog().empty());
}

TEST_F(TransformTest, MessageInterestPollFlagAndDeferredChanges)
{
    Transform* root = MakeTransform("root");
    Entity* quiet = MakeEntity("quiet");
    // This component is added by hand to an entity that gets no message handler, unlike the
    // entities made by MakeTransform. Its flags must therefore stay 0 while root's carry
    // HandlesChangedMessageFlag.
    Transform* silent = MakeComponent<Transform>();
    silent->Reset();
    quiet->AddComponentInternal(silent);
    Transform::SetParent(silent, root, Transform::KeepWorldPose);
    EXPECT_EQ(root->GetEntityFlags(), Transform::HandlesChangedMessageFlag);
    EXPECT_EQ(silent->GetEntityFlags(), 0u);
    // Read after SetParent, when both transforms share root's hierarchy, so one pointer serves
    // both indices. The message bit is kept per slot and must agree with the entity flags checked
    // above.
    const TransformHierarchy* hierarchy = root->GetNodeRef().hierarchy;
    EXPECT_TRUE(hierarchy->IsMessageBitSet(root->GetNodeRef().index));
    EXPECT_FALSE(hierarchy->IsMessageBitSet(silent->GetNodeRef().index));

    // Nodes made from serialized fields read as changed until the flag is cleared.
    EXPECT_TRUE(Transform::GetPollFlag(root));
    Transform::SetPollFlag(root, false);
    EXPECT_FALSE(Transform::GetPollFlag(root));

    // Deferred writes send nothing until SendDeferredChanges, which sends the stored byte.
    HandlerLog().clear();
    root->SetLocalPositionDeferred(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(HandlerLog().empty());
    Transform::SendDeferredChanges(root);
    ASSERT_EQ(HandlerLog().size(), 1u);
    // The value is the same 1 that an immediate position write sends; deferring moves the time of
    // the message and not its content.
    EXPECT_EQ(HandlerLog()[0].data.value, 1u);
}

// ---- Re-parenting ------------------------------------------------------------------------------------

TEST_F(TransformTest, ReparentingToTheCurrentParentAnswersTrueAndSendsNothing)
{
    Transform* root = MakeTransform("root");
    Transform* child = MakeTransform("child", root);
    HandlerLog().clear();
    // True means that the child is under the requested parent, not that anything moved.
    EXPECT_TRUE(Transform::SetParent(child, root, Transform::KeepWorldPose));
    EXPECT_TRUE(HandlerLog().empty());
}

TEST_F(TransformTest, ReparentingUnderOwnDescendantIsRefusedSilently)
{
    Transform* root = MakeTransform("root");
    Transform* child = MakeTransform("child", root);
    Transform* grandChild = MakeTransform("grandchild", child);
    HandlerLog().clear();
    ReportCapture reports;
    // Accepting this would make root its own ancestor, and walks up the tree would not end. The
    // next call is the same loop at its shortest, a transform placed under itself. Both answer
    // false without a report, unlike the refusal during an activation change.
    EXPECT_FALSE(Transform::SetParent(root, grandChild, Transform::KeepWorldPose));
    EXPECT_FALSE(Transform::SetParent(child, child, Transform::KeepWorldPose));
    EXPECT_TRUE(HandlerLog().empty());
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(root->GetParent(), nullptr);
    ExpectListMatchesTree(root);
}

TEST_F(TransformTest, RootJoiningAnotherTreeKeepsWorldPoseTakesFreeSlotsAndLeavesItsScene)
{
    // With a manager installed, roots are kept in a scene's list, so the test can follow mover as
    // it leaves that list.
    FakeSceneManager manager;
    manager.Install();
    Transform* root = MakeTransform("root");
    Transform* spare = MakeTransform("spare", root);
    Transform* mover = MakeTransform("mover");
    Transform* moverChild = MakeTransform("moverChild", mover);
    root->OnLoaded(LoadMode::MadeByCode);
    mover->OnLoaded(LoadMode::MadeByCode);
    ASSERT_EQ(manager.active.Roots(), (std::vector<Transform*>{root, mover}));

    root->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // A unit quaternion holds the half angle: this turns root by 0.8 radians about y. Together
    // with the offset and the uneven scale, mover's local pose has to be recomputed for its world
    // pose to stay.
    root->SetLocalRotation(Quaternionf(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f)));
    root->SetLocalScale(Vector3f(2.0f, 1.0f, 3.0f));
    mover->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    mover->SetLocalRotation(Quaternionf(std::sin(0.3f), 0.0f, 0.0f, std::cos(0.3f)));
    // Taken before the move, as the values to find again afterwards. World scale is not compared:
    // under a rotated parent with uneven scale it cannot in general be kept exactly.
    const Vector3f position = mover->GetPosition();
    const Quaternionf rotation = mover->GetRotation();

    // Free a slot in root's tree: it heads the free list.
    Transform::SetTreeCapacity(root, 4);
    // Of the 4 slots root and spare use 2. Once spare has left, 3 are free, which is enough for
    // mover and its child, so the join can stay in the same hierarchy.
    ASSERT_TRUE(Transform::SetParent(spare, nullptr, Transform::KeepWorldPose));
    // Read after the capacity change and the detach, so that the pointer and the free list are the
    // ones the join will meet.
    TransformHierarchy* target = root->GetNodeRef().hierarchy;
    const int32_t firstFree = target->firstFree;
    // Free slots are chained through the same next array as the nodes. Both indices are copied now
    // because the join relinks those entries.
    const int32_t secondFree = target->next[firstFree];

    HandlerLog().clear();
    ASSERT_TRUE(Transform::SetParent(mover, root, Transform::KeepWorldPose));
    EXPECT_EQ(mover->GetNodeRef().hierarchy, target);
    EXPECT_EQ(moverChild->GetNodeRef().hierarchy, target);
    // Slots are handed out from the head of the free list in depth-first order: mover takes the
    // first, its child the second.
    EXPECT_EQ(mover->GetNodeRef().index, firstFree);
    EXPECT_EQ(moverChild->GetNodeRef().index, secondFree);
    ExpectListMatchesTree(root);
    ExpectNear(mover->GetPosition(), position);
    ExpectSameRotation(mover->GetRotation(), rotation);
    // A transform with a parent is in no scene list, yet it still answers with the scene of the
    // tree it joined.
    EXPECT_FALSE(mover->IsInSceneList());
    EXPECT_EQ(Transform::GetScene(mover), &manager.active);
    // Held in a local so that begin and end belong to the same vector.
    std::vector<Transform*> roots = manager.active.Roots();
    EXPECT_EQ(std::count(roots.begin(), roots.end(), mover), 0);
    // The subtree heard of the parent change; then old and new parent of the children change.
    int parentChanged = 0;
    for (const HandlerCall& call : HandlerLog())
        parentChanged += call.messageId == TransformParentChangedMessage.id ? 1 : 0;
    // mover and moverChild receive one each. The children-changed messages share the log and are
    // left out by the id test.
    EXPECT_EQ(parentChanged, 2);
}

TEST_F(TransformTest, ReparentingToNullMakesAHierarchySizedToTheSubtreeInTheOldTreesScene)
{
    FakeSceneManager manager;
    ::Scene other;
    manager.Install();
    // While a scene is in the integrating list, new roots go to it instead of to the active scene,
    // as the assertion below confirms.
    manager.integrating.push_back(&other);
    Transform* root = MakeTransform("root");
    Transform* branch = MakeTransform("branch", root);
    Transform* leafA = MakeTransform("leafA", branch);
    Transform* leafB = MakeTransform("leafB", branch);
    (void)leafA;
    (void)leafB;
    ASSERT_EQ(Transform::GetScene(root), &other);
    // With the list empty again, the new root could no longer get this scene from the manager.
    // Finding it there afterwards shows that it came from the old tree.
    manager.integrating.clear();

    branch->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
    root->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Transform::SetParent(branch, nullptr, Transform::KeepWorldPose));
    EXPECT_EQ(branch->GetParent(), nullptr);
    // The new hierarchy has room for branch and its two leaves and no spare slot; the old tree
    // keeps root alone.
    EXPECT_EQ(Transform::GetTreeCapacity(branch), 3u);
    EXPECT_EQ(Transform::GetTreeNodeCount(branch), 3u);
    EXPECT_EQ(Transform::GetTreeNodeCount(root), 1u);
    ExpectListMatchesTree(branch);
    ExpectListMatchesTree(root);
    // World position before the move: root's (3, 0, 0) plus branch's local (0, 5, 0).
    ExpectNear(branch->GetPosition(), Vector3f(3.0f, 5.0f, 0.0f));
    EXPECT_EQ(Transform::GetScene(branch), &other);
    EXPECT_EQ(other.Roots(), (std::vector<Transform*>{root, branch}));
}

TEST_F(TransformTest, ParentChangeDuringAnActivationChangeIsRefusedWithOneReport)
{
    Transform* oldParent = MakeTransform("old");
    Transform* newParent = MakeTransform("new");
    Transform* child = MakeTransform("child", oldParent);
    // The first pass marks the parent being left and the second the parent being joined; either
    // one is enough to refuse the move.
    for (Transform* busy : {oldParent, newParent}) {
        EntityTestAccess::SetActivationState(*busy->GetEntity(), Entity::Deactivating);
        // Declared inside the loop, so the count starts at 0 in each pass.
        ReportCapture reports;
        EXPECT_FALSE(Transform::SetParent(child, newParent, Transform::KeepWorldPose));
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ErrorMode);
        EXPECT_EQ(child->GetParent(), oldParent);
        // Cleared so that the next pass has a single busy entity.
        EntityTestAccess::SetActivationState(*busy->GetEntity(), 0);
    }
    // A new parent that is being destroyed also refuses the child, but without a report.
    EntityTestAccess::SetActivationState(*newParent->GetEntity(), Entity::BeingDestroyed);
    ReportCapture reports;
    EXPECT_FALSE(Transform::SetParent(child, newParent, Transform::KeepWorldPose));
    EXPECT_EQ(reports.Count(), 0u);
    EntityTestAccess::SetActivationState(*newParent->GetEntity(), 0);
}

TEST_F(TransformTest, WithoutASceneManagerRootsJoinNoList)
{
    Transform* root = MakeTransform("root");
    Transform* child = MakeTransform("child", root);
    root->OnLoaded(LoadMode::MadeByCode);
    // Detaching still works without a manager; the new root simply has no scene and no list to
    // join.
    ASSERT_TRUE(Transform::SetParent(child, nullptr, Transform::KeepWorldPose));
    EXPECT_FALSE(root->IsInSceneList());
    EXPECT_FALSE(child->IsInSceneList());
    EXPECT_EQ(Transform::GetScene(child), nullptr);
}

TEST_F(TransformTest, DetachFromParentReleasesTheSubtreeSlotsAndTellsTheParent)
{
    Transform* root = MakeTransform("root");
    Transform* kept = MakeTransform("kept", root);
    Transform* doomed = MakeTransform("doomed", root);
    MakeTransform("doomedChild", doomed);
    HandlerLog().clear();
    // Saved first, to be compared with the head of the free list and with the index that doomed
    // still holds after the release.
    const int32_t slot = doomed->GetNodeRef().index;
    Transform::DetachFromParent(doomed, true);
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(root->GetChild(0), kept);
    // Of 4 nodes, doomed and its child give theirs back, leaving root and kept.
    EXPECT_EQ(Transform::GetTreeNodeCount(root), 2u);
    // The released slots go to the front of the free list, with the top of the detached subtree
    // first.
    EXPECT_EQ(root->GetNodeRef().hierarchy->firstFree, slot);
    ExpectListMatchesTree(root);
    // The single message goes to the parent that lost a child; the detached subtree hears nothing.
    // The receiver is the handler component, found at index 1 of root's entity.
    ASSERT_EQ(HandlerLog().size(), 1u);
    EXPECT_EQ(HandlerLog()[0].messageId, TransformChildrenChangedMessage.id);
    EXPECT_EQ(HandlerLog()[0].receiver, root->GetEntity()->GetComponentAtIndex(1));
    // The detached transform keeps its released slot until it is destroyed.
    EXPECT_EQ(doomed->GetNodeRef().index, slot);
}

TEST_F(TransformTest, LoadingWithChangedFieldsWritesTheNodeAndReportsALoadedChange)
{
    Transform* root = MakeTransform("root");
    // Writes the field behind the node's back, so the two differ until OnLoaded copies the field
    // into the existing node.
    root->serializedPosition = Vector3f(4.0f, 5.0f, 6.0f);
    HandlerLog().clear();
    root->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(root->GetLocalPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    ASSERT_EQ(HandlerLog().size(), 1u);
    // A load is told apart from an ordinary position write, which would carry 1.
    EXPECT_EQ(HandlerLog()[0].data.value, 0x10Bu);
}

// ---- Sibling order ------------------------------------------------------------------------------------

TEST_F(TransformTest, SetSiblingIndexReordersChildrenAndNodes)
{
    Transform* root = MakeTransform("root");
    Transform* a = MakeTransform("a", root);
    Transform* b = MakeTransform("b", root);
    Transform* c = MakeTransform("c", root);
    // Gives a a subtree, so that moving a has to carry two nodes along in the node list.
    Transform* aChild = MakeTransform("aChild", a);
    (void)aChild;
    // The steps build on each other, starting from a, b, c. Index -1 moves to the end, giving b,
    // c, a; 0 moves back to the front; c at 1 gives a, c, b; and an index far beyond the last is
    // clamped, giving c, b, a.
    const struct {
        Transform* moved;
        int32_t index;
        std::vector<Transform*> order;
    } cases[] = {
        {a, -1, {b, c, a}},
        {a, 0, {a, b, c}},
        {c, 1, {a, c, b}},
        {a, 0x7fffffff, {c, b, a}},
    };
    for (const auto& step : cases) {
        Transform::SetSiblingIndex(step.moved, step.index, true);
        std::vector<Transform*> order;
        for (uint32_t i = 0; i < root->GetChildCount(); ++i)
            order.push_back(root->GetChild(i));
        EXPECT_EQ(order, step.order) << step.index;
        // The reported index must equal the position found in the child list.
        EXPECT_EQ(Transform::GetSiblingIndex(step.moved), int32_t(std::find(order.begin(), order.end(), step.moved) -
                                                                          order.begin()));
        ExpectListMatchesTree(root);
    }
}

// ---- Paths ---------------------------------------------------------------------------------------------

TEST_F(TransformTest, PathsFollowNamesParentSegmentsAndRoots)
{
    Transform* root = MakeTransform("root");
    Transform* a = MakeTransform("a", root);
    Transform* b = MakeTransform("b", root);
    // Begins with two dots but is an ordinary name; a parent step is a segment of exactly "..".
    Transform* dots = MakeTransform("..x", root);
    Transform* deep = MakeTransform("deep", b);
    // Segments are walked and not simplified as text: "a/../b" passes through a, while "c/../b"
    // fails because there is no c. A trailing slash is ignored. A leading slash starts at the
    // root, whose whole name must match the first segment, so "/root/b" works from a, but "/roo"
    // and "/rootx" do not. Without the slash, "root/a" looks for a child called root.
    const struct {
        Transform* from;
        const char* path;
        Transform* expected;
    } cases[] = {
        {root, "a/../b", b},       {root, "b/deep", deep}, {a, "..", root},          {root, "..x", dots},
        {root, "", root},          {root, "c/../b", nullptr}, {root, "..", nullptr}, {root, "b/", b},
        {a, "../b/deep", deep},    {a, "/root/b", b},       {a, "/roo", nullptr},    {a, "/rootx", nullptr},
        {a, "root/a", nullptr},          {deep, "/a", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transform::FindByPath(c.from, c.path, false), c.expected) << c.path;
    EXPECT_EQ(Transform::FindRootByPath("root"), root);
    EXPECT_EQ(Transform::FindRootByPath("rootx/a"), nullptr);
    // A prefix of the root's name is no match.
    EXPECT_EQ(Transform::FindRootByPath("ro"), nullptr);
    // Without a stop transform the path includes the root's name. With one, that transform is left
    // out, which gives a path FindByPath resolves from it.
    EXPECT_EQ(Transform::BuildPath(deep, nullptr), "root/b/deep");
    EXPECT_EQ(Transform::BuildPath(deep, root), "b/deep");
    EXPECT_EQ(Transform::FindDescendantByName(root, "deep"), deep);
    EXPECT_EQ(Transform::GetPathNesting(), 0);
}

TEST_F(TransformTest, PathNestingBeyondTheLimitGivesNullAndFallsBackOnReturn)
{
    Transform* root = MakeTransform("root");
    MakeTransform("a", root);
    // repeated(2) gives "a/../a/../a": steps down and up again that end at a.
    auto repeated = [](int count) {
        std::string path;
        for (int i = 0; i < count; ++i)
            path += "a/../";
        return path + "a";
    };
    // Each "a/.." pair nests two calls.
    EXPECT_NE(Transform::FindByPath(root, repeated(990).c_str(), false), nullptr);
    // 990 pairs nest about 1980 calls and succeed, 1010 pairs about 2020 and fail, so the limit
    // lies between the two.
    EXPECT_EQ(Transform::FindByPath(root, repeated(1010).c_str(), false), nullptr);
    // The count must unwind after a refused search as well; otherwise later lookups would start
    // close to the limit and fail on short paths.
    EXPECT_EQ(Transform::GetPathNesting(), 0);
    EXPECT_NE(Transform::FindByPath(root, "a", false), nullptr);
}

// ---- Capacity --------------------------------------------------------------------------------------------

TEST_F(TransformTest, SetTreeCapacityBelowTheUsedCountWarnsAndUsesTheCount)
{
    Transform* root = MakeTransform("root");
    MakeTransform("a", root);
    MakeTransform("b", root);
    Transform::SetTreeCapacity(root, 10);
    EXPECT_EQ(Transform::GetTreeCapacity(root), 10u);
    ReportCapture reports;
    // The tree holds 3 nodes, so a request for 1 is raised to 3. It shrinks the hierarchy from 10
    // and costs one warning.
    Transform::SetTreeCapacity(root, 1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, uint32_t(ReportMode::Warning));
    EXPECT_EQ(Transform::GetTreeCapacity(root), 3u);
    ExpectListMatchesTree(root);
}

// ---- Repairs -----------------------------------------------------------------------------------------------

TEST_F(TransformTest, CheckConsistencyClearsNonFiniteFieldsAndShortRotations)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Transform* transform = MakeComponent<Transform>();
    // Components are repaired one by one: NaN and infinity become 0, and the finite 2 stays.
    transform->serializedPosition = Vector3f(nan, 2.0f, -inf);
    transform->serializedScale = Vector3f(inf, 1.0f, nan);
    // Finite, but with a length of 1e-7 too short to give a direction, so identity replaces it.
    transform->serializedRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1e-7f);
    transform->CheckConsistency();
    EXPECT_EQ(transform->serializedPosition, Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(transform->serializedScale, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(transform->serializedRotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // Clearing the NaN would leave (0, 0, 0, 2), which scaled to length 1 is the identity expected
    // below.
    transform->serializedRotation = Quaternionf(nan, 0.0f, 0.0f, 2.0f);
    transform->CheckConsistency();
    EXPECT_EQ(transform->serializedRotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(TransformTest, CheckConsistencyRemovesNullForeignAndDoubledChildren)
{
    Transform* parent = MakeComponent<Transform>();
    Transform* child = MakeComponent<Transform>();
    Transform* foreign = MakeComponent<Transform>();
    parent->Reset();
    child->Reset();
    foreign->Reset();
    // Only child points back to parent. That link decides which entries of the child list are
    // kept.
    TransformTestAccess::SetParent(*child, parent);
    // A reference, so the checks below see the array as the repair leaves it.
    DynamicArray<Transform*>& children = TransformTestAccess::Children(*parent);
    // The null needs its cast because a braced list is deduced to one element type. Of the five
    // entries, one child is to survive.
    for (Transform* entry : {child, static_cast<Transform*>(nullptr), child, foreign, child})
        children.PushBack(entry);
    ReportCapture reports;
    parent->CheckConsistency();
    ASSERT_EQ(children.Size(), 1u);
    EXPECT_EQ(children[0], child);
    EXPECT_EQ(reports.Count(), 3u);  // the null entry, the foreign child, the repeats (once)
    for (const ReportCapture::Entry& entry : reports.Reports())
        EXPECT_EQ(entry.mode, ErrorMode);

    // A parent that does not list its child lists it again, without a report.
    children.Resize(0);
    ReportCapture quiet;
    child->CheckConsistency();
    // The child's own parent link is what counts: it removes entries from the list above and
    // restores a missing one here.
    EXPECT_EQ(children.Size(), 1u);
    EXPECT_EQ(quiet.Count(), 0u);
}

// The links of a tree read from a file are repaired before its hierarchy is built: a transform
// loaded first, anywhere in the tree, must not measure or lay out null, foreign or repeated
// children of the others.
TEST_F(TransformTest, LoadingBuildsTheHierarchyOfTheRepairedTree)
{
    Transform* root = MakeComponent<Transform>();
    Transform* middle = MakeComponent<Transform>();
    Transform* leaf = MakeComponent<Transform>();
    Transform* foreign = MakeComponent<Transform>();
    for (Transform* transform : {root, middle, leaf, foreign})
        transform->Reset();
    // The upward links are correct and just the child lists are damaged. foreign names no parent,
    // so it does not belong in root's list.
    TransformTestAccess::SetParent(*middle, root);
    TransformTestAccess::SetParent(*leaf, middle);
    for (Transform* entry : {static_cast<Transform*>(nullptr), middle, middle, foreign})
        TransformTestAccess::Children(*root).PushBack(entry);
    for (Transform* entry : {static_cast<Transform*>(nullptr), leaf})
        TransformTestAccess::Children(*middle).PushBack(entry);
    ReportCapture reports;
    // Loads a transform in the middle of the tree. The repair still has to reach root's list above
    // it before slots are counted.
    middle->OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(reports.Count(), 4u);  // the root's null, repeated and foreign entries; the middle's null
    ASSERT_EQ(TransformTestAccess::Children(*root).Size(), 1u);
    ASSERT_EQ(TransformTestAccess::Children(*middle).Size(), 1u);
    // root was never loaded itself, but it belongs to the tree and gets its hierarchy along with
    // middle.
    ASSERT_NE(root->GetNodeRef().hierarchy, nullptr);
    // root, middle and leaf; a foreign or repeated entry left in place would raise the count.
    EXPECT_EQ(Transform::CountSubtree(root), 3u);
    ExpectListMatchesTree(root);
}

TEST_F(TransformTest, CheckConsistencyCutsALoopingParentChain)
{
    Transform* a = MakeComponent<Transform>();
    Transform* b = MakeComponent<Transform>();
    a->Reset();
    b->Reset();
    // Each lists the other: the per-link checks pass, every walk upwards would not end.
    TransformTestAccess::SetParent(*a, b);
    TransformTestAccess::SetParent(*b, a);
    TransformTestAccess::Children(*a).PushBack(b);
    TransformTestAccess::Children(*b).PushBack(a);
    ReportCapture reports;
    // Breaks the loop at the transform being checked: a loses its parent and becomes the root, and
    // b stays under it at depth 1.
    a->CheckConsistency();
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(Transform::GetDepth(b), 1);
    EXPECT_EQ(Transform::GetRoot(b), a);
    b->CheckConsistency();
    // The loop is already cut, so checking b adds no second report.
    EXPECT_EQ(reports.Count(), 1u);
    // Walks the child lists downwards; if b still listed a, the count would go round the loop
    // again.
    EXPECT_EQ(Transform::CountSubtree(a), 2u);
}

}  // namespace
