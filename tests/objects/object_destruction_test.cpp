/*
 * Destroys entities, components and other objects through DestroyObjectChecked or
 * DestroyEntityHierarchy and checks what goes, what is refused and with which report. A Tracked
 * component leaves evidence twice: its notices are written into a DestructionNotices before it is
 * queued, and its destructor adds its name to a shared list. For a destroyed hierarchy that
 * destructor runs on the deletion thread, so the list is read after ObjectDeletionThread::Stop.
 * Destroyed objects are looked up by instance ids saved beforehand, because their pointers may
 * dangle by then.
 */
#include "objects/object_destruction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objects/component_adding.h"
#include "tests/objects/lifecycle_test_support.h"
#include "tests/objects/object_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Records the order in which the deletion thread destroys entities and components.
std::vector<std::string>& DestructionOrder()
{
    static std::vector<std::string> order;
    return order;
}

// What the main thread told a tracked component before it was queued; kept outside the
// component because the deletion thread may free it as soon as it is queued.
struct DestructionNotices {
    std::vector<int32_t> deactivateModes;
    int willBeDestroyedCalls = 0;
};

class Tracked : public Component {
public:
    static constexpr int32_t PersistentId = 331;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Component::typeRecord, "Tracked", PersistentId, &ConstructObject<Tracked>,
                               sizeof(Tracked));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Tracked(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    ~Tracked() override { DestructionOrder().push_back(name); }
    void Deactivate(DeactivateMode mode) override { notices->deactivateModes.push_back(static_cast<int32_t>(mode)); }
    void WillBeDestroyed() override { ++notices->willBeDestroyedCalls; }

    std::string name;
    DestructionNotices ownNotices;
    // Points at the component's own record by default. A test that reads the notices after the
    // destruction must redirect it to a record that outlives the component, as rootNotices does.
    DestructionNotices* notices = &ownNotices;
};

class ObjectDestructionTest : public LifecycleTest {
protected:
    void RegisterMoreClasses() override
    {
        // This override replaces the fixture's version, so that one is called explicitly;
        // otherwise the classes it registers would be missing.
        LifecycleTest::RegisterMoreClasses();
        Tracked::RegisterClass();
    }
    void SetUp() override
    {
        // The list is static and would carry names over from an earlier test in the same process.
        // It is emptied before the deletion thread starts and can append to it.
        DestructionOrder().clear();
        LifecycleTest::SetUp();
        ObjectDeletionThread::Start();
    }
    // An entity with a transform and a tracked component named after it.
    static Entity* MakeTrackedEntity(const char* name)
    {
        Entity* entity = MakeEntityWithTransform(name);
        AddComponent<Tracked>(entity)->name = name;
        return entity;
    }
};

}  // namespace

TEST_F(ObjectDestructionTest, DestroyingAnEntityQueuesItsWholeSubtreeChildrenFirst)
{
    FakeStoreScope store;
    Entity* root = MakeTrackedEntity("root");
    Entity* child = MakeTrackedEntity("child");
    Entity* grandchild = MakeTrackedEntity("grandchild");
    Entity* sibling = MakeTrackedEntity("sibling");
    Entity* outsider = MakeTrackedEntity("outsider");
    Parent(child, root);
    Parent(grandchild, child);
    Parent(sibling, root);
    // Gives root a parent outside the destroyed subtree, so the test can see that destroying root
    // also unlinks it from a surviving parent.
    Parent(root, outsider);
    DestructionNotices rootNotices;
    // Index 0 is the transform and index 1 the Tracked component, in the order MakeTrackedEntity
    // adds them.
    static_cast<Tracked*>(root->GetComponentAtIndex(1))->notices = &rootNotices;
    // Only this entity is made persistent, which is why exactly one forget call is expected for
    // the whole subtree.
    grandchild->SetPersistent(true);
    const int32_t grandchildId = grandchild->GetInstanceId();
    std::vector<int32_t> ids;
    // Collects three ids per entity, its own and those of its two components, so 4 * 3 = 12 in
    // all. This has to happen before the destruction, while the entities can still be asked.
    for (Entity* entity : {root, child, grandchild, sibling}) {
        ids.push_back(entity->GetInstanceId());
        for (uint32_t index = 0; index < entity->GetComponentCount(); ++index)
            ids.push_back(entity->GetComponentAtIndex(index)->GetInstanceId());
    }

    DestroyObjectChecked(root, false);
    // Deactivated as destroyed, told once, and out of the map at once.
    EXPECT_EQ(rootNotices.deactivateModes, (std::vector<int32_t>{2}));
    EXPECT_EQ(rootNotices.willBeDestroyedCalls, 1);
    for (const int32_t id : ids)
        EXPECT_FALSE(IsLive(id));
    EXPECT_TRUE(IsLive(outsider->GetInstanceId()));
    EXPECT_EQ(outsider->GetTransform()->GetChildCount(), 0u);
    // The persistent entity's id is forgotten by the store, and dropped from its file.
    ASSERT_EQ(FakeObjectStore::forgetCalls.size(), 1u);
    EXPECT_EQ(FakeObjectStore::forgetCalls[0].instanceId, grandchildId);
    EXPECT_EQ(FakeObjectStore::forgetCalls[0].mode, ForgetMode::DropFromFile);

    ObjectDeletionThread::Stop();
    // Children come before their parent and siblings in the order they were attached: grandchild,
    // then child, then sibling, then root. Stop has to come first, since it returns only after the
    // queued objects are destroyed.
    EXPECT_EQ(DestructionOrder(), (std::vector<std::string>{"grandchild", "child", "sibling", "root"}));
}

