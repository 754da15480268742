#pragma once
// The steps of the WebSocket host's fuzz target, shared by the target, which runs fuzzed ones,
// and the seed test, which writes its seeds and checks what each gives.
//
// Input: byte 0 bit 0 makes the caller's receive buffer 8 bytes (larger messages then answer
// error 7 once and are taken whole next time), bits 1-2 give the slots less one (1 to 4). Then
// steps to the end: a step byte (bits 0-1 the library's reason: 0 established, 1 closed, 2 a
// piece of a message, 3 activity; bits 2-3 which of four connections; bit 4 the caller takes
// every event afterwards; bit 5 the piece is the last of its message; bit 6 unused; bit 7 the caller sends 3 bytes to the connection's slot afterwards), and for a piece a
// 16-bit little-endian length (cut to what is left) and its bytes.
//
// The steps reach the host through the adapter's handler as the library would call it: a
// connection is established only once, and only while a slot is free (else the host would
// ask the library to close it, which has no socket here), and a handler answer of -1 closes
// the connection. The host is never serviced, so no library call is made.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/network/transport/net_config.h"
#include "modules/network/transport/net_websocket_host.h"
#include "platform/websocket/websocket_server.h"

namespace NetWebSocketFuzz {

constexpr uint32_t ConnectionCount = 4;
constexpr uint8_t OptionSmallBuffer = 1;
constexpr uint8_t StepEstablished = 0;
constexpr uint8_t StepClosed = 1;
constexpr uint8_t StepPiece = 2;
constexpr uint8_t StepActivity = 3;
constexpr uint8_t StepDrain = 0x10;
constexpr uint8_t StepFinal = 0x20;
constexpr uint8_t StepSend = 0x80;
constexpr int32_t SmallBuffer = 8;

struct Event {
    NetEventKind kind;
    int32_t connection;
    int32_t channel;
    NetError error;
    std::vector<uint8_t> bytes;
};

// What a run gave: every event the caller took, and whether every slot ended free.
struct Outcome {
    std::vector<Event> events;
    bool slotsFreeAtEnd = true;
};

// ---- Writing steps --------------------------------------------------------------------------

inline std::vector<uint8_t> Options(uint8_t slots, bool smallBuffer)
{
    return {static_cast<uint8_t>(((slots - 1u) & 3u) << 1 | (smallBuffer ? OptionSmallBuffer : 0u))};
}

inline void Step(std::vector<uint8_t>& out, uint8_t reason, uint8_t connection, uint8_t flags = 0)
{
    out.push_back(static_cast<uint8_t>(reason | (connection & 3u) << 2 | flags));
}

inline void Piece(std::vector<uint8_t>& out, uint8_t connection, const std::vector<uint8_t>& bytes, uint8_t flags)
{
    Step(out, StepPiece, connection, flags);
    const size_t length = bytes.size() > 0xFFFF ? 0xFFFF : bytes.size();
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// A whole message in pieces of at most pieceSize bytes.
inline void Message(std::vector<uint8_t>& out, uint8_t connection, const std::vector<uint8_t>& bytes,
                    size_t pieceSize, uint8_t lastFlags = StepDrain)
{
    size_t at = 0;
    do {
        const size_t piece = bytes.size() - at < pieceSize ? bytes.size() - at : pieceSize;
        const bool final = at + piece == bytes.size();
        const std::vector<uint8_t> part(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at + piece));
        Piece(out, connection, part, static_cast<uint8_t>(final ? StepFinal | lastFlags : 0));
        at += piece;
    } while (at < bytes.size());
}

// ---- Running steps --------------------------------------------------------------------------

inline void Drain(NetWebSocketHost& host, int32_t bufferSize, Outcome& outcome)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    while (true) {
        Event event{NetEventKind::Nothing, -1, -1, NetError::Ok, {}};
        int32_t received = 0;
        event.kind = host.Receive(&event.connection, &event.channel, buffer.data(), bufferSize, &received, &event.error);
        if (event.kind == NetEventKind::Nothing)
            return;
        if (event.error == NetError::Ok)
            event.bytes.assign(buffer.begin(), buffer.begin() + received);
        outcome.events.push_back(std::move(event));
        if (outcome.events.back().error == NetError::MessageTooLong) {
            // Taken whole with a buffer of its size.
            std::vector<uint8_t> whole(static_cast<size_t>(received));
            Event again{NetEventKind::Nothing, -1, -1, NetError::Ok, {}};
            again.kind =
                host.Receive(&again.connection, &again.channel, whole.data(), received, &received, &again.error);
            again.bytes = whole;
            outcome.events.push_back(std::move(again));
        }
    }
}

