#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "modules/network/multiplayer/echo_layer.h"
#include "modules/network/multiplayer/host_name_lookup.h"
#include "modules/network/multiplayer/local_addresses.h"
#include "modules/network/multiplayer/ping_request.h"
#include "tests/modules/network/multiplayer/dns_answer_builder.h"
#include "tests/modules/network/multiplayer/network_manager_fixture.h"
#include "tests/modules/network/transport/printed_lines.h"
#include "tests/support/report_capture.h"

namespace {

// Canned DNS replies by host; an unknown host fails as the resolver would.
struct FakeResolver {
    static inline std::map<std::string, std::vector<uint8_t>> replies;
    static inline int32_t queries = 0;
    static int32_t Query(const char* host, uint8_t* answer, int32_t capacity)
    {
        ++queries;
        const auto found = replies.find(host);
        if (found == replies.end() || static_cast<int32_t>(found->second.size()) > capacity)
            return -1;
        std::memcpy(answer, found->second.data(), found->second.size());
        return static_cast<int32_t>(found->second.size());
    }
};

class HostNameLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeResolver::replies.clear();
        FakeResolver::queries = 0;
        HostNameLookup::SetDnsQuery(&FakeResolver::Query);
    }
    void TearDown() override { HostNameLookup::SetDnsQuery(nullptr); }
};

TEST_F(HostNameLookupTest, CnamesAreFollowedToTheirARecordAndLoopsEnd)
{
    FakeResolver::replies["game.test"] = CnameReply("game.test", "edge.test");
    FakeResolver::replies["edge.test"] = CnameReply("edge.test", "real.test");
    FakeResolver::replies["real.test"] = ARecordReply("real.test", 10, 1, 2, 3);
    FakeResolver::replies["loop.test"] = CnameReply("loop.test", "loop.test");
    PrintedLines lines;
    std::string text;
    ASSERT_TRUE(HostNameLookup::LookupHostAddress("game.test", text));
    EXPECT_EQ(text, "10.1.2.3");
    EXPECT_EQ(FakeResolver::queries, 3);

    FakeResolver::queries = 0;
    EXPECT_FALSE(HostNameLookup::LookupHostAddress("loop.test", text));
    EXPECT_EQ(FakeResolver::queries, int32_t(HostNameLookup::MaxCnameDepth + 1));
    EXPECT_EQ(lines.CountContaining({"more than 8 aliases"}), 1u);

    HostNameLookup::DnsAnswer answer;
    const std::vector<uint8_t> reply = ARecordReply("x.test", 1, 2, 3, 4);
    for (size_t cut = 0; cut < reply.size(); ++cut)
        EXPECT_FALSE(HostNameLookup::ParseDnsAnswer(reply.data(), static_cast<int32_t>(cut), answer)) << cut;
    EXPECT_FALSE(HostNameLookup::ParseDnsAnswer(DnsReply("x.test", 16, {1, 2}).data(), 36, answer));
}

TEST_F(HostNameLookupTest, ResolveFallsBackToTheLayerAndReportsAFailure)
{
    FakeResolver::replies["relay.test"] = ARecordReply("relay.test", 127, 0, 0, 9);
    PrintedLines lines;
    PeerAddress address = PeerAddress::FromHostOrder(0, 10746);
    ASSERT_TRUE(HostNameLookup::ResolveHostName(address, "relay.test", "no relay"));
    EXPECT_EQ(address, PeerAddress::FromHostOrder(0x7F000009, 10746));
    // A set address stays.
    ASSERT_TRUE(HostNameLookup::ResolveHostName(address, "other.test", "no other"));
    EXPECT_EQ(address.HostOrderIp(), 0x7F000009u);

    PeerAddress local = PeerAddress::FromHostOrder(0, 5);
    ASSERT_TRUE(HostNameLookup::ResolveHostName(local, "localhost", "no localhost"));
    EXPECT_EQ(local, PeerAddress::FromHostOrder(0x7F000001, 5));

    ReportCapture reports;
    PeerAddress missing = PeerAddress::FromHostOrder(0, 50005);
    EXPECT_FALSE(HostNameLookup::ResolveHostName(missing, "", "Failed to resolve the facilitator"));
    EXPECT_EQ(missing, PeerAddress::FromHostOrder(0, 50005));
    EXPECT_EQ(reports.CountContaining({"Failed to resolve the facilitator"}), 1u);
}

