#pragma once
// The packet library's bit stream: bits packed from the most significant bit of each byte
// down (bit i is bit 7 - i % 8 of byte i / 8). Writes grow the buffer; every read checks the
// bits left first and answers false, reading nothing, when too few remain.

#include <cstddef>
#include <cstdint>
#include <vector>

class PacketBitStream {
public:
    PacketBitStream() = default;
    // A copy of received bytes, read from the start.
    PacketBitStream(const uint8_t* bytes, size_t length) { Wrap(bytes, length); }

    void Reset();
    void ResetReadOffset() { readOffset = 0; }
    void Wrap(const uint8_t* bytes, size_t length);

    void WriteBits(const uint8_t* bytes, uint32_t bitCount);
    bool ReadBits(uint8_t* bytes, uint32_t bitCount);
    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool bit);
    bool ReadBit(bool& bit);
    bool SkipBits(uint32_t bitCount);
    void WriteBytes(const uint8_t* bytes, size_t length) { WriteBits(bytes, static_cast<uint32_t>(length * 8)); }
    bool ReadBytes(uint8_t* bytes, size_t length);

    // Unsigned integers of 1 to 64 bits, most significant byte (and bit) first: the network
    // byte order the multiplayer messages use on every host.
    void WriteUnsigned(uint64_t value, uint32_t bitCount);
    bool ReadUnsigned(uint64_t& value, uint32_t bitCount);

    uint32_t BitsUsed() const { return bitsUsed; }
    uint32_t BitsAllocated() const { return static_cast<uint32_t>(data.size() * 8); }
    uint32_t ReadOffset() const { return readOffset; }
    uint32_t BitsLeft() const { return bitsUsed - readOffset; }
    uint32_t BytesUsed() const { return (bitsUsed + 7) / 8; }
    const uint8_t* Data() const { return data.data(); }
    uint8_t* Data() { return data.data(); }

    // True on a host whose native order is network order; asked once and cached.
    static bool HostIsNetworkOrder();

private:
    void Reserve(uint32_t extraBits);
    // Appends the low count bits of value (count 1 to 56), most significant first, into
    // space already reserved.
    void PutBits(uint64_t value, uint32_t count);

    uint32_t bitsUsed = 0;
    uint32_t readOffset = 0;
    std::vector<uint8_t> data;
};