TEST_F(ObjectDestructionTest, AnObjectRefusingDestructionGoesWithItsHierarchyAndSaysSo)
{
    Entity* root = MakeTrackedEntity("root");
    Component* stubborn = root->GetComponentAtIndex(1);
    const int32_t stubbornId = stubborn->GetInstanceId();
    stubborn->SetHandlingFlags(NativeObject::HandlingDestructionRefused);
    ReportCapture capture;
    // Called directly on the hierarchy, the refusal flag does not keep the component alive; it
    // only yields a report. The same flag does stop DestroyObjectChecked when the component itself
    // is the target, as the first case of the next test shows.
    DestroyEntityHierarchy(root);
    EXPECT_FALSE(IsLive(stubbornId));
    EXPECT_EQ(capture.CountContaining({"destroyed with its entity's hierarchy"}), 1u);
    EXPECT_EQ(capture.CountContaining({"not allowed"}), 0u);
}

TEST_F(ObjectDestructionTest, CheckedDestructionRefusalsReportAndChangeNothing)
{
    struct Case {
        const char* what;
        std::function<NativeObject*(Entity*)> prepare;  // answers the object to destroy
        const char* wantText;
        bool force = false;
    };
    // Each case gets a fresh entity holding a transform at index 0 and a Tracked component at
    // index 1. The forced transform case shows that force does not lift every refusal.
    const Case cases[] = {
        {"an object refusing destruction",
         [](Entity* e) {
             e->GetComponentAtIndex(1)->SetHandlingFlags(NativeObject::HandlingDestructionRefused);
             return e->GetComponentAtIndex(1);
         },
         "not allowed"},
        {"an entity inside physics callbacks",
         [](Entity* e) {
             SetCallbackGuardFlags(CallbackGuardPhysicsCallbacks);
             return e;
         },
         "inside physics"},
        {"a component inside physics callbacks",
         [](Entity* e) {
             SetCallbackGuardFlags(CallbackGuardPhysicsCallbacks);
             return e->GetComponentAtIndex(1);
         },
         "inside physics"},
        {"an entity whose activation is changing",
         [](Entity* e) {
             EntityTestAccess::SetActivationState(*e, Entity::Deactivating);
             return e;
         },
         "activation is changing"},
        {"a component whose entity's activation is changing",
         [](Entity* e) {
             EntityTestAccess::SetActivationState(*e, Entity::ActivatingComponents);
             return e->GetComponentAtIndex(1);
         },
         "activation of 'subject' is changing"},
        {"a transform", [](Entity* e) { return e->GetTransform(); }, "Transform of 'subject' cannot be removed"},
        {"a transform, forced", [](Entity* e) { return e->GetTransform(); }, "destroy the entity instead", true},
        {"a required component",
         [](Entity* e) {
             ::AddComponent(e, 57, nullptr, nullptr);  // a joint that needs the rigid body
             // Adding the joint also brought in the rigid body it needs, placed before it: the
             // rigid body is at index 2 and the joint at index 3.
             return e->GetComponentAtIndex(2);
         },
         "Cannot remove Rigidbody: Joint depends on it"},
    };
    for (const Case& c : cases) {
        Entity* entity = MakeTrackedEntity("subject");
        NativeObject* target = c.prepare(entity);
        const int32_t targetId = target->GetInstanceId();
        // Counted after prepare, which may itself add components: the last case goes from 2 to 4,
        // and the refused destruction must leave it at 4.
        const uint32_t countBefore = entity->GetComponentCount();
        ReportCapture capture;
        DestroyObjectChecked(target, c.force);
        // Both states are reset before the next round. The guard flags are not tied to this
        // entity, so left set they would reach into the following cases.
        SetCallbackGuardFlags(0);
        EntityTestAccess::SetActivationState(*entity, 0);
        EXPECT_TRUE(IsLive(targetId)) << c.what;
        EXPECT_EQ(entity->GetComponentCount(), countBefore) << c.what;
        EXPECT_EQ(capture.CountContaining({c.wantText}), 1u) << c.what;
    }
}

