// Activation passes over a transform hierarchy: who is active, which components hear of it
// and in which order, the active lists, and the refused changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "objects/entity.h"
#include "objects/entity_activation.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// What reached the recorders, in order: (recorder, OnLoaded mode, or -1 - Deactivate mode).
std::vector<std::pair<Component*, int32_t>>& CallLog()
{
    // Static so that recorders of both template instances write to one log and their relative
    // order can be compared.
    static std::vector<std::pair<Component*, int32_t>> log;
    return log;
}
constexpr int32_t LoadedActivated = static_cast<int32_t>(LoadMode::Activated);

// Records its activation calls; onDeactivate runs inside Component::Deactivate.
template <int32_t Id>
class Recorder : public Component {
public:
    // The template parameter gives each recorder type its own persistent id and, through the
    // static member below, its own type record.
    static constexpr int32_t PersistentId = Id;
    static inline TypeRecord typeRecord{};
    static void RegisterClass(const char* name)
    {
        RegisterComponentClass(typeRecord, Component::typeRecord, name, PersistentId, &ConstructObject<Recorder>,
                               sizeof(Recorder));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Recorder(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    void OnLoaded(LoadMode mode) override { CallLog().emplace_back(this, int32_t(mode)); }
    void Deactivate(DeactivateMode mode) override
    {
        // Maps modes to negative numbers, so EntityDeactivated appears as -1. The entry is written
        // before onDeactivate runs, so anything the hook triggers is logged after it.
        CallLog().emplace_back(this, -1 - static_cast<int32_t>(mode));
        if (onDeactivate)
            onDeactivate();
    }
    std::function<void()> onDeactivate;
};

// Id 53 places it in the load queue's 2D-collider bucket, ahead of the plain components.
using EarlyRecorder = Recorder<53>;
using LateRecorder = Recorder<330>;

// The parentheses of this call keep the commas of a braced list within one macro argument of
// EXPECT_EQ, which braces alone would not do.
std::vector<std::pair<Component*, int32_t>> Calls(std::initializer_list<std::pair<Component*, int32_t>> calls)
{
    return calls;
}

}  // namespace

class ActivationPassTest : public TransformTest {
protected:
    void SetUp() override
    {
        CallLog().clear();
        TransformTest::SetUp();
    }
    // The recorder types have to be registered before MakeNode can create components of them.
    void RegisterMoreClasses() override
    {
        EarlyRecorder::RegisterClass("EarlyRecorder");
        LateRecorder::RegisterClass("LateRecorder");
    }

    struct Node {
        Transform* transform;
        Entity* entity;
        LateRecorder* late;
        EarlyRecorder* early;
    };
    // An entity with a Transform, a late and an early recorder (in that list order).
    static Node MakeNode(const char* name, Transform* parent, bool active, uint16_t tag = 0)
    {
        Entity* entity = MakeEntity(name, active, tag);
        Transform* transform = MakeComponent<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        // The late recorder is added first on purpose: list order and load bucket order then
        // differ, and a test can tell which of the two a pass followed.
        LateRecorder* late = MakeComponent<LateRecorder>();
        EarlyRecorder* early = MakeComponent<EarlyRecorder>();
        entity->AddComponentInternal(late);
        entity->AddComponentInternal(early);
        // The parent is set before OnLoaded, so the entity is already in its place in the
        // hierarchy when it finishes loading.
        if (parent != nullptr)
            Transform::SetParent(transform, parent, 0);
        entity->OnLoaded(LoadMode::AfterRead);
        return Node{transform, entity, late, early};
    }

    // The four-entity scene: an inactive root with a child (own flag set) and a second child
    // (own flag set, tagged 7), and a grandchild below the first child.
    struct Tree {
        Node root, child, grandchild, second;
    };
    static Tree MakeTree()
    {
        Tree tree;
        tree.root = MakeNode("Root", nullptr, false);
        tree.child = MakeNode("Child", tree.root.transform, true);
        tree.grandchild = MakeNode("Grandchild", tree.child.transform, true);
        tree.second = MakeNode("Second", tree.root.transform, true, 7);
        // The answers are discarded; asking is the point. It fills the cached active state,
        // without which RefreshActivation would leave these entities alone. Clearing the log
        // afterwards hides the calls made while building the tree.
        for (Entity* entity : {tree.root.entity, tree.child.entity, tree.grandchild.entity, tree.second.entity})
            entity->IsActive();
        CallLog().clear();
        return tree;
    }

