/*
 * Pins down Entity and its list of component pairs, from a newly made object to the repair of a
 * damaged list. Adding a component ties it to its entity, copies the entity's handling flags to
 * it, merges its own flags into the entity's mask and tells it how it was loaded; removing,
 * marking and querying work on the same list. Messages are observed through HandlerLog and reports
 * through ReportCapture, so several tests clear the log after setup. Further cases give script
 * behaviours a faked script bridge, and the last ones break the pairs on purpose before
 * CheckConsistency runs.
 */
#include "objects/entity.h"

#include <gtest/gtest.h>

#include <string>

#include "objects/entity_description.h"
#include "objects/message_catalogue.h"
#include "objects/script_class_slots.h"
#include "tests/objects/entity_test_support.h"
#include "tests/objects/object_test_support.h"
#include "tests/support/report_capture.h"

// ---- Construction and properties ----------------------------------------------------------------

TEST_F(EntityTest, ANewEntityIsEmptyUntaggedAndOfUnknownActivity)
{
    // Built directly by ProduceObject, because MakeEntity gives a name and an activity of its own
    // and would hide the defaults.
    Entity* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->IsDerivedFrom(ContentObject::typeRecord));
    EXPECT_STREQ(entity->GetClassName(), "Entity");
    EXPECT_EQ(entity->GetComponentCount(), 0u);
    EXPECT_EQ(entity->GetLayer(), 0);
    EXPECT_EQ(entity->GetTag(), 0);
    EXPECT_FALSE(entity->IsActiveSelf());
    EXPECT_EQ(entity->GetActiveCache(), Entity::ActiveCacheUnknown);
    EXPECT_EQ(entity->GetActivationState(), 0u);
    EXPECT_EQ(entity->GetComponentFlags(), 0u);
    EXPECT_STREQ(entity->GetName(), "");
    EXPECT_FALSE(entity->IsInActiveList());

    Component* component = MakeComponent<Component>();
    ASSERT_NE(component, nullptr);  // Component is concrete
    EXPECT_EQ(component->GetEntity(), nullptr);
}

TEST_F(EntityTest, SetLayerRefusesLayersFromThirtyTwoAndSendsOnceOtherwise)
{
    Entity* entity = MakeEntity("Layered");
    AddComponent(entity);
    entity->SetLayer(4);
    // SetLayer(4) was accepted and has logged its message; clearing lets the check after the loop
    // show that refused layers send nothing.
    HandlerLog().clear();

    ReportCapture reports;
    // 32 is the first layer past the valid range 0 to 31, and -1 shows that negative values are
    // refused too. Each refusal gives one report and leaves layer 4 in place.
    for (const int32_t refused : {32, 33, -1}) {
        entity->SetLayer(refused);
        EXPECT_EQ(entity->GetLayer(), 4) << refused;
    }
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(reports.CountContaining({"out of range"}), 3u);
    EXPECT_TRUE(HandlerLog().empty());

    entity->SetLayer(31);
    EXPECT_EQ(entity->GetLayer(), 31);
    ASSERT_EQ(HandlerLog().size(), 1u);
    EXPECT_EQ(HandlerLog()[0].messageId, LayerOrTagChangedMessage.id);
    // The message carries no payload: type, value and extra are all zero, so a handler has to ask
    // the entity for the new layer.
    EXPECT_EQ(HandlerLog()[0].data.type, nullptr);
    EXPECT_EQ(HandlerLog()[0].data.value, 0u);
    EXPECT_EQ(HandlerLog()[0].data.extra, 0u);
}

TEST_F(EntityTest, SetTagMovesTheEntityBetweenTheActiveListsAndSendsTheMessage)
{
    Entity* entity = MakeEntity("Tagged");
    AddComponent(entity);
    // Makes sure the entity is in an active list before the tag changes, so that SetTag has a link
    // to move.
    entity->OnLoaded(LoadMode::MadeByCode);
    HandlerLog().clear();
    EXPECT_EQ(FindActiveEntityWithTag(9), nullptr);
    entity->SetTag(9);
    EXPECT_EQ(entity->GetTag(), 9);
    EXPECT_EQ(FindActiveEntityWithTag(9), entity);
    EXPECT_EQ(HandlerLog().size(), 1u);
    entity->SetTag(0);
    EXPECT_EQ(FindActiveEntityWithTag(9), nullptr);
    EXPECT_TRUE(entity->IsInActiveList());  // now in the untagged list
    EXPECT_EQ(HandlerLog().size(), 2u);
}

