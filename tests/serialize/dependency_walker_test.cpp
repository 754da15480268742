// Dependency walks: owned references (meta flag 0x40) are followed, each object walked
// once; other references and ids that resolve to nothing are skipped.

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "serialize/dependency_walker.h"
#include "tests/serialize/object_transfer_test_support.h"

namespace {

// The class routines, plus extra references a test gives an object (target id, meta flags),
// and a count of the remap runs of each object.
struct WalkRecord {
    std::multimap<int32_t, std::pair<int32_t, uint32_t>> extraLinks;
    std::map<int32_t, int> remapRuns;
};
WalkRecord& Record()
{
    static WalkRecord record;
    return record;
}

void RemapWithLinks(NativeObject& object, RemapTransfer& context)
{
    ++Record().remapRuns[object.GetInstanceId()];
    ObjectTransferTestSupport::RunClassRoutine(object, context, &NativeObject::TransferRoutines::remap);
    const auto range = Record().extraLinks.equal_range(object.GetInstanceId());
    for (auto link = range.first; link != range.second; ++link) {
        int32_t target = link->second.first;
        context.RemapObjectRef(target, link->second.second);
    }
}


InstanceIdSet Ids(std::initializer_list<const NativeObject*> objects)
{
    InstanceIdSet ids;
    for (const NativeObject* object : objects)
        ids.insert(object->GetInstanceId());
    return ids;
}

TEST_F(EntityTransferTest, AWalkOverObjectsThatOwnEachOtherVisitsEachOnce)
{
    Record() = WalkRecord{};
    Entity* first = MakeEntity("First");
    Entity* second = MakeEntity("Second");
    Record().extraLinks.insert({first->GetInstanceId(), {second->GetInstanceId(), 0x40}});
    Record().extraLinks.insert({second->GetInstanceId(), {first->GetInstanceId(), 0x40}});

    ObjectTransferTestSupport::ReplaceSlot(&NativeObject::TransferRoutines::remap, &RemapWithLinks);
    InstanceIdSet ids;
    DependencyWalker::Collect(first, ids);
    EXPECT_EQ(ids, Ids({first, second}));
    EXPECT_EQ(Record().remapRuns[first->GetInstanceId()], 1);
    EXPECT_EQ(Record().remapRuns[second->GetInstanceId()], 1);
}

TEST_F(EntityTransferTest, AWalkSkipsReferencesWithoutTheOwnedFlagAndIdsWithoutObjects)
{
    Record() = WalkRecord{};
    Entity* first = MakeEntity("First");
    Entity* plain = MakeEntity("Plain");
    Record().extraLinks.insert({first->GetInstanceId(), {plain->GetInstanceId(), 0x1}});
    Record().extraLinks.insert({first->GetInstanceId(), {-999, 0x40}});

    ObjectTransferTestSupport::ReplaceSlot(&NativeObject::TransferRoutines::remap, &RemapWithLinks);
    InstanceIdSet ids;
    DependencyWalker::Collect(first, ids);
    EXPECT_EQ(ids, Ids({first}));
    EXPECT_EQ(Record().remapRuns.count(plain->GetInstanceId()), 0u);
}

TEST_F(EntityTransferTest, AWalkOfASceneEntityCollectsItAndItsComponentsOnly)
{
    const Scene scene = MakeScene();
    InstanceIdSet ids;
    DependencyWalker::Collect(scene.player, ids);
    EXPECT_EQ(ids, Ids({scene.player, scene.player->GetComponentAtIndex(0), scene.player->GetComponentAtIndex(1)}));

    // Starting from a component reaches its entity, and through it the sibling.
    InstanceIdSet fromComponent;
    DependencyWalker::Collect(scene.enemyB->GetComponentAtIndex(1), fromComponent);
    EXPECT_EQ(fromComponent, Ids({scene.enemyB, scene.enemyB->GetComponentAtIndex(0),
                                  scene.enemyB->GetComponentAtIndex(1)}));

    // Ids already in the set are neither walked nor inserted again.
    InstanceIdSet preset = Ids({scene.camera});
    DependencyWalker::Collect(scene.camera, preset);
    EXPECT_EQ(preset, Ids({scene.camera}));
}

}  // namespace
