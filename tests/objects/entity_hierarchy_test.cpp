// Entity operations over the transform tree: the single-transform rule after reading,
// collecting components below an entity and finding them above it, and the hierarchy path.

#include <gtest/gtest.h>

#include <vector>

#include "objects/entity.h"
#include "tests/objects/transform/transform_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Copies into a standard vector so that gtest can compare and print the whole sequence, order
// included.
std::vector<Component*> ToVector(const DynamicArray<Component*>& array)
{
    return std::vector<Component*>(array.begin(), array.end());
}

}  // namespace

class EntityHierarchyTest : public TransformTest {
protected:
    // root ("Root") > a ("A") > b ("B"); root > c ("C"). Each entity: Transform, Probe.
    struct Tree {
        Transform *root, *a, *b, *c;
    };
    // Creation order fixes sibling order: A is made before C, so a depth-first walk gives root, a,
    // b, c.
    static Tree MakeTree()
    {
        Tree tree;
        tree.root = MakeTransform("Root");
        tree.a = MakeTransform("A", tree.root);
        tree.b = MakeTransform("B", tree.a);
        tree.c = MakeTransform("C", tree.root);
        return tree;
    }
    // Relies on the entity listing its Transform at index 0 and its Probe at index 1; a test that
    // rearranges the list has to take the pointer beforehand.
    static Component* ProbeOf(Transform* transform) { return transform->GetEntity()->GetComponentAtIndex(1); }
};

TEST_F(EntityHierarchyTest, CollectingWalksTheSubtreeDepthFirst)
{
    Tree tree = MakeTree();
    DynamicArray<Component*> found(LabelTempArray);
    tree.root->GetEntity()->CollectComponentsOfClassIdInHierarchy(Probe::PersistentId, found);
    EXPECT_EQ(ToVector(found),
              (std::vector<Component*>{ProbeOf(tree.root), ProbeOf(tree.a), ProbeOf(tree.b), ProbeOf(tree.c)}));

    // An inactive entity is skipped, but its children are still visited.
    tree.a->GetEntity()->Deactivate(DeactivateMode::EntityDeactivated);
    // B's own switch is on again, yet B is missing from the result below, because its parent A is
    // still inactive. The filter goes by activity in the hierarchy, not by the entity's own
    // switch.
    EntityTestAccess::SetActiveSelf(*tree.b->GetEntity(), true);
    found.Resize(0);
    tree.root->GetEntity()->CollectComponentsInHierarchy(false, Probe::typeRecord, found);
    EXPECT_EQ(ToVector(found), (std::vector<Component*>{ProbeOf(tree.root), ProbeOf(tree.c)}));
    found.Resize(0);
    // With true as the first argument the inactive entities A and B count too, so the result is
    // the whole tree.
    tree.root->GetEntity()->CollectComponentsInHierarchy(true, Transform::typeRecord, found);
    EXPECT_EQ(ToVector(found), (std::vector<Component*>{tree.root, tree.a, tree.b, tree.c}));
}

TEST_F(EntityHierarchyTest, GetComponentInParentsLooksUpToTheRoot)
{
    Tree tree = MakeTree();
    Entity* leaf = tree.b->GetEntity();
    ProbeChild* high = AddComponent<ProbeChild>(tree.root->GetEntity());
    EXPECT_EQ(leaf->GetComponentInParents(Probe::PersistentId), ProbeOf(tree.b));
    // The search starts at the leaf itself, which is why its own Probe won above. Neither the leaf
    // nor A has a ProbeChild, so this one climbs two levels to the root.
    EXPECT_EQ(leaf->GetComponentInParents(ProbeChild::PersistentId), high);
    EXPECT_EQ(leaf->GetComponentInParentsExact(ProbeChild::PersistentId), high);
    EXPECT_EQ(leaf->GetComponentInParentsExact(Component::PersistentId), nullptr);  // none exactly Component
    EXPECT_EQ(leaf->GetComponentInParents(Quiet::PersistentId), nullptr);
    EXPECT_EQ(leaf->GetComponentInParents(99999), nullptr);
}

TEST_F(EntityHierarchyTest, TransformOfObjectAndHierarchyTexts)
{
    Tree tree = MakeTree();
    Entity* leaf = tree.b->GetEntity();
    Quiet* detached = MakeComponent<Quiet>();
    EXPECT_EQ(GetTransformOfObject(leaf), tree.b);
    EXPECT_EQ(GetTransformOfObject(ProbeOf(tree.b)), tree.b);
    EXPECT_EQ(GetTransformOfObject(detached), nullptr);
    EXPECT_EQ(GetTransformOfObject(nullptr), nullptr);

    EXPECT_EQ(Entity::GetHierarchyPath(leaf), "Root/A/B");
    EXPECT_EQ(Entity::GetHierarchyPath(ProbeOf(tree.c)), "Root/C");
    EXPECT_EQ(Entity::GetHierarchyPath(detached), "");
    EXPECT_EQ(Entity::GetHierarchyPath(nullptr), "");
    const CoreString note = Entity::GetHierarchyNote(leaf);
    // The note is the path with 22 characters before it and one after it; 8 is the length of
    // Root/A/B, so the total is 31.
    EXPECT_EQ(note.size(), 22u + 8u + 1u);
    EXPECT_EQ(note.substr(22, 8), "Root/A/B");
    EXPECT_EQ(Entity::GetHierarchyNote(detached), "");
}