TEST_F(EntityTest, NamesAndSettings)
{
    Entity* source = MakeEntity("A name longer than any inline buffer would hold", true, 3);
    source->SetLayer(12);
    Component* detached = MakeComponent<Quiet>();
    EXPECT_STREQ(detached->GetName(), "Quiet");  // a detached component's name is its class name
    detached->SetName("ignored");
    EXPECT_STREQ(detached->GetName(), "Quiet");

    Entity* copy = MakeEntity("", false);
    Component* attached = AddComponent<Quiet>(copy);
    // Asking for the activity fills the cache with 0, so finding it unknown after CopySettingsFrom
    // shows that the copy resets it. The copied switch would otherwise contradict the cached
    // answer.
    ASSERT_TRUE(copy->IsActive() == false);
    copy->CopySettingsFrom(*source);
    EXPECT_EQ(copy->GetLayer(), 12);
    EXPECT_EQ(copy->GetTag(), 3);
    EXPECT_TRUE(copy->IsActiveSelf());
    EXPECT_EQ(copy->GetActiveCache(), Entity::ActiveCacheUnknown);
    EXPECT_EQ(copy->GetInternedName().Pointer(), source->GetInternedName().Pointer());  // the text is shared
    EXPECT_STREQ(attached->GetName(), source->GetName());

    int hookCalls = 0;
    // The hook is a lambda without captures, so it reaches the local counter through a static
    // pointer, which is set again on each run because the static outlives the local.
    static int* hookCounter = nullptr;
    hookCounter = &hookCalls;
    GetObjectHooks().entityChanged = [](Entity*) { ++*hookCounter; };
    attached->SetName("Renamed");  // through the entity
    EXPECT_STREQ(copy->GetName(), "Renamed");
    EXPECT_STREQ(source->GetName(), "A name longer than any inline buffer would hold");
    copy->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(hookCalls, 2);
    // The hook is global and would otherwise keep using a pointer to hookCalls after this function
    // returns.
    GetObjectHooks().entityChanged = nullptr;

    // Reset puts layer and tag back to 0 but keeps the name, and leaves the entity switched on,
    // unlike a newly produced one, which starts switched off.
    copy->Reset();
    EXPECT_EQ(copy->GetLayer(), 0);
    EXPECT_EQ(copy->GetTag(), 0);
    EXPECT_TRUE(copy->IsActiveSelf());
    EXPECT_STREQ(copy->GetName(), "Renamed");
}

// ---- The component list ---------------------------------------------------------------------------

TEST_F(EntityTest, AddComponentInternalAttachesCopiesFlagsAndTellsTheComponent)
{
    Entity* active = MakeEntity("Active");
    active->SetHandlingFlags(0x25);
    Probe* first = MakeComponent();
    first->entityFlags = 0x80;
    active->AddComponentInternal(first);
    EXPECT_EQ(first->GetEntity(), active);
    EXPECT_EQ(first->GetHandlingFlags(), 0x25u);
    EXPECT_EQ(active->GetComponentFlags(), 0x80u);
    EXPECT_EQ(first->flagsChanges, std::vector<uint32_t>{0x80u});
    // An active entity loads the new component as Activated; the inactive one further down uses
    // InPlace.
    EXPECT_EQ(first->onLoadedModes, std::vector<LoadMode>{LoadMode::Activated});
    EXPECT_EQ(active->GetComponentPair(0).classIndex, static_cast<int32_t>(first->GetClassIndex()));

    // The same flags again: the OR does not change, nobody is told.
    Probe* second = MakeComponent();
    second->entityFlags = 0x80;
    active->AddComponentInternal(second);
    EXPECT_EQ(first->flagsChanges.size(), 1u);
    EXPECT_TRUE(second->flagsChanges.empty());
    // A new bit: every component hears the new value.
    Probe* third = MakeComponent();
    third->entityFlags = 0x200;
    active->AddComponentInternal(third);
    // The merged mask is 0x80 | 0x200 = 0x280, and components are told this whole value rather
    // than the bit that was added.
    EXPECT_EQ(active->GetComponentFlags(), 0x280u);
    EXPECT_EQ(first->flagsChanges.back(), 0x280u);
    EXPECT_EQ(second->flagsChanges, std::vector<uint32_t>{0x280u});
    EXPECT_EQ(third->flagsChanges, std::vector<uint32_t>{0x280u});

    Entity* inactive = MakeEntity("Inactive", false);
    Probe* sleeper = AddComponent(inactive);
    EXPECT_EQ(sleeper->onLoadedModes, std::vector<LoadMode>{LoadMode::InPlace});

    Quiet* raw = MakeComponent<Quiet>();
    inactive->AddComponentRaw(raw);
    EXPECT_EQ(raw->GetEntity(), inactive);
    EXPECT_EQ(inactive->GetComponentIndex(raw), 1);
    EXPECT_EQ(inactive->GetComponentIndex(first), -1);
}

