// Cloning objects and entity hierarchies: the structural copy of entities and transform
// trees, the data pass and its reference redirection, the awakening, the instantiate forms
// and the refusals that leave nothing half-built.

#include "serialize/object_cloning.h"

#include <gtest/gtest.h>

#include <string>

#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/clone_map.h"
#include "serialize/object_cloning_slots.h"
#include "tests/serialize/object_cloning_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// root (carrier) with children a (grandchild a1) and b.
struct SmallTree {
    Transform* root;
    Transform* a;
    Transform* a1;
    Transform* b;
    // Sits on the root's entity, so a clone of the whole tree carries it along, while a clone that
    // starts at `a` leaves it out.
    Carrier* carrier;
};

// Adds a ready-made four-node tree and a way to read a tree's shape as a list of names to the
// cloning fixture. Most tests run in two stages: CloneObject builds the clones and fills the map,
// then FinishClones awakens what the map holds.
class CloneTreeTest : public ObjectCloningTest {
protected:
    SmallTree MakeSmallTree()
    {
        SmallTree tree{};
        tree.root = MakeTransform("Root");
        tree.a = MakeTransform("A", tree.root);
        tree.a1 = MakeTransform("A1", tree.a);
        tree.b = MakeTransform("B", tree.root);
        tree.carrier = AddComponent<Carrier>(tree.root->GetEntity());
        // A value other than the default 0, so that a clone whose fields were never transferred is
        // noticed.
        tree.carrier->value = 17;
        tree.a->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        // Building the tree may already have sent messages and awakened components. Both logs are
        // cleared last, so what a test finds in them comes from its own steps.
        HandlerLog().clear();
        CloneCalls().clear();
        return tree;
    }

    // Lists the entity names in depth-first order, a parent before its children. The small tree
    // gives Root, A, A1, B, so one comparison checks names, nesting order and node count together.
    static std::vector<std::string> Names(Transform* root)
    {
        std::vector<Transform*> transforms;
        DepthFirst(root, transforms);
        std::vector<std::string> names;
        for (Transform* transform : transforms)
            names.emplace_back(transform->GetEntity()->GetName());
        return names;
    }
};