    // Walks the circular list from its head until it comes back to it. The cast relies on the list
    // node lying at the start of ActiveEntityLink.
    static std::vector<Entity*> Untagged()
    {
        std::vector<Entity*> out;
        ListNode& head = GetActiveEntityLists()->untagged;
        for (ListNode* node = head.Next(); node != &head; node = node->Next())
            out.push_back(reinterpret_cast<ActiveEntityLink*>(node)->entity);
        return out;
    }
};

TEST_F(ActivationPassTest, TheParentsStateJoinsTheAnswer)
{
    Tree tree = MakeTree();
    EXPECT_TRUE(tree.child.entity->IsActiveSelf());
    EXPECT_FALSE(tree.child.entity->IsActive());
    EXPECT_FALSE(tree.grandchild.entity->IsActive());
    // Without the cache the answer is worked out from the parents and is the same: the child's own
    // flag is on, but the root's is off.
    EXPECT_FALSE(tree.child.entity->IsActiveUncached());
    EXPECT_FALSE(tree.child.entity->IsInActiveList());

    tree.root.entity->SetPersistent(true);
    EntityTestAccess::SetActiveSelf(*tree.root.entity, true);
    // The child's flag was already on; writing it again serves to make its cached answer unknown.
    EntityTestAccess::SetActiveSelf(*tree.child.entity, true);
    EXPECT_TRUE(tree.child.entity->IsActiveUncached());  // persistence is not consulted
    // Both own flags are on by now, yet this query answers false while the root is persistent.
    EXPECT_FALSE(tree.child.entity->IsActive());
    tree.root.entity->SetPersistent(false);
}

TEST_F(ActivationPassTest, ActivatingTheRootWakesTheSubtreeInBucketOrder)
{
    Tree tree = MakeTree();
    tree.root.entity->SetActive(true);

    for (Entity* entity : {tree.root.entity, tree.child.entity, tree.grandchild.entity, tree.second.entity}) {
        EXPECT_TRUE(entity->IsActive());
        // The pass must leave no activation state behind, or later changes to the entity would be
        // refused.
        EXPECT_EQ(entity->GetActivationState(), 0u);
    }
    // Queued children first, depth first; awakened bucket by bucket (early before late).
    EXPECT_EQ(CallLog(), Calls({{tree.grandchild.early, LoadedActivated},
                                {tree.child.early, LoadedActivated},
                                {tree.second.early, LoadedActivated},
                                {tree.root.early, LoadedActivated},
                                {tree.grandchild.late, LoadedActivated},
                                {tree.child.late, LoadedActivated},
                                {tree.second.late, LoadedActivated},
                                {tree.root.late, LoadedActivated}}));
    // Each joined the end of its list as its components were queued.
    EXPECT_EQ(Untagged(), (std::vector<Entity*>{tree.grandchild.entity, tree.child.entity, tree.root.entity}));
    // This entity has tag 7, so it is found by its tag and is missing from the untagged list
    // above.
    EXPECT_EQ(FindActiveEntityWithTag(7), tree.second.entity);

    // Already active: nothing more.
    CallLog().clear();
    tree.root.entity->Activate();
    EXPECT_TRUE(CallLog().empty());
}

TEST_F(ActivationPassTest, DeactivatingTellsTheComponentsAndLeavesTheLists)
{
    Tree tree = MakeTree();
    tree.root.entity->Activate();
    CallLog().clear();

    tree.child.entity->Deactivate(DeactivateMode::EntityDeactivated);
    // Children are told before their parent, as in activation, but within an entity the components
    // hear in list order, late before early, not in bucket order.
    EXPECT_EQ(CallLog(), Calls({{tree.grandchild.late, -1},
                                {tree.grandchild.early, -1},
                                {tree.child.late, -1},
                                {tree.child.early, -1}}));
    EXPECT_FALSE(tree.child.entity->IsActiveSelf());
    // A descendant keeps its own flag and only its answer changes, which is what lets it come back
    // when the child is reactivated.
    EXPECT_TRUE(tree.grandchild.entity->IsActiveSelf());
    EXPECT_FALSE(tree.grandchild.entity->IsActive());
    EXPECT_FALSE(tree.child.entity->IsInActiveList());
    EXPECT_FALSE(tree.grandchild.entity->IsInActiveList());
    EXPECT_EQ(Untagged(), (std::vector<Entity*>{tree.root.entity}));

    // Reactivated: back at the end of the list.
    tree.child.entity->SetActive(true);
    // The root kept its place; the grandchild joins before the child because children are handled
    // first.
    EXPECT_EQ(Untagged(), (std::vector<Entity*>{tree.root.entity, tree.grandchild.entity, tree.child.entity}));
}

TEST_F(ActivationPassTest, DeactivatingAnEntityInactiveInTheHierarchyOnlyClearsItsFlag)
{
    Tree tree = MakeTree();
    // The child is already inactive through its root, so there is no change for its components to
    // hear about.
    tree.child.entity->Deactivate(DeactivateMode::EntityDeactivated);
    EXPECT_FALSE(tree.child.entity->IsActiveSelf());
    EXPECT_TRUE(CallLog().empty());

    // The root's activation now stops below the child.
    tree.root.entity->Activate();
    EXPECT_FALSE(tree.child.entity->IsActive());
    EXPECT_FALSE(tree.grandchild.entity->IsActive());
    // The second child's own flag is untouched, so the root's activation reaches it.
    EXPECT_TRUE(tree.second.entity->IsActive());
}

TEST_F(ActivationPassTest, SetActiveRecursivelySetsEveryOwnFlagInOnePass)
{
    Tree tree = MakeTree();
    tree.root.entity->Activate();
    // Unlike Deactivate, this clears the own flags of the descendants too, so activating the root
    // again would not bring them back by itself.
    tree.root.entity->SetActiveRecursively(false);
    for (Entity* entity : {tree.root.entity, tree.child.entity, tree.grandchild.entity, tree.second.entity}) {
        EXPECT_FALSE(entity->IsActiveSelf());
        EXPECT_FALSE(entity->IsActive());
    }
    CallLog().clear();
    tree.child.entity->SetActiveRecursively(true);
    EXPECT_TRUE(tree.child.entity->IsActiveSelf());
    EXPECT_TRUE(tree.grandchild.entity->IsActiveSelf());
    EXPECT_FALSE(tree.grandchild.entity->IsActive());  // the root is still off
    EXPECT_FALSE(tree.root.entity->IsActiveSelf());
    // Own flags were set on the child and the grandchild, but nobody's resulting state changed
    // below the inactive root, so no component is called.
    EXPECT_TRUE(CallLog().empty());
}

TEST_F(ActivationPassTest, AChangeAskedDuringTheDeactivationOfTheSameEntityIsRefused)
{
    Tree tree = MakeTree();
    tree.root.entity->Activate();
    CallLog().clear();
    // The hook runs in the middle of the child's own deactivation and asks for the opposite change
    // on the same entity.
    tree.child.late->onDeactivate = [&] { tree.child.entity->SetActive(true); };

    ReportCapture capture;
    tree.child.entity->SetActive(false);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Reports()[0].mode, ReportMode::Error);
    // The deactivation completed: both components of the child heard of it.
    EXPECT_EQ(CallLog(), Calls({{tree.grandchild.late, -1},
                                {tree.grandchild.early, -1},
                                {tree.child.late, -1},
                                {tree.child.early, -1}}));
    EXPECT_FALSE(tree.child.entity->IsActiveSelf());
    EXPECT_FALSE(tree.child.entity->IsActive());
    EXPECT_FALSE(tree.child.entity->IsInActiveList());
    // The refused request must not leave the entity marked as changing.
    EXPECT_EQ(tree.child.entity->GetActivationState(), 0u);
}

