// Event intake of an analytics store: 100,000 events of 200 bytes from AddEvent until every
// batch they fill is saved on the store's worker (1,000 events a batch, no uploads), beside
// the same JSON lines appended to one file with one buffered fwrite each. The items are made
// before the clock runs, as both sides start from texts in memory. Target: at most 1.5x the
// baseline's time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_store_names.h"

namespace {

constexpr int32_t EventCount = 100000;
constexpr size_t EventBytes = 200;
constexpr uint32_t EventsPerBatch = 1000;

const std::vector<std::string>& Events()
{
    static const std::vector<std::string> events = [] {
        std::vector<std::string> texts;
        texts.reserve(EventCount);
        for (int32_t index = 0; index < EventCount; ++index) {
            std::string text = "{\"type\":\"custom\",\"ts\":1700000000000,\"n\":" + std::to_string(index) + ",\"pad\":\"";
            text.append(EventBytes - text.size() - 2, 'x');
            text += "\"}";
            texts.push_back(std::move(text));
        }
        return texts;
    }();
    return events;
}

std::string BenchFolder()
{
    char pattern[] = "/tmp/analytics_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    return pattern;
}

void BM_AnalyticsStore_Intake(benchmark::State& state)
{
    if (!FileSystem::IsCreated())
        FileSystem::Create();
    const std::string base = BenchFolder();
    AnalyticsEventStore::SetBaseFolder(base.c_str());
    const std::vector<std::string>& events = Events();
    std::vector<AnalyticsQueueItem*> items(events.size());
    for (auto _ : state) {
        // The items are the caller's, made before they are handed over, as the session makes
        // each from its event record.
        state.PauseTiming();
        AnalyticsEventStore store(1, AnalyticsStoreNames::KindNames[1]);
        if (!store.Open(CoreString("bench"), AnalyticsOpenDeleteRoot) ||
            !store.StartQueue(CoreString("{\"app\":\"bench\"}"), EventsPerBatch, 3600)) {
            state.SkipWithError("the store did not open");
            break;
        }
        for (size_t index = 0; index < events.size(); ++index) {
            items[index] = AnalyticsQueueItem::Create();
            items[index]->text.assign(events[index].data(), events[index].size());
        }
        state.ResumeTiming();
        for (AnalyticsQueueItem* item : items) {
            store.AddEvent(item);
            item->Release();
        }
        store.WaitForWorker();
        state.PauseTiming();
        store.Close();
        state.ResumeTiming();
    }
    AnalyticsEventStore::SetBaseFolder(nullptr);
    std::filesystem::remove_all(base);
    state.SetItemsProcessed(int64_t(state.iterations()) * EventCount);
}
BENCHMARK(BM_AnalyticsStore_Intake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Baseline_BufferedLineAppend(benchmark::State& state)
{
    const std::string base = BenchFolder();
    const std::string path = base + "/events";
    const std::vector<std::string>& events = Events();
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            state.SkipWithError("the file did not open");
            break;
        }
        for (const std::string& text : events) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fputc('\n', file);
        }
        std::fclose(file);
    }
    std::filesystem::remove_all(base);
    state.SetItemsProcessed(int64_t(state.iterations()) * EventCount);
}
BENCHMARK(BM_Baseline_BufferedLineAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
