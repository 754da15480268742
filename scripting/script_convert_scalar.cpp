#include "scripting/script_convert_scalar.h"

#include <cstring>
#include <type_traits>

#include "core/base/unaligned_load.h"
#include "files/cache/block_cache_reader.h"
#include "files/cache/block_cache_writer.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/by_name_visitor.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_visitors/stream_read_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

// The list call of a scalar of type T: the integer kind of its width and signedness, or the
// float kinds. Booleans and chars travel as the unsigned integers of their width.
template <class T, class Visitor>
void VisitScalar(Visitor& visitor, const char* name, T& value, uint32_t metaFlags)
{
    if constexpr (std::is_same_v<T, float>)
        visitor.Float(name, value, metaFlags);
    else if constexpr (std::is_same_v<T, double>)
        visitor.Double(name, value, metaFlags);
    else
        FieldList::VisitInteger(visitor, name, value, metaFlags);
}

template <class T>
void ScalarFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> visitor{static_cast<FieldTreeBuilder&>(*frame.context)};
    // Only the address is taken (the node records its offset); the value is never loaded.
    T& value = *reinterpret_cast<T*>(frame.host.ValueAddress(command.info));
    VisitScalar(visitor, command.info.name, value, command.info.metaFlags);
    if constexpr (sizeof(T) < 4)
        visitor.Align();
}

template <class T>
void ScalarWrite(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamWriteVisitor<StreamWriteTransfer> visitor{static_cast<StreamWriteTransfer&>(*frame.context)};
    T value = LoadUnaligned<T>(frame.host.ValueAddress(command.info));
    VisitScalar(visitor, command.info.name, value, 0);
    if constexpr (sizeof(T) < 4)
        visitor.Align();
}

template <class T, FieldList::StreamByteOrder Order>
void ScalarReadInOrder(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamReadVisitor<StreamReadTransfer, Order> visitor{static_cast<StreamReadTransfer&>(*frame.context)};
    T value{};
    VisitScalar(visitor, command.info.name, value, 0);
    StoreUnaligned(frame.host.ValueAddress(command.info), value);
    if constexpr (sizeof(T) < 4)
        visitor.Align();
}

template <class T>
void ScalarRead(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ScalarReadInOrder<T, FieldList::StreamByteOrder::Native>(command, frame);
}

template <class T>
void ScalarReadSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ScalarReadInOrder<T, FieldList::StreamByteOrder::Swapped>(command, frame);
}

// Starts from the field's value, so that an absent or unconvertible stored field stores it
// back unchanged.
template <class T>
void ScalarReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::ByNameVisitor<TransferByName> visitor{static_cast<TransferByName&>(*frame.context)};
    char* const address = frame.host.ValueAddress(command.info);
    T value = LoadUnaligned<T>(address);
    VisitScalar(visitor, command.info.name, value, 0);
    StoreUnaligned(address, value);
}

// The stream width of a plain scalar's code, 2 to 13.
constexpr uint8_t CodeWidths[ScriptScalarConverters::LastCode + 1] = {0, 0, 1, 2, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};

template <class Word, bool Swapped>
void CopyStored(char* to, const uint8_t* from)
{
    Word word;
    std::memcpy(&word, from, sizeof(Word));
    if constexpr (Swapped) {
        if constexpr (sizeof(Word) == 2)
            word = __builtin_bswap16(word);
        else if constexpr (sizeof(Word) == 4)
            word = __builtin_bswap32(word);
        else
            word = __builtin_bswap64(word);
    }
    std::memcpy(to, &word, sizeof(Word));
}

// The commands [from, to) of a run through their own converters.
void RunOwn(const ScriptFieldCommand* from, const ScriptFieldCommand* to, ScriptFieldRunFrame& frame)
{
    TransferCommandCursor cursor;
    cursor.first = from;
    cursor.current = from;
    cursor.end = to;
    cursor.left = to != from ? uint32_t(to - from - 1) : 0;
    TransferCommandList::Run(cursor, *frame.context, frame.host);
}

// The commands the run command owns, taken from the caller's cursor as Take takes them but
// without a cursor record in memory to read back: this runs once per object.
void TakeOwned(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame, const ScriptFieldCommand*& begin,
               const ScriptFieldCommand*& end)
{
    TransferCommandCursor& cursor = *frame.cursor;
    begin = cursor.current;
    const size_t available = size_t(cursor.end - begin);
    end = begin + (command.nestedCount < available ? command.nestedCount : available);
    cursor.current = end;
    cursor.left = end != cursor.end ? uint32_t(cursor.end - end - 1) : 0;
}

// The two sides of a run: the reader and the writer, their room rule and the copy of one
// field of the given width between its place in the object and its place in the block.
template <bool Swapped>
struct ReadSide {
    using Stream = BlockCacheReader;
    // The reader reads up to the block's last byte.
    static constexpr intptr_t SpareBytes = 0;
    static Stream& Of(ScriptFieldRunFrame& frame) { return static_cast<StreamReadTransfer&>(*frame.context).reader; }
    // A reader in its error state has an empty block; it is left to the fields' own commands.
    static bool Usable(const Stream& stream) { return !stream.HasError(); }
    static void Copy(char* field, const uint8_t* stored, uint32_t width)
    {
        switch (width) {
            case 1: std::memcpy(field, stored, 1); break;
            case 2: CopyStored<uint16_t, Swapped>(field, stored); break;
            case 4: CopyStored<uint32_t, Swapped>(field, stored); break;
            default: CopyStored<uint64_t, Swapped>(field, stored); break;
        }
    }
};