TEST_F(ActivationPassTest, AParentBeingChangedKeepsItsStateForThatPass)
{
    // A component below asks for a new pass from the entity whose change is running.
    Tree tree = MakeTree();
    tree.root.entity->Activate();
    CallLog().clear();
    // The grandchild is told first, while the child's change is still under way, so this refresh
    // arrives in the middle of that change.
    tree.grandchild.late->onDeactivate = [&] { tree.child.entity->RefreshActivation(); };

    ReportCapture capture;
    tree.child.entity->Deactivate(DeactivateMode::EntityDeactivated);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_FALSE(tree.child.entity->IsActive());
    EXPECT_FALSE(tree.child.entity->IsInActiveList());
    // Two components on each of two entities: the refused refresh neither repeats nor drops a
    // call.
    EXPECT_EQ(CallLog().size(), 4u);
}

TEST_F(ActivationPassTest, ActivatingAnEntityBeingDestroyedReportsAndChangesNothing)
{
    Tree tree = MakeTree();
    // Only the state is set; nothing is really destroyed, so the entity can still be examined
    // after the refusal.
    EntityTestAccess::SetActivationState(*tree.root.entity, Entity::BeingDestroyed);
    ReportCapture capture;
    tree.root.entity->Activate();
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_FALSE(tree.root.entity->IsActiveSelf());
    EXPECT_FALSE(tree.child.entity->IsActive());
    EXPECT_TRUE(CallLog().empty());
    // Restored so that the fixture's tear-down meets an ordinary entity.
    EntityTestAccess::SetActivationState(*tree.root.entity, 0);
}

