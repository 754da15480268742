// The resource path index: lookups by lower-cased path, equal paths in stored order, the
// dependency collection and the two-pass loading walk on cycles (script assets first), records
// found after a read that stored them out of order, and the load by path it feeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/load_operation.h"
#include "runtime/resource_path_index.h"
#include "tests/runtime/scene_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// SetUp gives a test a fresh index that no global slot names yet. The static helpers turn literals
// into the lists Assign takes, and a lookup range back into plain ids.
class ResourcePathIndexTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        index = static_cast<ResourcePathIndex*>(
            ProduceObject(&ResourcePathIndex::typeRecord, 0, Label50, CreateMode::Normal));
    }
    void TearDown() override
    {
        // The load by path test puts the index in this slot. It is emptied before the base
        // teardown, so nothing finds the index through it from then on.
        SetGlobalManager(ResourcePathIndex::GlobalManagerSlot, nullptr);
        SceneTest::TearDown();
    }
    static ResourcePathIndex::Entries Entries(std::initializer_list<std::pair<const char*, int32_t>> pairs)
    {
        ResourcePathIndex::Entries entries;
        for (const auto& [path, id] : pairs)
            entries.push_back(ResourcePathEntry{CoreString(path), ObjectRef{id}});
        return entries;
    }
    static ResourcePathIndex::Records Records(std::initializer_list<std::pair<int32_t, std::vector<int32_t>>> pairs)
    {
        ResourcePathIndex::Records records;
        for (const auto& [asset, dependencies] : pairs) {
            ResourceDependencyRecord record;
            record.asset.instanceId = asset;
            for (const int32_t dependency : dependencies)
                record.dependencies.PushBack(ObjectRef{dependency});
            records.push_back(std::move(record));
        }
        return records;
    }
    static std::vector<int32_t> Ids(ResourcePathIndex::Range range)
    {
        std::vector<int32_t> ids;
        // The range is half open: a miss has first equal to second and comes back as an empty
        // vector, which is what the tests check.
        for (auto element = range.first; element != range.second; ++element)
            ids.push_back(element->object.instanceId);
        return ids;
    }

    ResourcePathIndex* index = nullptr;
};

}  // namespace

TEST_F(ResourcePathIndexTest, PathsAreFoundByTheirLowerCaseFormInStoredOrder)
{
    index->Assign(Entries({{"textures/stone", 2}, {"Textures/Upper", 4}, {"textures/stone", 6}, {"sounds/a", 8}}), {});
    EXPECT_EQ(Ids(index->FindByPath("Textures/STONE")), (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(Ids(index->FindByPath("textures/stone")), (std::vector<int32_t>{2, 6}));
    EXPECT_TRUE(Ids(index->FindByPath("Textures/Upper")).empty());  // a stored capital is never matched
    EXPECT_TRUE(Ids(index->FindByPath("textures/upper")).empty());
    EXPECT_TRUE(Ids(index->FindByPath("textures")).empty());
    // The capital T (0x54) sorts before the small s (0x73), so 4 leads. Then "sounds/a" gives 8,
    // and the two equal paths keep their stored order, 2 before 6.
    EXPECT_EQ(Ids(index->GetAll()), (std::vector<int32_t>{4, 8, 2, 6}));  // byte order of the paths
}

TEST_F(ResourcePathIndexTest, TheCollectionListsEachIdOnceDepthFirstThroughCycles)
{
    // The records are given out of id order. 2 and 4 name each other, 6 leads back to 4, and 8 has
    // no record of its own.
    index->Assign({}, Records({{6, {4}}, {2, {4, 6}}, {4, {2, 8}}}));
    DynamicArray<int32_t> ids(Label68);
    index->CollectDependencies(2, ids);
    // From 2 the walk enters 4, where 2 is already listed and 8 is added. Back at 2 it adds 6,
    // whose only dependency, 4, is already there.
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{2, 4, 8, 6}));
    index->CollectDependencies(6, ids);  // already there with everything it reaches
    EXPECT_EQ(ids.Size(), 4u);
    DynamicArray<int32_t> alone(Label68);
    index->CollectDependencies(10, alone);  // no record: the id alone
    EXPECT_EQ(std::vector<int32_t>(alone.begin(), alone.end()), std::vector<int32_t>{10});
}

