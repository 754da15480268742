// Building one upload body: a 300-event JSON document and its digest header, beside a
// memcpy of the same bytes into one buffer plus SpookyHash128 over them. Target: at most
// 1.3x the baseline.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/hash/spooky_hash.h"
#include "modules/web/analytics/analytics_batch.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_request_body.h"
#include "modules/web/analytics/analytics_upload_settings.h"

namespace {

constexpr int32_t EventCount = 300;
// Size of one event's whole text, closing quote and brace included, so 300 events give the
// baseline 60,000 bytes to copy and hash.
constexpr size_t EventBytes = 200;

// Holds the same events twice: as items in the batch for the measured build, and as plain strings
// for the baseline. Each benchmark makes its own before its loop, so filling it is not timed.
struct BodyFixture {
    AnalyticsBatch batch;
    AnalyticsUploadSettings settings;
    std::vector<std::string> texts;

    BodyFixture()
    {
        batch.header = "{\"app\":\"bench\",\"user\":\"0123456789abcdef0123456789abcdef\"}";
        for (int32_t index = 0; index < EventCount; ++index) {
            std::string text = "{\"type\":\"custom\",\"n\":" + std::to_string(index) + ",\"pad\":\"";
            // The 2 leaves room for the closing quote and brace. For index 7 the text so far is 30
            // characters, so 168 are added and the result is 200; for index 299 it is 32 and 166.
            // The subtraction is unsigned, so the text before the padding must not exceed
            // EventBytes - 2.
            text.append(EventBytes - text.size() - 2, 'x');
            text += "\"}";
            AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
            item->text.assign(text.data(), text.size());
            batch.AddItem(item);
            item->Release();
            texts.push_back(std::move(text));
        }
    }
};

void BM_AnalyticsBody_DocumentAndDigest(benchmark::State& state)
{
    BodyFixture fixture;
    AnalyticsRequestBody body;
    size_t bytes = 0;
    for (auto _ : state) {
        body.text = CoreString();
        if (!AnalyticsRequestBodies::Build(fixture.batch, fixture.settings, body)) {
            state.SkipWithError("no body");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        CoreString digest = AnalyticsRequestBodies::DigestText(body.text.data(), body.text.size());
        benchmark::DoNotOptimize(digest.data());
        bytes = body.text.size();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_AnalyticsBody_DocumentAndDigest);

void BM_Baseline_MemcpyAndHash(benchmark::State& state)
{
    BodyFixture fixture;
    size_t total = 0;
    for (const std::string& text : fixture.texts)
        total += text.size();
    for (auto _ : state) {
        // Allocated and zero-filled in each iteration, so both costs count towards the baseline.
        std::vector<char> buffer(total);
        size_t at = 0;
        for (const std::string& text : fixture.texts) {
            std::memcpy(buffer.data() + at, text.data(), text.size());
            at += text.size();
        }
        uint64_t first = 0, second = 0;
        SpookyHash128(buffer.data(), buffer.size(), &first, &second);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * total));
}
BENCHMARK(BM_Baseline_MemcpyAndHash);

}  // namespace
