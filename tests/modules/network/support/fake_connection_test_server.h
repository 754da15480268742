/*
 * Plays the remote side of two reachability tests with three packet peers. Request frames on the
 * main peer store the sender under its nonce and trigger the mapped-address reply and the probes;
 * a datagram on the echo port is matched by that nonce and reported back through the main peer.
 * Public-port requests are ordinary packets, which Pump passes to Handle, and their connect-back
 * attempts wait in a map until a later Pump sees the outcome. A test therefore has to call Pump
 * repeatedly while its client runs.
 */
#pragma once
// Test helper: a connection-test server on 127.0.0.1 built on the packet library. It answers
// the NAT-type test (from its main port, an echo port of its own and a second address,
// 127.0.0.2) and the public-port test: [253][u32 port] makes it connect back to that port of
// the sender, and answer [254] when it cannot.
//
// Loopback has no NAT; the knobs make the server report what a NAT would show: a mapped port
// shifted from the real one, an echo seen at yet another port (a symmetric NAT), and probes
// that a restricting NAT would have dropped left out.

#include <map>
#include <memory>

#include "platform/packet/nat_type_detection_plugin.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"

class FakeConnectionTestServer {
public:
    static constexpr uint8_t PublicPortTest = 253;
    static constexpr uint8_t PortNotReached = 254;

    struct Knobs {
        uint16_t mappedPortShift = 0;
        // Added on top of mappedPortShift. With shifts of 100 and 7, a sender on port 5000 is told
        // 5100 in the mapped reply and 5107 for its echo.
        uint16_t echoPortShift = 0;
        bool probeFromEchoPort = true;
        bool probeFromOtherAddress = true;
    };

    // The plugins take a reference to this object before the peers exist. That works because their
    // constructor only stores it.
    FakeConnectionTestServer() : mainPlugin(*this, false), echoPlugin(*this, true)
    {
        main = Started("127.0.0.1");
        echo = Started("127.0.0.1");
        other = Started("127.0.0.2");
        main->AttachPlugin(mainPlugin);
        echo->AttachPlugin(echoPlugin);
    }
    ~FakeConnectionTestServer()
    {
        // Runs before the plugin members are destroyed, so the peers are gone while the plugins
        // attached to them still exist.
        for (PacketPeer* peer : {main, echo, other})
            DestroyPacketPeer(peer);
    }
    // A copy would destroy the same three peers twice, and its plugins would still refer to the
    // first object.
    FakeConnectionTestServer(const FakeConnectionTestServer&) = delete;
    FakeConnectionTestServer& operator=(const FakeConnectionTestServer&) = delete;

    uint16_t Port() const { return main->BoundAddress().port; }
    bool OtherAddressUp() const { return other->IsActive(); }

    void Pump()
    {
        while (PacketRecord* packet = main->Receive()) {
            Handle(*packet);
            main->FreePacket(packet);
        }
        // The work of these two is done through the plugin and direct sends, so their packets are
        // only taken and freed to keep them from piling up.
        for (PacketPeer* peer : {echo, other}) {
            while (PacketRecord* packet = peer->Receive())
                peer->FreePacket(packet);
        }
        main->EndFrame(0);
    }

    Knobs knobs;
    // Counts connect-backs that succeeded; failed ones are answered instead.
    size_t portsReached = 0;

private:
    // One class serves both ports, and the flag picks the callback that counts: connection frames
    // on the main port, bare datagrams on the echo port. The other callback does nothing.
    class Plugin final : public PacketPlugin {
    public:
        Plugin(FakeConnectionTestServer& owner, bool echoPort)
            : PacketPlugin(PacketPluginKind::NatTypeDetection), server(owner), onEchoPort(echoPort)
        {
        }
        void OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length) override
        {
            if (!onEchoPort)
                server.OnRequest(sender, bytes, length);
        }
        void OnDatagram(const PeerAddress& sender, const uint8_t* bytes, size_t length) override
        {
            if (onEchoPort)
                server.OnEcho(sender, bytes, length);
        }

