/*
 * Runs values through a bit stream in either direction, with or without a previous state to
 * compare against. Without a new-state buffer each value goes out whole. With one, each call takes
 * its old value from the previous state, settles on a value by way of the wire, and appends the
 * result to the new state. The previous position, the stream and the new state move together, so
 * writer and reader must make the same calls in the same order with the same counts and lengths.
 * Failures gather in ok and writes that matter in changed; neither stops the sequence.
 */
#include "modules/network/multiplayer/state_sync_serializer.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "platform/packet/packet_string_codec.h"

using namespace MultiplayerEncoding;

// Stream and buffers are borrowed and must outlive the serializer. The previous bytes must not lie
// inside the new-state vector, since appending may move its storage. A null pointer or a length of
// 0 or less becomes size 0, so later reads need only the bounds test.
StateSyncSerializer::StateSyncSerializer(PacketBitStream& bitStream, std::vector<uint8_t>* newStateBuffer,
                                         const uint8_t* previous, int32_t previousLength, bool isReading)
    : stream(bitStream),
      previousData(previous),
      previousSize(previous != nullptr && previousLength > 0 ? previousLength : 0),
      newState(newStateBuffer),
      reading(isReading)
{
}

// The new state stays null, which is what selects the plain mode in each Serialize method.
StateSyncSerializer::StateSyncSerializer(PacketBitStream& bitStream, bool isReading)
    : stream(bitStream), reading(isReading)
{
}

// ---- State buffers ------------------------------------------------------------------------

template <typename T>
T StateSyncSerializer::PreviousValue()
{
    T value{};
    // The sum is taken in 64 bits so that a position near the top of int32 cannot wrap and pass
    // the test.
    if (previousPosition >= 0 && int64_t{previousPosition} + int64_t{sizeof(T)} <= previousSize)
        std::memcpy(&value, previousData + previousPosition, sizeof(T));
    // The position moves on even when the bytes were missing, so offsets stay in step with the
    // call sequence. With 6 previous bytes, a second i32 starts at 4, reads as 0 and leaves the
    // position at 8, and the values after it read as 0 too.
    previousPosition += static_cast<int32_t>(sizeof(T));
    return value;
}

// Reads field by field, in the order the matching Append writes, so the 12 bytes do not depend on
// how the struct is laid out in memory.
template <>
NetworkViewId StateSyncSerializer::PreviousValue<NetworkViewId>()
{
    NetworkViewId id;
    id.prefix = PreviousValue<int32_t>();
    id.number = PreviousValue<int32_t>();
    id.sceneFlag = PreviousValue<int32_t>();
    return id;
}

template <typename T>
void StateSyncSerializer::Append(const T& value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    newState->insert(newState->end(), bytes, bytes + sizeof(T));
}

template <>
void StateSyncSerializer::Append<NetworkViewId>(const NetworkViewId& id)
{
    Append(id.prefix);
    Append(id.number);
    Append(id.sceneFlag);
}

std::vector<uint8_t> StateSyncSerializer::PreviousBlock()
{
    // A missing length word leaves the position where it is; missing bytes read as empty.
    if (previousPosition < 0 || int64_t{previousPosition} + 4 > previousSize)
        return {};
    uint32_t length = 0;
    std::memcpy(&length, previousData + previousPosition, sizeof(length));
    // In 64 bits a corrupt length of up to 4294967295 cannot wrap round to a small end.
    const int64_t end = int64_t{previousPosition} + 4 + length;
    if (end > previousSize) {
        // A block that claims more bytes than remain uses up the rest of the state. With size 10,
        // position 4 and length 20 the end would be 28, so the position becomes 10 and what
        // follows reads as zero or empty.
        previousPosition = previousSize;
        return {};
    }
    std::vector<uint8_t> block(previousData + previousPosition + 4, previousData + end);
    previousPosition = static_cast<int32_t>(end);
    return block;
}

void StateSyncSerializer::AppendBlock(const uint8_t* bytes, uint32_t length)
{
    // The length is a uint32_t, so this appends exactly the 4-byte word that PreviousBlock reads
    // back.
    Append(length);
    if (length > 0)
        newState->insert(newState->end(), bytes, bytes + length);
}

// ---- Wire values --------------------------------------------------------------------------

template <typename T>
void StateSyncSerializer::WriteValue(const T& value)
{
    // The branch is chosen at compile time. The last one serves the view id, whose Write can
    // refuse the value; it is the only write here that clears ok.
    if constexpr (std::is_same_v<T, uint8_t>)
        WriteU8(stream, value);
    else if constexpr (std::is_same_v<T, uint16_t>)
        WriteU16(stream, value);
    else if constexpr (std::is_same_v<T, int32_t>)
        WriteI32(stream, value);
    else if constexpr (std::is_same_v<T, uint32_t>)
        WriteU32(stream, value);
    else if constexpr (std::is_same_v<T, float>)
        WriteF32(stream, value);
    else if (!value.Write(stream))
        ok = false;
}

