/*
 * Wraps POSIX UDP sockets for the transport: it opens and binds handles, sends and receives
 * datagrams, converts addresses to and from text, and finds broadcast addresses.
 * OpenBoundUdpSocket resolves the local address and yields a raw handle, which FromHandle turns
 * into a non-blocking UdpSocket that owns it. Outgoing datagrams pass from SendTo through the
 * optional process-wide send filter to SendToSystem and Send, while ReceiveFrom goes straight to
 * the system. Failures come back as negative values with errno still set, so CheckSocketResult has
 * to run before another call changes errno.
 */
#include "modules/network/transport/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/log/report.h"
#include "core/memory/stl_allocator.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"

namespace {

constexpr const char* BroadcastSocketDescription = "Creating the broadcast socket failed";
constexpr const char* UnknownAddressText = "unknown";  // 7 characters

// Send and receive calls leave errno to the caller only when they failed.
int32_t FinishCall(ssize_t result)
{
    // Clearing errno on success keeps an older error from being read as the outcome of this call.
    // A result of 0 counts as success, since an empty datagram is legal in UDP.
    if (result >= 0)
        errno = 0;
    return static_cast<int32_t>(result);
}

// The socket of an entry, close-on-exec from the start (there is no inheritance to clear).
int32_t CreateEntrySocket(const addrinfo& entry)
{
    return ::socket(entry.ai_family, entry.ai_socktype | SOCK_CLOEXEC, entry.ai_protocol);
}

// Lets one IPv6 socket carry IPv4 traffic as well. On failure it closes the handle itself, so the
// caller must neither use nor close it afterwards.
bool EnableDualStack(int32_t handle)
{
    // The option is set explicitly because its default depends on system configuration, and it has
    // to be set before bind.
    const int32_t off = 0;
    if (setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) == 0)
        return true;
    LogInfo("Dual-stack mode is not available on this socket");
    close(handle);
    return false;
}

}  // namespace

// ---- UdpSocket ------------------------------------------------------------------------------

UdpSocket::~UdpSocket()
{
    // The test is on ownership and not on the handle's value, so a borrowed handle survives its
    // wrapper.
    if (ownsHandle)
        close(handle);
}

UdpSocket* UdpSocket::FromHandle(int32_t handle)
{
    UdpSocket* socket = NewLabelled<UdpSocket>(Label80);
    socket->handle = handle;
    socket->ownsHandle = handle != -1;
    if (handle == -1)
        return socket;  // nothing to switch to non-blocking mode
    // The current flags are read first and written back with O_NONBLOCK added; writing O_NONBLOCK
    // alone would clear the other status flags.
    const int32_t mode = fcntl(handle, F_GETFL, 0);
    if (mode == -1 || fcntl(handle, F_SETFL, mode | O_NONBLOCK) == -1) {
        // The literal -1 forces the error path, and errno still holds the reason fcntl failed.
        // This must stay ahead of close and LogInfo, either of which may overwrite errno.
        CheckSocketResult(-1, "The socket refused non-blocking mode", 0, 0);
        if (socket->ownsHandle)
            close(handle);
        LogInfo("The socket was closed");
        // Without this the destructor would close the same number again, and by then the system
        // may have given it to another file. IsOpen answers false from here on.
        socket->ownsHandle = false;
    }
    return socket;
}

UdpSocket* UdpSocket::CreateBroadcast()
{
    UdpSocket* socket = NewLabelled<UdpSocket>(Label80);
    socket->handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    // The object is returned even when creation failed, so callers test IsOpen and not the
    // pointer. Tolerated code 0 excuses no real error.
    CheckSocketResult(socket->handle, BroadcastSocketDescription, 0, 0);
    socket->ownsHandle = socket->handle != -1;
    socket->family = AF_INET;
    return socket;
}

void UdpSocket::Destroy(UdpSocket* socket)
{
    DeleteLabelled(socket, Label80);
}