TEST_F(EntityTest, SetHandlingFlagsPassesTheSevenBitValueToEveryComponent)
{
    Entity* entity = MakeEntity("Flags");
    Probe* a = AddComponent(entity);
    Quiet* b = AddComponent<Quiet>(entity);
    // The value is cut to seven bits: 0xFF & 0x7F = 0x7F.
    entity->SetHandlingFlags(0xFFu);
    EXPECT_EQ(entity->GetHandlingFlags(), 0x7Fu);
    EXPECT_EQ(a->GetHandlingFlags(), 0x7Fu);
    EXPECT_EQ(b->GetHandlingFlags(), 0x7Fu);
    // Handling flags are replaced, not merged: 4 leaves no trace of 0x7F.
    entity->SetHandlingFlags(4);
    EXPECT_EQ(a->GetHandlingFlags(), 4u);
    EXPECT_EQ(b->GetHandlingFlags(), 4u);
}

TEST_F(EntityTest, RemoveComponentAtIndexDetachesBeforeTheMessageAndKeepsTheOrder)
{
    Entity* entity = MakeEntity("Remover");
    Probe* watcher = AddComponent(entity);
    Quiet* removed = AddComponent<Quiet>(entity);
    Quiet* last = AddComponent<Quiet>(entity);
    removed->SetHandlingFlags(0);
    // Starts as a non-null value, so the null found afterwards proves both that the handler ran
    // and that the component was already detached by then.
    Entity* entitySeenByHandler = entity;
    watcher->onMessage = [&](Probe&) { entitySeenByHandler = removed->GetEntity(); };

    entity->RemoveComponentAtIndex(1);
    EXPECT_EQ(entitySeenByHandler, nullptr);
    ASSERT_EQ(HandlerLog().size(), 1u);
    EXPECT_EQ(HandlerLog()[0].messageId, ComponentRemovedMessage.id);
    EXPECT_EQ(HandlerLog()[0].data.type, &Component::typeRecord);
    EXPECT_EQ(HandlerLog()[0].data.AsPointer<Component>(), removed);
    ASSERT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(0), watcher);
    EXPECT_EQ(entity->GetComponentAtIndex(1), last);
    EXPECT_NE(InstanceIdMap::Get()->Find(removed->GetInstanceId()), nullptr);  // not destroyed

    ReportCapture reports;
    // Two components are left, so index 2 is one past the end: it is reported and the list stays
    // as it is.
    entity->RemoveComponentAtIndex(2);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(entity->GetComponentCount(), 2u);
}

TEST_F(EntityTest, GetIndexInEntityReAddsAComponentItsEntityDoesNotList)
{
    Entity* entity = MakeEntity("Lister");
    AddComponent<Quiet>(entity);
    Probe* lost = AddComponent<Probe>(entity);
    EXPECT_EQ(lost->GetIndexInEntity(), 1);
    // A detached component answers 0, which is also the index of a first component, so the result
    // alone does not tell the two apart.
    EXPECT_EQ(MakeComponent<Quiet>()->GetIndexInEntity(), 0);  // detached

    EntityTestAccess::DropPair(*entity, 1);  // the component still points at its entity
    lost->onLoadedModes.clear();
    ReportCapture reports;
    // The lookup repairs the list as it goes: it reports the missing pair, adds the component at
    // the end and returns the new index, 1.
    EXPECT_EQ(lost->GetIndexInEntity(), 1);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"Probe", "Lister", "not listed"}), 1u);
    ASSERT_EQ(entity->GetComponentCount(), 2u);
    EXPECT_EQ(entity->GetComponentAtIndex(1), lost);
    // Re-added through AddComponentInternal.
    EXPECT_EQ(lost->onLoadedModes, std::vector<LoadMode>{LoadMode::Activated});
}