TEST_F(ActivationPassTest, RefreshActivationWaitsUntilSomebodyAsked)
{
    Node node = MakeNode("Fresh", nullptr, true);
    EntityTestAccess::SetActiveSelf(*node.entity, true);  // cache unknown again
    CallLog().clear();
    node.entity->RefreshActivation();
    // Nobody has asked for the state since the cache was reset, so the refresh leaves it unknown
    // and does not work it out.
    EXPECT_EQ(node.entity->GetActiveCache(), Entity::ActiveCacheUnknown);
    EXPECT_TRUE(CallLog().empty());

    // This question fills the cache, so the next refresh has a known state to compare with.
    EXPECT_TRUE(node.entity->IsActive());
    node.entity->RefreshActivation();  // unchanged state: no component hears of it
    EXPECT_TRUE(CallLog().empty());
}

TEST_F(ActivationPassTest, AParentChangeRefreshesTheActiveState)
{
    Tree tree = MakeTree();
    Node loose = MakeNode("Loose", nullptr, true);
    EXPECT_TRUE(loose.entity->IsActive());
    CallLog().clear();

    // The own flag of the moved entity stays on; it turns inactive only because the new parent
    // chain ends in the inactive root.
    ASSERT_TRUE(Transform::SetParent(loose.transform, tree.child.transform, 0));
    EXPECT_FALSE(loose.entity->IsActive());
    EXPECT_FALSE(loose.entity->IsInActiveList());
    EXPECT_EQ(CallLog(), Calls({{loose.late, -1}, {loose.early, -1}}));

    CallLog().clear();
    tree.root.entity->Activate();
    EXPECT_TRUE(loose.entity->IsActive());
    // The pass also wakes the rest of the tree, so only the calls for this recorder are counted.
    // Exactly one shows that the moved entity was queued once, under its new parent.
    EXPECT_EQ(std::count(CallLog().begin(), CallLog().end(), std::pair<Component*, int32_t>{loose.late, LoadedActivated}),
              1);

    CallLog().clear();
    ASSERT_TRUE(Transform::SetParent(loose.transform, nullptr, 0));  // still active: nobody is told
    EXPECT_TRUE(loose.entity->IsActive());
    EXPECT_TRUE(CallLog().empty());
}