template <typename T>
bool StateSyncSerializer::ReadValue(T& value)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return ReadU8(stream, value);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return ReadU16(stream, value);
    else if constexpr (std::is_same_v<T, int32_t>)
        return ReadI32(stream, value);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return ReadU32(stream, value);
    else if constexpr (std::is_same_v<T, float>)
        return ReadF32(stream, value);
    else
        return value.Read(stream);
}

namespace {
// Types other than float compare exactly; the tolerance is accepted only so that SerializeNumber
// can call one form.
template <typename T>
bool Same(const T& a, const T& b, float)
{
    return a == b;
}
template <>
bool Same<float>(const float& a, const float& b, float tolerance)
{
    // With a tolerance of 0.1, 1.06 against 1.0 counts as the same and 1.2 does not. A NaN on
    // either side fails the comparison, so it counts as changed and is sent each time.
    return std::fabs(a - b) <= tolerance;
}
}  // namespace

template <typename T>
void StateSyncSerializer::SerializeNumber(T& value, float tolerance)
{
    if (newState == nullptr) {
        if (reading) {
            // Reading into a local leaves the caller's value as it was when the stream ends early.
            T read{};
            if (ReadValue(read))
                value = read;
            else
                ok = false;
        } else {
            WriteValue(value);
            // There is nothing to compare with in plain mode, so any write counts as a change.
            changed = true;
        }
        return;
    }
    // Taken before the directions part, so the previous position advances equally for writer and
    // reader.
    const T old = PreviousValue<T>();
    if (!reading) {
        if (Same(value, old, tolerance)) {
            // A float within the tolerance keeps the old value, so small steps add up until
            // they pass it and are sent.
            stream.Write0();
            Append(old);
        } else {
            stream.Write1();
            WriteValue(value);
            Append(value);
            changed = true;
        }
        return;
    }
    bool changeBit = false;
    // A missing change bit and a failed read both fall back to the old value, but unlike a clear
    // bit they also clear ok.
    if (!stream.ReadBit(changeBit)) {
        ok = false;
        value = old;
    } else if (changeBit) {
        T read{};
        if (ReadValue(read)) {
            value = read;
        } else {
            ok = false;
            value = old;
        }
    } else {
        value = old;
    }
    // Appended on every path, failures included, so the values that follow keep their places in
    // the new state.
    Append(value);
}

void StateSyncSerializer::Serialize(uint8_t& value) { SerializeNumber(value, 0.0f); }
void StateSyncSerializer::Serialize(uint16_t& value) { SerializeNumber(value, 0.0f); }
void StateSyncSerializer::Serialize(int32_t& value) { SerializeNumber(value, 0.0f); }
void StateSyncSerializer::Serialize(uint32_t& value) { SerializeNumber(value, 0.0f); }
void StateSyncSerializer::Serialize(float& value, float tolerance) { SerializeNumber(value, tolerance); }
void StateSyncSerializer::Serialize(NetworkViewId& value) { SerializeNumber(value, 0.0f); }

void StateSyncSerializer::SerializeFloats(float* values, uint32_t count, float tolerance)
{
    // Without a new state there is nothing to copy in bulk, so each component takes the plain
    // path. The delta path below puts the same bits on the wire as SerializeNumber would, one
    // change bit per component.
    if (newState == nullptr || count == 0) {
        for (uint32_t i = 0; i < count; ++i)
            SerializeNumber(values[i], tolerance);
        return;
    }
    // The new state grows once for the whole group and starts as the previous values (zeros
    // where the previous state is short); a value that changes overwrites its place.
    const size_t at = newState->size();
    const size_t bytes = size_t{count} * sizeof(float);
    if (previousPosition >= 0 && previousPosition < previousSize) {
        // Only whole floats are taken: with 10 bytes left of a 12-byte vector, 8 are copied and
        // the third component starts as 0, just as PreviousValue would give it.
        const size_t available = static_cast<size_t>(previousSize - previousPosition) / sizeof(float) * sizeof(float);
        const uint8_t* from = previousData + previousPosition;
        newState->insert(newState->end(), from, from + (available < bytes ? available : bytes));
    }
    if (newState->size() < at + bytes)
        newState->resize(at + bytes);
    // The pointer is taken after the last growth, because insert and resize may move the storage.
    // Nothing in the loops below may append to the new state.
    uint8_t* out = newState->data() + at;
    // Advances by the full group even when the previous state was short, as PreviousValue does.
    previousPosition += static_cast<int32_t>(bytes);
    if (!reading) {
        PacketBitStream& bits = stream;
        bool anyChanged = false;
        for (uint32_t i = 0; i < count; ++i, out += sizeof(float)) {
            float old = 0.0f;
            std::memcpy(&old, out, sizeof(float));
            // An unchanged value needs no store: its place already holds the old one, which is
            // also what the reader keeps.
            if (std::fabs(values[i] - old) <= tolerance) {
                bits.Write0();
            } else {
                bits.Write1();
                WriteF32(bits, values[i]);
                std::memcpy(out, &values[i], sizeof(float));
                anyChanged = true;
            }
        }
        changed = changed || anyChanged;
        return;
    }
    // An unchanged value, and one the stream ends before, keeps its previous value. The
    // stream and the flag are held in locals: the byte stores below may alias any member.
    PacketBitStream& bits = stream;
    // The loop runs on after a failed read, so each remaining component still receives its
    // previous value.
    bool allRead = true;
    for (uint32_t i = 0; i < count; ++i, out += sizeof(float)) {
        float value = 0.0f;
        std::memcpy(&value, out, sizeof(float));
        bool changeBit = false;
        if (!bits.ReadBit(changeBit)) {
            allRead = false;
        } else if (changeBit) {
            float read = 0.0f;
            if (ReadF32(bits, read)) {
                value = read;
                std::memcpy(out, &read, sizeof(float));
            } else {
                allRead = false;
            }
        }
        values[i] = value;
    }
    ok = ok && allRead;
}

