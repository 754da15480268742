// The input manager's live state for multi-instance frame synchronisation. Layout, in the
// machine's byte order (little-endian here), field by field, never as a memory image:
//   1. i32 axis count, then each axis in its stream form
//   2. i32 joystick row count, then per row an i32 value count and that many f32
//   3. heldKeys, pressedKeys, releasedKeys: each an i32 bit count, an i32 byte count and that
//      many bytes of 32-bit words
//   4. six f32: mouseDelta x, y, scrollDelta x, y, mousePosition x, y
//   5. i32 platformSyncA, platformSyncB
//
// The state comes from a peer, so ReadState stages all of it and checks it before anything
// changes: every count against what remains of the stream before anything is sized, the axis
// count under MaximumStateAxisCount, at most 12 joystick rows of at most 28 values, key sets
// of at most 570 bits with byte counts that are multiples of 4, and every float finite. A
// state that fails is refused whole with one report. Stored key bytes beyond a set's own
// words are skipped.

#include <bit>
#include <cmath>
#include <vector>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "runtime/input_manager.h"
#include "serialize/field_visitors/stream_read_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

constexpr uint32_t KeySetCount = 3;
constexpr uint32_t PointerFloatCount = 6;

using StagedWords = std::vector<uint32_t, StlAllocator<uint32_t, LabelTempThread>>;

// Reads of the stream that never pass its end: the first read that would is a failure, and
// every read after a failure yields zero without touching the stream, so the only report is
// the refusal's.
class CheckedStateReader {
public:
    explicit CheckedStateReader(StreamReadTransfer& transfer) : transfer(transfer) {}

    const char* Failure() const { return failure; }
    bool Failed() const { return failure != nullptr; }
    void Fail(const char* what)
    {
        if (failure == nullptr)
            failure = what;
    }
    // Whether n more bytes remain; a failure (truncation) when not.
    bool Has(uint64_t n)
    {
        if (failure != nullptr)
            return false;
        if (n > transfer.BytesRemaining()) {
            Fail("the stream ends inside it");
            return false;
        }
        return true;
    }

    void Read8(uint8_t& out)
    {
        out = 0;
        if (Has(1))
            transfer.Read8(out);
    }
    void Read32(uint32_t& out)
    {
        out = 0;
        if (Has(4))
            transfer.Read32(out);
    }
    float ReadFloat()
    {
        uint32_t bits = 0;
        Read32(bits);
        const float value = std::bit_cast<float>(bits);
        RequireFinite(value);
        return value;
    }
    void RequireFinite(float value)
    {
        if (!std::isfinite(value))
            Fail("it holds a value that is not finite");
    }
    template <class String>
    void TransferString(String& text)
    {
        uint32_t count = 0;
        Read32(count);
        text.clear();
        if (count == 0 || !Has(count))
            return;
        text.resize(count);
        transfer.ReadBytes(text.data(), count);
    }
    void Align()
    {
        const uint64_t padding = (4 - transfer.reader.Position() % 4) % 4;
        if (Has(padding))
            transfer.Align();
    }
    void Skip(uint32_t n)
    {
        if (n != 0 && Has(n))
            transfer.ReadOrSkip(n, nullptr);
    }

private:
    StreamReadTransfer& transfer;
    const char* failure = nullptr;
};

struct StagedKeySet {
    uint32_t bitCount = 0;
    StagedWords words;  // the set's own words that the stream holds, at most (bitCount + 31) / 32
};

struct StagedState {
    InputManager::AxisList axes;
    InputManager::JoystickTable joystickAxes;
    StagedKeySet keySets[KeySetCount];
    float pointer[PointerFloatCount] = {};
    int32_t platformSyncA = 0;
    int32_t platformSyncB = 0;
};

void ReadStateAxes(CheckedStateReader& reader, InputManager::AxisList& axes)
{
    uint32_t count = 0;
    reader.Read32(count);
    if (count > InputManager::MaximumStateAxisCount)
        reader.Fail("its axis count is above the limit");
    if (reader.Failed() || !reader.Has(uint64_t(count) * InputAxis::MinimumStreamSize))
        return;
    axes.resize(count);
    // Each axis in its stream form, through the checked reads.
    FieldVisitors::StreamReadVisitor<CheckedStateReader, FieldList::StreamByteOrder::Native> visitor{reader};
    for (InputAxis& axis : axes) {
        visitor.Record(nullptr, axis);
        for (const float value : {axis.gravity, axis.deadZone, axis.sensitivity})
            reader.RequireFinite(value);
        if (reader.Failed())
            return;
    }
}

