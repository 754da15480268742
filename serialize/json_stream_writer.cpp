#include "serialize/json_stream_writer.h"

#include <array>

namespace {
// Levels beyond the inline ones are rare: a small block at a time.
constexpr size_t OverflowChunkBytes = 1024;

// The second character of each byte's escape, 'u' for the \u00XX form, 0 for a byte written
// as it stands.
constexpr std::array<char, 256> EscapeTable()
{
    std::array<char, 256> table{};
    for (size_t byte = 0; byte < 0x20; ++byte)
        table[byte] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}
constexpr std::array<char, 256> Escapes = EscapeTable();
constexpr char HexDigits[] = "0123456789ABCDEF";
// The most one byte of text takes: \u00XX.
constexpr size_t WidestEscape = 6;

template <class Emit>
void Quote(const char* text, size_t length, Emit emit)
{
    emit('"');
    for (const char* end = text + length; text != end; ++text) {
        const auto byte = static_cast<unsigned char>(*text);
        const char escape = Escapes[byte];
        if (escape == 0) {
            emit(static_cast<char>(byte));
            continue;
        }
        emit('\\');
        emit(escape);
        if (escape == 'u') {
            emit('0');
            emit('0');
            emit(HexDigits[byte >> 4]);
            emit(HexDigits[byte & 0xF]);
        }
    }
    emit('"');
}
}  // namespace

JsonStringStream::JsonStringStream(CoreString& out)
    : out(out), begin(buffer), cursor(buffer), limit(buffer + InlineBytes), spill(LabelTempThread)
{
}

bool JsonStringStream::Grow(size_t count)
{
    const size_t used = static_cast<size_t>(cursor - begin);
    size_t capacity = static_cast<size_t>(limit - begin) * 2;
    if (capacity < used + count)
        capacity = used + count;
    if (capacity > UINT32_MAX || !spill.Resize(static_cast<uint32_t>(capacity)))
        return false;
    if (begin == buffer)
        std::memcpy(spill.Data(), buffer, used);
    begin = spill.Data();
    cursor = begin + used;
    limit = begin + spill.Size();
    return true;
}

void JsonStringStream::Finish()
{
    out.append(reinterpret_cast<const char*>(begin), static_cast<size_t>(cursor - begin));
    cursor = begin;
    reserveFailed = false;
}

void JsonStringStream::PutQuoted(const char* text, size_t length)
{
    const size_t widest = 2 + length * WidestEscape;
    if (static_cast<size_t>(limit - cursor) < widest && !Grow(widest)) {
        Quote(text, length, [this](char character) { Put(character); });
        return;
    }
    // A local cursor: the one in the stream would be stored back after every byte.
    char8_t* to = cursor;
    Quote(text, length, [&to](char character) { *to++ = static_cast<char8_t>(character); });
    cursor = to;
}

JsonStreamWriter::JsonStreamWriter(CoreString& out)
    : stream(out),
      levelAllocator(levelBuffer, sizeof(levelBuffer), OverflowChunkBytes),
      writer(stream, &levelAllocator, InlineLevels)
{
}
