// BehaviourUpdateList::Run over 10k members in three execution orders, beside a std::vector
// of the same component pointers calling the same virtual update. Target: at most 1.5 times
// the vector.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <vector>

#include "bench/objects/lifecycle_bench_support.h"
#include "core/memory/memory_manager.h"
#include "objects/behaviour_update_list.h"
#include "objects/enabled_component.h"

namespace {

// Both benchmarks time the same components: one through the update list they are linked into, the
// other through a plain vector of pointers to them. TheScene builds them on first use, outside the
// timed loops, and later calls return the same scene. One pass counts as 10,000 items on both
// sides, so the item rates compare directly.
constexpr uint32_t MemberCount = 10000;
constexpr int32_t Orders[] = {-1, 0, 100};

// Members need no registration: the lists only call their virtual update.
class Ticker : public EnabledComponent {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Ticker() : EnabledComponent(LabelCoreRecords, CreateMode::Normal) {}
    void Update() override { ++ticks; }
    UpdateListNode node{this};
    int64_t ticks = 0;
};

struct UpdateScene {
    std::vector<Ticker*> members;

    UpdateScene()
    {
        StartLifecycleBenchObjects();
        if (BehaviourUpdateList::GetUpdateList() == nullptr)
            BehaviourUpdateList::CreateAll();
        members.reserve(MemberCount);
        for (uint32_t index = 0; index < MemberCount; ++index) {
            void* storage = MemAlloc(sizeof(Ticker), 16, LabelCoreRecords, 0);
            Ticker* ticker = new (storage) Ticker();
            // The orders are dealt out in turn, so neighbours in creation order never share one:
            // index 0 gets -1, index 1 gets 0, index 2 gets 100 and index 3 gets -1 again. That
            // puts 3,334 members at -1 and 3,333 at each of the others.
            BehaviourUpdateList::GetUpdateList()->Add(&ticker->node, Orders[index % 3]);
            members.push_back(ticker);
        }
    }
};

UpdateScene& TheScene()
{
    static UpdateScene scene;
    return scene;
}

void BM_BehaviourUpdateListRun(benchmark::State& state)
{
    // Called for its effect: the first call creates the update lists if there are none, so it must
    // come before the list is fetched.
    TheScene();
    BehaviourUpdateList* list = BehaviourUpdateList::GetUpdateList();
    for (auto _ : state) {
        list->Run();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MemberCount);
}
BENCHMARK(BM_BehaviourUpdateListRun)->Unit(benchmark::kMicrosecond);

void BM_Baseline_VectorOfVirtualUpdates(benchmark::State& state)
{
    std::vector<EnabledComponent*> members(TheScene().members.begin(), TheScene().members.end());
    for (auto _ : state) {
        for (EnabledComponent* member : members)
            member->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MemberCount);
}
BENCHMARK(BM_Baseline_VectorOfVirtualUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace
