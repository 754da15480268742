/*
 * Builds the transport of a cluster instance, parses "host:port" texts and opens the host with the
 * channels that both roles use. ParseAddress serves OpenHost for the local address and the slave's
 * connect step for its master's. OpenHost only returns the host id; the caller keeps it in the
 * derived node, where the frame steps read it.
 */
#include "modules/network/cluster/cluster_node.h"

#include <charconv>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_config.h"
#include "modules/network/transport/net_transport.h"

namespace {

// Host names and colon-separated IPv6 hosts are refused by this set; only dotted digits and the
// wildcard pass.
constexpr const char AddressCharacters[] = "0123456789.*";

bool OnlyAddressCharacters(const std::string& text)
{
    return text.find_first_not_of(AddressCharacters) == std::string::npos;
}

void AddressError(const std::string& text, const char* why)
{
    ReportAt(FormatString("The cluster address '%s' %s", text.c_str(), why).c_str(), ReportMode::Error);
}

}  // namespace

ClusterNode::ClusterNode(uint16_t packetSize)
{
    NetGlobalConfig config;
    config.wakePeriod = WakePeriodMs;
    config.maxPacketSize = packetSize;
    transport = NewLabelled<NetTransport>(Label80, config);
}

ClusterNode::~ClusterNode() { DeleteLabelled(transport, Label80); }

bool ClusterNode::ParseAddress(const std::string& whole, Address& out)
{
    const size_t slash = whole.rfind('/');
    const std::string text = slash == std::string::npos ? whole : whole.substr(slash + 1);
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        AddressError(text, "has no ':' between host and port");
        return false;
    }
    const std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (host.size() > MaxHostCharacters || port.size() > MaxPortCharacters) {
        AddressError(text, "has a host above 15 or a port above 7 characters");
        return false;
    }
    if (host.empty() || port.empty() || !OnlyAddressCharacters(host) || !OnlyAddressCharacters(port)) {
        AddressError(text, "may hold only digits, '.' and '*' on both sides of its ':'");
        return false;
    }
    // The host is stored before the port is checked, so out has meaning only when the call answers
    // true.
    out.host = host;
    // Only the first character counts: "*" and "*7" both give port 0, meaning any port.
    if (port[0] == '*') {
        out.port = 0;
        return true;
    }
    uint32_t value = 0;
    // The end check catches a number that stops early: "80.5" parses as 80 with ".5" left over and
    // is refused.
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // A port above 65535 is refused like one that does not parse.
    if (error != std::errc() || end != port.data() + port.size() || value > 65535) {
        AddressError(text, "has a port that is not a number from 0 to 65535");
        return false;
    }
    out.port = static_cast<uint16_t>(value);
    return true;
}

int32_t ClusterNode::OpenHost(const std::string& address, uint16_t connections, uint16_t packetSize,
                              uint16_t fragmentSize)
{
    Address parsed;
    if (!ParseAddress(address, parsed))
        return -1;
    NetConnectionConfig config;
    config.packetSize = packetSize;
    config.fragmentSize = fragmentSize;
    config.disconnectTimeout = DisconnectTimeoutMs;
    config.use64BitAcks = 1;
    config.minUpdateInterval = MinUpdateIntervalMs;
    // The order of these calls must match StartChannel 0, AckChannel 1 and FrameChannel 2. The
    // frame channel is the fragmented kind because a frame packet can be larger than one transport
    // packet.
    config.AddChannel(uint8_t(NetChannelKindId::Reliable));
    config.AddChannel(uint8_t(NetChannelKindId::Reliable));
    config.AddChannel(uint8_t(NetChannelKindId::ReliableFragmented));
    const NetTopology topology(config, connections);
    // A null host asks for any local address, so a wildcard text is never passed on as if it were
    // an address.
    const int32_t hostId =
        transport->AddHost(topology, parsed.AnyHost() ? nullptr : parsed.host.c_str(), parsed.port, 0, 0);
    if (hostId < 0)
        ReportAt(FormatString("The cluster host on '%s' could not be opened", address.c_str()).c_str(),
                 ReportMode::Error);
    return hostId;
}
