/*
 * Runs the client end of a UDP device link by polling, with MainLoop doing the work on each call.
 * It lets SubscribeWhenDue open the socket and ask for reports, then feeds what the socket holds
 * to Deliver, which filters it, stamps the time and calls the handler. That time stamp closes the
 * circle: while IsConnected finds it fresh no subscribe goes out, and once it grows stale
 * subscribing starts again by itself. Apart from two atomic settings shared by the remotes, the
 * state lives in the Remote.
 */
#include "platform/peripheral/peripheral_remote.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory/labelled_new.h"

namespace PeripheralProtocol {

namespace {

// Datagrams taken from the socket per receive call.
constexpr uint32_t ReceiveBatch = 8;

std::atomic<uint16_t> defaultPort{StandardPort};
std::atomic<uint32_t> connectionTimeoutMs{StandardConnectionTimeoutMs};

// Wraps every 49.7 days: compare through differences only.
uint32_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is made in 64 bits and only then cut to 32, so differences survive the wrap: from
    // 0xFFFFFF00 to 0x00000100 the unsigned difference is 0x200, which is 512 ms.
    return static_cast<uint32_t>(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

struct HostAndPort {
    std::string host;
    std::string port;
};

// The host part after '@': "host", "host:port", "[v6]" or "[v6]:port".
bool SplitHost(const std::string& text, HostAndPort& out)
{
    if (text.empty())
        return false;
    if (text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        // For "[::1]:4000" close is 4, so the host becomes "::1" and the port "4000". Anything but
        // a colon after the bracket is refused.
        out.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return false;
            out.port = text.substr(close + 2);
        }
        return !out.host.empty();
    }
    // The last colon starts the port, which is why an IPv6 address needs its brackets. "host:"
    // leaves the port empty, the same as giving none.
    const size_t colon = text.rfind(':');
    out.host = text.substr(0, colon);
    if (colon != std::string::npos)
        out.port = text.substr(colon + 1);
    return !out.host.empty();
}

}  // namespace

struct Remote {
    Kind kind;
    std::string device;
    std::string host;
    int socket = -1;
    // Zero is a valid clock value, so a flag beside each time tells "not yet" apart from it; this
    // one lets the first subscribe go out at once.
    bool subscribedOnce = false;
    uint32_t lastSubscribeMs = 0;
    bool heard = false;
    uint32_t lastHeardMs = 0;
    // One pointer is enough, since only the handler of the remote's own kind can be set.
    void* userData = nullptr;
    AnalogHandler analog = nullptr;
    ButtonHandler button = nullptr;
    TrackerHandler tracker = nullptr;
};

namespace {

void OpenSocket(Remote& remote)
{
    HostAndPort parts;
    if (!SplitHost(remote.host, parts))
        return;
    if (parts.port.empty())
        parts.port = std::to_string(DefaultPort());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // The port must be a number; a service name makes the lookup fail.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(parts.host.c_str(), parts.port.c_str(), &hints, &found) != 0 || found == nullptr)
        return;
    // Addresses are tried in the resolver's order. Connecting a UDP socket sends nothing, so
    // success here does not mean that a server is listening.
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // Connected: the kernel then passes on only the server's datagrams.
        if (::connect(fd, entry->ai_addr, entry->ai_addrlen) == 0) {
            remote.socket = fd;
            break;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
}

void SubscribeWhenDue(Remote& remote, uint32_t now)
{
    if (IsConnected(&remote))
        return;
    if (remote.subscribedOnce && now - remote.lastSubscribeMs < SubscribePeriodMs)
        return;
    // Noted before the attempt, so a failed lookup or send also waits a full period before the
    // next try.
    remote.subscribedOnce = true;
    remote.lastSubscribeMs = now;
    if (remote.socket < 0)
        OpenSocket(remote);
    if (remote.socket < 0)
        return;
    uint8_t datagram[PeripheralDatagram::MaxDatagramBytes];
    const uint32_t length = PeripheralDatagram::WriteSubscribe(remote.kind, remote.device.c_str(), datagram);
    if (length != 0)
        (void)::send(remote.socket, datagram, length, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

uint16_t DefaultPort() { return defaultPort.load(std::memory_order_relaxed); }
void SetDefaultPort(uint16_t port) { defaultPort.store(port, std::memory_order_relaxed); }
uint32_t ConnectionTimeoutMs() { return connectionTimeoutMs.load(std::memory_order_relaxed); }
void SetConnectionTimeoutMs(uint32_t milliseconds) { connectionTimeoutMs.store(milliseconds, std::memory_order_relaxed); }

Remote* CreateRemote(Kind kind, const char* name)
{
    Remote* remote = NewLabelled<Remote>(Label82);
    remote->kind = kind;
    const std::string text = name != nullptr ? name : "";
    // Splits at the first '@': "arm@host:4000" gives device "arm" and host "host:4000". Without
    // one both stay empty, and SplitHost refuses the empty host at each attempt.
    const size_t at = text.find('@');
    if (at != std::string::npos) {
        remote->device = text.substr(0, at);
        remote->host = text.substr(at + 1);
    }
    return remote;
}

void DestroyRemote(Remote* remote)
{
    // A handler must not destroy its own remote: MainLoop goes on using it after the handler
    // returns.
    if (remote == nullptr)
        return;
    if (remote->socket >= 0)
        ::close(remote->socket);
    DeleteLabelled(remote, Label82);
}

bool SetAnalogHandler(Remote* remote, AnalogHandler handler, void* userData)
{
    // A refused call leaves the earlier handler and userData in place. A null handler stops
    // delivery while the connection is still tracked.
    if (remote == nullptr || remote->kind != Kind::Analog)
        return false;
    remote->analog = handler;
    remote->userData = userData;
    return true;
}

bool SetButtonHandler(Remote* remote, ButtonHandler handler, void* userData)
{
    if (remote == nullptr || remote->kind != Kind::Button)
        return false;
    remote->button = handler;
    remote->userData = userData;
    return true;
}

bool SetTrackerHandler(Remote* remote, TrackerHandler handler, void* userData)
{
    if (remote == nullptr || remote->kind != Kind::Tracker)
        return false;
    remote->tracker = handler;
    remote->userData = userData;
    return true;
}

void Deliver(Remote* remote, const uint8_t* bytes, uint32_t size)
{
    PeripheralDatagram::Parsed parsed;
    if (remote == nullptr || !PeripheralDatagram::Parse(bytes, size, parsed))
        return;
    // The lengths are compared before the bytes, so memcmp stays inside both names.
    if (parsed.type == PeripheralDatagram::Type::Subscribe || parsed.kind != remote->kind ||
        parsed.nameLength != remote->device.size() ||
        std::memcmp(parsed.name, remote->device.data(), parsed.nameLength) != 0)
        return;
    // Set ahead of the report check, so that keep-alives, and reports nobody handles, also hold
    // the connection.
    remote->heard = true;
    remote->lastHeardMs = NowMs();
    if (parsed.type != PeripheralDatagram::Type::Report)
        return;
    switch (remote->kind) {
    case Kind::Analog:
        if (remote->analog != nullptr)
            remote->analog(remote->userData, parsed.analog);
        break;
    case Kind::Button:
        if (remote->button != nullptr)
            remote->button(remote->userData, parsed.button);
        break;
    case Kind::Tracker:
        if (remote->tracker != nullptr)
            remote->tracker(remote->userData, parsed.tracker);
        break;
    }
}

void MainLoop(Remote* remote)
{
    if (remote == nullptr)
        return;
    SubscribeWhenDue(*remote, NowMs());
    if (remote->socket < 0)
        return;
    // Several datagrams per call: a batch that comes back short means the queue is empty, so a
    // remote with one report waiting drains it in one call, not two. Each buffer is one byte
    // more than the largest datagram, so that an oversized one shows as such.
    uint8_t datagrams[ReceiveBatch][PeripheralDatagram::MaxDatagramBytes + 1];
    iovec buffers[ReceiveBatch];
    mmsghdr messages[ReceiveBatch];
    for (;;) {
        for (uint32_t index = 0; index < ReceiveBatch; ++index) {
            // Set up afresh for each batch, because recvmmsg writes its results into the headers.
            buffers[index] = iovec{datagrams[index], sizeof(datagrams[index])};
            messages[index] = mmsghdr{};
            messages[index].msg_hdr.msg_iov = &buffers[index];
            messages[index].msg_hdr.msg_iovlen = 1;
        }
        const int received = ::recvmmsg(remote->socket, messages, ReceiveBatch, MSG_DONTWAIT, nullptr);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            break;  // nothing waiting, or the server's port refused (it is not up yet)
        }
        // A datagram that reached into the extra byte is dropped here instead of being parsed cut
        // short.
        for (int index = 0; index < received; ++index)
            if (messages[index].msg_len <= PeripheralDatagram::MaxDatagramBytes)
                Deliver(remote, datagrams[index], messages[index].msg_len);
        // With 11 datagrams waiting, the first call returns 8 and the second 3, which ends the
        // loop.
        if (uint32_t(received) < ReceiveBatch)
            break;
    }
}

bool IsConnected(const Remote* remote)
{
    return remote != nullptr && remote->heard && NowMs() - remote->lastHeardMs <= ConnectionTimeoutMs();
}

}  // namespace PeripheralProtocol