TEST_F(CloneTreeTest, CloningAComponentClonesItsEntityAndTheWholeSubtreeAndAnswersTheComponentsClone)
{
    const SmallTree tree = MakeSmallTree();
    CloneMap map;
    NativeObject* result = CloneObject(tree.carrier, nullptr, map);
    ASSERT_NE(result, nullptr);
    // The exact class is asserted before the static_cast below, which does no check of its own at
    // run time.
    ASSERT_EQ(result->GetTypeRecord(), &Carrier::typeRecord);
    Carrier* clone = static_cast<Carrier*>(result);
    EXPECT_NE(clone, tree.carrier);
    EXPECT_EQ(clone->value, 17);

    Entity* cloneEntity = clone->GetEntity();
    ASSERT_NE(cloneEntity, nullptr);
    EXPECT_NE(cloneEntity, tree.root->GetEntity());
    ASSERT_EQ(cloneEntity->GetComponentCount(), tree.root->GetEntity()->GetComponentCount());
    // The clone must keep the order of the components, and each must point back to the cloned
    // entity. A component still naming the source entity would fail the second check.
    for (uint32_t i = 0; i < cloneEntity->GetComponentCount(); ++i) {
        EXPECT_EQ(cloneEntity->GetComponentPair(i).classIndex, tree.root->GetEntity()->GetComponentPair(i).classIndex);
        EXPECT_EQ(cloneEntity->GetComponentAtIndex(i)->GetEntity(), cloneEntity);
    }
    Transform* cloneRoot = cloneEntity->GetTransform();
    EXPECT_EQ(Names(cloneRoot), (std::vector<std::string>{"Root", "A", "A1", "B"}));
    EXPECT_EQ(cloneRoot->GetParent(), nullptr);
    // A clone without a parent gets a hierarchy of its own and is its first node, at index 0.
    // Sharing the source's hierarchy would tie the two trees together.
    EXPECT_NE(cloneRoot->GetNodeRef().hierarchy, tree.root->GetNodeRef().hierarchy);
    EXPECT_EQ(cloneRoot->GetNodeRef().index, 0);
    ExpectListMatchesTree(cloneRoot);
    ExpectNear(cloneRoot->GetChild(0)->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    // 4 entities with a transform and a probe each, and the carrier.
    EXPECT_EQ(map.Size(), 13u);
    // The source tree is untouched.
    EXPECT_EQ(tree.root->GetChildCount(), 2u);
    ExpectListMatchesTree(tree.root);
    FinishClones(result, map);
}

TEST_F(CloneTreeTest, ReferencesInsideTheClonedSetNameTheClonesAndOthersKeepTheirTarget)
{
    const SmallTree tree = MakeSmallTree();
    Transform* outside = MakeTransform("Outside");
    // One reference of each kind: `first` names an entity inside the subtree about to be cloned,
    // `second` a transform in a separate tree that is not cloned.
    tree.carrier->first.instanceId = tree.a1->GetEntity()->GetInstanceId();
    tree.carrier->second.instanceId = outside->GetInstanceId();

    CloneMap map;
    Entity* cloneEntity = static_cast<Entity*>(CloneObject(tree.root->GetEntity(), nullptr, map));
    ASSERT_NE(cloneEntity, nullptr);
    Carrier* clone = ComponentOf<Carrier>(cloneEntity->GetTransform());
    // Child 0 of the root is A and child 0 of A is A1, so this walks to the counterpart of the
    // entity that `first` named in the source.
    Entity* cloneA1 = cloneEntity->GetTransform()->GetChild(0)->GetChild(0)->GetEntity();
    EXPECT_EQ(clone->first.instanceId, cloneA1->GetInstanceId());
    EXPECT_EQ(clone->second.instanceId, outside->GetInstanceId());
    // The source keeps its references.
    EXPECT_EQ(tree.carrier->first.instanceId, tree.a1->GetEntity()->GetInstanceId());
    FinishClones(clone, map);
}

TEST_F(CloneTreeTest, ASelfReferenceOfASingleObjectNamesTheClone)
{
    LooseCarrier* source = MakeComponent<LooseCarrier>();
    source->value = 5;
    // The reference holds the source's own id. If it were copied without redirection, the clone
    // would point at the source instead of at itself.
    source->first.instanceId = source->GetInstanceId();
    CloneMap map;
    LooseCarrier* clone = static_cast<LooseCarrier*>(CloneObject(source, nullptr, map));
    ASSERT_NE(clone, nullptr);
    // LooseCarrier is neither an entity nor a component, so no entity or subtree comes with it and
    // the map holds a single pair.
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(clone->value, 5);
    EXPECT_EQ(clone->first.instanceId, clone->GetInstanceId());
    // A reference that was never set stays 0; the redirection must not turn it into a reference to
    // something.
    EXPECT_EQ(clone->second.instanceId, 0);
    EXPECT_EQ(FinishClones(clone, map), clone);
    // Calls are filtered by the clone's id, and comparing with a one-element list checks both the
    // mode and that OnLoaded ran exactly once.
    EXPECT_EQ(CallsOf(clone, "loaded"), std::vector<uint32_t>{uint32_t(LoadMode::MadeByCode)});
}

TEST_F(CloneTreeTest, TheDataPassSkipsExactlyEntitiesAndTransformsAndRunsWithTheCloneFlags)
{
    Transform* root = MakeTransform("Root");
    Entity* derivedEntity = MakeEntity("Derived");
    // The derived transform is put on its entity by hand: created, reset, attached, and only then
    // is the entity loaded and the transform parented under the root.
    CarrierTransform* derived = MakeComponent<CarrierTransform>();
    derived->Reset();
    derivedEntity->AddComponentInternal(derived);
    derivedEntity->OnLoaded(LoadMode::MadeByCode);
    Transform::SetParent(derived, root, 0);
    Carrier* carrier = AddComponent<Carrier>(root->GetEntity());
    // The set-up above calls OnLoaded, which CarrierTransform may log, so the log is emptied
    // before the clone.
    CloneCalls().clear();

    ReportCapture reports;
    CloneMap map;
    ASSERT_NE(CloneObject(root, nullptr, map), nullptr);
    EXPECT_EQ(reports.Count(), 0u);
    // A class derived from Transform goes through the data pass like any component.
    EXPECT_EQ(CallsOf(carrier, "write"), std::vector<uint32_t>{CloneWriteFlags});
    // Being a Transform by inheritance is not enough to be skipped. If it were, the value and
    // references that CarrierTransform adds would be lost in the clone.
    EXPECT_EQ(CallsOf(derived, "write"), std::vector<uint32_t>{CloneWriteFlags});
    // The map is searched by the id of the source and answers its clone. The write is logged under
    // the source's id, the read and the remap under the clone's.
    const NativeObject* carrierClone = map.Find(carrier->GetInstanceId());
    const NativeObject* derivedClone = map.Find(derived->GetInstanceId());
    EXPECT_EQ(CallsOf(carrierClone, "read"), std::vector<uint32_t>{0x10004000u});
    EXPECT_EQ(CallsOf(derivedClone, "read"), std::vector<uint32_t>{0x10004000u});
    // The remap run receives 0x4000 without the 0x10000000 that the read run has as well.
    EXPECT_EQ(CallsOf(carrierClone, "remap"), std::vector<uint32_t>{0x4000u});
    FinishClones(nullptr, map);
}

// Records every stream write an entity or a plain transform would make during a clone.
std::vector<const NativeObject*>& StructureWrites()
{
    // The recording routines are plain functions and cannot capture a list from the test, so they
    // reach this one through a function-local static.
    static std::vector<const NativeObject*> writes;
    return writes;
}
template <class T>
void RecordWrite(NativeObject& object, StreamWriteTransfer& context)
{
    // Records first and then runs the class's normal routine, so the write itself goes on as it
    // would without the recording.
    StructureWrites().push_back(&object);
    ClassTransferRoutines<T>::routines.write(object, context);
}

TEST_F(CloneTreeTest, EntitiesAndPlainTransformsAreNeverWrittenByTheDataPass)
{
    const SmallTree tree = MakeSmallTree();
    // Static tables stay at the same address after the test body ends. They are filled by
    // assignment below, not by an initializer, which would run only the first time.
    static NativeObject::TransferRoutines entity;
    static NativeObject::TransferRoutines transform;
    entity = ClassTransferRoutines<Entity>::routines;
    transform = ClassTransferRoutines<Transform>::routines;
    // Only the write entry is replaced; the others stay as copied from the class's own table.
    entity.write = &RecordWrite<Entity>;
    transform.write = &RecordWrite<Transform>;
    ClassTransferTable::Register(Entity::typeRecord, entity);
    ClassTransferTable::Register(Transform::typeRecord, transform);
    // The list outlives a single run of the test, so it is emptied before the clone.
    StructureWrites().clear();

    CloneMap map;
    ASSERT_NE(CloneObject(tree.root, nullptr, map), nullptr);
    EXPECT_TRUE(StructureWrites().empty());
    FinishClones(nullptr, map);
}

TEST_F(CloneTreeTest, AClonedTransformAnswersItsEntitysTransformAndEveryCloneIsAwakenedOnce)
{
    const SmallTree tree = MakeSmallTree();
    FakeSceneManager scenes;
    scenes.Install();

    CloneMap map;
    NativeObject* clone = CloneObject(tree.root, nullptr, map);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetTypeRecord(), &Transform::typeRecord);
    Transform* cloneRoot = static_cast<Transform*>(clone);
    // Between the two stages the clone exists with its structure but is not yet active.
    // FinishClones is what puts it in the active list and the scene list.
    EXPECT_FALSE(cloneRoot->GetEntity()->IsInActiveList());
    // As code between the clone and its awakening may leave them.
    for (const CloneMapPair& pair : map)
        pair.clone->SetHandlingFlags(NativeObject::HandlingNeverCollected);

    EXPECT_EQ(FinishClones(clone, map), cloneRoot);
    // Awakening must clear the handling flags of every clone in the map, not just those of the
    // object it answers.
    for (const CloneMapPair& pair : map)
        EXPECT_EQ(pair.clone->GetHandlingFlags(), 0u);
    EXPECT_TRUE(cloneRoot->GetEntity()->IsInActiveList());
    EXPECT_TRUE(cloneRoot->IsInSceneList());
    const Carrier* carrierClone = ComponentOf<Carrier>(cloneRoot);
    EXPECT_EQ(CallsOf(carrierClone, "loaded"), std::vector<uint32_t>{uint32_t(LoadMode::MadeByCode)});
    // Load-bucket order: entities, then transforms, then the other components.
    EXPECT_TRUE(carrierClone->entityAwakeFirst);
    EXPECT_TRUE(carrierClone->transformAwakeFirst);
    // Visits the clones of Root, A and A1. Equality with a one-element list fails both for a
    // missing and for a repeated awakening.
    for (Transform* transform : {cloneRoot, cloneRoot->GetChild(0), cloneRoot->GetChild(0)->GetChild(0)})
        EXPECT_EQ(ComponentOf<Probe>(transform)->onLoadedModes, std::vector<LoadMode>{LoadMode::MadeByCode});
}

