// JsonRead of the text of 100k records, then every field of every record read by name,
// beside two baselines: a library parse of the same text into a document followed by one
// FindMember per field (target: at most 2 times), and the library's SAX reader filling the
// records from its events with no document (target: at most 1.5 times).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <rapidjson/reader.h>

#include "bench/serialize/json_bench_records.h"

namespace {

// Times three ways of getting from the same JSON text to a vector of records: the project's
// reader, the library's document with a lookup per field, and the library's event reader with a
// handler. This function makes the text with the project's writer, and each benchmark calls it
// once before its timed loop. Parsing, filling the vector and freeing both are inside the timing,
// since everything they use is created anew in each iteration.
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
        // The reader is constructed in the loop so that the parse of the text is timed together
        // with the reads by name.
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
        // Declared ahead of the document, which takes its memory from it, so it is destroyed after
        // the document.
        JsonAllocator allocator;
        JsonDocument document(&allocator, JsonDocumentStackCapacity, &allocator);
        document.Parse<rapidjson::kParseNanAndInfFlag>(text.c_str());
        std::vector<JsonBench::Record> records;
        // None of the lookups here tests for a missing member; they rely on RecordsText having
        // written every name that is asked for.
        const JsonValue& array = document.FindMember(JsonBench::RecordsMember)->value;
        records.resize(array.Size());
        for (rapidjson::SizeType index = 0; index < array.Size(); ++index) {
            const JsonValue& object = array[index];
            JsonBench::Record& record = records[index];
            // FindMember compares names from the first member on, so its cost grows with the
            // member's place: "id" matches at the first comparison, "position" at the eighth.
            for (int field = 0; field < 4; ++field)
                record.ints[field] = object.FindMember(JsonBench::IntNames[field])->value.GetInt();
            for (int field = 0; field < 2; ++field) {
                // GetDouble also converts a number that was parsed as an integer, so a float
                // written without a fraction is still read.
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

// Fills records from the reader's events: a key names the field the next value goes to.
struct RecordFiller : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RecordFiller> {
    // Refers to the caller's vector, which must outlive the filler.
    std::vector<JsonBench::Record>& records;
    // Key clears these three pointers and then sets at most one of them. They point into the last
    // record, so a reallocation of the vector would leave them dangling.
    int32_t* intField = nullptr;
    float* floatField = nullptr;
    CoreString* textField = nullptr;
    int depth = 0;

    explicit RecordFiller(std::vector<JsonBench::Record>& target) : records(target) {}

    bool StartObject()
    {
        if (++depth == 3)
            records.emplace_back();
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        --depth;
        return true;
    }
    bool Key(const char* name, rapidjson::SizeType, bool)
    {
        // Cleared first so that a key matching no field leaves all three null, and the value
        // handlers then drop its value.
        intField = nullptr;
        floatField = nullptr;
        textField = nullptr;
        if (depth < 3)
            return true;
        JsonBench::Record& record = records.back();
        if (depth == 4) {
            floatField = name[0] == 'x' ? &record.position.x : name[0] == 'y' ? &record.position.y : &record.position.z;
            return true;
        }
        for (int field = 0; field < 4; ++field) {
            if (std::strcmp(name, JsonBench::IntNames[field]) == 0)
                intField = &record.ints[field];
        }
        for (int field = 0; field < 2; ++field) {
            if (std::strcmp(name, JsonBench::FloatNames[field]) == 0)
                floatField = &record.floats[field];
        }
        if (std::strcmp(name, JsonBench::TextName) == 0)
            textField = &record.text;
        return true;
    }
    // Also serves float fields, because the reader reports a number without fraction or exponent
    // as an integer: the text 5 for a float field arrives here and is stored as 5.0f. The handlers
    // all return true, as false would stop the parse.
    bool Int(int value)
    {
        if (intField != nullptr)
            *intField = value;
        else if (floatField != nullptr)
            *floatField = static_cast<float>(value);
        return true;
    }
    // The reader reports non-negative integers here and negative ones through Int, so an int field
    // such as "id" needs both. The largest value MakeRecords gives is 99999 * 7 + 3 - 50000 =
    // 649996, so the cast loses nothing.
    bool Uint(unsigned value) { return Int(static_cast<int>(value)); }
    // An int field is left untouched by a number with a fraction.
    bool Double(double value)
    {
        if (floatField != nullptr)
            *floatField = static_cast<float>(value);
        return true;
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        // The text is copied because the reader's buffer is valid just for the length of this
        // call.
        if (textField != nullptr)
            textField->assign(text, length);
        return true;
    }
};

void BM_Baseline_LibrarySaxReader(benchmark::State& state)
{
    const std::string text = RecordsText();
    for (auto _ : state) {
        std::vector<JsonBench::Record> records;
        // Besides sparing regrowth, this keeps the records in place while the filler holds
        // pointers into them, as long as no more than RecordCount are added.
        records.reserve(JsonBench::RecordCount);
        // A new filler for each iteration starts at depth 0 with no field selected.
        RecordFiller filler(records);
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.c_str());
        reader.Parse<rapidjson::kParseNanAndInfFlag>(stream, filler);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_Baseline_LibrarySaxReader)->Unit(benchmark::kMillisecond);

}  // namespace