TEST(LocalAddressesTest, SlotsFromAddressTables)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> table;
        uint32_t count;
        bool hasPublic;
    };
    std::vector<uint32_t> twelve;
    for (uint32_t i = 0; i < 12; ++i)
        twelve.push_back(0xC0A80000u + 1 + i);
    twelve.push_back(0x08080808u);  // the thirteenth row is never looked at
    const Case cases[] = {
        {"loopback only", {0x7F000001u}, 0, false},
        {"twelve private rows", twelve, 10, false},
        {"private and public", {0x7F000001u, 0x0A010203u, 0x08080404u}, 2, true},
        {"10.0.0.0 counts as public", {0x0A000000u}, 1, true},
        {"127.0.0.2 counts as public", {0x7F000002u}, 1, true},
        {"link-local and 172.16 range", {0xA9FE0101u, 0xAC100001u}, 2, false},
    };
    for (const Case& c : cases) {
        LocalAddresses::Slots slots;
        EXPECT_EQ(LocalAddresses::FillSlots(c.table, slots), c.count) << c.name;
        EXPECT_EQ(LocalAddresses::HasPublicAddressIn(slots, c.count), c.hasPublic) << c.name;
        for (uint32_t i = c.count; i < LocalAddresses::SlotCount; ++i)
            EXPECT_EQ(slots[i][0], 0) << c.name;
    }
    LocalAddresses::Slots slots;
    LocalAddresses::FillSlots({0x0A010203u}, slots);
    EXPECT_STREQ(slots[0], "10.1.2.3");
    EXPECT_TRUE(LocalAddresses::IsPrivateAddress(0x0A010203u));
    EXPECT_FALSE(LocalAddresses::IsPrivateAddress(0x0AFFFFFFu));
}

TEST(LocalAddressesTest, OutboundAddressThroughTheProbeTarget)
{
    PrintedLines lines;
    EXPECT_EQ(LocalAddresses::GetOutboundAddressText(), LocalAddresses::NoAddressText);
    LocalAddresses::OutboundProbeTarget() = "127.0.0.1";
    EXPECT_EQ(LocalAddresses::GetOutboundAddressText(), "127.0.0.1");
    LocalAddresses::OutboundProbeTarget().clear();
    LocalAddresses::Slots slots;
    EXPECT_LE(LocalAddresses::ListLocalAddresses(slots), LocalAddresses::SlotCount);
}

// An echo layer that never hears a reply, after waiting as long as it is told.
class SilentEchoLayer final : public EchoLayer {
public:
    bool Available() const override { return true; }
    bool Echo(uint32_t, const uint8_t* payload, size_t length, uint32_t timeoutMs, uint32_t&) override
    {
        payloadLength = length;
        payloadByte = length > 0 ? payload[0] : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    std::atomic<size_t> payloadLength{0};
    std::atomic<uint8_t> payloadByte{0};
};

using PingTest = NetworkManagerFixture;

bool WaitUntilIdle(NetworkManager& manager, uint32_t waitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        manager.Update();
        if (!manager.PingRunning() && manager.QueuedPings() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(PingTest, ALoopbackPingEndsDoneWithATime)
{
    if (!ProcessEchoLayer().Available())
        GTEST_SKIP() << "neither an ICMP datagram socket nor a raw socket opens here";
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    PingRequest* request = PingRequest::Create("127.0.0.1");
    manager->QueuePing(request);
    ASSERT_TRUE(WaitUntilIdle(*manager, 3000));
    manager->JoinPingThread();
    EXPECT_TRUE(request->Done());
    EXPECT_GE(request->Time(), 0);
    EXPECT_EQ(request->References(), 1);
    request->Release();
}

TEST_F(PingTest, AnUnansweredEchoLeavesNotDoneAndAQueuedRequestOutlivesItsCreator)
{
    SilentEchoLayer silent;
    ReplaceEchoLayer(&silent);
    PrintedLines lines;
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    PingRequest* first = PingRequest::Create("127.0.0.1");
    PingRequest* second = PingRequest::Create("127.0.0.1");
    manager->QueuePing(first);
    manager->QueuePing(second);
    EXPECT_EQ(manager->QueuedPings(), 1u);
    EXPECT_EQ(second->References(), 2);
    second->Release();  // the script object goes; the queue still holds the request
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntilIdle(*manager, 5000));
    manager->JoinPingThread();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_FALSE(first->Done());
    EXPECT_EQ(first->Time(), -1);
    EXPECT_EQ(first->References(), 1);
    EXPECT_EQ(silent.payloadLength.load(), PingRequest::PayloadBytes);
    EXPECT_EQ(silent.payloadByte.load(), PingRequest::PayloadByte);
    first->Release();
    ReplaceEchoLayer(nullptr);
}

}  // namespace