TEST_F(CloneTreeTest, ClonedTransformsReadAsChangedToThePollFlag)
{
    const SmallTree tree = MakeSmallTree();
    // All four source flags are lowered first, so a raised flag on a clone cannot have been copied
    // from its source.
    for (Transform* transform : {tree.root, tree.a, tree.a1, tree.b})
        Transform::SetPollFlag(transform, false);
    // Runs once for a clone with a hierarchy of its own and once for a clone added to the source's
    // tree under B. The cast gives both list elements the same type, without which the list type
    // cannot be deduced.
    for (Transform* parent : {static_cast<Transform*>(nullptr), tree.b}) {
        CloneMap map;
        Transform* clone = static_cast<Transform*>(CloneObject(tree.a, parent, map));
        ASSERT_NE(clone, nullptr);
        EXPECT_TRUE(Transform::GetPollFlag(clone));
        EXPECT_TRUE(Transform::GetPollFlag(clone->GetChild(0)));
        // Cloning must not raise the flags of the source, even in the second round, where the
        // clone joins the same tree.
        EXPECT_FALSE(Transform::GetPollFlag(tree.a));
        EXPECT_FALSE(Transform::GetPollFlag(tree.a1));
        FinishClones(clone, map);
    }
}

// ---- Clones under a parent ------------------------------------------------------------------------

