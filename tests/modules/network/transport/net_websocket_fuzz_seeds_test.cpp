// The seeds of the WebSocket host's fuzz target: steps that reach the host through the
// adapter's handler without a socket. The test checks the events each seed gives; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/net_websocket_corpus) it also writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/net_websocket_fuzz_steps.h"

namespace {

using namespace NetWebSocketFuzz;

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Pattern(size_t length, uint8_t channel)
{
    std::vector<uint8_t> bytes(length);
    bytes[0] = channel;
    for (size_t i = 1; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    return bytes;
}

// What a seed must give, event by event: the kind, the slot, and for data the channel and
// payload (an error-7 offer is listed with its error and no bytes).
struct Expected {
    NetEventKind kind;
    int32_t connection;
    int32_t channel = -1;
    std::vector<uint8_t> bytes = {};
    NetError error = NetError::Ok;
};

struct Seed {
    const char* name;
    std::vector<uint8_t> input;
    std::vector<Expected> events;
};

Expected Connect(int32_t slot)
{
    return {NetEventKind::Connect, slot};
}
Expected Disconnect(int32_t slot)
{
    return {NetEventKind::Disconnect, slot};
}
Expected Data(int32_t slot, uint8_t channel, std::vector<uint8_t> payload)
{
    return {NetEventKind::Data, slot, channel, std::move(payload)};
}

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;
    const uint32_t largest = NetWebSocketHost::MaxMessageBytes(NetGlobalConfig{}.maxPacketSize);
    const std::vector<uint8_t> longest = Pattern(largest, 4);
    {
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0);
        Message(in, 0, Bytes("\x02hello"), 100);
        seeds.push_back({"hello", in, {Connect(1), Data(1, 2, Bytes("hello")), Disconnect(1)}});
    }
    {
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0);
        Message(in, 0, Bytes("\x07"), 100);
        seeds.push_back({"lone_channel_byte", in, {Connect(1), Data(1, 7, {}), Disconnect(1)}});
    }
    {
        // No channel byte: ignored, and the connection stays.
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0);
        Piece(in, 0, {}, StepFinal | StepDrain);
        Message(in, 0, Bytes("\x01x"), 100);
        seeds.push_back({"empty_message", in, {Connect(1), Data(1, 1, Bytes("x")), Disconnect(1)}});
    }
    {
        const std::vector<uint8_t> message = Pattern(3000, 9);
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0);
        Message(in, 0, message, 700);
        seeds.push_back({"fragments_joined", in,
                         {Connect(1), Data(1, 9, std::vector<uint8_t>(message.begin() + 1, message.end())),
                          Disconnect(1)}});
    }
    {
        // The channel byte alone in the first piece, an empty piece in the middle.
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0);
        Piece(in, 0, {5}, 0);
        Piece(in, 0, {}, 0);
        Piece(in, 0, Bytes("tail"), StepFinal | StepDrain);
        seeds.push_back({"channel_byte_alone_first", in, {Connect(1), Data(1, 5, Bytes("tail")), Disconnect(1)}});
    }
    {
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0);
        Message(in, 0, longest, 16384);
        seeds.push_back({"largest_message", in,
                         {Connect(1), Data(1, 4, std::vector<uint8_t>(longest.begin() + 1, longest.end())),
                          Disconnect(1)}});
    }
    {
        // One byte too many: the connection is closed at the piece that passes the limit.
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0);
        Message(in, 0, Pattern(largest + 1, 4), 16384);
        seeds.push_back({"message_too_long", in, {Connect(1), Disconnect(1)}});
    }
    {
        const std::vector<uint8_t> message = Pattern(21, 3);
        std::vector<uint8_t> in = Options(1, true);
        Step(in, StepEstablished, 0);
        Message(in, 0, message, 100);
        const std::vector<uint8_t> payload(message.begin() + 1, message.end());
        seeds.push_back({"small_buffer", in,
                         {Connect(1), Expected{NetEventKind::Data, -1, -1, {}, NetError::MessageTooLong},
                          Data(1, 3, payload), Disconnect(1)}});
    }
    {
        // One slot: the second connection is not established until the first has gone and the
        // caller has taken its disconnect.
        std::vector<uint8_t> in = Options(1, false);
        Step(in, StepEstablished, 0, StepDrain);
        Step(in, StepEstablished, 1);
        Message(in, 1, Bytes("\x01lost"), 100);
        Step(in, StepClosed, 0, StepDrain);
        Step(in, StepEstablished, 1);
        Message(in, 1, Bytes("\x01kept"), 100);
        seeds.push_back({"slots_full", in,
                         {Connect(1), Disconnect(1), Connect(1), Data(1, 1, Bytes("kept")), Disconnect(1)}});
    }
    {
        // Messages before the caller saw the connect are delivered after it.
        std::vector<uint8_t> in = Options(4, false);
        Step(in, StepEstablished, 2);
        Step(in, StepEstablished, 3);
        Message(in, 3, Bytes("\x0a" "b"), 100, 0);
        Message(in, 2, Bytes("\x0b" "a"), 100, 0);
        Step(in, StepActivity, 2, StepDrain);
        seeds.push_back({"data_before_connect_taken", in,
                         {Connect(1), Connect(2), Data(2, 10, Bytes("b")), Data(1, 11, Bytes("a")), Disconnect(1),
                          Disconnect(2)}});
    }
    {
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0);
        Piece(in, 0, Pattern(500, 1), 0);
        Step(in, StepClosed, 0, StepDrain);
        seeds.push_back({"closed_mid_join", in, {Connect(1), Disconnect(1)}});
    }
    {
        // Sends queued for the worker when the connection closes are freed with the host.
        std::vector<uint8_t> in = Options(2, false);
        Step(in, StepEstablished, 0, StepDrain);
        Step(in, StepActivity, 0, StepSend);
        Step(in, StepActivity, 0, StepSend);
        seeds.push_back({"sends_left_queued", in, {Connect(1), Disconnect(1)}});
    }
    return seeds;
}

TEST(NetWebSocketFuzzSeeds, EachSeedGivesTheEventsItsNameSays)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : Seeds()) {
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.input.data()), static_cast<std::streamsize>(seed.input.size()));
        }
        const Outcome outcome = NetWebSocketFuzz::Run(seed.input.data(), seed.input.size());
        EXPECT_TRUE(outcome.slotsFreeAtEnd) << seed.name;
        ASSERT_EQ(outcome.events.size(), seed.events.size()) << seed.name;
        for (size_t i = 0; i < seed.events.size(); ++i) {
            const Event& got = outcome.events[i];
            const Expected& want = seed.events[i];
            EXPECT_EQ(got.kind, want.kind) << seed.name << " event " << i;
            EXPECT_EQ(got.error, want.error) << seed.name << " event " << i;
            if (want.error != NetError::Ok)
                continue;
            EXPECT_EQ(got.connection, want.connection) << seed.name << " event " << i;
            if (want.kind == NetEventKind::Data) {
                EXPECT_EQ(got.channel, want.channel) << seed.name << " event " << i;
                EXPECT_EQ(got.bytes, want.bytes) << seed.name << " event " << i;
            }
        }
    }
}

}  // namespace