void ReadJoystickRows(CheckedStateReader& reader, InputManager::JoystickTable& rows)
{
    uint32_t rowCount = 0;
    reader.Read32(rowCount);
    if (rowCount > uint32_t(InputManager::JoystickRowCount))
        reader.Fail("it has too many joystick rows");
    if (reader.Failed() || !reader.Has(uint64_t(rowCount) * 4))
        return;
    rows.resize(rowCount);
    for (InputManager::JoystickRow& row : rows) {
        uint32_t count = 0;
        reader.Read32(count);
        if (count > uint32_t(InputManager::JoystickAxisCount))
            reader.Fail("a joystick row has too many values");
        if (reader.Failed() || !reader.Has(uint64_t(count) * 4))
            return;
        row.resize(count);
        for (float& value : row)
            value = reader.ReadFloat();
    }
}

void ReadKeySet(CheckedStateReader& reader, StagedKeySet& set)
{
    uint32_t byteCount = 0;
    reader.Read32(set.bitCount);
    reader.Read32(byteCount);
    if (set.bitCount > uint32_t(KeyCodeCount))
        reader.Fail("a key set has too many bits");
    if (byteCount % 4 != 0)
        reader.Fail("a key set's byte count is not a multiple of 4");
    if (reader.Failed() || !reader.Has(byteCount))
        return;
    const uint32_t ownWords = (set.bitCount + 31) / 32;
    const uint32_t storedWords = byteCount / 4;
    set.words.resize(storedWords < ownWords ? storedWords : ownWords);
    for (uint32_t& word : set.words)
        reader.Read32(word);
    reader.Skip(byteCount - uint32_t(set.words.size()) * 4);
}

// The set takes the stored words over the stored bit count; bits above that count are
// cleared, and words the stream did not hold keep their bits. The live set keeps a bit for
// every key code, so that a shorter set from a peer never drops later key presses.
void ApplyKeySet(DynamicBitArray& bits, const StagedKeySet& set)
{
    bits.Resize(set.bitCount, false);
    bits.Resize(uint32_t(KeyCodeCount), false);
    for (uint32_t word = 0; word < set.words.size(); ++word) {
        for (uint32_t bit = 0; bit < 32 && word * 32 + bit < set.bitCount; ++bit)
            bits.BitAt(word * 32 + bit) = ((set.words[word] >> bit) & 1u) != 0;
    }
}

void WriteKeySet(StreamWriteTransfer& writer, const DynamicBitArray& bits)
{
    writer.Write32(bits.BitCount());
    writer.Write32(bits.WordCount() * 4);
    for (uint32_t word = 0; word < bits.WordCount(); ++word)
        writer.Write32(bits.Words()[word]);
}

}  // namespace

void InputManager::WriteState(StreamWriteTransfer& writer) const
{
    writer.Write32(uint32_t(axes.size()));
    // The write visitor only reads the axes.
    FieldVisitors::StreamWriteVisitor<StreamWriteTransfer> visitor{writer};
    for (const InputAxis& axis : axes)
        visitor.Record(nullptr, const_cast<InputAxis&>(axis));
    writer.Write32(uint32_t(joystickAxes.size()));
    for (const JoystickRow& row : joystickAxes) {
        writer.Write32(uint32_t(row.size()));
        for (const float value : row)
            writer.Write32(std::bit_cast<uint32_t>(value));
    }
    for (const DynamicBitArray* bits : {&heldKeys, &pressedKeys, &releasedKeys})
        WriteKeySet(writer, *bits);
    for (const float value : {mouseDelta.x, mouseDelta.y, scrollDelta.x, scrollDelta.y, mousePosition.x,
                              mousePosition.y})
        writer.Write32(std::bit_cast<uint32_t>(value));
    writer.Write32(uint32_t(platformSyncA));
    writer.Write32(uint32_t(platformSyncB));
}

bool InputManager::ReadState(StreamReadTransfer& transfer)
{
    CheckedStateReader reader(transfer);
    StagedState staged;
    ReadStateAxes(reader, staged.axes);
    ReadJoystickRows(reader, staged.joystickAxes);
    for (StagedKeySet& set : staged.keySets)
        ReadKeySet(reader, set);
    for (float& value : staged.pointer)
        value = reader.ReadFloat();
    uint32_t word = 0;
    reader.Read32(word);
    staged.platformSyncA = int32_t(word);
    reader.Read32(word);
    staged.platformSyncB = int32_t(word);
    if (reader.Failed()) {
        ReportAt(FormatString("The input state of a peer is refused: %s", reader.Failure()).c_str(), ReportMode::Error);
        return false;
    }

    axes = std::move(staged.axes);
    joystickAxes = std::move(staged.joystickAxes);
    DynamicBitArray* sets[KeySetCount] = {&heldKeys, &pressedKeys, &releasedKeys};
    for (uint32_t index = 0; index < KeySetCount; ++index)
        ApplyKeySet(*sets[index], staged.keySets[index]);
    mouseDelta = Vector2f(staged.pointer[0], staged.pointer[1]);
    scrollDelta = Vector2f(staged.pointer[2], staged.pointer[3]);
    mousePosition = Vector2f(staged.pointer[4], staged.pointer[5]);
    platformSyncA = staged.platformSyncA;
    platformSyncB = staged.platformSyncB;
    return true;
}
