// AssetArchiveManager::CollectAndSort over 10k requested ids held in three archives (the
// requesting one and its two dependencies), each asset with four preload ids, beside a
// depth-first walk over the same ranges with a std::set<int> as the visited set followed by a
// std::sort of the same records. Target: at most 2x the baseline's time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "files/file_classes.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"

namespace {

// Measures how long it takes to gather the preload ids of 10000 assets and sort the outcome, by
// the archive manager and by a plain set-based walk. GetFixture builds the three archives and,
// beside them, a map with the same preload ranges, so both benchmarks work on equal data. The
// manager reads the archives and the baseline reads the map. The data is built on the first call,
// ahead of the timed loop.
constexpr int32_t RequestedCount = 10000;
constexpr int32_t ArchiveCount = 3;
constexpr int32_t PreloadsPerAsset = 4;
// Preload ids follow the asset ids.
constexpr int32_t FirstPreloadId = 1000000;

// The archives and their mirror for the baseline: ranges maps an asset id to its preload ids.
// archives[0] is the requesting archive, and the other two are its dependencies.
struct Fixture {
    AssetArchive* archives[ArchiveCount] = {};
    std::vector<int32_t> requested;
    std::unordered_map<int32_t, std::vector<int32_t>> ranges;
};

Fixture& GetFixture()
{
    static Fixture fixture = [] {
        ObjectSystem::Startup();
        // Entity's record stands for the whole set: if it is found, the classes are taken as
        // registered and the type registry as finalised, and neither is done again.
        if (TypeRegistry::FindByPersistentID(Entity::PersistentId) == nullptr) {
            RegisterCoreClasses();
            RegisterFileClasses();
            TypeRegistry::Finalise();
        }
        AssetArchiveManager::Create();
        Fixture made;
        const char* names[ArchiveCount] = {"main", "lib-a", "lib-b"};
        for (int32_t index = 0; index < ArchiveCount; ++index) {
            made.archives[index] = static_cast<AssetArchive*>(
                ProduceObject(&AssetArchive::typeRecord, 0, Label50, CreateMode::Normal));
            made.archives[index]->SetArchiveName(names[index]);
        }
        // These names must equal those given to archives 1 and 2 above, as a dependency is held
        // here by name and not by pointer.
        made.archives[0]->Dependencies().resize(2);
        made.archives[0]->Dependencies()[0].Assign("lib-a", Label66);
        made.archives[0]->Dependencies()[1].Assign("lib-b", Label66);
        for (int32_t id = 1; id <= RequestedCount; ++id) {
            // Assets are dealt out in turn: id 1 goes to lib-a, 2 to lib-b, 3 to main, 4 to lib-a
            // again.
            AssetArchive& holder = *made.archives[id % ArchiveCount];
            // Taken before the pushes below, so that the entry's start and count cover exactly
            // this asset's ids. In lib-a, id 1 starts at 0 and id 4 at 4.
            const int32_t start = static_cast<int32_t>(holder.PreloadTable().Size());
            std::vector<int32_t>& range = made.ranges[id];
            for (int32_t preload = 0; preload < PreloadsPerAsset; ++preload) {
                // Gives each asset four ids of its own: id 1 gets 1000004 to 1000007, id 2 goes on
                // from 1000008. None is shared between assets or equal to an asset id, so the full
                // result is 10000 + 40000 = 50000 ids.
                const int32_t preloadId = FirstPreloadId + id * PreloadsPerAsset + preload;
                holder.PreloadTable().PushBack(ObjectRef{preloadId});
                range.push_back(preloadId);
            }
            char path[32];
            std::snprintf(path, sizeof(path), "assets/%d.asset", id);
            holder.Entries().emplace(path, AssetArchiveEntry{start, PreloadsPerAsset, ObjectRef{id}});
            made.requested.push_back(id);
        }
        // Comes after the loop that fills the tables and entries, so the lookups are built from
        // the complete contents.
        for (AssetArchive* archive : made.archives)
            archive->RebuildLookups();
        // Just the dependencies are registered; the requesting archive is handed to CollectAndSort
        // directly.
        AssetArchiveManager::Get()->Register(made.archives[1]);
        AssetArchiveManager::Get()->Register(made.archives[2]);
        return made;
    }();
    return fixture;
}

void BM_AssetArchiveManager_CollectAndSort(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    AssetArchive* main = fixture.archives[0];
    DynamicArray<int32_t> ids(LabelTempThread);
    for (auto _ : state) {
        // The request list is filled again inside the timed loop, as the baseline also rebuilds
        // its work list in each iteration.
        ids.Resize(0);
        for (const int32_t id : fixture.requested)
            ids.PushBack(id);
        AssetArchiveManager::Get()->CollectAndSort(main, &main->Dependencies(), ids, false, false);
        benchmark::DoNotOptimize(ids.Data());
    }
    // Counts the requested ids and not the larger number collected; the baseline does the same, so
    // the two rates compare.
    state.SetItemsProcessed(int64_t(state.iterations()) * RequestedCount);
}
BENCHMARK(BM_AssetArchiveManager_CollectAndSort)->Unit(benchmark::kMillisecond);

struct BaselineRecord {
    int32_t id;
    int32_t fileIndex;
    int64_t localId;
    int32_t group;
};

void BM_Baseline_DepthFirstSetAndSort(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    std::vector<BaselineRecord> records;
    for (auto _ : state) {
        // Made anew per iteration, so the set's node allocations and their release are part of the
        // baseline's time.
        std::set<int> visited;
        std::vector<int32_t> work;
        for (const int32_t id : fixture.requested) {
            // insert reports false for an id already present, so an id enters the work list at
            // most once and the walk must end, even with duplicates or cycles.
            if (visited.insert(id).second)
                work.push_back(id);
        }
        while (!work.empty()) {
            const int32_t id = work.back();
            work.pop_back();
            const auto found = fixture.ranges.find(id);
            // Preload ids have no range of their own, so the walk goes one level deep and stops
            // here for them.
            if (found == fixture.ranges.end())
                continue;
            for (const int32_t preload : found->second) {
                if (visited.insert(preload).second)
                    work.push_back(preload);
            }
        }
        records.clear();
        for (const int id : visited)
            records.push_back(BaselineRecord{id, -1, 0, 0});
        // The file index, local id and group are equal in all records, so each comparison runs
        // through all three keys.
        std::sort(records.begin(), records.end(), [](const BaselineRecord& a, const BaselineRecord& b) {
            if (a.group != b.group)
                return a.group < b.group;
            if (a.fileIndex != b.fileIndex)
                return a.fileIndex < b.fileIndex;
            return a.localId < b.localId;
        });
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RequestedCount);
}
BENCHMARK(BM_Baseline_DepthFirstSetAndSort)->Unit(benchmark::kMillisecond);

}  // namespace
