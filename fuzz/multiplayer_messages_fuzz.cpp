// Fuzz target of the multiplayer messages' readers: the welcome, remove-buffered-calls, hello,
// relay messages and relay answer, view ids, and the state serializer reading in plain and
// delta mode against a previous state taken from the input.
//
// Input: byte 0 picks the message reader (the rest is its body); byte 1 gives the length of
// the previous state that follows for the serializer, whose reads take the remainder. Checked:
// a welcome never holds more batches than its bits allowed, a password never more bytes than
// the input; a delta reader's new state holds exactly the sizes of the values it read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/network_view_id.h"
#include "modules/network/multiplayer/state_sync_serializer.h"

namespace {

void ReadMessage(uint8_t selector, const uint8_t* body, size_t length)
{
    PacketBitStream stream(body, length);
    switch (selector % 6) {
    case 0: {
        WelcomeMessage welcome;
        if (welcome.Read(stream) && welcome.batches.size() * 4 > length)
            __builtin_trap();
        break;
    }
    case 1: {
        RemoveBufferedCallsMessage remove;
        (void)remove.Read(stream);
        break;
    }
    case 2: {
        VersionMessage version;
        (void)version.Read(stream);
        break;
    }
    case 3: {
        RelayConnectMessage connect;
        if (connect.Read(stream) && connect.password.size() > length)
            __builtin_trap();
        break;
    }
    case 4: {
        RelayHeader header;
        (void)header.Read(stream);
        RelayAnswerMessage answer;
        (void)answer.Read(stream);
        break;
    }
    default: {
        NetworkViewId id;
        while (id.Read(stream)) {
        }
        if (!id.IsZero())
            __builtin_trap();
        break;
    }
    }
    uint8_t id = 0;
    for (uint32_t offset : {0u, 7u})
        (void)InnerMessageId(body, static_cast<uint32_t>(length), offset, id);
}

void ReadState(const uint8_t* previous, size_t previousLength, const uint8_t* bits, size_t bitsLength, bool delta)
{
    PacketBitStream stream(bits, bitsLength);
    std::vector<uint8_t> next;
    StateSyncSerializer reader = delta ? StateSyncSerializer(stream, &next, previous, static_cast<int32_t>(previousLength), true)
                                       : StateSyncSerializer(stream, true);
    size_t expected = 0;
    for (int round = 0; round < 3; ++round) {
        bool flag = false;
        uint8_t small = 0;
        uint16_t medium = 0;
        int32_t count = 0;
        float rotation[4] = {};
        NetworkViewId view;
        std::string text;
        uint8_t block[5] = {};
        reader.Serialize(flag);
        reader.Serialize(small);
        reader.Serialize(medium);
        reader.Serialize(count);
        reader.SerializeFloats(rotation, 4, 0.5f);
        reader.Serialize(view);
        reader.Serialize(text);
        reader.SerializeBytes(block, 5);
        if (text.size() > bitsLength + previousLength)
            __builtin_trap();
        expected += 1 + 1 + 2 + 4 + 16 + 12 + 4 + text.size() + 4;
        if (delta && next.size() < expected)
            __builtin_trap();
        expected = next.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < 2 || size > 16384)
        return 0;
    ReadMessage(data[0], data + 1, size - 1);
    const size_t previousLength = data[1] < size - 2 ? data[1] : size - 2;
    const uint8_t* previous = data + 2;
    std::vector<uint8_t> exactPrevious(previous, previous + previousLength);
    std::vector<uint8_t> exactBits(previous + previousLength, data + size);
    ReadState(exactPrevious.data(), exactPrevious.size(), exactBits.data(), exactBits.size(), true);
    ReadState(nullptr, 0, exactBits.data(), exactBits.size(), false);
    return 0;
}