TEST_F(EntityTest, MarkBeingDestroyedTellsEveryComponentAndStopsTheFlags)
{
    Entity* entity = MakeEntity("Doomed");
    Probe* a = AddComponent(entity);
    // Changed after the component was added, so the refresh below is what brings the entity's mask
    // up to date.
    a->entityFlags = 1;
    Probe* b = AddComponent(entity);
    entity->RefreshComponentFlags();
    EXPECT_EQ(entity->GetComponentFlags(), 1u);
    entity->MarkBeingDestroyed();
    EXPECT_EQ(entity->GetActivationState(), Entity::BeingDestroyed);
    EXPECT_EQ(a->willBeDestroyedCalls, 1);
    EXPECT_EQ(b->willBeDestroyedCalls, 1);
    // The first component still offers bit 1, but an entity being destroyed collects nothing, so
    // the refresh gives 0.
    entity->RefreshComponentFlags();
    EXPECT_EQ(entity->GetComponentFlags(), 0u);
}

// ---- Queries ------------------------------------------------------------------------------------

TEST_F(EntityTest, ComponentQueriesScanThePairsInListOrder)
{
    Entity* entity = MakeEntity("Queried");
    Quiet* quiet = AddComponent<Quiet>(entity);
    ProbeChild* child = AddComponent<ProbeChild>(entity);
    Probe* probe = AddComponent<Probe>(entity);
    AddComponent<ProbeGrandChild>(entity);

    // A derived class matches too, so the ProbeChild listed earlier wins over the exact Probe;
    // GetComponentExact skips it.
    EXPECT_EQ(entity->QueryComponentByTypeRange(Probe::typeRecord), child);
    EXPECT_EQ(entity->QueryComponentByTypeRange(Component::typeRecord), quiet);
    EXPECT_EQ(entity->QueryComponentByTypeRange(Entity::typeRecord), nullptr);
    EXPECT_EQ(entity->GetComponentExact(Probe::typeRecord), probe);
    EXPECT_EQ(entity->GetComponentExact(Component::typeRecord), nullptr);

    struct Case {
        int32_t classId;
        int32_t count;
    };
    // Counts include derived classes: Probe covers ProbeChild, Probe and ProbeGrandChild (3),
    // ProbeChild covers itself and ProbeGrandChild (2), and Component covers all four. The numbers
    // 999 and -5 match nothing, and Entity is a class that none of these components derives from,
    // so these give 0.
    for (const Case& c :
         {Case{Probe::PersistentId, 3}, Case{ProbeChild::PersistentId, 2}, Case{Component::PersistentId, 4},
          Case{Quiet::PersistentId, 1}, Case{999, 0}, Case{-5, 0}, Case{Entity::PersistentId, 0}}) {
        EXPECT_EQ(entity->CountComponentsDerivedFrom(c.classId), c.count) << c.classId;
        DynamicArray<Component*> collected(LabelTempArray);
        entity->CollectComponentsOfClassId(c.classId, collected);
        EXPECT_EQ(collected.Size(), static_cast<uint32_t>(c.count)) << c.classId;
    }
    EXPECT_EQ(entity->GetComponentByClassId(ProbeChild::PersistentId, nullptr), child);
    EXPECT_EQ(entity->GetComponentByClassId(999, nullptr), nullptr);
}