TEST_F(CloneTreeTest, ACloneUnderAParentIsItsLastChildWithItsNodesAfterTheParentsLastDescendant)
{
    const SmallTree tree = MakeSmallTree();
    // Builds Other with the children Parent and After the parent, and a child and grandchild below
    // Parent. The clone's nodes therefore have to go into the middle of the list, not at its end.
    Transform* other = MakeTransform("Other");
    Transform* parent = MakeTransform("Parent", other);
    MakeTransform("Existing child", parent);
    MakeTransform("Existing grandchild", parent->GetChild(0));
    MakeTransform("After the parent", other);
    HandlerLog().clear();

    // The last argument selects the pose to keep: 0 the local one, 1 the world one.
    NativeObject* result = InstantiateObjectUnder(tree.a, parent, 0);
    ASSERT_NE(result, nullptr);
    Transform* clone = static_cast<Transform*>(result);
    ASSERT_EQ(parent->GetChildCount(), 2u);
    EXPECT_EQ(parent->GetChild(1), clone);
    EXPECT_EQ(clone->GetParent(), parent);
    // Only the top clone gets the suffix; the entities below it keep their names.
    EXPECT_STREQ(clone->GetEntity()->GetName(), (std::string("A") + CloneNameSuffix).c_str());
    EXPECT_STREQ(clone->GetChild(0)->GetEntity()->GetName(), "A1");
    ExpectListMatchesTree(other);
    EXPECT_EQ(Names(other), (std::vector<std::string>{"Other", "Parent", "Existing child", "Existing grandchild",
                                                      "A (copy)", "A1", "After the parent"}));
    // Placed by local pose, the default: the clone's local position is the source's.
    ExpectNear(clone->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));

    // Exactly one message is expected, to the parent that gained a child. Linking A1 under A
    // inside the clone sends none, and Other, whose direct children are the same, receives none.
    size_t childrenChanged = 0;
    for (const HandlerCall& call : HandlerLog()) {
        if (call.messageId == TransformChildrenChangedMessage.id) {
            EXPECT_EQ(call.receiver, ComponentOf<Probe>(parent));
            ++childrenChanged;
        }
    }
    EXPECT_EQ(childrenChanged, 1u);
}

