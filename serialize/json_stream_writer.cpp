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

// One byte of a text, escaped when it must be.
template <class Emit>
void EmitEscaped(unsigned char byte, Emit& emit)
{
    const char escape = Escapes[byte];
    if (escape == 0) {
        emit(static_cast<char>(byte));
        return;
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

// True when none of the eight bytes needs an escape: none is below 0x20, a quote or a
// backslash. (word - n in every byte) & ~word & the high bits is non-zero exactly when some
// byte is below n, for n up to 0x80.
bool PlainWord(uint64_t word)
{
    constexpr uint64_t Ones = 0x0101010101010101ull;
    constexpr uint64_t Highs = 0x8080808080808080ull;
    const auto anyBelow = [](uint64_t bytes, uint64_t n) { return (bytes - Ones * n) & ~bytes & Highs; };
    return (anyBelow(word, 0x20) | anyBelow(word ^ (Ones * '"'), 1) | anyBelow(word ^ (Ones * '\\'), 1)) == 0;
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
    const char* end = text + length;
    const size_t widest = 2 + length * WidestEscape;
    if (static_cast<size_t>(limit - cursor) < widest && !Grow(widest)) {
        auto put = [this](char character) { Put(character); };
        put('"');
        for (; text != end; ++text)
            EmitEscaped(static_cast<unsigned char>(*text), put);
        put('"');
        return;
    }
    // A local cursor (the stream's would be stored back after every byte), and eight plain
    // bytes copied at once.
    char8_t* to = cursor;
    auto store = [&to](char character) { *to++ = static_cast<char8_t>(character); };
    store('"');
    while (text != end) {
        uint64_t word;
        if (end - text >= 8) {
            std::memcpy(&word, text, sizeof(word));
            if (PlainWord(word)) {
                std::memcpy(to, &word, sizeof(word));
                to += sizeof(word);
                text += sizeof(word);
                continue;
            }
        }
        EmitEscaped(static_cast<unsigned char>(*text++), store);
    }
    store('"');
    cursor = to;
}

JsonStreamWriter::JsonStreamWriter(CoreString& out)
    : stream(out),
      levelAllocator(levelBuffer, sizeof(levelBuffer), OverflowChunkBytes),
      writer(stream, &levelAllocator, InlineLevels)
{
}