void StateSyncSerializer::Serialize(bool& value)
{
    if (newState == nullptr) {
        if (!reading) {
            stream.WriteBit(value);
            changed = true;
        } else if (!stream.ReadBit(value)) {
            ok = false;
        }
        return;
    }
    const uint8_t old = PreviousValue<uint8_t>();
    if (!reading) {
        // The bit is the value itself, not a change bit, since a change bit would cost as much.
        // The comparison with the old value therefore only feeds the changed flag.
        stream.WriteBit(value);
        changed = changed || (value != (old != 0));
    } else if (!stream.ReadBit(value)) {
        ok = false;
        // Puts the previous value back, so the caller and the new state agree after a failed read.
        value = old != 0;
    }
    Append(static_cast<uint8_t>(value ? 1 : 0));
}

void StateSyncSerializer::Serialize(std::string& value)
{
    if (newState == nullptr) {
        if (reading) {
            PacketStringCodec::Decode(stream, value);
        } else {
            PacketStringCodec::Encode(value, stream);
            changed = true;
        }
        return;
    }
    const std::vector<uint8_t> oldBytes = PreviousBlock();
    const std::string old(oldBytes.begin(), oldBytes.end());
    if (!reading) {
        // The codec cuts long texts: compare and keep what the reader will rebuild.
        const std::string sent = value.substr(0, PacketStringCodec::MaxCharacters);
        // The stored text is already cut, so comparing the uncut one would make a 5000-character
        // text look changed and be sent again each time.
        if (sent != old) {
            stream.Write1();
            PacketStringCodec::Encode(sent, stream);
            changed = true;
        } else {
            stream.Write0();
        }
        AppendBlock(reinterpret_cast<const uint8_t*>(sent.data()), static_cast<uint32_t>(sent.size()));
        return;
    }
    bool changeBit = false;
    std::string decoded;
    // The order of the tests matters: a text follows on the wire only after a set change bit. A
    // missing bit, a clear bit and a failed decode all give the old text.
    if (stream.ReadBit(changeBit) && changeBit && PacketStringCodec::Decode(stream, decoded))
        value = decoded;
    else
        value = old;
    AppendBlock(reinterpret_cast<const uint8_t*>(value.data()), static_cast<uint32_t>(value.size()));
}

void StateSyncSerializer::SerializeBytes(uint8_t* bytes, uint32_t length)
{
    if (newState == nullptr) {
        if (reading) {
            // The read stands before the && so that it still runs, and moves the stream on, when
            // ok is already false.
            ok = stream.ReadBytes(bytes, length) && ok;
        } else {
            stream.WriteBytes(bytes, length);
            changed = true;
        }
        return;
    }
    const std::vector<uint8_t> old = PreviousBlock();
    if (!reading) {
        // A different length counts as a change. The length test keeps memcmp from being handed
        // the null pointer an empty vector may give.
        if (old.size() != length || (length > 0 && std::memcmp(old.data(), bytes, length) != 0)) {
            stream.Write1();
            stream.WriteBytes(bytes, length);
            AppendBlock(bytes, length);
            changed = true;
        } else {
            stream.Write0();
            AppendBlock(old.data(), static_cast<uint32_t>(old.size()));
        }
        return;
    }
    bool changeBit = false;
    if (stream.ReadBit(changeBit) && changeBit) {
        ok = stream.ReadBytes(bytes, length) && ok;
        AppendBlock(bytes, length);
        return;
    }
    // The previous bytes stand for the value, cut or padded with zeros to the caller's length.
    const uint32_t kept = old.size() < length ? static_cast<uint32_t>(old.size()) : length;
    // With 4 old bytes and a length of 6, 4 are copied and the last 2 become zero.
    if (kept > 0)
        std::memcpy(bytes, old.data(), kept);
    if (length > kept)
        std::memset(bytes + kept, 0, length - kept);
    // Keeps the old block uncut, because the writer also appends its old block after a clear bit;
    // storing the padded bytes could make the two states differ.
    AppendBlock(old.data(), static_cast<uint32_t>(old.size()));
}