TEST_F(CloneTreeTest, ACloneUnderItsOwnDescendantGrowsTheSharedTreeAndKeepsItConsistent)
{
    const SmallTree tree = MakeSmallTree();
    // A capacity of four leaves no room beside the four source nodes, so adding the four clones
    // forces the node storage to grow while the source is part of that storage.
    Transform::SetTreeCapacity(tree.root, 4);
    CloneMap map;
    // The source contains its own target parent. The copy has to stop at the four nodes present at
    // the start; following the growing tree would clone the clones.
    Transform* clone = static_cast<Transform*>(CloneObject(tree.root, tree.a1, map));
    ASSERT_NE(clone, nullptr);
    FinishClones(clone, map);
    EXPECT_EQ(tree.a1->GetChild(0), clone);
    // The clone hangs under A1, so its four nodes follow A1 directly. The first B is the clone's,
    // the second the source's.
    EXPECT_EQ(Names(tree.root), (std::vector<std::string>{"Root", "A", "A1", "Root", "A", "A1", "B", "B"}));
    EXPECT_GE(Transform::GetTreeCapacity(tree.root), 8u);
    ExpectListMatchesTree(tree.root);
}

TEST_F(CloneTreeTest, WorldPoseAndPlacementFormsPositionTheClone)
{
    const SmallTree tree = MakeSmallTree();
    Transform* parent = MakeTransform("Parent");
    parent->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // Read before any cloning, as the value a clone placed by world pose must reproduce.
    const Vector3f sourceWorld = tree.a->GetPosition();

    // The parent stands at x = 10, so a clone that kept its local pose instead would end up away
    // from the source.
    Transform* kept = static_cast<Transform*>(InstantiateObjectUnder(tree.a, parent, 1));
    ASSERT_NE(kept, nullptr);
    ExpectNear(kept->GetPosition(), sourceWorld);

    // 0.70710678 is both the sine and the cosine of 45 degrees, half the turn, which gives a
    // quaternion of unit length.
    const Quaternionf quarterTurn = Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    Transform* placed = static_cast<Transform*>(
        InstantiateObjectAt(tree.a, parent, Vector3f(4.0f, 5.0f, 6.0f), quarterTurn));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetParent(), parent);
    // The requested position is in world space: taken relative to the parent, its x would come out
    // as 14.
    ExpectNear(placed->GetPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    ExpectSameRotation(placed->GetRotation(), quarterTurn);

    // Without a parent the placement form makes a root.
    Transform* root = static_cast<Transform*>(InstantiateObjectAt(tree.a, nullptr, Vector3f(-1.0f, 0.0f, 0.0f),
                                                                  Quaternionf::Identity()));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    ExpectNear(root->GetPosition(), Vector3f(-1.0f, 0.0f, 0.0f));
}

TEST_F(CloneTreeTest, InstantiatingAnEntityNamesTheCloneAndAnswersTheCloneEntity)
{
    const SmallTree tree = MakeSmallTree();
    NativeObject* clone = InstantiateObject(tree.root->GetEntity());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetTypeRecord(), &Entity::typeRecord);
    EXPECT_STREQ(clone->GetName(), "Root (copy)");
    // The suffix goes on the clone alone; the source keeps its name.
    EXPECT_STREQ(tree.root->GetEntity()->GetName(), "Root");
    EXPECT_EQ(static_cast<Entity*>(clone)->GetTransform()->GetChildCount(), 2u);
}

// ---- Refusals ----------------------------------------------------------------------------------------

