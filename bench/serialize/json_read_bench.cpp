// JsonRead of the text of 100k records, then every field of every record read by name,
// beside a library parse of the same text followed by one FindMember per field.
// Target: JsonRead at most 2 times the baseline.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/serialize/json_bench_records.h"

namespace {

std::string RecordsText()
{
    JsonWrite writer(0);
    writer.TransferArray(JsonBench::MakeRecords(), JsonBench::RecordsMember);
    std::string text;
    writer.ToText(text, false);
    return text;
}

void BM_JsonRead_RecordsByName(benchmark::State& state)
{
    const std::string text = RecordsText();
    for (auto _ : state) {
        JsonRead reader(text.c_str(), 0, Label68);
        std::vector<JsonBench::Record> records;
        reader.TransferArray(records, JsonBench::RecordsMember);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_JsonRead_RecordsByName)->Unit(benchmark::kMillisecond);

void BM_Baseline_LibraryParseAndFindMember(benchmark::State& state)
{
    const std::string text = RecordsText();
    for (auto _ : state) {
        JsonAllocator allocator;
        JsonDocument document(&allocator, JsonDocumentStackCapacity, &allocator);
        document.Parse<rapidjson::kParseNanAndInfFlag>(text.c_str());
        std::vector<JsonBench::Record> records;
        const JsonValue& array = document.FindMember(JsonBench::RecordsMember)->value;
        records.resize(array.Size());
        for (rapidjson::SizeType index = 0; index < array.Size(); ++index) {
            const JsonValue& object = array[index];
            JsonBench::Record& record = records[index];
            for (int field = 0; field < 4; ++field)
                record.ints[field] = object.FindMember(JsonBench::IntNames[field])->value.GetInt();
            for (int field = 0; field < 2; ++field) {
                const JsonValue& value = object.FindMember(JsonBench::FloatNames[field])->value;
                record.floats[field] = static_cast<float>(value.GetDouble());
            }
            const JsonValue& label = object.FindMember(JsonBench::TextName)->value;
            record.text.assign(label.GetString(), label.GetStringLength());
            const JsonValue& position = object.FindMember(JsonBench::PositionName)->value;
            record.position.x = static_cast<float>(position.FindMember("x")->value.GetDouble());
            record.position.y = static_cast<float>(position.FindMember("y")->value.GetDouble());
            record.position.z = static_cast<float>(position.FindMember("z")->value.GetDouble());
        }
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_Baseline_LibraryParseAndFindMember)->Unit(benchmark::kMillisecond);

}  // namespace