inline Outcome Run(const uint8_t* data, size_t size)
{
    Outcome outcome;
    if (size == 0)
        return outcome;
    const uint8_t options = data[0];
    const uint16_t slots = static_cast<uint16_t>(((options >> 1) & 3u) + 1u);
    const int32_t bufferSize = (options & OptionSmallBuffer) != 0 ? SmallBuffer : 70000;

    NetConnectionConfig config;
    NetTopology topology(config, slots);
    // Room for an event from every step, so that no connect is refused (a refusal asks the
    // library to close the connection).
    topology.receiveQueueSize = 0xFFFF;
    topology.sendQueueSize = 16;
    NetGlobalConfig global;
    NetWebSocketHost host(topology, global, "127.0.0.1", 0);

    // Handles the host never looks behind: no library call is made without servicing.
    uint8_t handles[ConnectionCount] = {};
    void* users[ConnectionCount] = {};
    bool open[ConnectionCount] = {};
    auto call = [&](WebSocketReason reason, uint32_t index, const uint8_t* bytes, uint32_t length, bool final) {
        WebSocketEvent event{};
        event.reason = reason;
        event.connection = reinterpret_cast<WebSocketConnection*>(&handles[index]);
        event.connectionUser = &users[index];
        event.data = bytes;
        event.length = length;
        event.finalPiece = final;
        return NetWebSocketHost::HandleEvent(&host, event);
    };
    auto closeConnection = [&](uint32_t index) {
        call(WebSocketReason::Closed, index, nullptr, 0, false);
        open[index] = false;
        users[index] = nullptr;
    };

    size_t at = 1;
    while (at < size) {
        const uint8_t step = data[at++];
        const uint32_t index = (step >> 2) & 3u;
        switch (step & 3u) {
        case StepEstablished: {
            bool freeSlot = false;
            for (uint32_t id = 1; id < host.SlotCount(); ++id)
                freeSlot = freeSlot || host.SlotState(id) == NetSlotState::Free;
            if (!open[index] && freeSlot) {
                call(WebSocketReason::Established, index, nullptr, 0, false);
                open[index] = true;
            }
            break;
        }
        case StepClosed:
            if (open[index])
                closeConnection(index);
            break;
        case StepPiece: {
            size_t length = 0;
            if (at < size)
                length = data[at++];
            if (at < size)
                length |= static_cast<size_t>(data[at++]) << 8;
            if (length > size - at)
                length = size - at;
            // A copy of exactly the piece, so that a read past it is seen.
            const std::vector<uint8_t> piece(data + at, data + at + length);
            at += length;
            if (open[index] && call(WebSocketReason::DataReceived, index, piece.empty() ? nullptr : piece.data(),
                                    static_cast<uint32_t>(length), (step & StepFinal) != 0) < 0)
                closeConnection(index);
            break;
        }
        case StepActivity:
            if (open[index])
                call(WebSocketReason::Activity, index, nullptr, 0, false);
            break;
        }
        if ((step & StepSend) != 0 && users[index] != nullptr) {
            NetError error = NetError::Ok;
            const int32_t slot = static_cast<NetWebSocketSlot*>(users[index])->id;
            host.Send(slot, 1, "abc", 3, &error);
        }
        if ((step & StepDrain) != 0)
            Drain(host, bufferSize, outcome);
    }
    for (uint32_t index = 0; index < ConnectionCount; ++index) {
        if (open[index])
            closeConnection(index);
    }
    Drain(host, bufferSize, outcome);
    for (uint32_t id = 1; id < host.SlotCount(); ++id)
        outcome.slotsFreeAtEnd = outcome.slotsFreeAtEnd && host.SlotState(id) == NetSlotState::Free;
    return outcome;
}

}  // namespace NetWebSocketFuzz
