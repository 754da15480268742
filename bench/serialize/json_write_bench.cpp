// JsonWrite over 100k records, then compact text, beside two baselines: the same document
// built directly with the library's value API over the same allocator and written with its
// writer (target: at most 2 times), and the library's bare writer emitting the same members
// straight into text, with no document (target: at most 1.5 times).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <rapidjson/writer.h>

#include "bench/serialize/json_bench_records.h"

namespace {

// Times three ways of turning the same records into compact JSON text: the project's writer, a
// document built by hand with the library's values, and the library's writer driven directly. Each
// benchmark makes its records before the timed loop and starts from an empty string in each
// iteration, so growth of the text is timed in all three. The first two build a tree of values and
// then print it; the third sends each member straight to the text.
void BM_JsonWrite_RecordsToCompactText(benchmark::State& state)
{
    const std::vector<JsonBench::Record> records = JsonBench::MakeRecords();
    for (auto _ : state) {
        JsonWrite writer(0);
        writer.TransferArray(records, JsonBench::RecordsMember);
        std::string text;
        writer.ToText(text, false);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_JsonWrite_RecordsToCompactText)->Unit(benchmark::kMillisecond);

// Makes a name that owns its characters: this constructor copies the text into the allocator
// instead of keeping the pointer. The copy is made for each member of each record and is part of
// the measured time.
JsonValue CopiedName(const char* name, JsonAllocator& allocator)
{
    return JsonValue(name, static_cast<rapidjson::SizeType>(std::strlen(name)), allocator);
}

// The least the library's writer asks of an output stream: a character type, Put and Flush.
// Characters go one by one to the end of a string it does not own, so that string must outlive the
// stream.
struct StringStream {
    using Ch = char;
    std::string& text;
    void Put(char character) { text.push_back(character); }
    // Put stores each character at once, so nothing is left to flush.
    void Flush() {}
};

void BM_Baseline_LibraryValueApiAndWriter(benchmark::State& state)
{
    const std::vector<JsonBench::Record> records = JsonBench::MakeRecords();
    for (auto _ : state) {
        JsonAllocator allocator;
        // The document, its values and its parse stack share one allocator, which is declared
        // first and so destroyed last.
        JsonDocument document(rapidjson::kObjectType, &allocator, JsonDocumentStackCapacity, &allocator);
        JsonValue array(rapidjson::kArrayType);
        for (const JsonBench::Record& record : records) {
            JsonValue object(rapidjson::kObjectType);
            for (int field = 0; field < 4; ++field) {
                // AddMember moves both name and value into the object and leaves the originals
                // null, so a name cannot be built once and reused for all records.
                JsonValue name = CopiedName(JsonBench::IntNames[field], allocator);
                object.AddMember(name, JsonValue(record.ints[field]), allocator);
            }
            for (int field = 0; field < 2; ++field) {
                JsonValue name = CopiedName(JsonBench::FloatNames[field], allocator);
                // The library holds the number as a double, and widening shows in the text: the
                // ratio of record 9 is 0.1f and prints as 0.10000000149011612.
                object.AddMember(name, JsonValue(static_cast<double>(record.floats[field])), allocator);
            }
            JsonValue text(record.text.c_str(), static_cast<rapidjson::SizeType>(record.text.size()), allocator);
            JsonValue textName = CopiedName(JsonBench::TextName, allocator);
            object.AddMember(textName, text, allocator);
            JsonValue position(rapidjson::kObjectType);
            position.AddMember(CopiedName("x", allocator), JsonValue(double(record.position.x)), allocator);
            position.AddMember(CopiedName("y", allocator), JsonValue(double(record.position.y)), allocator);
            position.AddMember(CopiedName("z", allocator), JsonValue(double(record.position.z)), allocator);
            JsonValue positionName = CopiedName(JsonBench::PositionName, allocator);
            object.AddMember(positionName, position, allocator);
            // PushBack moves the record's object into the array, which is why a new one is started
            // for each record.
            array.PushBack(object, allocator);
        }
        JsonValue recordsName = CopiedName(JsonBench::RecordsMember, allocator);
        // The array is attached after it has been filled, because the move leaves the local value
        // null and later records could not be added through it.
        document.AddMember(recordsName, array, allocator);
        std::string text;
        StringStream stream{text};
        // The flag lets NaN and infinity be written; without it the writer refuses such a number
        // and Accept stops there. The allocator passed in serves the writer's stack of open
        // levels.
        rapidjson::Writer<StringStream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator,
                          rapidjson::kWriteNanAndInfFlag>
            writer(stream, &allocator);
        document.Accept(writer);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Baseline_LibraryValueApiAndWriter)->Unit(benchmark::kMillisecond);

void BM_Baseline_LibraryBareWriter(benchmark::State& state)
{
    const std::vector<JsonBench::Record> records = JsonBench::MakeRecords();
    for (auto _ : state) {
        std::string text;
        StringStream stream{text};
        // No document exists here, so the writer gets no shared allocator and makes its own for
        // its stack of levels. The flag matches the other baseline, so both accept the same
        // numbers.
        rapidjson::Writer<StringStream, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                          rapidjson::kWriteNanAndInfFlag>
            writer(stream);
        // The writer places commas and colons by counting values at each open level. The calls
        // must therefore alternate key and value inside an object, and each Start needs its End.
        writer.StartObject();
        writer.Key(JsonBench::RecordsMember);
        writer.StartArray();
        for (const JsonBench::Record& record : records) {
            writer.StartObject();
            for (int field = 0; field < 4; ++field) {
                writer.Key(JsonBench::IntNames[field]);
                writer.Int(record.ints[field]);
            }
            for (int field = 0; field < 2; ++field) {
                writer.Key(JsonBench::FloatNames[field]);
                // Widened to double as in the document baseline, so both print the same digits.
                writer.Double(static_cast<double>(record.floats[field]));
            }
            writer.Key(JsonBench::TextName);
            writer.String(record.text.c_str(), static_cast<rapidjson::SizeType>(record.text.size()));
            writer.Key(JsonBench::PositionName);
            writer.StartObject();
            writer.Key("x");
            writer.Double(double(record.position.x));
            writer.Key("y");
            writer.Double(double(record.position.y));
            writer.Key("z");
            writer.Double(double(record.position.z));
            // This closes the position; the next call closes the record itself.
            writer.EndObject();
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_Baseline_LibraryBareWriter)->Unit(benchmark::kMillisecond);

}  // namespace
