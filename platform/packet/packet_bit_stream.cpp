/*
 * Packs values bit by bit into a growing byte vector and reads them back. Writes append at
 * bitsUsed after Reserve has made room, reads advance readOffset, and the two move independently
 * over the same buffer. Whole bytes at a byte boundary take a direct copy, and other lengths or
 * positions are shifted into place. readOffset must stay at or below bitsUsed, since BitsLeft
 * subtracts them unsigned.
 */
#include "platform/packet/packet_bit_stream.h"

#include <cstring>

void PacketBitStream::Reset()
{
    // Both offsets go back together: an old readOffset above a zero bitsUsed would make BitsLeft
    // wrap to a huge count.
    bitsUsed = 0;
    readOffset = 0;
    data.clear();
}

void PacketBitStream::Wrap(const uint8_t* bytes, size_t length)
{
    data.assign(bytes, bytes + length);
    bitsUsed = static_cast<uint32_t>(length * 8);
    readOffset = 0;
}

void PacketBitStream::Reserve(uint32_t extraBits)
{
    // Rounds up to whole bytes: 12 bits used plus 5 more need (17 + 7) / 8 = 3 bytes.
    const size_t bytesNeeded = (size_t{bitsUsed} + extraBits + 7) / 8;
    if (bytesNeeded <= data.size())
        return;
    // Most messages fit the first growth whole: doubling from a single byte would take the
    // buffer through six allocations on the way to a small message's size.
    constexpr size_t FirstGrowthBytes = 64;
    // A full 64-byte buffer asked for one more bit grows to 128 bytes. Growth can move the
    // storage, so pointers from Data() don't outlive a write.
    size_t grown = data.size() * 2 > FirstGrowthBytes ? data.size() * 2 : FirstGrowthBytes;
    data.resize(bytesNeeded > grown ? bytesNeeded : grown, 0);
}

void PacketBitStream::PutBits(uint64_t value, uint32_t count)
{
    // The bytes from the current one on, as one big-endian window: the current byte's bits
    // already written, the value below them, zeros after it (nothing past bitsUsed is kept).
    const uint32_t offset = bitsUsed % 8;
    // The caller has reserved the space; nothing is checked here.
    uint8_t* at = data.data() + bitsUsed / 8;
    const uint64_t kept = offset != 0 ? uint64_t(at[0] & (0xFFu << (8 - offset))) << 56 : 0;
    // Higher bits of value are masked off, which WriteUnsigned relies on when it passes a whole
    // value for its low 32 bits.
    const uint64_t bits = count < 64 ? value & ((uint64_t{1} << count) - 1) : value;
    // With offset 3 and count 5 the shift is 56, putting the value in the low five bits of the
    // first byte, right after the three kept ones.
    const uint64_t window = kept | (bits << (64 - offset - count));
    const uint32_t bytes = (offset + count + 7) / 8;
    for (uint32_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(window >> (56 - 8 * i));
    bitsUsed += count;
}

void PacketBitStream::WriteBit(bool bit)
{
    Reserve(1);
    uint8_t& byte = data[bitsUsed / 8];
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (bitsUsed % 8));
    // A zero bit is cleared explicitly, so the result doesn't depend on what the byte held.
    byte = bit ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    ++bitsUsed;
}

bool PacketBitStream::ReadBit(bool& bit)
{
    if (BitsLeft() < 1)
        return false;
    bit = (data[readOffset / 8] & (0x80u >> (readOffset % 8))) != 0;
    ++readOffset;
    return true;
}

