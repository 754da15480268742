#pragma once
// The one object through which a view's state, a remote call's arguments and the instantiate
// arguments are written to and read from a bit stream. One call sequence serves both
// directions. With a new-state buffer (delta mode) every value is compared with the previous
// state and an unchanged one costs one bit; both sides rebuild the same new-state bytes as
// they go, so the next exchange compares against them. A missing or short previous state
// reads as zeros.
//
// State buffers hold each value in host order: bool and byte 1 byte, u16 2, i32, u32 and f32
// 4, a view id 12 (prefix, number, scene flag), a text or byte block a u32 length and the
// bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "modules/network/multiplayer/network_view_id.h"
#include "platform/packet/packet_bit_stream.h"

class StateSyncSerializer {
public:
    StateSyncSerializer(PacketBitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousData,
                        int32_t previousSize, bool reading);
    StateSyncSerializer(PacketBitStream& stream, bool reading);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(uint16_t& value);
    void Serialize(int32_t& value);
    void Serialize(uint32_t& value);
    void Serialize(float& value, float tolerance = 0.0f);
    // Vectors (3) and rotations (4): each component against the same tolerance.
    void SerializeFloats(float* values, uint32_t count, float tolerance = 0.0f);
    // A view id that does not fit the wire form is not written and clears ok, so the caller
    // sends nothing.
    void Serialize(NetworkViewId& value);
    // Texts (at most 4096 characters) never change ok.
    void Serialize(std::string& value);
    // A block of the caller's length; the wire carries no length.
    void SerializeBytes(uint8_t* bytes, uint32_t length);

    bool IsReading() const { return reading; }
    bool IsDelta() const { return newState != nullptr; }
    bool IsOk() const { return ok; }
    bool HasChanged() const { return changed; }
    PacketBitStream& Stream() { return stream; }

private:
    template <typename T>
    void SerializeNumber(T& value, float tolerance);
    template <typename T>
    void WriteValue(const T& value);
    template <typename T>
    bool ReadValue(T& value);
    template <typename T>
    T PreviousValue();
    template <typename T>
    void Append(const T& value);
    std::vector<uint8_t> PreviousBlock();
    void AppendBlock(const uint8_t* bytes, uint32_t length);

    PacketBitStream& stream;
    int32_t previousPosition = 0;
    const uint8_t* previousData = nullptr;
    int32_t previousSize = 0;
    std::vector<uint8_t>* newState = nullptr;
    bool changed = false;
    bool reading = false;
    bool ok = true;
};
