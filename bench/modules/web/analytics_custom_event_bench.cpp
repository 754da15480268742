// Sending a custom event of 10 parameters through a running session's event service: the
// limits, the hourly window, the JSON text and the hand-off to the event store's worker,
// beside RapidJSON writing the same object into a string buffer (the floor of the JSON step).
// Target: at most 2x the baseline. The event's text alone is measured too, to tell the JSON
// step from the rest of the send.

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/threads/background_object_worker.h"
#include "files/file_system.h"
#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_events.h"
#include "modules/web/analytics/analytics_session.h"
#include "modules/web/analytics/string_map.h"

namespace {

constexpr int32_t ParameterCount = 10;
constexpr const char* ParameterNames[ParameterCount] = {"param0", "param1", "param2", "param3", "param4",
                                                        "param5", "param6", "param7", "param8", "param9"};

void FillEvent(AnalyticsCustomEvent& event)
{
    for (int32_t index = 0; index < ParameterCount; ++index) {
        const char* name = ParameterNames[index];
        if (index % 3 == 0)
            event.params.AddInt32(name, index * 1000);
        else if (index % 3 == 1)
            event.params.AddDouble(name, index + 0.25);
        else
            event.params.AddString(name, "a short text value");
    }
}

void BM_AnalyticsEvents_SendCustomEvent(benchmark::State& state)
{
    if (!FileSystem::IsCreated())
        FileSystem::Create();
    char pattern[] = "/tmp/analytics_event_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    AnalyticsEventStore::SetBaseFolder(pattern);
    BackgroundObjectWorker::Get().Start();
    {
        AnalyticsSession session;
        AnalyticsEvents* events = AnalyticsEvents::Create(session);
        // No hourly limit in the way, and a session that runs without a server: the
        // configuration is applied as a downloaded one would be.
        session.SectionListeners().Dispatch(
            R"({"events": {"limits": {"custom": {"maxEventsPerHour": 2000000000}}}})");
        session.Begin(CoreString("bench"), CoreString("0123456789abcdef0123456789abcdef"), 0);
        session.Advance();
        session.ApplyConfig();
        if (session.Phase() != AnalyticsSessionPhase::Running)
            state.SkipWithError("the session does not run");
        AnalyticsCustomEvent event("level_complete");
        FillEvent(event);
        for (auto _ : state) {
            const int32_t result = events->SendCustomEvent(event);
            benchmark::DoNotOptimize(result);
            if (result != 0) {
                state.SkipWithError("the event was refused");
                break;
            }
        }
        session.Store()->WaitForWorker();
        events->Release();
    }
    BackgroundObjectWorker::Get().RunCompletions();
    AnalyticsEventStore::SetBaseFolder(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}
BENCHMARK(BM_AnalyticsEvents_SendCustomEvent);

// The JSON step of a send alone: the event's item text, into a string of its own each time.
void BM_AnalyticsEvents_CustomEventText(benchmark::State& state)
{
    AnalyticsCustomEvent event("level_complete");
    FillEvent(event);
    event.timestamp = 1700000000000ull;
    for (auto _ : state) {
        CoreString text;
        event.ToJsonText(text, 0, 0);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_AnalyticsEvents_CustomEventText);

void BM_AnalyticsEvents_RapidJsonWriteBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("type");
        writer.String("custom");
        writer.Key("ts");
        writer.Uint64(1700000000000ull);
        writer.Key("name");
        writer.String("level_complete");
        writer.Key("custom_params");
        writer.StartObject();
        for (int32_t index = 0; index < ParameterCount; ++index) {
            writer.Key(ParameterNames[index]);
            if (index % 3 == 0)
                writer.Int(index * 1000);
            else if (index % 3 == 1)
                writer.Double(index + 0.25);
            else
                writer.String("a short text value");
        }
        writer.EndObject();
        writer.EndObject();
        benchmark::DoNotOptimize(buffer.GetString());
    }
}
BENCHMARK(BM_AnalyticsEvents_RapidJsonWriteBaseline);

}  // namespace