    private:
        FakeConnectionTestServer& server;
        bool onEchoPort;
    };

    // Returns the peer even when Start fails, so a caller must ask IsActive before relying on it.
    static PacketPeer* Started(const char* address)
    {
        PacketPeerSettings settings;
        settings.bindAddress = address;
        PacketPeer* peer = CreatePacketPeer(settings);
        if (peer->Start(8, 1, 0, -99999))
            peer->SetMaxIncomingConnections(8);
        return peer;
    }

    static void SendFrame(PacketPeer& peer, const PeerAddress& to, const NatTypeDetection::Message& message)
    {
        const std::vector<uint8_t> bytes = NatTypeDetection::Encode(message);
        peer.SendPluginFrame(PacketPluginKind::NatTypeDetection, bytes.data(), bytes.size(), to, false);
    }
    // Sent from the peer passed in, because the source port or address the client sees is the
    // whole point of the probe.
    static void SendProbe(PacketPeer& peer, const PeerAddress& to, NatTypeDetection::Operation operation,
                          uint64_t nonce)
    {
        NatTypeDetection::Message probe;
        probe.operation = operation;
        probe.nonce = nonce;
        const std::vector<uint8_t> bytes = NatTypeDetection::Encode(probe);
        peer.SendPluginDatagram(PacketPluginKind::NatTypeDetection, to, bytes.data(), bytes.size());
    }

    void OnRequest(const PeerAddress& sender, const uint8_t* bytes, size_t length)
    {
        NatTypeDetection::Message request;
        if (!NatTypeDetection::Decode(bytes, length, request) ||
            request.operation != NatTypeDetection::Operation::Request)
            return;
        // Stored before any reply goes out, since OnEcho needs it to find the requester. A
        // repeated nonce replaces the earlier address.
        tests[request.nonce] = sender;
        NatTypeDetection::Message mapped;
        mapped.operation = NatTypeDetection::Operation::Mapped;
        mapped.nonce = request.nonce;
        mapped.address = sender;
        // The sum is made in int and cut to 16 bits, so it wraps: port 65000 with a shift of 1000
        // is reported as 464.
        mapped.address.port = static_cast<uint16_t>(sender.port + knobs.mappedPortShift);
        // Tells the client where to send its echo, as the echo peer's port is not known
        // beforehand.
        mapped.echoPort = echo->BoundAddress().port;
        SendFrame(*main, sender, mapped);
        if (knobs.probeFromEchoPort)
            SendProbe(*echo, sender, NatTypeDetection::Operation::FromEchoPort, request.nonce);
        if (knobs.probeFromOtherAddress && other->IsActive())
            SendProbe(*other, sender, NatTypeDetection::Operation::FromOtherAddress, request.nonce);
        main->EndFrame(0);
    }

    void OnEcho(const PeerAddress& sender, const uint8_t* bytes, size_t length)
    {
        NatTypeDetection::Message echoed;
        if (!NatTypeDetection::Decode(bytes, length, echoed) || echoed.operation != NatTypeDetection::Operation::Echo)
            return;
        // An echo with an unknown nonce is dropped, as there is no requester to tell. Entries stay
        // in the map, so one request can be followed by several echoes.
        auto found = tests.find(echoed.nonce);
        if (found == tests.end())
            return;
        NatTypeDetection::Message seen;
        seen.operation = NatTypeDetection::Operation::EchoSeen;
        seen.nonce = echoed.nonce;
        seen.address = sender;
        seen.address.port = static_cast<uint16_t>(sender.port + knobs.mappedPortShift + knobs.echoPortShift);
        // The reply goes to the address that made the request, while its content is the address
        // the echo came from. The two can differ.
        SendFrame(*main, found->second, seen);
        main->EndFrame(0);
    }

    void Handle(const PacketRecord& packet)
    {
        const uint8_t id = packet.MessageId();
        if (id == PublicPortTest && packet.Length() == 5) {
            // The port is big-endian, so its low half is in bytes 3 and 4: 0x1F and 0x90 give
            // 8080. The upper two bytes are not looked at.
            const uint16_t port = static_cast<uint16_t>((packet.data[3] << 8) | packet.data[4]);
            PeerAddress target = packet.sender;
            target.port = port;
            const std::string host = target.ToText(false);
            // Port 0 or an attempt that cannot even begin is answered at once. Otherwise the asker
            // is stored under the target address until an accepted or failed packet arrives from
            // it.
            if (port == 0 || !main->Connect(host.c_str(), port, nullptr, 0, 0, 2, 250))
                Answer(packet.sender);
            else
                probing[target] = packet.sender;
        } else if (id == PacketMessageId::ConnectionAccepted && probing.count(packet.sender) > 0) {
            // The lookup above limits this to connections the server opened itself. No answer is
            // sent on success, because the connection itself shows the client that its port was
            // reached.
            ++portsReached;
            probing.erase(packet.sender);
            main->CloseConnection(packet.sender, true, 0, 3);
        } else if (id == PacketMessageId::ConnectionAttemptFailed && probing.count(packet.sender) > 0) {
            // The answer goes to the asker stored in the map, not to the failed target. It must
            // come before the erase, since Answer is handed a reference into that entry.
            Answer(probing[packet.sender]);
            probing.erase(packet.sender);
        }
    }

    void Answer(const PeerAddress& to)
    {
        PacketBitStream answer;
        answer.WriteUnsigned(PortNotReached, 8);
        PacketTarget target;
        target.address = to;
        main->Send(answer, 1, PacketReliability::Reliable, 0, target, false);
    }

    // Compares the address first and the port second, so two targets on one host with different
    // ports are separate keys.
    struct AddressLess {
        bool operator()(const PeerAddress& a, const PeerAddress& b) const
        {
            return a.HostOrderIp() != b.HostOrderIp() ? a.HostOrderIp() < b.HostOrderIp() : a.port < b.port;
        }
    };

    PacketPeer* main = nullptr;
    PacketPeer* echo = nullptr;
    PacketPeer* other = nullptr;
    Plugin mainPlugin;
    Plugin echoPlugin;
    // Requester address by nonce.
    std::map<uint64_t, PeerAddress> tests;
    // Asker address by connect-back target; an entry lives only while its attempt is undecided.
    std::map<PeerAddress, PeerAddress, AddressLess> probing;
};
