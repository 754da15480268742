// Dispatching a 64 KB configuration of 20 sections and 1,000 values to the session's, the
// event limits' and the values section listeners, beside a RapidJSON parse of the same text
// (the floor of the dispatch, which parses once). Target: at most 1.5x the parse alone.

#include <benchmark/benchmark.h>

#include <string>

#include "modules/web/analytics/analytics_config.h"
#include "modules/web/analytics/analytics_event_limits.h"
#include "modules/web/analytics/config_values.h"
#include "modules/web/analytics/string_map.h"
#include "serialize/json_document.h"
#include "serialize/json_read.h"

namespace {

constexpr int32_t ValueCount = 1000;
constexpr int32_t SectionCount = 20;
constexpr size_t TargetBytes = 64 * 1024;

// The values section, the session's and the limits' sections, and unlistened sections that
// pad the text to its size.
std::string ConfigurationText()
{
    std::string text = R"({"analytics": {"enabled": true, "documentAddress": "http://127.0.0.1:1/d",)"
                       R"( "dispatch": {"interval": 90, "delays": [5, 10, 20],)"
                       R"( "limits": {"maxItemsPerBatch": 10, "burstSize": 15}}},)"
                       R"( "events": {"limits": {"custom": {"maxNameLength": 50, "maxParameters": 8}}}, "values": {)";
    for (int32_t index = 0; index < ValueCount; ++index) {
        if (index > 0)
            text += ", ";
        const std::string key = "\"value" + std::to_string(index) + "\": ";
        switch (index % 4) {
        case 0: text += key + std::to_string(index); break;
        case 1: text += key + std::to_string(index) + ".5"; break;
        case 2: text += key + (index % 8 == 2 ? "true" : "false"); break;
        default: text += key + "\"text " + std::to_string(index) + "\""; break;
        }
    }
    text += "}";
    const int32_t padSections = SectionCount - 3;
    const size_t padBytes = text.size() < TargetBytes ? (TargetBytes - text.size()) / padSections : 0;
    for (int32_t index = 0; index < padSections; ++index) {
        std::string section = ", \"section" + std::to_string(index) + "\": {\"items\": [";
        while (section.size() + 8 < padBytes)
            section += "1234, ";
        section += "0]}";
        text += section;
    }
    text += "}";
    return text;
}

void BM_AnalyticsConfig_Dispatch(benchmark::State& state)
{
    const std::string text = ConfigurationText();
    StringMap* map = StringMap::Create();
    AnalyticsConfig config;
    AnalyticsEventLimits limits;
    ConfigValues values;
    config.Subscribe(*map);
    limits.Subscribe(*map);
    values.Subscribe(*map);
    for (auto _ : state)
        map->Dispatch(text.c_str());
    if (values.Count() != uint32_t(ValueCount))
        state.SkipWithError("the values were not read");
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
    values.Unsubscribe(*map);
    limits.Unsubscribe(*map);
    config.Unsubscribe(*map);
    map->Release();
}
BENCHMARK(BM_AnalyticsConfig_Dispatch);

// The configuration reader's parse alone (depth-limited, into its arena), so that the
// listeners' share of the dispatch reads as the difference.
void BM_AnalyticsConfig_ReaderParse(benchmark::State& state)
{
    const std::string text = ConfigurationText();
    for (auto _ : state) {
        JsonRead reader(text.c_str(), 0, AnalyticsMemoryLabel);
        benchmark::DoNotOptimize(reader.Root().IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_AnalyticsConfig_ReaderParse);

void BM_AnalyticsConfig_RapidJsonParseBaseline(benchmark::State& state)
{
    const std::string text = ConfigurationText();
    for (auto _ : state) {
        JsonDocument document;
        document.Parse(text.c_str());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_AnalyticsConfig_RapidJsonParseBaseline);

}  // namespace
