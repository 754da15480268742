#include "serialize/json_stream_writer.h"

namespace {
// Levels beyond the inline ones are rare: a small block at a time.
constexpr size_t OverflowChunkBytes = 1024;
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

JsonStreamWriter::JsonStreamWriter(CoreString& out)
    : stream(out),
      levelAllocator(levelBuffer, sizeof(levelBuffer), OverflowChunkBytes),
      writer(stream, &levelAllocator, InlineLevels)
{
}