// Needed once before sending to a broadcast address, because the system refuses such sends on a
// socket without SO_BROADCAST. CreateBroadcast does not call it.
bool UdpSocket::EnableBroadcast()
{
    const int32_t on = 1;
    return setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

namespace {

// One filter serves every UdpSocket in the process; null means that datagrams go directly to the
// system.
std::atomic<UdpSendFilter> sendFilter{nullptr};
std::atomic<void*> sendFilterContext{nullptr};

}  // namespace

void SetUdpSendFilter(UdpSendFilter filter, void* context)
{
    // The context is stored before the filter, and SendTo loads them in the opposite order. A
    // sender that sees a newly installed filter therefore also sees its context.
    sendFilterContext.store(context, std::memory_order_release);
    sendFilter.store(filter, std::memory_order_release);
}

int32_t UdpSocket::SendTo(const void* buffer, uint32_t length, const sockaddr* address, uint32_t addressLength)
{
    // The filter's answer becomes the result of SendTo unchanged. A filter that wants to transmit
    // must call SendToSystem, as calling SendTo would enter the filter again.
    if (UdpSendFilter filter = sendFilter.load(std::memory_order_acquire))
        return filter(sendFilterContext.load(std::memory_order_acquire), *this, buffer, length, address, addressLength);
    return SendToSystem(buffer, length, address, addressLength);
}

int32_t UdpSocket::SendToSystem(const void* buffer, uint32_t length, const sockaddr* address, uint32_t addressLength)
{
    // The cast is needed because the options type also serves receiving, where the address is
    // written; sendto only reads it. The pointer stays in sendOptions after the call but is
    // replaced before each use here, and sendOptions.flags keeps whatever was set earlier.
    sendOptions.address = const_cast<sockaddr*>(address);
    sendOptions.addressLength = addressLength;
    return Send(buffer, length, &sendOptions);
}

int32_t UdpSocket::Send(const void* buffer, uint32_t length, const UdpSocketOptions* options)
{
    // Without options the datagram goes to the peer the socket is connected to.
    if (options == nullptr)
        return FinishCall(::send(handle, buffer, length, static_cast<int>(flags)));
    return FinishCall(::sendto(handle, buffer, length, static_cast<int>(flags | options->flags), options->address,
                               options->addressLength));
}

int32_t UdpSocket::ReceiveFrom(void* buffer, uint32_t length, sockaddr* address, uint32_t* addressLength)
{
    receiveOptions.address = address;
    // The size works both ways: it goes in as the room in the address buffer and comes back as the
    // length of the sender's address. A null addressLength counts as no room.
    socklen_t size = addressLength != nullptr ? *addressLength : 0;
    const ssize_t result =
        ::recvfrom(handle, buffer, length, static_cast<int>(flags | receiveOptions.flags), address, &size);
    if (addressLength != nullptr)
        *addressLength = size;
    receiveOptions.addressLength = size;
    return FinishCall(result);
}

// ---- Opening and resolving ------------------------------------------------------------------

int32_t OpenBoundUdpSocketOnList(const addrinfo* list, int32_t* family)
{
    // Stays null until an entry has given a usable socket. It decides success, because handle can
    // still hold the number of a socket that EnableDualStack has closed.
    const addrinfo* taken = nullptr;
    int32_t handle = -1;
    for (const addrinfo* entry = list; entry != nullptr && taken == nullptr; entry = entry->ai_next) {
        // The first pass looks at IPv6 entries alone, so a dual-stack socket wins even when the
        // resolver lists IPv4 first.
        if (entry->ai_family != AF_INET6)
            continue;
        handle = CreateEntrySocket(*entry);
        if (handle != -1 && EnableDualStack(handle))
            taken = entry;
    }
    // Runs only when the first pass took nothing. With an IPv4 entry followed by an unusable IPv6
    // one, it takes the IPv4 entry.
    for (const addrinfo* entry = list; entry != nullptr && taken == nullptr; entry = entry->ai_next) {
        handle = CreateEntrySocket(*entry);
        if (handle == -1)
            continue;
        if (entry->ai_family == AF_INET6 && !EnableDualStack(handle))
            continue;
        taken = entry;
    }
    if (taken == nullptr) {
        LogInfo("No usable local address for a UDP socket");
        return -1;
    }
    // Only the entry taken is bound; when that fails, the remaining entries are not tried.
    if (bind(handle, taken->ai_addr, taken->ai_addrlen) != 0) {
        LogInfo("Binding the UDP socket failed: %s", SystemErrorText(errno).c_str());
        close(handle);
        handle = -1;
    }
    *family = taken->ai_family;
    return handle;
}

int32_t OpenBoundUdpSocket(const char* host, uint16_t port, int32_t* family)
{
    // Room for the longest port, "65535", and its terminator.
    char portText[6];
    std::snprintf(portText, sizeof(portText), "%u", port);
    addrinfo hints{};
    // AI_PASSIVE matters only for a null host, where it gives the wildcard address and not
    // loopback. AF_UNSPEC asks for both families, which the IPv6-first choice depends on.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    const int32_t code = getaddrinfo(host, portText, &hints, &list);
    if (code != 0) {
        LogInfo("Resolving the local address failed: %s", gai_strerror(code));
        return -1;
    }
    const int32_t handle = OpenBoundUdpSocketOnList(list, family);
    // The list can go only after the bind, which reads its address from an entry.
    freeaddrinfo(list);
    return handle;
}

int32_t CopyResolvedAddress(void* out, uint32_t outSize, addrinfo* result)
{
    std::memset(out, 0, outSize);
    // The length is read before the list is freed. It is returned in full even when the copy was
    // cut: a 28-byte IPv6 address copied into 16 bytes still answers 28, so an answer above
    // outSize means a partial address.
    const uint32_t length = static_cast<uint32_t>(result->ai_addrlen);
    std::memcpy(out, result->ai_addr, length < outSize ? length : outSize);
    freeaddrinfo(result);
    return static_cast<int32_t>(length);
}

int32_t ResolveNumericAddress(const char* host, uint16_t port, void* out, uint32_t outSize, int32_t family)
{
    if (host == nullptr)
        return -1;
    char portText[6];
    std::snprintf(portText, sizeof(portText), "%u", port);
    if (family != AF_INET && family != AF_INET6) {
        LogInfo("Address family %d is not supported for %s port %u", family, host, port);
        return -1;
    }
    addrinfo hints{};
    // AI_NUMERICHOST rules out name lookups, so the call does not wait on DNS and a host name
    // fails.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    int32_t code = getaddrinfo(host, portText, &hints, &result);
    if (code != 0 && family == AF_INET6) {
        // A dual-stack socket reaches IPv4 peers given as dotted text through the mapped form.
        char mapped[65];
        std::snprintf(mapped, sizeof(mapped), "::ffff:%s", host);
        code = getaddrinfo(mapped, portText, &hints, &result);
    }
    if (code != 0) {
        LogInfo("Resolving the address %s failed: %s", host, gai_strerror(code));
        return -1;
    }
    return CopyResolvedAddress(out, outSize, result);
}

// ---- Addresses to text ----------------------------------------------------------------------

CoreString FormatSocketAddress(const sockaddr* address, uint32_t length)
{
    char host[1024];
    char service[20];
    const int32_t code = getnameinfo(address, length, host, sizeof(host), service, sizeof(service),
                                     NI_NUMERICHOST | NI_NUMERICSERV);
    if (code != 0) {
        LogInfo("Converting a socket address to text failed: %s", gai_strerror(code));
        return CoreString(UnknownAddressText);
    }
    // IPv6 hosts get no brackets, so ::1 with port 7777 reads "::1:7777" and the port is what
    // follows the last colon.
    CoreString text(host);
    text += ':';
    text += service;
    return text;
}

int32_t SplitSocketAddress(const sockaddr* address, uint32_t length, char* host, uint32_t hostLength, int32_t* port)
{
    char service[20];
    // A host buffer too small for the text also makes this call fail, and so ends in -1.
    const int32_t code =
        getnameinfo(address, length, host, hostLength, service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (code != 0) {
        LogInfo("Converting a socket address to text failed: %s", gai_strerror(code));
        *port = -1;
        return -1;
    }
    *port = static_cast<int32_t>(std::strtol(service, nullptr, 10));
    return *port;
}

uint16_t GetSocketLocalPort(int32_t handle)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    // A socket not yet bound succeeds here and gives port 0, which keeps it distinct from the
    // failure value.
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0xFFFF;
    // The port sits at the same place in the IPv4 and IPv6 forms.
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// ---- Broadcast addresses --------------------------------------------------------------------

int32_t FilterBroadcastAddresses(const NetInterfaceEntry* entries, uint32_t count, uint32_t* out, uint32_t capacity)
{
    // The set removes duplicates, as when two interfaces share a subnet, and gives a stable order.
    std::set<uint32_t, std::less<uint32_t>, StlAllocator<uint32_t, Label80>> addresses;
    for (uint32_t i = 0; i < count; ++i) {
        const NetInterfaceEntry& entry = entries[i];
        if (!(entry.flags & IFF_UP) || (entry.flags & IFF_LOOPBACK) || !(entry.flags & IFF_BROADCAST))
            continue;
        addresses.insert(entry.address | ~entry.netmask);
    }
    uint32_t written = 0;
    for (uint32_t address : addresses) {
        if (written == capacity)
            break;
        out[written++] = address;
    }
    return static_cast<int32_t>(written);
}

int32_t ListBroadcastAddresses(uint32_t* out, uint32_t capacity)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return -1;
    NetInterfaceEntry entries[64];
    uint32_t count = 0;
    for (const ifaddrs* item = interfaces; item != nullptr && count < 64; item = item->ifa_next) {
        // Interfaces without an address appear with a null ifa_addr, so the null tests must come
        // before the family is read. Skipped items do not use up the 64 places.
        if (item->ifa_addr == nullptr || item->ifa_netmask == nullptr || item->ifa_addr->sa_family != AF_INET)
            continue;
        entries[count].flags = item->ifa_flags;
        entries[count].address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr;
        entries[count].netmask = reinterpret_cast<const sockaddr_in*>(item->ifa_netmask)->sin_addr.s_addr;
        ++count;
    }
    // The entries hold copied values, so the list can be freed before filtering.
    freeifaddrs(interfaces);
    return FilterBroadcastAddresses(entries, count, out, capacity);
}

// ---- Errors ---------------------------------------------------------------------------------

bool CheckSocketResult(int64_t value, const char* description, int32_t toleratedError, int32_t context)
{
    if (value >= 0) {
        errno = 0;
        return false;
    }
    // Saved at once, because formatting and reporting may change errno.
    const int32_t code = errno;
    // A tolerated error is silent and leaves errno set, unlike success, which clears it.
    if (code == toleratedError)
        return false;
    if (description == nullptr)
        return true;
    Report(FormatString("%s: %s (%d)", description, SystemErrorText(code).c_str(), code).c_str(), 0, __FILE__,
           __LINE__, ReportMode::Error, context, 0, 0);
    return true;
}

CoreString SystemErrorText(int32_t code)
{
    char buffer[1024];
    // The GNU form answers a pointer that may or may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    return CoreString(text);
}
