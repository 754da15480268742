/*
 * Supplies the JSON benchmarks with repeatable data and one description of its JSON layout.
 * MakeRecords derives each record from its index alone, so the benchmarks that read and those that
 * write work on equal values. The JsonForm specialisation routes both directions through one
 * member list, which keeps names and order the same in each.
 */
#pragma once
// The records of the JSON benchmarks: four ints, two floats, one string and one Vector3f
// each, 100k of them, with their JSON form and member names.

#include <cstdint>
#include <string>
#include <vector>

#include "serialize/json_forms.h"

namespace JsonBench {

constexpr uint32_t RecordCount = 100000;
inline constexpr const char* RecordsMember = "records";
inline constexpr const char* IntNames[4] = {"id", "count", "level", "flags"};
inline constexpr const char* FloatNames[2] = {"duration", "ratio"};
inline constexpr const char* TextName = "label";
inline constexpr const char* PositionName = "position";

struct Record {
    int32_t ints[4] = {};
    float floats[2] = {};
    CoreString text;
    Vector3f position;
};

inline std::vector<Record> MakeRecords()
{
    std::vector<Record> records(RecordCount);
    for (uint32_t index = 0; index < RecordCount; ++index) {
        Record& record = records[index];
        // Gives both signs: record 0 holds -50000 to -49997, and from record 7143 on (7143 * 7 -
        // 50000 = 1) all four are positive.
        for (int32_t field = 0; field < 4; ++field)
            record.ints[field] = static_cast<int32_t>(index * 7 + field) - 50000;
        record.floats[0] = static_cast<float>(index) * 0.25f;
        // The + 1 keeps record 0 from dividing by zero; its ratio is 1.
        record.floats[1] = 1.0f / static_cast<float>(index + 1);
        // Yields 97 different texts, from "event-0-session" to "event-96-session".
        record.text = "event-" + std::to_string(index % 97).substr(0, 2) + "-session";
        record.position = Vector3f(static_cast<float>(index), -0.5f, 1e-3f * static_cast<float>(index));
    }
    return records;
}

}  // namespace JsonBench

template <>
struct JsonForm<JsonBench::Record> {
    static constexpr const char* TypeName = "BenchRecord";
    // Record is a template parameter so that Write can pass a const record and ReadContent a
    // mutable one.
    template <class Context, class Record>
    static void Members(Context& context, Record& record)
    {
        for (int field = 0; field < 4; ++field)
            context.TransferInt32(record.ints[field], JsonBench::IntNames[field]);
        for (int field = 0; field < 2; ++field)
            context.TransferFloat(record.floats[field], JsonBench::FloatNames[field]);
        context.TransferString(record.text, JsonBench::TextName);
        context.TransferVector3f(record.position, JsonBench::PositionName);
    }
    static void Write(JsonWrite& writer, const JsonBench::Record& record, const char* name, uint32_t metaFlags)
    {
        writer.WriteField(name, metaFlags, [&] { Members(writer, record); });
    }
    static void ReadContent(JsonRead& reader, JsonBench::Record& record) { Members(reader, record); }
};