void PacketBitStream::WriteBits(const uint8_t* bytes, uint32_t bitCount)
{
    if (bitCount == 0)
        return;
    Reserve(bitCount);
    if (bitsUsed % 8 == 0 && bitCount % 8 == 0) {
        std::memcpy(data.data() + bitsUsed / 8, bytes, bitCount / 8);
        bitsUsed += bitCount;
        return;
    }
    // Seven bytes at a time: with the current byte's bits they fill one window.
    uint32_t at = 0;
    for (; bitCount - at >= 56; at += 56) {
        uint64_t chunk = 0;
        for (uint32_t i = 0; i < 7; ++i)
            chunk = (chunk << 8) | bytes[at / 8 + i];
        PutBits(chunk, 56);
    }
    if (const uint32_t rest = bitCount - at; rest != 0) {
        uint64_t chunk = 0;
        for (uint32_t i = 0; i < (rest + 7) / 8; ++i)
            chunk |= uint64_t(bytes[at / 8 + i]) << (56 - 8 * i);
        // The partial last byte is taken from its top bits: 10 bits from AB C0 shift down by 54 to
        // 0x2AF.
        PutBits(chunk >> (64 - rest), rest);
    }
}

bool PacketBitStream::ReadBits(uint8_t* bytes, uint32_t bitCount)
{
    if (BitsLeft() < bitCount)
        return false;
    if (bitCount == 0)
        return true;
    if (readOffset % 8 == 0 && bitCount % 8 == 0) {
        std::memcpy(bytes, data.data() + readOffset / 8, bitCount / 8);
        readOffset += bitCount;
        return true;
    }
    // Only one bits are set below, so the output must start at zero; this also zeroes the padding
    // after the last bit.
    std::memset(bytes, 0, (bitCount + 7) / 8);
    for (uint32_t i = 0; i < bitCount; ++i) {
        bool bit = false;
        ReadBit(bit);
        if (bit)
            bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (0x80u >> (i % 8)));
    }
    return true;
}

bool PacketBitStream::SkipBits(uint32_t bitCount)
{
    if (BitsLeft() < bitCount)
        return false;
    readOffset += bitCount;
    return true;
}

bool PacketBitStream::ReadBytes(uint8_t* bytes, size_t length)
{
    // Dividing the bits left, not multiplying length, keeps a huge length from overflowing past
    // the check.
    if (length > BitsLeft() / 8)
        return false;
    return ReadBits(bytes, static_cast<uint32_t>(length * 8));
}

void PacketBitStream::WriteUnsigned(uint64_t value, uint32_t bitCount)
{
    Reserve(bitCount);
    // For 0x0102 in 16 bits, shift 16 stores 01 at the first byte and shift 8 stores 02 at the
    // next.
    if (bitCount % 8 == 0 && bitsUsed % 8 == 0) {
        for (uint32_t shift = bitCount; shift > 0; shift -= 8)
            data[bitsUsed / 8 + (bitCount - shift) / 8] = static_cast<uint8_t>(value >> (shift - 8));
        bitsUsed += bitCount;
        return;
    }
    // Up to 7 bits already in the current byte plus more than 56 new ones can exceed the 64-bit
    // window, so the value goes in two parts, high part first.
    if (bitCount > 56) {
        PutBits(value >> 32, bitCount - 32);
        PutBits(value, 32);
    } else if (bitCount > 0) {
        PutBits(value, bitCount);
    }
}

bool PacketBitStream::ReadUnsigned(uint64_t& value, uint32_t bitCount)
{
    if (BitsLeft() < bitCount)
        return false;
    uint64_t result = 0;
    if (bitCount % 8 == 0 && readOffset % 8 == 0) {
        for (uint32_t i = 0; i < bitCount / 8; ++i)
            result = (result << 8) | data[readOffset / 8 + i];
        readOffset += bitCount;
    } else {
        for (uint32_t i = 0; i < bitCount; ++i) {
            bool bit = false;
            ReadBit(bit);
            result = (result << 1) | (bit ? 1u : 0u);
        }
    }
    // Assigned only on success; a short read leaves the caller's value alone.
    value = result;
    return true;
}

bool PacketBitStream::HostIsNetworkOrder()
{
    static const bool networkOrder = [] {
        const uint16_t probe = 0x0102;
        uint8_t first = 0;
        // The lower-addressed byte of 0x0102 is 01 only when the most significant byte is stored
        // first.
        std::memcpy(&first, &probe, 1);
        return first == 0x01;
    }();
    return networkOrder;
}
