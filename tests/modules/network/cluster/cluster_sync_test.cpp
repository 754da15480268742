// Lock step of a master and its slaves on 127.0.0.1, each node with its own transport and
// states, stepped from its own thread: the states the slaves take over, the first frame's wait,
// a slave started early, a slave dropped after the time-out, a slave whose master went quiet,
// and the slave's receive buffer growing for a large packet.

#include "modules/network/cluster/cluster_sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/modules/network/cluster/cluster_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using ClusterSyncTest = ClusterFixture;

// Steps every node once, each on its own thread, and waits for all of them.
void StepTogether(std::initializer_list<ClusterSync*> nodes)
{
    std::vector<std::thread> threads;
    for (ClusterSync* node : nodes)
        threads.emplace_back([node] { node->Step(); });
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(ClusterSyncTest, EverySlaveTakesOverTheMastersStatesEachFrame)
{
    NodeStates& masterStates = NewStates(12);
    NodeStates& firstStates = NewStates(12);
    NodeStates& secondStates = NewStates(12);
    auto master = MakeMaster(2, 5000, masterStates);
    auto first = MakeSlave(1, 5000, firstStates, masterPort);
    auto second = MakeSlave(2, 5000, secondStates, masterPort);
    EXPECT_EQ(first->ReceiveCapacity(), ClusterSlaveNode::InitialReceiveCapacity);
    for (uint32_t frame = 1; frame <= 4; ++frame) {
        Change(masterStates, frame);
        const std::vector<uint8_t> sent = masterStates.Image();
        ASSERT_NE(sent, firstStates.Image());
        StepTogether({master.get(), first.get(), second.get()});
        EXPECT_EQ(firstStates.Image(), sent) << "frame " << frame;
        EXPECT_EQ(secondStates.Image(), sent) << "frame " << frame;
        EXPECT_EQ(firstStates.random.w, masterStates.random.w);
    }
    EXPECT_TRUE(master->Started());
    EXPECT_EQ(master->Node().connections.size(), 2u);
    EXPECT_FALSE(first->IsDesynchronised());
    // The packet is far above 64 bytes: the buffer grew and nothing was lost.
    EXPECT_GT(first->ReceiveCapacity(), ClusterSlaveNode::InitialReceiveCapacity);
    EXPECT_GE(first->ReceiveCapacity(), uint32_t(masterStates.Image().size()));
}

TEST_F(ClusterSyncTest, ASlaveStartedBeforeItsMasterKeepsTryingUntilTheStartByte)
{
    // A port with nothing on it yet.
    NetTransport probe;
    NetConnectionConfig config;
    config.AddChannel(3);
    const int32_t probeHost = probe.AddHost(NetTopology(config, 1), "127.0.0.1", 0, 0, 0);
    const uint16_t port = PortOf(probe, probeHost);
    probe.RemoveHost(probeHost);
    while (probe.SyncHosts()) {
    }

    NodeStates& masterStates = NewStates(1);
    NodeStates& slaveStates = NewStates(1);
    auto slave = MakeSlave(0, 5000, slaveStates, port);
    std::thread early([&] { slave->Step(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto master = MakeMaster(1, 5000, masterStates, port);
    Change(masterStates, 3);
    master->Step();
    early.join();
    EXPECT_TRUE(slave->Connected());
    EXPECT_EQ(slaveStates.Image(), masterStates.Image());
}

TEST_F(ClusterSyncTest, ASlaveThatDisconnectsDuringTheFirstWaitEndsItWithTheOthers)
{
    NodeStates& masterStates = NewStates(0);
    NodeStates& slaveStates = NewStates(0);
    auto master = MakeMaster(2, 5000, masterStates);
    auto slave = MakeSlave(0, 5000, slaveStates, masterPort);
    std::thread waiting([&] { slave->Step(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // A second peer, configured as every node is, connects and leaves before the master's
    // first frame.
    ClusterSlaveNode leavingNode(ClusterSync::DefaultPacketSize);
    const int32_t host =
        leavingNode.OpenHost("127.0.0.1:0", 1, ClusterSync::DefaultPacketSize, ClusterSync::DefaultFragmentSize);
    NetTransport& leaving = leavingNode.Transport();
    NetError error = NetError::Ok;
    const int32_t connection = leaving.Connect(host, "127.0.0.1", masterPort, 0, &error);
    ASSERT_NE(connection, 0);
    bool connected = false;
    for (int attempt = 0; attempt < 2000 && !connected; ++attempt) {
        int32_t id = 0, channel = 0, size = 0;
        uint8_t byte = 0;
        const NetEventKind kind = leaving.ReceiveFromHost(host, &id, &channel, &byte, 1, &size, &error);
        connected = kind == NetEventKind::Connect;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(connected);
    ASSERT_TRUE(leaving.Disconnect(host, connection, &error)) << int(error);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    Change(masterStates, 5);
    master->Step();
    waiting.join();
    EXPECT_EQ(master->Node().connections.size(), 1u);
    EXPECT_EQ(slaveStates.Image(), masterStates.Image());
}

TEST_F(ClusterSyncTest, ASlaveThatStopsAcknowledgingIsDroppedAfterTheTimeOutForGood)
{
    NodeStates& masterStates = NewStates(0);
    NodeStates& keptStates = NewStates(0);
    NodeStates& droppedStates = NewStates(0);
    auto master = MakeMaster(2, 200, masterStates);
    auto kept = MakeSlave(0, 3000, keptStates, masterPort);
    auto dropped = MakeSlave(1, 300, droppedStates, masterPort);
    StepTogether({master.get(), kept.get(), dropped.get()});
    ASSERT_EQ(master->Node().connections.size(), 2u);

    // The dropped slave does not step: it neither takes the packet nor acknowledges it.
    {
        ReportCapture reports;
        Change(masterStates, 2);
        StepTogether({master.get(), kept.get()});
        EXPECT_EQ(reports.CountContaining({"timed out after", "with 1 of 2"}), 1u);
    }
    EXPECT_EQ(master->Node().connections.size(), 1u);
    const std::vector<uint8_t> beforeDrop = droppedStates.Image();

    Change(masterStates, 3);
    StepTogether({master.get(), kept.get()});
    EXPECT_EQ(keptStates.Image(), masterStates.Image());
    // The frame-2 packet is still queued for it; after that nothing more comes.
    ReportCapture reports;
    dropped->Step();
    EXPECT_FALSE(dropped->IsDesynchronised());
    dropped->Step();
    EXPECT_TRUE(dropped->IsDesynchronised());
    EXPECT_NE(droppedStates.Image(), masterStates.Image());
    EXPECT_NE(droppedStates.Image(), beforeDrop);
}

TEST_F(ClusterSyncTest, ASlaveWhoseMasterStopsSendingFailsAfterOneTimeOutAndRunsAlone)
{
    NodeStates& masterStates = NewStates(0);
    NodeStates& slaveStates = NewStates(0);
    auto master = MakeMaster(1, 3000, masterStates);
    auto slave = MakeSlave(3, 150, slaveStates, masterPort);
    StepTogether({master.get(), slave.get()});
    EXPECT_FALSE(slave->IsDesynchronised());
    ReportCapture reports;
    const auto start = std::chrono::steady_clock::now();
    slave->Step();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_TRUE(slave->IsDesynchronised());
    EXPECT_EQ(reports.CountContaining({"No cluster frame packet"}), 1u);
    // From then on a step returns at once.
    const auto again = std::chrono::steady_clock::now();
    slave->Step();
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(100));
}

}  // namespace
