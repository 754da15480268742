#pragma once
// JsonStreamWriter: compact JSON text written straight into a string as the caller names each
// member, with no document in between. The text is byte for byte what JsonWrite's compact
// rendering gives for the same members in the same order: the same library writer with the
// same flags (NaN and the infinities as the bare words NaN, Infinity and -Infinity), member
// names and texts up to their first NUL, bytes of 0x80 and above passed through unchanged.
// Names and texts are escaped by the stream itself, with the library writer's escapes.
//
// The text is appended to the string given at Finish (or at the writer's end). The caller opens and closes objects and arrays in balance and names every member of
// an object before its value. The writer's level stack lives inside the writer up to
// InlineLevels levels, and the text inside it up to JsonStringStream::InlineBytes; beyond,
// each takes a block under LabelTempThread. One thread at a time.

#include <rapidjson/allocators.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "serialize/json_allocator.h"

// The library's output-stream shape, appending to a CoreString. The text is gathered in
// char8_t storage, the inline buffer first and a block of its own beyond it, and appended to
// the string at Finish: a store through a char8_t cannot change the cursor (a char store could
// change any object, the cursor too), so the cursor stays in a register through the writer's
// character loops instead of going through memory for every character. A character that finds
// no memory is dropped.
class JsonStringStream {
public:
    using Ch = char;
    static constexpr size_t InlineBytes = 1024;

    explicit JsonStringStream(CoreString& out);
    JsonStringStream(const JsonStringStream&) = delete;
    JsonStringStream& operator=(const JsonStringStream&) = delete;

    void Put(char character)
    {
        if (cursor == limit && !Grow(1))
            return;
        *cursor++ = static_cast<char8_t>(character);
    }
    void Flush() {}
    // Appends the text written so far to the string; later writes append after it.
    void Finish();

    // The library's reserve-then-store pair for runs of known length (found by argument lookup).
    // A run that finds no memory goes character by character and drops what does not fit.
    friend void PutReserve(JsonStringStream& stream, size_t count)
    {
        if (static_cast<size_t>(stream.limit - stream.cursor) < count && !stream.Grow(count))
            stream.reserveFailed = true;
    }
    friend void PutUnsafe(JsonStringStream& stream, char character)
    {
        if (stream.reserveFailed) {
            stream.Put(character);
            return;
        }
        *stream.cursor++ = static_cast<char8_t>(character);
    }

    // A text as one quoted JSON string, escaped as the library writer escapes it: \", \\ and
    // \b \f \n \r \t, \u00XX (upper-case digits) for the other control characters, every other
    // byte as it stands. The library's own loop takes each byte through its input and output
    // streams; this one copies eight plain bytes at once, and looks the others up in a table.
    void PutQuoted(const char* text, size_t length);

private:
    // Room for count more characters.
    bool Grow(size_t count);

    CoreString& out;
    char8_t* begin;
    char8_t* cursor;
    char8_t* limit;
    bool reserveFailed = false;
    DynamicArray<char8_t> spill;
    char8_t buffer[InlineBytes];
};

class JsonStreamWriter {
public:
    static constexpr size_t InlineLevels = 8;

    explicit JsonStreamWriter(CoreString& out);
    ~JsonStreamWriter() { Finish(); }
    JsonStreamWriter(const JsonStreamWriter&) = delete;
    JsonStreamWriter& operator=(const JsonStreamWriter&) = delete;

    // Appends the text written so far to the string; later writes append after it.
    void Finish() { stream.Finish(); }

    void StartObject() { writer.StartObject(); }
    void EndObject() { writer.EndObject(); }
    void StartArray() { writer.StartArray(); }
    void EndArray() { writer.EndArray(); }

    // The name of the next member of the object open: up to its first NUL, or length bytes.
    void Key(const char* name) { String(name, Length(name)); }
    void Key(const char* name, uint32_t length) { String(name, length); }

    // Values: of the member just named, or the next element of the array open.
    void String(const char* text) { String(text, Length(text)); }
    void String(const char* text, uint32_t length)
    {
        // The library writes the comma or colon ahead of a value of no text; the text follows.
        writer.RawValue("", 0, rapidjson::kStringType);
        stream.PutQuoted(text, length);
    }
    void Int32(int32_t value) { writer.Int(value); }
    void UInt32(uint32_t value) { writer.Uint(value); }
    void Int64(int64_t value) { writer.Int64(value); }
    void UInt64(uint64_t value) { writer.Uint64(value); }
    void Double(double value) { writer.Double(value); }
    void Bool(bool value) { writer.Bool(value); }

    // A named member of the object open, in one call.
    void StringMember(const char* name, const char* text) { Key(name); String(text); }
    void Int32Member(const char* name, int32_t value) { Key(name); Int32(value); }
    void UInt32Member(const char* name, uint32_t value) { Key(name); UInt32(value); }
    void UInt64Member(const char* name, uint64_t value) { Key(name); UInt64(value); }
    void DoubleMember(const char* name, double value) { Key(name); Double(value); }
    void BoolMember(const char* name, bool value) { Key(name); Bool(value); }

private:
    using LevelAllocator = rapidjson::MemoryPoolAllocator<JsonAllocator>;
    // One level of the library's writer: a value count and an array flag.
    static constexpr size_t LevelBytes = sizeof(size_t) * 2;
    // The pool's chunk header, ahead of the levels in the inline buffer.
    static constexpr size_t PoolHeaderBytes = 64;

    static rapidjson::SizeType Length(const char* text)
    {
        return static_cast<rapidjson::SizeType>(std::strlen(text));
    }

    JsonStringStream stream;
    alignas(16) char levelBuffer[PoolHeaderBytes + InlineLevels * LevelBytes];
    LevelAllocator levelAllocator;
    rapidjson::Writer<JsonStringStream, rapidjson::UTF8<>, rapidjson::UTF8<>, LevelAllocator,
                      rapidjson::kWriteNanAndInfFlag>
        writer;
};