TEST_F(CloneTreeTest, AFailedProductionDestroysEveryCloneMadeSoFar)
{
    // The refusing component sits on the root or deep in the tree, so the failure comes at
    // different points of the clone. The third case also has a parent that must come out
    // unchanged.
    struct Case {
        const char* name;
        bool onGrandchild;  // else on the root
        bool underParent;
    };
    for (const Case& c : {Case{"root", false, false}, Case{"grandchild", true, false}, Case{"under a parent", true, true}}) {
        SCOPED_TRACE(c.name);
        const SmallTree tree = MakeSmallTree();
        Transform* parent = MakeTransform("Parent");
        MakeTransform("Child", parent);
        // Added while `refuse` is still false, since the source component itself has to be
        // produced. The flag set next makes only the cloning fail.
        AddComponent<Refusing>((c.onGrandchild ? tree.a1 : tree.root)->GetEntity());
        Refusing::refuse = true;
        // Counted after the whole scene stands, so any clone left behind shows up as a higher
        // number.
        const uint32_t before = ObjectCount();
        const uint32_t nodesBefore = Transform::GetTreeNodeCount(parent);

        ReportCapture reports;
        CloneMap map;
        EXPECT_EQ(CloneObject(tree.root, c.underParent ? parent : nullptr, map), nullptr);
        EXPECT_EQ(map.Size(), 0u);
        EXPECT_EQ(ObjectCount(), before);
        // Checked before the second attempt below, which refuses for the same reason.
        EXPECT_EQ(reports.CountContaining({"Refusing", "cannot produce"}), 1u);
        EXPECT_EQ(parent->GetChildCount(), 1u);
        // The node count is compared as well as the child count, because leftover nodes could stay
        // in the parent's tree without being linked as children.
        EXPECT_EQ(Transform::GetTreeNodeCount(parent), nodesBefore);
        ExpectListMatchesTree(parent);
        EXPECT_EQ(InstantiateObjectUnder(tree.root, parent, 0), nullptr);
        EXPECT_EQ(ObjectCount(), before);
        // The factory must work again before the next case adds its own Refusing component.
        Refusing::refuse = false;
        // The next case builds a scene with the same names, so this one is removed first.
        DestroyAllObjects();
    }
}

TEST_F(CloneTreeTest, AParentThatCannotTakeChildrenRefusesTheCloneAndKeepsNothing)
{
    const SmallTree tree = MakeSmallTree();
    Transform* parent = MakeTransform("Parent");
    // Sets the state directly, without starting a destruction, so the parent stays intact and can
    // be inspected after the refusal.
    EntityTestAccess::SetActivationState(*parent->GetEntity(), Entity::BeingDestroyed);
    const uint32_t before = ObjectCount();

    ReportCapture reports;
    CloneMap map;
    EXPECT_EQ(CloneObject(tree.a, parent, map), nullptr);
    EXPECT_EQ(reports.CountContaining({"cannot take a child"}), 1u);
    EXPECT_EQ(ObjectCount(), before);
    EXPECT_EQ(parent->GetChildCount(), 0u);
    ExpectListMatchesTree(parent);
    EntityTestAccess::SetActivationState(*parent->GetEntity(), 0);
}

TEST_F(CloneTreeTest, ANullSourceIsReportedAndClonesNothing)
{
    ReportCapture reports;
    CloneMap map;
    EXPECT_EQ(CloneObject(nullptr, nullptr, map), nullptr);
    EXPECT_EQ(InstantiateObject(nullptr), nullptr);
    // One report from each of the two calls.
    EXPECT_EQ(reports.CountContaining({"null"}), 2u);
    EXPECT_EQ(map.Size(), 0u);
}

// ---- Script behaviours -----------------------------------------------------------------------------------

TEST_F(CloneTreeTest, OnlyScriptBehaviourClonesGoThroughTheScriptSetUp)
{
    // The hook below is a lambda without captures; it can use this list because the list is
    // static. For the same reason the list is cleared at the start.
    static std::vector<std::pair<Component*, const Component*>> setUps;
    setUps.clear();
    GetObjectCloningSlots().SetUpScriptBehaviourClone = [](Component* clone, const Component* source) {
        setUps.emplace_back(clone, source);
    };
    const SmallTree tree = MakeSmallTree();
    // Placed on A, below the cloned root. The transforms, probes and the carrier are cloned in the
    // same run, yet the hook may be called for this component only.
    ScriptBehaviourStandIn* behaviour = AddComponent<ScriptBehaviourStandIn>(tree.a->GetEntity());

    CloneMap map;
    ASSERT_NE(CloneObject(tree.root, nullptr, map), nullptr);
    map.Sort();
    // Checked before FinishClones, so the set-up belongs to the cloning stage and comes ahead of
    // the awakening.
    ASSERT_EQ(setUps.size(), 1u);
    EXPECT_EQ(setUps[0].second, behaviour);
    EXPECT_EQ(setUps[0].first, map.Find(behaviour->GetInstanceId()));
    FinishClones(nullptr, map);
    // The slots are global; putting the defaults back keeps the lambda out of later tests.
    GetObjectCloningSlots() = ObjectCloningSlots();
}

}  // namespace