namespace {

// A fake script bridge: a wrapper points at its script class, a class at its base.
struct FakeScriptClass {
    const char* name;
    FakeScriptClass* base;
};
struct FakeWrapper {
    FakeScriptClass* scriptClass;
};

class ScriptClassTest : public EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ScriptClassSlots& slots = GetScriptClassSlots();
        slots.ClassOfWrapper = [](void* wrapper) -> void* { return static_cast<FakeWrapper*>(wrapper)->scriptClass; };
        // Starts at the base of scriptClass, so a class is not a subclass of itself. The lookup
        // must therefore accept an equal class on its own, as the search for jumper below shows.
        slots.IsSubclassOf = [](void* scriptClass, void* base) {
            for (auto* c = static_cast<FakeScriptClass*>(scriptClass)->base; c != nullptr; c = c->base)
                if (c == base)
                    return true;
            return false;
        };
        slots.ClassName = [](void* scriptClass) { return static_cast<FakeScriptClass*>(scriptClass)->name; };
        // Pinning gives the same handle for any wrapper and freeing does nothing, so wrappers can
        // be plain C++ members here.
        GetScriptBridgeSlots().NewPinnedHandle = [](void*) -> ScriptGCHandle { return 7; };
        GetScriptBridgeSlots().FreeHandle = [](ScriptGCHandle) {};
    }
    void TearDown() override
    {
        // Objects are destroyed while the fake slots and the wrapper members still exist, since a
        // behaviour may hold a wrapper until then; emptying the slots afterwards keeps them from
        // reaching later tests.
        DestroyAllObjects();
        GetScriptClassSlots() = ScriptClassSlots{};
        GetScriptBridgeSlots() = ScriptBridgeSlots{};
        EntityTest::TearDown();
    }

    // The bases give Behaviour > Mover > Jumper and Behaviour > Other. Being fixture members,
    // classes and wrappers outlive the test body that hands out their addresses.
    FakeScriptClass behaviourBase{"Behaviour", nullptr};
    FakeScriptClass mover{"Mover", &behaviourBase};
    FakeScriptClass jumper{"Jumper", &mover};
    FakeScriptClass other{"Other", &behaviourBase};
    FakeWrapper otherWrapper{&other};
    FakeWrapper jumperWrapper{&jumper};
};

}  // namespace

TEST_F(ScriptClassTest, GetComponentByClassIdFindsScriptBehavioursByScriptClass)
{
    Entity* entity = MakeEntity("Scripted");
    AddComponent<Probe>(entity);
    ScriptBehaviourStandIn* otherBehaviour = AddComponent<ScriptBehaviourStandIn>(entity);
    otherBehaviour->SetScriptWrapper(&otherWrapper);
    AddComponent<ScriptBehaviourStandIn>(entity);  // no wrapper: skipped
    ScriptBehaviourStandIn* jumperBehaviour = AddComponent<ScriptBehaviourStandIn>(entity);
    jumperBehaviour->SetScriptWrapper(&jumperWrapper);

    // Other does not derive from Mover and the behaviour without a wrapper has no class, so the
    // search passes both and stops at Jumper, whose base is Mover.
    EXPECT_EQ(entity->GetComponentByClassId(ScriptBehaviourClassId, &mover), jumperBehaviour);
    EXPECT_EQ(entity->GetComponentByClassId(ScriptBehaviourClassId, &jumper), jumperBehaviour);
    // Both wrapped behaviours derive from this class, so list order decides.
    EXPECT_EQ(entity->GetComponentByClassId(ScriptBehaviourClassId, &behaviourBase), otherBehaviour);
    EXPECT_EQ(entity->GetComponentByClassId(ScriptBehaviourClassId, nullptr), nullptr);

    EXPECT_EQ(DescribeComponent(jumperBehaviour), "Jumper [script]");
    EXPECT_EQ(DescribeObject(jumperBehaviour), "\"Scripted\" (Jumper)");
    EXPECT_EQ(std::string(" [script]").size(), 9u);

    GetScriptClassSlots() = ScriptClassSlots{};  // without a bridge nothing has a script class
    EXPECT_EQ(entity->GetComponentByClassId(ScriptBehaviourClassId, &mover), nullptr);
    EXPECT_EQ(DescribeComponent(jumperBehaviour), "ScriptBehaviourStandIn");
    jumperBehaviour->SetScriptWrapper(nullptr);
    otherBehaviour->SetScriptWrapper(nullptr);
}

TEST_F(EntityTest, DescriptionsNameTheClassAndTheEntity)
{
    Entity* entity = MakeEntity("Player");
    Probe* probe = AddComponent(entity);
    EXPECT_EQ(DescribeComponent(probe), "Probe");
    EXPECT_EQ(DescribeObject(probe), "\"Player\" (component Probe)");
    EXPECT_EQ(DescribeObject(MakeComponent<Quiet>()), "\"Quiet\" (component Quiet)");
    EXPECT_EQ(DescribeObject(nullptr), "null");
    EXPECT_EQ(DescribeComponent(nullptr), "null");
}

// ---- CheckConsistency ---------------------------------------------------------------------------