TEST_F(EntityHierarchyTest, ASecondTransformIsMergedIntoTheFirst)
{
    Tree tree = MakeTree();
    Entity* entity = tree.c->GetEntity();
    // A second transform with a child of its own; the list reads probe, first, second.
    Transform* second = MakeComponent<Transform>();
    second->Reset();
    Transform* orphanChild = MakeTransform("Orphan");
    // Orphan is detached before being linked by hand, and both directions of the link, the child
    // list and the parent pointer, are set before the hierarchy is rebuilt from second.
    Transform::ReleaseHierarchy(orphanChild);
    TransformTestAccess::Children(*second).PushBack(orphanChild);
    TransformTestAccess::SetParent(*orphanChild, second);
    Transform::RebuildHierarchy(second);
    Component* probe = ProbeOf(tree.c);
    // Dropping index 0 leaves the probe alone; the two additions then give probe, tree.c, second,
    // so tree.c is the first transform and the one that is kept.
    EntityTestAccess::DropPair(*entity, 0);
    EntityTestAccess::AppendPair(*entity, tree.c, static_cast<int32_t>(Transform::typeRecord.classIndex));
    entity->AddComponentRaw(second);
    // The id is read now because second is destroyed by the check, after which its pointer must
    // not be used.
    const int32_t secondId = second->GetInstanceId();

    ReportCapture reports;
    entity->CheckConsistency();
    EXPECT_EQ(reports.CountContaining({"exactly one Transform"}), 1u);
    ASSERT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), static_cast<Component*>(tree.c));
    EXPECT_EQ(entity->GetComponentAtIndex(1), probe);
    EXPECT_FALSE(IsObjectAvailable(secondId));  // destroyed
    // The child of the merged transform is handed over with both link directions updated, while
    // tree.c keeps its own parent.
    ASSERT_EQ(tree.c->GetChildCount(), 1u);
    EXPECT_EQ(tree.c->GetChild(0), orphanChild);
    EXPECT_EQ(orphanChild->GetParent(), tree.c);
    EXPECT_EQ(tree.c->GetParent(), tree.root);
    ExpectListMatchesTree(tree.root);
}

TEST_F(EntityHierarchyTest, AnEntityWithoutTransformGetsOneFirst)
{
    Entity* entity = MakeEntity("Bare");
    Probe* probe = AddComponent(entity);
    ReportCapture reports;
    entity->CheckConsistency();
    // A missing transform costs two reports: one for the absence, then one for the wrong count.
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.CountContaining({"no Transform"}), 1u);
    EXPECT_EQ(reports.CountContaining({"exactly one Transform"}), 1u);
    EXPECT_NE(reports.Reports()[0].text.find("no Transform"), std::string::npos);  // missing first, then the count
    ASSERT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), static_cast<Component*>(entity->GetTransform()));
    EXPECT_EQ(entity->GetComponentAtIndex(1), probe);
}

TEST_F(EntityHierarchyTest, APersistentEntityWithTwoTransformsIsLeftAlone)
{
    Transform* first = MakeTransform("Stored");
    Entity* entity = first->GetEntity();
    Transform* second = MakeComponent<Transform>();
    second->Reset();
    entity->AddComponentRaw(second);
    entity->SetPersistent(true);
    ReportCapture reports;
    entity->CheckConsistency();
    // The count is reported but nothing is merged: the list still holds the first transform, its
    // probe and second.
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(entity->GetComponentCount(), 3u);
    EXPECT_EQ(entity->GetComponentAtIndex(2), static_cast<Component*>(second));
    entity->SetPersistent(false);
}

TEST_F(EntityHierarchyTest, TheKeptTransformTakesTheMergedOnesPlaceUnderItsParent)
{
    FakeSceneManager scenes;
    scenes.Install();
    Tree tree = MakeTree();
    // The entity of c gets a loose root transform listed first; c, under the root, is merged
    // into it, so the loose one takes c's place as the root's second child and leaves the
    // scene's root list.
    Entity* entity = tree.c->GetEntity();
    Transform* loose = MakeComponent<Transform>();
    loose->Reset();
    Transform* extraChild = MakeTransform("Extra", tree.root);
    // The root's children now read A, C, Extra. With a sibling after C, taking C's place (index 1)
    // can be told apart from being appended at the end.
    Transform::SetSiblingIndex(extraChild, -1, false);
    // The list becomes probe, loose, tree.c, which makes loose the first transform and so the
    // survivor.
    EntityTestAccess::DropPair(*entity, 0);
    entity->AddComponentRaw(loose);
    EntityTestAccess::AppendPair(*entity, tree.c, static_cast<int32_t>(Transform::typeRecord.classIndex));
    // Puts loose into the scene's root list, so its later removal from that list can be observed.
    loose->OnLoaded(LoadMode::MadeByCode);
    ASSERT_TRUE(loose->IsInSceneList());

    ReportCapture reports;
    // The result is false although the merge has been carried out, so false here does not mean
    // that the list is still wrong.
    EXPECT_FALSE(entity->EnsureSingleTransform(false, false));
    ASSERT_EQ(tree.root->GetChildCount(), 3u);
    EXPECT_EQ(tree.root->GetChild(1), loose);
    EXPECT_EQ(tree.root->GetChild(2), extraChild);
    EXPECT_EQ(loose->GetParent(), tree.root);
    EXPECT_FALSE(loose->IsInSceneList());
    EXPECT_EQ(scenes.active.Roots(), (std::vector<Transform*>{tree.root}));
    EXPECT_EQ(entity->GetComponentAtIndex(0), static_cast<Component*>(loose));
    ExpectListMatchesTree(tree.root);
}
