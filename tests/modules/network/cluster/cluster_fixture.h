/*
 * Builds masters and slaves on the loopback address and gives each a separate set of frame states
 * to send or take over. SetUp must have started the engine before any NodeStates is made, because
 * the managers are produced from their registered type records. A test takes its states from
 * NewStates, makes the master, and passes the port left in masterPort on to the slaves. Change
 * then alters one node's states and Image turns them into bytes, so that a test can compare nodes
 * after a step. The nodes point into states that the fixture owns, so they have to be gone before
 * TearDown clears those.
 */
#pragma once
// Test helper: cluster nodes on 127.0.0.1, each with its own transport and its own set of frame
// states (random state, input, time and device managers), so that one process can hold a
// master and its slaves and compare what each one took over.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/random_state.h"
#include "core/memory/labelled_new.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/network/cluster/cluster_frame_packet.h"
#include "modules/network/cluster/cluster_sync.h"
#include "modules/network/peripheral/peripheral_module.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/udp_socket.h"
#include "objects/native_object.h"
#include "runtime/input_manager.h"
#include "runtime/time_manager.h"
#include "serialize/stream_write_transfer.h"
#include "tests/support/engine_test_libraries.h"

// One node's own states, destroyed with it.
struct NodeStates {
    NodeStates()
    {
        input = static_cast<InputManager*>(ProduceObject(&InputManager::typeRecord, 0, Label50, CreateMode::Normal));
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, Label50, CreateMode::Normal));
        devices = static_cast<VrpnDeviceManager*>(
            ProduceObject(&VrpnDeviceManager::typeRecord, 0, Label50, CreateMode::Normal));
    }
    ~NodeStates()
    {
        NativeObject::Destroy(input);
        NativeObject::Destroy(time);
        NativeObject::Destroy(devices);
    }
    // The destructor destroys the three managers through raw pointers, so a copy would destroy the
    // same ones twice.
    NodeStates(const NodeStates&) = delete;
    NodeStates& operator=(const NodeStates&) = delete;

    // The result points into this object, at random above all, so it is good only while the
    // NodeStates lives and stays at its address.
    ClusterFrameStates States() { return ClusterFrameStates{&random, input, time, devices}; }

    // Everything the frame packet carries, as bytes: equal images mean equal states.
    std::vector<uint8_t> Image()
    {
        // The packet is written into a temporary engine array and copied out, so the caller gets a
        // plain vector that it can keep and compare with ==.
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ClusterFramePacket::Write(States(), bytes);
        return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Size());
    }

    GlobalRandomState random{};
    InputManager* input = nullptr;
    TimeManager* time = nullptr;
    VrpnDeviceManager* devices = nullptr;
};

class ClusterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestLibrary peripheral;
        peripheral.registerClasses = &PeripheralModule::RegisterClasses;
        peripheral.registerTransfers = &PeripheralModule::RegisterTransfers;
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), peripheral};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
    }
    void TearDown() override
    {
        // The managers are destroyed while the engine is still started; after Stop their classes
        // would no longer be set up.
        states.clear();
        startup.Stop();
    }

    // Nodes that exchange packets need the same device count, since a packet with a record too
    // many or too few is refused. The reference stays good when later calls grow the vector.
    NodeStates& NewStates(uint32_t devices)
    {
        states.push_back(std::make_unique<NodeStates>());
        // A count of 2 adds device0 and device1; a count of 0 adds none, and the packet then
        // carries no device values.
        for (uint32_t index = 0; index < devices; ++index)
            states.back()->devices->AddDevice("device" + std::to_string(index), "Fed", "", 0, 3);
        return *states.back();
    }

    static uint16_t PortOf(NetTransport& transport, int32_t hostId)
    {
        // A host opened on port 0 gets its port from the system, so the number can only be read
        // back from the bound socket.
        return GetSocketLocalPort(transport.Host(hostId)->Engine().Socket()->handle);
    }

    // A master listening on an ephemeral port (or the one given) of 127.0.0.1.
    std::unique_ptr<ClusterMaster> MakeMaster(uint32_t slaves, uint32_t timeoutMs, NodeStates& own,
                                              uint16_t port = 0)
    {
        auto* node = NewLabelled<ClusterMasterNode>(Label80, ClusterSync::DefaultPacketSize);
        // The host accepts as many connections as there are slaves; the count is narrowed to 16
        // bits.
        node->hostId = node->OpenHost("127.0.0.1:" + std::to_string(port), uint16_t(slaves),
                                      ClusterSync::DefaultPacketSize, ClusterSync::DefaultFragmentSize);
        EXPECT_GE(node->hostId, 0);
        // This can only be read once the host is open. A second master in the same test overwrites
        // it.
        masterPort = PortOf(node->Transport(), node->hostId);
        auto master = std::make_unique<ClusterMaster>(node, slaves, timeoutMs);
        master->SetStates(own.States());
        return master;
    }

    std::unique_ptr<ClusterSlave> MakeSlave(int32_t index, uint32_t timeoutMs, NodeStates& own, uint16_t port)
    {
        auto* node = NewLabelled<ClusterSlaveNode>(Label80, ClusterSync::DefaultPacketSize);
        // This only notes where the master will be, so a slave can be made before its master
        // exists.
        node->masterAddress = "127.0.0.1:" + std::to_string(port);
        // The slave's own port is left to the system, and one connection is enough because it
        // talks to the master alone.
        node->hostId = node->OpenHost("127.0.0.1:0", 1, ClusterSync::DefaultPacketSize, ClusterSync::DefaultFragmentSize);
        EXPECT_GE(node->hostId, 0);
        auto slave = std::make_unique<ClusterSlave>(node, index, timeoutMs);
        slave->SetStates(own.States());
        return slave;
    }

    // A frame of states unlike the last: random words, a held key, the time scale and the
    // script-fed devices' values.
    static void Change(NodeStates& node, uint32_t frame)
    {
        // Each word has its own factor and offset, so all four change from frame to frame: frame 7
        // gives 78, 93, 122 and 137.
        node.random = GlobalRandomState{frame * 11 + 1, frame * 13 + 2, frame * 17 + 3, frame * 19 + 4};
        // Keys are pressed and not released here, so they add up over successive frames: frames 1
        // and 2 leave both b and c held.
        node.input->SetKeyState(KeyCode('a' + frame % 26), true);
        node.input->mousePosition = Vector2f(float(frame), 2.0f * float(frame));
        node.time->SetTimeScale(1.0f + 0.25f * float(frame));
        for (VrpnDevice& device : node.devices->Added()) {
            // Halves are exact in a float, so tests can compare with ==: frame 7 gives 7.5. The
            // button is 1 on odd frames and 0 on even ones.
            device.analog = float(frame) + 0.5f;
            device.button = uint8_t(frame % 2);
            device.position = Vector3f(float(frame), 1.0f, 2.0f);
        }
    }

    EngineTestStartup startup;
    // Held by pointer so that growing the vector does not move a NodeStates that a node already
    // points into.
    std::vector<std::unique_ptr<NodeStates>> states;
    uint16_t masterPort = 0;
};
