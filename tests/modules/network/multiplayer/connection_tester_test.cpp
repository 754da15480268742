// The connection tester: its status rules on a recording peer with the fixture's clock, and
// both tests against the fake connection-test server on 127.0.0.1.

#include "modules/network/multiplayer/connection_tester.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/packet/packet_message_ids.h"
#include "tests/modules/network/multiplayer/network_manager_fixture.h"
#include "tests/modules/network/support/fake_connection_test_server.h"

namespace {

std::vector<uint32_t> PrivateTable() { return {0x0A000005, 0xC0A80102}; }
std::vector<uint32_t> PublicTable() { return {0x0A000005, 0x5DB8D822}; }

class ConnectionTesterTest : public NetworkManagerFixture {
protected:
    static inline const PeerAddress TestServerAt = PeerAddress::FromHostOrder(0x7F000001, 10737);

    void SetUp() override
    {
        NetworkManagerFixture::SetUp();
        ConnectionTester::SetAddressTableSource(&PrivateTable);
    }
    void TearDown() override
    {
        ConnectionTester::SetAddressTableSource(nullptr);
        NetworkManagerFixture::TearDown();
    }
    // A manager on a recording peer whose tester (a recording peer too) targets TestServerAt.
    void MakeRecorded()
    {
        manager = MakeOnRecordingPeer(managerPeer);
        manager->SetTesterAddress("127.0.0.1", 10737);
        ASSERT_NE(manager->Tester(), nullptr);
        testerPeer = static_cast<RecordingPacketPeer*>(&manager->Tester()->Peer());
    }
    // One frame with the tester's packet queued.
    void Answer(std::vector<uint8_t> packet, const PeerAddress& from = TestServerAt)
    {
        testerPeer->Queue(from, std::move(packet));
        manager->Update();
    }
    // A test whose server refused it: status -2 since the fixture's time.
    void FailOneTest()
    {
        ASSERT_EQ(manager->TestConnection(false), ConnectionTester::Undetermined);
        Answer({PacketMessageId::ConnectionAttemptFailed});
        ASSERT_EQ(manager->TestResult(), ConnectionTester::Error);
    }

    NetworkManager* manager = nullptr;
    RecordingPacketPeer* managerPeer = nullptr;
    RecordingPacketPeer* testerPeer = nullptr;
};

// Updates both sides until the manager's test result is settled or the wait ends.
int32_t SettledResult(NetworkManager& manager, FakeConnectionTestServer& server, uint32_t waitMs = 8000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        server.Pump();
        manager.Update();
        if (manager.TestResult() != ConnectionTester::Undetermined)
            return manager.TestResult();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return manager.TestResult();
}

}  // namespace

TEST_F(ConnectionTesterTest, AFailedTestAnswersErrorUntilSixtyOneWholeSecondsHavePassed)
{
    MakeRecorded();
    FailOneTest();
    EXPECT_EQ(manager->Tester()->GetPhase(), ConnectionTester::Phase::Idle);
    EXPECT_EQ(testerPeer->shutdowns, 1u);
    // Forced or not, a failed test waits; at 60 s it still does.
    const size_t connects = testerPeer->connects.size();
    for (double later : {1.0, 30.0, 60.0, 60.9}) {
        now = 100.0 + later;
        EXPECT_EQ(manager->TestConnection(true), ConnectionTester::Error) << later;
    }
    EXPECT_EQ(testerPeer->connects.size(), connects);
    now = 161.0;
    EXPECT_EQ(manager->TestConnection(true), ConnectionTester::Undetermined);
    EXPECT_EQ(manager->Tester()->GetPhase(), ConnectionTester::Phase::NatTypeTest);
    EXPECT_EQ(testerPeer->connects.size(), connects + 1);
}

TEST_F(ConnectionTesterTest, APublicAddressWithoutAServerIsFourWithoutAnyPacket)
{
    ConnectionTester::SetAddressTableSource(&PublicTable);
    MakeRecorded();
    EXPECT_EQ(manager->TestConnection(false), ConnectionTester::PublicNoServer);
    EXPECT_TRUE(testerPeer->sent.empty());
    EXPECT_TRUE(testerPeer->connects.empty());
    // The result is kept: asked again without force, nothing runs.
    EXPECT_EQ(manager->TestConnection(false), ConnectionTester::PublicNoServer);
    EXPECT_EQ(testerPeer->starts, 1u);
}

