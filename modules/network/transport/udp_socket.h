#pragma once
// The transport's thin layer over POSIX UDP sockets: the UdpSocket object, opening a bound
// socket (IPv6 dual-stack preferred, IPv4 as fallback), numeric address resolution and
// formatting, the directed broadcast addresses of the machine, a socket's local port and the
// logging of socket errors. Nothing keeps state between calls but the socket object; the
// transport decides when to send, receive and close. No locks: one socket is used by one
// thread at a time under the transport's rules. Error texts are formatted into buffers of the
// call, so threads never share them.
//
// Families are the system's AF_INET and AF_INET6 here; the script-facing numbers are mapped
// by the bindings.

#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>

#include "core/containers/core_string.h"

// The destination of the next SendTo, or where ReceiveFrom leaves the sender's address.
struct UdpSocketOptions {
    uint32_t flags = 0;  // OR-ed into the call's flags
    sockaddr* address = nullptr;
    uint32_t addressLength = 0;
};

class UdpSocket;

// A hook in the send path: when set, SendTo hands every datagram to it instead of the system,
// and the hook sends through UdpSocket::SendToSystem as it sees fit. Tests use it to drop,
// duplicate or delay datagrams on loopback; set it only while no transport thread runs.
using UdpSendFilter = int32_t (*)(void* context, UdpSocket& socket, const void* buffer, uint32_t length,
                                  const sockaddr* address, uint32_t addressLength);
void SetUdpSendFilter(UdpSendFilter filter, void* context);

class UdpSocket {
public:
    // Wraps a handle (-1 for none): ownsHandle when it is not -1, options and family 0, and
    // puts it into non-blocking mode. When that fails: an error report, the handle closed, an
    // informational line, and ownsHandle false.
    static UdpSocket* FromHandle(int32_t handle);
    // A new blocking IPv4 UDP socket for broadcasts (family AF_INET); a failed creation is
    // reported and leaves handle -1.
    static UdpSocket* CreateBroadcast();
    // Closes an owned handle (a handle not owned stays open) and frees the object.
    static void Destroy(UdpSocket* socket);

    bool EnableBroadcast();
    int32_t SendTo(const void* buffer, uint32_t length, const sockaddr* address, uint32_t addressLength);
    // SendTo past the send filter.
    int32_t SendToSystem(const void* buffer, uint32_t length, const sockaddr* address, uint32_t addressLength);
    // With options: sendto to the options' address; without: send.
    int32_t Send(const void* buffer, uint32_t length, const UdpSocketOptions* options);
    // Bytes received (with MSG_TRUNC in the receive flags: the datagram's full length), or 0
    // or negative (nothing pending, or an error). The sender's address length is written back.
    int32_t ReceiveFrom(void* buffer, uint32_t length, sockaddr* address, uint32_t* addressLength);

    bool IsOpen() const { return ownsHandle; }

    int32_t handle = -1;
    uint32_t flags = 0;
    bool ownsHandle = false;
    UdpSocketOptions sendOptions;
    UdpSocketOptions receiveOptions;
    int32_t family = 0;  // AF_INET or AF_INET6; 0 until set

    // Made and freed through the operations above, under the networking label.
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
};

// A bound socket handle for the host text (null: any local address) and port, or -1. The
// family of the address taken is written even when the bind fails; it is not written when no
// entry gave a socket.
int32_t OpenBoundUdpSocket(const char* host, uint16_t port, int32_t* family);
// The same over a resolved list: IPv6 entries first (dual-stack), then every entry in order.
int32_t OpenBoundUdpSocketOnList(const addrinfo* list, int32_t* family);

// The length of the socket address written for the numeric host text, or -1. AF_INET6 also
// takes dotted IPv4 text, through its IPv4-mapped form; any family but AF_INET and AF_INET6
// gives an informational line naming host and port.
int32_t ResolveNumericAddress(const char* host, uint16_t port, void* out, uint32_t outSize, int32_t family);
// Zeroes the buffer, copies the first result's address (at most the buffer's size), frees the
// list and answers the address length.
int32_t CopyResolvedAddress(void* out, uint32_t outSize, addrinfo* result);

// Numeric host, ':', numeric port; "unknown" when the address cannot be converted.
CoreString FormatSocketAddress(const sockaddr* address, uint32_t length);
// The numeric host into the buffer and the port, which is also the answer; -1 and port -1
// when the address cannot be converted.
int32_t SplitSocketAddress(const sockaddr* address, uint32_t length, char* host, uint32_t hostLength, int32_t* port);

// The local port in host byte order; 65535 when the handle has no name.
uint16_t GetSocketLocalPort(int32_t handle);

// One interface as the broadcast filter reads it: IFF_ flags and the IPv4 address and net
// mask in network byte order, as stored.
struct NetInterfaceEntry {
    uint32_t flags;
    uint32_t address;
    uint32_t netmask;
};
// The directed broadcast addresses (address | ~mask) of the interfaces that are up, not
// loopback and broadcast-capable; duplicates collapse, ascending by the stored value. At most
// capacity are written; answers their count.
int32_t FilterBroadcastAddresses(const NetInterfaceEntry* entries, uint32_t count, uint32_t* out, uint32_t capacity);
// The machine's directed broadcast addresses through getifaddrs; -1 when the query fails.
int32_t ListBroadcastAddresses(uint32_t* out, uint32_t capacity);

// False when value is not negative (errno is cleared) or errno is the tolerated code;
// otherwise true, after an error report naming the description, the system text and the
// code (no report without a description).
bool CheckSocketResult(int64_t value, const char* description, int32_t toleratedError, int32_t context);
// The system's text for an errno value.
CoreString SystemErrorText(int32_t code);