TEST_F(EntityTest, CheckConsistencyDropsBadPairsWithOneReportEachAndAdoptsOrphans)
{
    FakeStoreScope store;
    Entity* entity = MakeEntity("Repaired");
    Entity* other = MakeEntity("Other");
    Probe* kept = AddComponent(entity);
    Quiet* foreign = AddComponent<Quiet>(other);
    Quiet* orphan = MakeComponent<Quiet>();
    // Created with ForLoading, which leaves it out of what counts as available; the fake store is
    // not told that 4000 can be loaded.
    Quiet* unavailable =
        static_cast<Quiet*>(ProduceObject(&Quiet::typeRecord, 4000, LabelCoreRecords, CreateMode::ForLoading));

    EntityTestAccess::AppendPair(*entity, kept, 0);         // duplicate, with a stale class index
    EntityTestAccess::AppendPair(*entity, unavailable, 0);  // neither in memory nor loadable
    EntityTestAccess::AppendPair(*entity, foreign, 0);      // listed by another entity
    EntityTestAccess::AppendPair(*entity, nullptr, 0);      // null
    EntityTestAccess::AppendPair(*entity, orphan, 0);       // no entity
    EntityTestAccess::SetPairClassIndex(*entity, 0, 0);     // stale index of the kept one
    // Known to be 0 here, so the value 61 found after the check must come from the check itself,
    // even though the component stays with its own entity.
    const uint32_t foreignFlagsBefore = foreign->GetHandlingFlags();
    ASSERT_EQ(foreignFlagsBefore, 0u);

    ReportCapture reports;
    entity->CheckConsistency();
    // Five repairs, then the missing transform (added) and the transform count.
    EXPECT_EQ(reports.Count(), 7u);
    EXPECT_EQ(reports.CountContaining({"Entity", "Repaired", "Probe", "twice"}), 1u);
    EXPECT_EQ(reports.CountContaining({"not available"}), 2u);  // the unavailable one and the null one
    EXPECT_EQ(reports.CountContaining({"Quiet", "belongs to", "Other"}), 1u);
    EXPECT_EQ(reports.CountContaining({"Quiet", "had no entity"}), 1u);
    for (const ReportCapture::Entry& entry : reports.Reports())
        EXPECT_EQ(entry.mode, ReportMode::Error);

    // Of the six pairs, the first one of kept and the orphan's survive; the duplicate,
    // unavailable, foreign and null pairs go, and the added Transform in front makes three.
    ASSERT_EQ(entity->GetComponentCount(), 3u);
    EXPECT_NE(entity->GetTransform(), nullptr);
    EXPECT_STREQ(entity->GetComponentAtIndex(0)->GetClassName(), "Transform");
    EXPECT_EQ(entity->GetComponentAtIndex(1), kept);
    EXPECT_EQ(entity->GetComponentPair(1).classIndex, Probe::typeRecord.classIndex);
    EXPECT_EQ(entity->GetComponentAtIndex(2), orphan);
    EXPECT_EQ(entity->GetComponentPair(2).classIndex, Quiet::typeRecord.classIndex);
    EXPECT_EQ(orphan->GetEntity(), entity);
    EXPECT_EQ(foreign->GetEntity(), other);
    EXPECT_EQ(foreign->GetHandlingFlags(), 61u);
    EXPECT_EQ(other->GetComponentAtIndex(0), foreign);

    // Repaired: a second check finds nothing.
    reports.Clear();
    entity->CheckConsistency();
    EXPECT_EQ(reports.Count(), 0u);
    // The check took this component off the list without destroying it, so the test has to.
    NativeObject::Destroy(unavailable);
}

TEST_F(EntityTest, CheckConsistencyNamesTheClassOfANullPairTheStoreCanLoad)
{
    // With a store that answers for id 0, a null pair passes the availability step and is
    // dropped by the ownership step, named by its pair's class.
    FakeStoreScope store;
    FakeObjectStore::loadable[0] = true;
    Entity* entity = MakeEntity("Nulls");
    // The class index in the pair is the one clue to what was listed, since a null pointer has no
    // class to ask; the report takes Quiet from it.
    EntityTestAccess::AppendPair(*entity, nullptr, Quiet::typeRecord.classIndex);
    ReportCapture reports;
    entity->CheckConsistency();
    EXPECT_EQ(reports.Count(), 3u);  // the null pair, the missing transform, the transform count
    EXPECT_EQ(reports.CountContaining({"null component", "Quiet"}), 1u);
    ASSERT_EQ(entity->GetComponentCount(), 1u);
    EXPECT_STREQ(entity->GetComponentAtIndex(0)->GetClassName(), "Transform");
}