TEST_F(ConnectionTesterTest, AForcedTestRunsTheNatTypeTestAndMapsItsAnswers)
{
    ConnectionTester::SetAddressTableSource(&PublicTable);
    struct Case {
        std::vector<uint8_t> answer;
        int32_t status;
    };
    const Case cases[] = {
        {{PacketMessageId::NatTypeDetectionResult, 0}, ConnectionTester::PublicReachable},
        {{PacketMessageId::NatTypeDetectionResult, 1}, ConnectionTester::NatFullCone},
        {{PacketMessageId::NatTypeDetectionResult, 2}, ConnectionTester::NatAddressRestricted},
        {{PacketMessageId::NatTypeDetectionResult, 3}, ConnectionTester::NatPortRestricted},
        {{PacketMessageId::NatTypeDetectionResult, 4}, ConnectionTester::NatSymmetric},
        {{PacketMessageId::NatTypeDetectionResult, 5}, ConnectionTester::Error},
        {{PacketMessageId::NatTypeDetectionResult, 255}, ConnectionTester::Error},
        {{PacketMessageId::NatTypeDetectionResult}, ConnectionTester::Error},
    };
    MakeRecorded();
    for (const Case& c : cases) {
        now += 100.0;  // past any wait of the case before
        ASSERT_EQ(manager->TestConnection(true), ConnectionTester::Undetermined);
        EXPECT_EQ(manager->Tester()->GetPhase(), ConnectionTester::Phase::NatTypeTest);
        ASSERT_FALSE(testerPeer->connects.empty());
        EXPECT_EQ(testerPeer->connects.back().address, TestServerAt);
        // Another sender's answer changes nothing.
        Answer(c.answer, PeerAddress::FromHostOrder(0x7F000001, 999));
        EXPECT_EQ(manager->TestResult(), ConnectionTester::Undetermined);
        Answer(c.answer);
        EXPECT_EQ(manager->TestResult(), c.status) << int(c.answer.size() > 1 ? c.answer[1] : -1);
        EXPECT_EQ(manager->Tester()->GetPhase(), ConnectionTester::Phase::Idle);
    }
}

TEST_F(ConnectionTesterTest, APhaseOlderThanSixtySecondsEndsInError)
{
    MakeRecorded();
    ASSERT_EQ(manager->TestConnection(false), ConnectionTester::Undetermined);
    now = 160.0;
    manager->Update();
    EXPECT_EQ(manager->TestResult(), ConnectionTester::Undetermined);
    now = 161.0;
    manager->Update();
    EXPECT_EQ(manager->TestResult(), ConnectionTester::Error);
    EXPECT_EQ(manager->Tester()->GetPhase(), ConnectionTester::Phase::Idle);
    manager->Update();
    EXPECT_EQ(manager->TestResult(), ConnectionTester::Error);
}

TEST_F(ConnectionTesterTest, ThePublicPortTestSendsTheServersPortAndTakesAnswer254)
{
    ConnectionTester::SetAddressTableSource(&PublicTable);
    MakeRecorded();
    ASSERT_EQ(manager->StartServer(4, 25000, false), ConnectResult::Success);
    ASSERT_EQ(manager->TestConnection(false), ConnectionTester::Undetermined);
    EXPECT_EQ(manager->Tester()->GetPhase(), ConnectionTester::Phase::PublicPortTest);
    Answer({PacketMessageId::ConnectionAccepted});
    ASSERT_EQ(testerPeer->sent.size(), 1u);
    EXPECT_EQ(testerPeer->sent[0].target, TestServerAt);
    PacketBitStream request(testerPeer->sent[0].data.data(), testerPeer->sent[0].data.size());
    uint64_t id = 0;
    uint64_t port = 0;
    ASSERT_TRUE(request.ReadUnsigned(id, 8));
    ASSERT_TRUE(request.ReadUnsigned(port, 32));
    EXPECT_EQ(id, ConnectionTester::PublicPortRequest);
    EXPECT_EQ(port, manager->OwnBoundPort());
    Answer({ConnectionTester::PortNotReachedAnswer});
    EXPECT_EQ(manager->TestResult(), ConnectionTester::PublicPortNotReached);
}

TEST_F(ConnectionTesterTest, SettingTheTesterAddressStartsOver)
{
    MakeRecorded();
    FailOneTest();
    manager->SetTesterAddress("127.0.0.1", 10738);
    EXPECT_EQ(manager->TestResult(), ConnectionTester::Undetermined);
    EXPECT_EQ(manager->Tester()->GetStatus(), ConnectionTester::Undetermined);
    EXPECT_EQ(manager->Tester()->ServerAddress().port, 10738);
    EXPECT_EQ(manager->TestConnection(false), ConnectionTester::Undetermined);
}

TEST_F(ConnectionTesterTest, OnLoopbackTheNatTypeTestFindsNoNat)
{
    FakeConnectionTestServer server;
    NetworkManager* real = MakeOnLibraryPeer();
    real->SetTesterAddress("127.0.0.1", server.Port());
    ASSERT_EQ(real->TestConnection(false), ConnectionTester::Undetermined);
    EXPECT_EQ(SettledResult(*real, server), ConnectionTester::PublicReachable);
}

TEST_F(ConnectionTesterTest, OnLoopbackThePublicPortTestIsReachedByTheServer)
{
    ConnectionTester::SetAddressTableSource(&PublicTable);
    FakeConnectionTestServer server;
    NetworkManager* real = MakeOnLibraryPeer();
    ASSERT_EQ(real->StartServer(4, 0, false), ConnectResult::Success);
    real->SetTesterAddress("127.0.0.1", server.Port());
    ASSERT_EQ(real->TestConnection(false), ConnectionTester::Undetermined);
    ASSERT_EQ(real->Tester()->GetPhase(), ConnectionTester::Phase::PublicPortTest);
    EXPECT_EQ(SettledResult(*real, server), ConnectionTester::PublicReachable);
    // The server counts the port once its connection back is accepted.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (server.portsReached == 0 && std::chrono::steady_clock::now() < end) {
        server.Pump();
        real->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server.portsReached, 1u);
    EXPECT_EQ(real->Tester()->GetPhase(), ConnectionTester::Phase::Idle);
}
