#pragma once
// Two or more transport hosts on 127.0.0.1 driven by the test on a clock it moves by hand:
// reactor mode 2 has no thread, so each millisecond the fixture runs the worker's rounds
// itself and every timer fires at a known clock value.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/udp_socket.h"
#include "tests/support/report_capture.h"

namespace NetLoopback {

// Just below the 32-bit wrap, so time comparisons on these paths cross it.
constexpr uint32_t StartClock = 0xFFFFFF00u;
inline uint32_t fakeNow = StartClock;
inline uint32_t FakeClock()
{
    return fakeNow;
}

struct Event {
    NetEventKind kind = NetEventKind::Nothing;
    int32_t host = -1;
    int32_t connection = -1;
    int32_t channel = -1;
    NetError error = NetError::Ok;
    std::vector<uint8_t> bytes;
};

// Fast timers for tests: a 1 ms update step and short acknowledgement delay.
inline NetConnectionConfig QuickConfig(std::initializer_list<uint8_t> kinds)
{
    NetConnectionConfig config;
    for (uint8_t kind : kinds)
        config.AddChannel(kind);
    config.connectInterval = 50;
    config.pingInterval = 100;
    config.reducedPingInterval = 20;
    config.disconnectTimeout = 2000;
    config.minUpdateInterval = 1;
    config.ackDelay = 2;
    return config;
}

class Fixture : public testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = StartClock;
        SetNetClockSource(&FakeClock);
        NetGlobalConfig global;
        global.reactorMode = 2;
        global.wakePeriod = 0;
        transport = std::make_unique<NetTransport>(global);
    }
    void TearDown() override
    {
        transport.reset();
        SetNetClockSource(nullptr);
    }

    int32_t AddHost(const NetConnectionConfig& config, uint16_t connections = 4)
    {
        const int32_t id = transport->AddHost(NetTopology(config, connections), "127.0.0.1", 0, 0, 0);
        transport->Worker().Tick();
        transport->SyncHosts();
        return id;
    }
    uint16_t PortOf(int32_t hostId) { return GetSocketLocalPort(transport->Host(hostId)->Engine().Socket()->handle); }
    NetConnection& Connection(int32_t hostId, int32_t slot) { return transport->Host(hostId)->Engine().Connection(slot); }

    // Runs the worker twice at the current clock (a datagram sent in the first round is read
    // in the second), then moves the clock on by a millisecond; ms times.
    void Advance(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i) {
            transport->Worker().Tick();
            transport->Worker().Tick();
            ++fakeNow;
        }
    }
    Event Poll(int32_t bufferSize = 70000)
    {
        Event event;
        buffer.resize(static_cast<size_t>(bufferSize));
        int32_t size = 0;
        event.kind = transport->Receive(&event.host, &event.connection, &event.channel, buffer.data(), bufferSize,
                                        &size, &event.error);
        if (event.kind == NetEventKind::Data && event.error == NetError::Ok)
            event.bytes.assign(buffer.begin(), buffer.begin() + size);
        return event;
    }
    // Every event waiting now.
    std::vector<Event> PollAll()
    {
        std::vector<Event> events;
        for (Event event = Poll(); event.kind != NetEventKind::Nothing; event = Poll())
            events.push_back(std::move(event));
        return events;
    }
    // Data events of one host until count arrived or the limit (ms) passed.
    std::vector<Event> ReceiveData(int32_t hostId, size_t count, uint32_t limitMs)
    {
        std::vector<Event> events;
        for (uint32_t i = 0; i < limitMs && events.size() < count; ++i) {
            for (Event& event : PollAll()) {
                if (event.kind == NetEventKind::Data && event.host == hostId)
                    events.push_back(std::move(event));
            }
            if (events.size() < count)
                Advance(1);
        }
        return events;
    }
    // Connects host a to host b and takes both connect events; the slots on a and on b.
    std::pair<int32_t, int32_t> ConnectHosts(int32_t a, int32_t b)
    {
        NetError error = NetError::Ok;
        const int32_t slot = transport->Connect(a, "127.0.0.1", PortOf(b), 0, &error);
        EXPECT_EQ(error, NetError::Ok);
        int32_t peerSlot = 0;
        uint32_t connects = 0;
        for (uint32_t i = 0; i < 500 && connects < 2; ++i) {
            for (const Event& event : PollAll()) {
                EXPECT_EQ(event.kind, NetEventKind::Connect);
                if (event.kind != NetEventKind::Connect)
                    continue;
                ++connects;
                if (event.host == b)
                    peerSlot = event.connection;
            }
            Advance(1);
        }
        EXPECT_EQ(connects, 2u);
        return {slot, peerSlot};
    }
    bool Send(int32_t hostId, int32_t slot, int32_t channel, const std::vector<uint8_t>& bytes,
              NetError* error = nullptr)
    {
        NetError local = NetError::Ok;
        const bool sent = transport->Send(hostId, slot, channel, bytes.data(), static_cast<int32_t>(bytes.size()),
                                          error != nullptr ? error : &local);
        return sent;
    }

    ReportCapture reports;
    std::unique_ptr<NetTransport> transport;
    std::vector<uint8_t> buffer;
};

// A payload that names its index, so a test sees order and corruption.
inline std::vector<uint8_t> Numbered(uint32_t index, uint32_t length)
{
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>((index * 131 + i * 7) >> (i % 3));
    if (length >= 4) {
        bytes[0] = static_cast<uint8_t>(index >> 24);
        bytes[1] = static_cast<uint8_t>(index >> 16);
        bytes[2] = static_cast<uint8_t>(index >> 8);
        bytes[3] = static_cast<uint8_t>(index);
    }
    return bytes;
}

inline uint32_t IndexOf(const std::vector<uint8_t>& bytes)
{
    return bytes.size() < 4 ? 0xFFFFFFFFu
                            : (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
                                  bytes[3];
}

}  // namespace NetLoopback