TEST_F(ResourcePathIndexTest, ScriptAssetsLoadInTheFirstPassBeforeEveryOtherDependency)
{
    const std::string path = WriteRecords(
        "assets.bin", {{1, 1}, {2, 2, {0, 0}, 27}, {3, 3}, {4, 4, {0, 0}, ScriptAssetClassId}, {5, 5, {0, 0}, ScriptAssetClassId}});
    const int32_t asset = store->InstanceIdOf(path, 1);
    const int32_t texture = store->InstanceIdOf(path, 2);
    const int32_t record = store->InstanceIdOf(path, 3);
    const int32_t script = store->InstanceIdOf(path, 4);
    const int32_t deepScript = store->InstanceIdOf(path, 5);
    // The asset needs a texture and a script; the texture a record, which needs a script
    // further down and the asset again (a cycle).
    index->Assign({}, Records({{asset, {texture, script}}, {texture, {record}}, {record, {deepScript, asset}}}));
    EXPECT_FALSE(IsScriptAssetInstanceId(texture));
    EXPECT_TRUE(IsScriptAssetInstanceId(script));  // answered from the file, not loaded
    EXPECT_EQ(StoreEventLog::Count(script, "read"), 0);

    // The first pass descends through texture and record to deepScript, then returns for script.
    // The second starts at the asset again and reads texture, record and the asset, passing over
    // the scripts already read.
    index->LoadDependencies(asset);
    std::vector<int32_t> reads;
    for (const auto& [id, what] : StoreEventLog::events) {
        if (what == "read")
            reads.push_back(id);
    }
    // The asset itself is read only because the record lists it (the cycle), in the second pass.
    EXPECT_EQ(reads, (std::vector<int32_t>{deepScript, script, texture, record, asset}));
}

TEST_F(ResourcePathIndexTest, RecordsStoredOutOfOrderAreFoundAfterReading)
{
    ResourcePathIndex::Records records = Records({{16, {2}}, {4, {6, 8}}, {10, {}}});
    index->Assign(Entries({{"b", 4}, {"a", 16}, {"b", 10}}), {});
    // Appending behind Assign leaves the records as 16, 4, 10, so the written image holds them in
    // that order and the reading side has to cope with it.
    for (ResourceDependencyRecord& record : records)
        const_cast<ResourcePathIndex::Records&>(index->GetRecords()).push_back(std::move(record));  // stored unsorted
    BoundWriter writer;
    index->TransferWrite(writer.transfer);
    const std::vector<uint8_t> image = writer.Complete();

    auto* read = static_cast<ResourcePathIndex*>(ProduceObject(&ResourcePathIndex::typeRecord, 0, Label50, CreateMode::Normal));
    // The target already has an entry, so a read that appended to the old contents instead of
    // replacing them would show up in GetAll.
    read->Assign(Entries({{"stale", 99}}), {});
    BoundReader reader(image);
    read->TransferRead(reader.transfer);
    // The reader has to stop exactly at the end of the image: writer and reader must agree on the
    // layout to the last byte.
    EXPECT_EQ(reader.End(), image.size());
    for (const int32_t id : {4, 10, 16})
        EXPECT_NE(read->FindRecord(id), nullptr) << id;
    // Id 2 occurs as a dependency of 16 but has no record, and being named by another asset must
    // not make it findable.
    EXPECT_EQ(read->FindRecord(2), nullptr);
    EXPECT_EQ(read->FindRecord(4)->dependencies.Size(), 2u);
    EXPECT_EQ(Ids(read->GetAll()), (std::vector<int32_t>{16, 4, 10}));  // the stale entry went
    // The fixture's pointer names the first index, so the test destroys this second one itself.
    NativeObject::Destroy(read);
}

TEST_F(ResourcePathIndexTest, TheLoadByPathGathersEachAssetWithItsDependencies)
{
    index->Assign(Entries({{"textures/stone", 2}, {"textures/stone", 6}, {"sounds/a", 8}}),
                  Records({{2, {4, 6}}, {4, {2}}}));
    // LoadResourcesAsync is given a path and no index, so it has to find the index through the
    // global slot.
    SetGlobalManager(ResourcePathIndex::GlobalManagerSlot, index);
    LoadOperation* stone = LoadResourcesAsync("Textures/Stone");
    EXPECT_FALSE(stone->IsDone());
    // Path matches are 2 and 6. Collecting 2 adds 4 and 6, and 4 leads back to 2, so the second
    // match adds nothing new.
    EXPECT_EQ(std::vector<int32_t>(stone->Ids().begin(), stone->Ids().end()), (std::vector<int32_t>{2, 4, 6}));
    LoadOperation* all = LoadResourcesAsync("");
    // The empty path takes all entries in path order: "sounds/a" puts 8 before the stones and what
    // they need.
    EXPECT_EQ(std::vector<int32_t>(all->Ids().begin(), all->Ids().end()), (std::vector<int32_t>{8, 2, 4, 6}));
    LoadOperation* none = LoadResourcesAsync("music");
    EXPECT_TRUE(none->IsDone());
    // The load without a match was done at once and never queued, which leaves the other two.
    EXPECT_EQ(GetBackgroundJobWorker().QueuedCount(), 2u);
    GetBackgroundJobWorker().Stop();
    stone->Release();
    all->Release();
    none->Release();
}