struct WriteSide {
    using Stream = BlockCacheWriter;
    // The writer moves to the next block once one is exactly full, so the room left after a
    // copied field must stay positive.
    static constexpr intptr_t SpareBytes = 1;
    static Stream& Of(ScriptFieldRunFrame& frame) { return static_cast<StreamWriteTransfer&>(*frame.context).writer; }
    static bool Usable(const Stream&) { return true; }
    static void Copy(char* field, uint8_t* stored, uint32_t width)
    {
        if (width < 4) {
            // The value's bytes, then zeros to the word's end, in memory order.
            uint32_t word = 0;
            std::memcpy(&word, field, width);
            std::memcpy(stored, &word, 4);
        } else if (width == 4) {
            std::memcpy(stored, field, 4);
        } else {
            std::memcpy(stored, field, 8);
        }
    }
};

// The owned fields are consecutive plain scalars (the builder's guarantee), so their codes
// index CodeWidths. Fields are copied while they (and their padding) fit in the locked block;
// the one that does not goes through its own command, which crosses into the next block, and
// the copies go on from there. Each copy starts where the field's own command would have
// found the cursor, so the outcome is theirs. From an unaligned position, or a side that
// cannot copy, the rest goes through the fields' own commands.
template <class Side>
void ScalarRun(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    const ScriptFieldCommand* begin = nullptr;
    const ScriptFieldCommand* end = nullptr;
    TakeOwned(command, frame, begin, end);
    if (begin == end)
        return;
    if (frame.host.object == nullptr) {
        RunOwn(begin, end, frame);
        return;
    }
    typename Side::Stream& stream = Side::Of(frame);
    char* const first = frame.host.ValueAddress(begin->info);
    const ptrdiff_t firstOffset = ptrdiff_t(begin->info.offset);
    const ScriptFieldCommand* field = begin;
    while (field != end) {
        auto* at = stream.cursor;
        auto* const blockEnd = stream.blockEnd;
        // The block-relative position aligns as the absolute one does: block sizes are
        // multiples of 4.
        if (!Side::Usable(stream) || (uintptr_t(at - stream.blockStart) & 3u) != 0)
            break;
        for (; field != end; ++field) {
            const uint32_t width = CodeWidths[field->info.valueCode];
            const uint32_t streamBytes = width < 4 ? 4 : width;
            if (intptr_t(uintptr_t(blockEnd) - uintptr_t(at)) < intptr_t(streamBytes) + Side::SpareBytes)
                break;
            Side::Copy(first + (ptrdiff_t(field->info.offset) - firstOffset), at, width);
            at += streamBytes;
        }
        stream.cursor = at;
        if (field == end)
            return;
        RunOwn(field, field + 1, frame);
        ++field;
    }
    RunOwn(field, end, frame);
}

template <class T>
ScriptFieldConverterSet SetOf()
{
    ScriptFieldConverterSet set;
    set.fieldTree = &ScalarFieldTree<T>;
    set.write = &ScalarWrite<T>;
    set.readNative = &ScalarRead<T>;
    set.readSwapped = &ScalarReadSwapped<T>;
    set.readByName = &ScalarReadByName<T>;
    return set;
}

}  // namespace

namespace ScriptScalarConverters {

ScriptFieldConverterSet Field(int32_t code)
{
    switch (code) {
        case 2: return SetOf<uint8_t>();    // boolean: the unsigned byte
        case 3: return SetOf<uint16_t>();   // char: the unsigned 16-bit value
        case 4: return SetOf<int8_t>();
        case 5: return SetOf<uint8_t>();
        case 6: return SetOf<int16_t>();
        case 7: return SetOf<uint16_t>();
        case 8: return SetOf<int32_t>();
        case 9: return SetOf<uint32_t>();
        case 10: return SetOf<int64_t>();
        case 11: return SetOf<uint64_t>();
        case 12: return SetOf<float>();
        case 13: return SetOf<double>();
        default: return {};
    }
}

uint32_t RunFieldWidth(const ScriptFieldCommand& command, ScriptTransferKind kind)
{
    if (kind != ScriptTransferKind::ReadNative && kind != ScriptTransferKind::ReadSwapped &&
        kind != ScriptTransferKind::Write)
        return 0;
    const int32_t code = command.info.valueCode;
    if (code < FirstCode || code > LastCode || command.info.code != code || command.nestedCount != 0 ||
        command.innerConverter != nullptr || command.converter == nullptr)
        return 0;
    // Only this family's own converters: a test's or another family's keeps its command.
    return command.converter == Field(code).For(kind) ? CodeWidths[code] : 0;
}

ScriptFieldCommand RunCommand(ScriptTransferKind kind, uint32_t fieldCount)
{
    ScriptFieldCommand command;
    if (kind == ScriptTransferKind::ReadNative)
        command.converter = &ScalarRun<ReadSide<false>>;
    else if (kind == ScriptTransferKind::ReadSwapped)
        command.converter = &ScalarRun<ReadSide<true>>;
    else if (kind == ScriptTransferKind::Write)
        command.converter = &ScalarRun<WriteSide>;
    command.nestedCount = fieldCount;
    return command;
}

void Register()
{
    for (int32_t code = FirstCode; code <= LastCode; ++code)
        ScriptFieldConverters::SetScalar(code, Field(code), ScriptElementConverterSet{});
}

}  // namespace ScriptScalarConverters