TEST_F(ObjectDestructionTest, ComponentsLeaveTheirEntityUnlessAnotherNeedsThem)
{
    Entity* entity = MakeTrackedEntity("body");
    ::AddComponent(entity, 57, nullptr, nullptr);  // adds a rigid body and the joint
    Component* body = entity->GetComponentAtIndex(2);
    Component* joint = entity->GetComponentAtIndex(3);
    CoreString error;
    EXPECT_FALSE(CanRemoveComponent(body, -1, &error));
    EXPECT_FALSE(CanRemoveComponent(entity->GetTransform(), -1, &error));
    EXPECT_TRUE(CanRemoveComponent(joint, -1, &error));
    // The same string was passed to the two refused calls above, and it must be empty once the
    // joint is accepted.
    EXPECT_TRUE(error.empty());
    // With force the rule is skipped.
    const int32_t bodyId = body->GetInstanceId();
    // The joint still depends on this body, so an unforced call would be refused. Forced, the body
    // goes and the joint stays behind without it.
    DestroyObjectChecked(body, true);
    EXPECT_FALSE(IsLive(bodyId));
    EXPECT_EQ(ComponentClasses(entity), (std::vector<std::string>{"Transform", "Tracked", "Joint"}));

    // A second component of the same class lets one of them go.
    Entity* colliders = MakeEntityWithTransform("colliders");
    AddComponent<BoxColliderClass>(colliders);
    Component* second = AddComponent<BoxColliderClass>(colliders);
    // Passes no error string, so a caller that wants only the answer may give null.
    EXPECT_TRUE(CanRemoveComponent(second, -1, nullptr));

    // A tracked component of an active entity is deactivated (mode 1) and told before it goes.
    Tracked* tracked = static_cast<Tracked*>(entity->GetComponentAtIndex(1));
    DestroyObjectChecked(tracked, false);
    EXPECT_EQ(ComponentClasses(entity), (std::vector<std::string>{"Transform", "Joint"}));
    // The name is that of the entity, which MakeTrackedEntity gave to its Tracked component; the
    // rigid body destroyed earlier records nothing. The deletion thread has not been stopped, so
    // this holds only if a single component is destroyed before the call returns.
    EXPECT_EQ(DestructionOrder(), (std::vector<std::string>{"body"}));

    // Null and components without an entity.
    DestroyObjectChecked(nullptr, false);
    // Made without an entity, so there is no component list to leave and no dependency to check;
    // its id must still leave the map.
    Tracked* loose = MakeComponent<Tracked>();
    const int32_t looseId = loose->GetInstanceId();
    DestroyObjectChecked(loose, false);
    EXPECT_FALSE(IsLive(looseId));
}

TEST_F(ObjectDestructionTest, OtherObjectsAreDestroyedAtOnceButArchivesAreRefused)
{
    // Neither an entity nor a component, so it has no hierarchy or owner to consider.
    FixtureMaterial* material = static_cast<FixtureMaterial*>(
        ProduceObject(&FixtureMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    const int32_t id = material->GetInstanceId();
    DestroyObjectChecked(material, false);
    EXPECT_FALSE(IsLive(id));

    NativeObject* archive = ProduceObject(&FixtureArchive::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
    ReportCapture capture;
    // Force is set to show that it does not override the refusal for archives, which must stay
    // live and be reported once.
    DestroyObjectChecked(archive, true);
    EXPECT_TRUE(IsLive(archive->GetInstanceId()));
    EXPECT_EQ(capture.CountContaining({"unload it instead"}), 1u);
}
