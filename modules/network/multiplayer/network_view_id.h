#pragma once
// The identity of a network view on the wire: allocated ids come from the view-id batches the
// server hands out; scene ids belong to views stored in a scene and carry the level prefix.

#include <cstdint>
#include <string>

#include "platform/packet/packet_bit_stream.h"

struct NetworkViewId {
    int32_t prefix = 0;     // level prefix of a scene id; 0 for allocated ids
    int32_t number = 0;
    int32_t sceneFlag = 0;  // 1 scene id, 0 allocated id

    bool IsZero() const { return prefix == 0 && number == 0 && sceneFlag == 0; }
    bool IsSceneId() const { return sceneFlag != 0; }

    // Writes the 16-bit form when it fits, else the 32-bit form. An id beyond both forms is
    // not written: the answer is false with a report, and the caller sends nothing.
    bool Write(PacketBitStream& stream) const;
    // Fails, leaving the id all zero, when the stream holds less than the form's bits.
    bool Read(PacketBitStream& stream);
    // At most 127 characters.
    std::string ToText() const;

    friend bool operator==(const NetworkViewId& a, const NetworkViewId& b)
    {
        return a.prefix == b.prefix && a.number == b.number && a.sceneFlag == b.sceneFlag;
    }
    friend bool operator!=(const NetworkViewId& a, const NetworkViewId& b) { return !(a == b); }
};

// Bytes of a view id in a serializer's state buffers.
constexpr uint32_t NetworkViewIdStateBytes = 12;
