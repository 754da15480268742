#include "serialize/json_text_writer.h"

#include <cstdint>
#include <new>

#include <rapidjson/writer.h>

namespace {

// The library's output-stream shape over a text sink. The writer puts one character at a
// time, so the stream writes through a cursor into the sink's storage and gives the sink the
// text's length when done; a character that finds no memory is dropped.
class TextStream {
public:
    using Ch = char;

    explicit TextStream(JsonTextSink& sink) : sink(sink) {}
    ~TextStream() { sink.Finish(static_cast<size_t>(cursor - start)); }
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    void Put(char character)
    {
        if (cursor == limit && !Grow())
            return;
        *cursor++ = character;
    }
    void Flush() {}

private:
    bool Grow()
    {
        const size_t written = static_cast<size_t>(cursor - start);
        const size_t capacity = static_cast<size_t>(limit - start);
        if (capacity > UINT32_MAX / 4)
            return false;
        size_t grown = 0;
        char* storage = sink.Grow(capacity < 256 ? 256 : capacity * 2, grown);
        if (storage == nullptr)
            return false;
        start = storage;
        cursor = storage + written;
        limit = storage + grown;
        return true;
    }

    JsonTextSink& sink;
    char* start = nullptr;
    char* cursor = nullptr;
    char* limit = nullptr;
};

constexpr unsigned WriteFlags = rapidjson::kWriteNanAndInfFlag;
using CompactWriter = rapidjson::Writer<TextStream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator, WriteFlags>;

constexpr unsigned IndentPerLevel = 4;

// The indented form over the compact writer's primitives. (The library's own pretty writer
// cannot take write flags, and NaN needs them.)
class PrettyWriter : public CompactWriter {
public:
    PrettyWriter(TextStream& stream, JsonAllocator* allocator) : CompactWriter(stream, allocator) {}

    bool Null() { Prefix(); return WriteNull(); }
    bool Bool(bool value) { Prefix(); return WriteBool(value); }
    bool Int(int value) { Prefix(); return WriteInt(value); }
    bool Uint(unsigned value) { Prefix(); return WriteUint(value); }
    bool Int64(int64_t value) { Prefix(); return WriteInt64(value); }
    bool Uint64(uint64_t value) { Prefix(); return WriteUint64(value); }
    bool Double(double value) { Prefix(); return WriteDouble(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool = false)
    {
        Prefix();
        return WriteString(text, length);
    }
    bool String(const char* text, rapidjson::SizeType length, bool = false)
    {
        Prefix();
        return WriteString(text, length);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy = false) { return String(text, length, copy); }
    bool StartObject()
    {
        Prefix();
        new (level_stack_.template Push<Level>()) Level(false);
        return WriteStartObject();
    }
    bool EndObject(rapidjson::SizeType = 0)
    {
        CloseLevel();
        return WriteEndObject();
    }
    bool StartArray()
    {
        Prefix();
        new (level_stack_.template Push<Level>()) Level(true);
        return WriteStartArray();
    }
    bool EndArray(rapidjson::SizeType = 0)
    {
        CloseLevel();
        return WriteEndArray();
    }

private:
    // Before a value: the separator and line break its position needs. In an object the
    // values alternate between names (own line) and member values (after ": ").
    void Prefix()
    {
        if (level_stack_.GetSize() == 0) {
            hasRoot_ = true;
            return;
        }
        Level* level = level_stack_.template Top<Level>();
        if (level->inArray) {
            if (level->valueCount > 0)
                os_->Put(',');
            os_->Put('\n');
            Indent();
        } else if (level->valueCount % 2 == 0) {
            if (level->valueCount > 0)
                os_->Put(',');
            os_->Put('\n');
            Indent();
        } else {
            os_->Put(':');
            os_->Put(' ');
        }
        ++level->valueCount;
    }
    void CloseLevel()
    {
        const bool empty = level_stack_.template Pop<Level>(1)->valueCount == 0;
        if (!empty) {
            os_->Put('\n');
            Indent();
        }
    }
    void Indent()
    {
        const size_t count = level_stack_.GetSize() / sizeof(Level) * IndentPerLevel;
        for (size_t index = 0; index < count; ++index)
            os_->Put(' ');
    }
};

}  // namespace

void RenderJsonText(const JsonValue& root, bool pretty, JsonAllocator& allocator, JsonTextSink& sink)
{
    TextStream stream(sink);
    if (pretty) {
        PrettyWriter writer(stream, &allocator);
        root.Accept(writer);
    } else {
        CompactWriter writer(stream, &allocator);
        root.Accept(writer);
    }
}
