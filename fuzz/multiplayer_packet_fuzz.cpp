// Fuzz target of the network manager's dispatch: received packets from several senders into
// NetworkManager::DispatchPacket, on a server that serves through a relay, a client that
// connects through it and a client that connects directly, each over a recording peer; the
// host-list server's packets go to HostListClient::HandlePacket of a client registered
// through the server. Every packet also reaches the server's connection tester, which runs a
// forced test again whenever the last one ended (the clock moves 70 s a packet, past the wait
// after a failed test).
//
// Input: a run of packets, each [sender][length][bytes]: the sender byte picks the server,
// the relay, the client, a stranger, the tester or the host-list server (modulo 6); the
// length is cut to what is left. Checked: the player tables never hold two records of one address, ids keep counting
// up, and a client only ever has the player record of the server it took the welcome from.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/network/multiplayer/connection_tester.h"
#include "modules/network/multiplayer/host_list_client.h"
#include "modules/network/multiplayer/network_manager.h"
#include "objects/global_manager_table.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "tests/modules/network/support/recording_packet_peer.h"

namespace {

constexpr size_t SenderCount = 6;
const PeerAddress Senders[SenderCount] = {
    PeerAddress::FromHostOrder(0x7F000001, 25000), PeerAddress::FromHostOrder(0x7F000001, 10746),
    PeerAddress::FromHostOrder(0x7F000001, 30001), PeerAddress::FromHostOrder(0x7F000001, 31337),
    PeerAddress::FromHostOrder(0x7F000001, 10737), PeerAddress::FromHostOrder(0x7F000001, 23466),
};
const PeerAddress& HostListServer = Senders[5];

double fuzzClock = 100.0;

void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        NetworkManager::RegisterClass();
        HostListClient::RegisterClass();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        NetworkManager::SetEventSink([](const MessageDescriptor&, bool, int32_t) {});
        NetworkManager::SetRealTimeSource([] { return fuzzClock; });
        NetworkManager::SetPeerMaker(&RecordingPacketPeer::Make, &RecordingPacketPeer::Destroy);
        HostListClient::SetSecondsSource([] { return int64_t{1000}; });
        return true;
    }();
    (void)started;
}

NetworkManager* Make()
{
    return static_cast<NetworkManager*>(ProduceObject(&NetworkManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

void CheckPlayers(const NetworkManager& manager)
{
    const std::vector<int32_t> ids = manager.PlayerIds();
    for (size_t i = 0; i < ids.size(); ++i) {
        const NetworkPlayerRecord* record = manager.FindPlayer(ids[i]);
        if (record == nullptr || manager.FindPlayerByAddress(record->address) != record)
            std::abort();
        if (i > 0 && manager.IsServer() && ids[i] <= ids[i - 1])
            std::abort();
    }
    if (manager.IsClient() && ids.size() != 1)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    if (size > 8192)
        return 0;
    fuzzClock = 100.0;
    NetworkManager* server = Make();
    server->SetRelayAddress("127.0.0.1", 10746);
    server->SetTesterAddress("127.0.0.1", 10737);
    server->SetUseRelay(true);
    server->StartServer(4, 25000, false);
    NetworkManager* relayedClient = Make();
    relayedClient->SetRelayAddress("127.0.0.1", 10746);
    relayedClient->SetUseRelay(true);
    relayedClient->Connect("127.0.0.1", 25000, 0, "pw");
    NetworkManager* client = Make();
    client->Connect("127.0.0.1", 25000, 0, "");
    client->ConnectToHosts({"127.0.0.1", "127.0.0.2"}, 25000, 0, "");

    // The host-list client registers through the server, whose peer counts as connected to
    // the host-list server.
    SetGlobalManager(NetworkManager::GlobalManagerSlot, server);
    static_cast<RecordingPacketPeer&>(server->Peer()).connectedAddresses.push_back(HostListServer);
    auto* hostList = static_cast<HostListClient*>(
        ProduceObject(&HostListClient::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    SetGlobalManager(HostListClient::GlobalManagerSlot, hostList);
    hostList->SetServerAddress("127.0.0.1");
    hostList->RegisterHost("cat", "game", "comment");
    hostList->RequestHostList("cat");

    NetworkManager* managers[3] = {server, relayedClient, client};
    size_t at = 0;
    while (at + 2 <= size) {
        const PeerAddress& sender = Senders[data[at] % SenderCount];
        const size_t length = data[at + 1] < size - at - 2 ? data[at + 1] : size - at - 2;
        PacketRecord packet;
        packet.sender = sender;
        packet.senderId.value = data[at];
        packet.data.assign(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        for (NetworkManager* manager : managers) {
            manager->DispatchOne(packet);
            CheckPlayers(*manager);
        }
        ConnectionTester& tester = *server->Tester();
        if (tester.GetPhase() == ConnectionTester::Phase::Idle)
            tester.RunTest(true);
        static_cast<RecordingPacketPeer&>(tester.Peer()).Queue(packet.sender, packet.data);
        tester.Poll();
        fuzzClock += 70.0;
    }
    NativeObject::Destroy(hostList);
    for (NetworkManager* manager : managers)
        NativeObject::Destroy(manager);
    return 0;
}
