/*
 * Calls the UDP socket functions directly, on real descriptors where a socket is involved.
 * FakeAddressList gives the opener a list in a fixed order and can make single entries fail, so
 * the choice between entries can be tested without a name lookup. PrintedLines and ReportCapture
 * collect what the calls print or report and must be created before the calls they watch; their
 * counts add up over the whole test. Handles opened by the free functions are closed by the test,
 * while a UdpSocket closes the one it owns.
 */
#include "modules/network/transport/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "tests/modules/network/transport/printed_lines.h"
#include "tests/support/report_capture.h"

namespace {

// A resolution list built by hand, in the order the test gives.
class FakeAddressList {
public:
    // protocol: 0 for the family's own; IPPROTO_TCP makes the datagram socket's creation fail.
    void AddIpv4(const char* text, int protocol = 0)
    {
        // There is no bounds check: the list holds four entries at most. count goes up before Link
        // runs, and Link relies on that. The port stays zero, so a bind takes any free one.
        Entry& entry = entries[count++];
        sockaddr_in* address = reinterpret_cast<sockaddr_in*>(&entry.address);
        address->sin_family = AF_INET;
        inet_pton(AF_INET, text, &address->sin_addr);
        Link(entry, AF_INET, sizeof(sockaddr_in), protocol);
    }
    void AddIpv6(const char* text, int protocol = 0)
    {
        Entry& entry = entries[count++];
        sockaddr_in6* address = reinterpret_cast<sockaddr_in6*>(&entry.address);
        address->sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &address->sin6_addr);
        Link(entry, AF_INET6, sizeof(sockaddr_in6), protocol);
    }
    // Points into this object, so it is valid only while the list lives, and it must not go to
    // freeaddrinfo. The entries point at each other too, so a copied list would still refer to the
    // first one.
    const addrinfo* Head() const { return count > 0 ? &entries[0].info : nullptr; }

private:
    struct Entry {
        addrinfo info{};
        sockaddr_storage address{};
    };
    void Link(Entry& entry, int family, socklen_t length, int protocol)
    {
        entry.info.ai_family = family;
        entry.info.ai_socktype = SOCK_DGRAM;
        entry.info.ai_protocol = protocol;
        entry.info.ai_addrlen = length;
        entry.info.ai_addr = reinterpret_cast<sockaddr*>(&entry.address);
        // The new entry is already counted, so its predecessor is at count - 2: the second add has
        // count 2 and links entries[0] to entries[1]. The zeroed ai_next of the newest entry ends
        // the list.
        if (count > 1)
            entries[count - 2].info.ai_next = &entry.info;
    }
    Entry entries[4];
    int count = 0;
};

// Creating the socket is not enough, as a system can know the family and still have no ::1
// address. Only the bind shows that.
bool MachineHasIpv6()
{
    const int handle = socket(AF_INET6, SOCK_DGRAM, 0);
    if (handle < 0)
        return false;
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    const bool bound = bind(handle, reinterpret_cast<sockaddr*>(&loopback), sizeof(loopback)) == 0;
    close(handle);
    return bound;
}

}  // namespace

TEST(UdpSocketLayer, OpenBoundSocketPrefersDualStackIpv6)
{
    if (!MachineHasIpv6())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    PrintedLines lines;
    FakeAddressList list;
    // IPv4 comes first on purpose: taking the list in order would give AF_INET.
    list.AddIpv4("127.0.0.1");
    list.AddIpv6("::1");
    int32_t family = 0;
    const int32_t handle = OpenBoundUdpSocketOnList(list.Head(), &family);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(family, AF_INET6);
    sockaddr_in6 bound{};
    socklen_t length = sizeof(bound);
    getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_EQ(bound.sin6_family, AF_INET6);
    EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&bound.sin6_addr)) << "the IPv4 entry before it was passed over";
    EXPECT_EQ(lines.CountContaining({"Dual-stack"}), 0u);
    close(handle);
}

TEST(UdpSocketLayer, OpenBoundSocketFallsBackAndStopsAtTheFirstBindFailure)
{
    PrintedLines lines;
    struct Case {
        const char* name;
        void (*fill)(FakeAddressList&);
        bool opens;
        int32_t family;  // 0: not written
    };
    const Case cases[] = {
        {"every IPv6 entry fails: the first IPv4 entry",
         [](FakeAddressList& list) {
             list.AddIpv6("::1", IPPROTO_TCP);
             list.AddIpv4("127.0.0.1");
             // The second IPv4 entry is there so that the address check in the loop can tell which
             // of the two was taken.
             list.AddIpv4("127.0.0.2");
         },
         true, AF_INET},
        {"the first usable entry cannot bind: no later entry is tried",
         [](FakeAddressList& list) {
             // This address is reserved for documentation, so no interface should have it: the
             // socket is created but the bind fails. The family is still written, which is why the
             // case expects AF_INET without a handle.
             list.AddIpv4("192.0.2.1");
             list.AddIpv4("127.0.0.1");
         },
         false, AF_INET},
        {"no entry gives a socket",
         [](FakeAddressList& list) {
             list.AddIpv6("::1", IPPROTO_TCP);
             list.AddIpv4("127.0.0.1", IPPROTO_TCP);
         },
         false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeAddressList list;
        test.fill(list);
        int32_t family = 0;
        const int32_t handle = OpenBoundUdpSocketOnList(list.Head(), &family);
        EXPECT_EQ(handle != -1, test.opens);
        EXPECT_EQ(family, test.family);
        if (handle != -1) {
            sockaddr_in bound{};
            socklen_t length = sizeof(bound);
            getsockname(handle, reinterpret_cast<sockaddr*>(&bound), &length);
            EXPECT_EQ(bound.sin_addr.s_addr, htonl(0x7F000001u)) << "the first IPv4 entry is taken";
            close(handle);
        }
    }
    // The counts cover all three cases: one bind failure from the second and one list without a
    // usable entry from the third.
    EXPECT_EQ(lines.CountContaining({"Binding"}), 1u);
    EXPECT_EQ(lines.CountContaining({"No usable local address"}), 1u);
}

TEST(UdpSocketLayer, ResolveNumericAddressByFamily)
{
    PrintedLines lines;
    sockaddr_storage address{};
    // Asked for IPv6, an IPv4 text becomes a mapped address, ::ffff:127.0.0.1. The reverse fails,
    // as the ::1 case below shows.
    const int32_t mapped = ResolveNumericAddress("127.0.0.1", 4000, &address, sizeof(address), AF_INET6);
    ASSERT_EQ(mapped, static_cast<int32_t>(sizeof(sockaddr_in6)));
    const sockaddr_in6& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    EXPECT_EQ(v6.sin6_family, AF_INET6);
    EXPECT_TRUE(IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr));
    EXPECT_EQ(ntohs(v6.sin6_port), 4000);

    EXPECT_EQ(ResolveNumericAddress("127.0.0.1", 4000, &address, sizeof(address), AF_INET),
              static_cast<int32_t>(sizeof(sockaddr_in)));
    EXPECT_EQ(ResolveNumericAddress("::1", 4000, &address, sizeof(address), AF_INET), -1);
    EXPECT_EQ(ResolveNumericAddress(nullptr, 4000, &address, sizeof(address), AF_INET), -1);
    EXPECT_EQ(ResolveNumericAddress("10.1.2.3", 4321, &address, sizeof(address), AF_UNIX), -1);
    // This address and port occur in one call only, so the count belongs to the failure with the
    // unsupported family.
    EXPECT_EQ(lines.CountContaining({"10.1.2.3", "4321"}), 1u);

    // A buffer smaller than the address gets what fits, zeroed first; the full length answers.
    uint8_t small[8];
    std::memset(small, 0xEE, sizeof(small));
    // The result can be larger than the buffer, so a caller has to compare it with the buffer size
    // before using the address.
    EXPECT_EQ(ResolveNumericAddress("127.0.0.1", 4000, small, sizeof(small), AF_INET),
              static_cast<int32_t>(sizeof(sockaddr_in)));
}

TEST(UdpSocketLayer, AddressTextPortsAndClosedHandles)
{
    PrintedLines lines;
    sockaddr_storage address{};
    const int32_t length = ResolveNumericAddress("127.0.0.1", 4000, &address, sizeof(address), AF_INET);
    const sockaddr* socketAddress = reinterpret_cast<const sockaddr*>(&address);
    EXPECT_EQ(FormatSocketAddress(socketAddress, length), "127.0.0.1:4000");
    char host[64];
    int32_t port = 0;
    EXPECT_EQ(SplitSocketAddress(socketAddress, length, host, sizeof(host), &port), 4000);
    EXPECT_STREQ(host, "127.0.0.1");

    sockaddr_storage unknown{};
    unknown.ss_family = AF_UNIX + 200;
    // Cleared so that the -1 checked below must have been written by the failing call.
    port = 0;
    EXPECT_EQ(SplitSocketAddress(reinterpret_cast<const sockaddr*>(&unknown), sizeof(sockaddr_in), host, sizeof(host),
                                 &port),
              -1);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(FormatSocketAddress(reinterpret_cast<const sockaddr*>(&unknown), sizeof(sockaddr_in)), "unknown");

    int32_t family = 0;
    const int32_t handle = OpenBoundUdpSocket("127.0.0.1", 0, &family);
    ASSERT_NE(handle, -1);
    EXPECT_NE(GetSocketLocalPort(handle), 0xFFFF);
    close(handle);
    // 0xFFFF is the failure answer. The closed number must not be reused before this call, so
    // nothing may open a descriptor in between.
    EXPECT_EQ(GetSocketLocalPort(handle), 0xFFFF);
}

TEST(UdpSocketLayer, SocketObjectsCloseOnlyWhatTheyOwn)
{
    ReportCapture reports;
    const int other = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(other, 0);
    UdpSocket* none = UdpSocket::FromHandle(-1);
    EXPECT_FALSE(none->ownsHandle);
    UdpSocket::Destroy(none);
    // The unrelated descriptor must survive, which shows that destroying a socket without a handle
    // closes nothing.
    EXPECT_NE(fcntl(other, F_GETFD), -1) << "a socket of handle -1 closed a descriptor";

    // From here the object owns the descriptor: FromHandle switches it to non-blocking mode and
    // Destroy closes it.
    UdpSocket* owned = UdpSocket::FromHandle(other);
    EXPECT_TRUE(owned->ownsHandle);
    EXPECT_NE(fcntl(other, F_GETFL) & O_NONBLOCK, 0);
    UdpSocket::Destroy(owned);
    EXPECT_EQ(fcntl(other, F_GETFD), -1);

    // A handle that cannot be switched to non-blocking mode is given up with a report.
    UdpSocket* stale = UdpSocket::FromHandle(other);
    // The number now names a closed descriptor. The object is still created, but it does not own
    // the handle, so Destroy will not close a number that may since belong to something else.
    EXPECT_FALSE(stale->ownsHandle);
    EXPECT_EQ(reports.CountContaining({"non-blocking"}), 1u);
    UdpSocket::Destroy(stale);
    // The count covers the whole test, so neither the handle of -1 nor any Destroy made a report.
    EXPECT_EQ(reports.Count(), 1u);
}

TEST(UdpSocketLayer, BroadcastFilterKeepsUpBroadcastInterfacesOncePerSubnet)
{
    auto ip = [](const char* text) {
        in_addr address{};
        inet_pton(AF_INET, text, &address);
        return address.s_addr;
    };
    const uint32_t mask24 = ip("255.255.255.0");
    const uint32_t mask16 = ip("255.255.0.0");
    const NetInterfaceEntry entries[] = {
        {IFF_UP | IFF_BROADCAST, ip("192.168.1.20"), mask24},
        {IFF_UP | IFF_BROADCAST, ip("192.168.1.77"), mask24},  // same subnet: one value
        {IFF_BROADCAST, ip("10.9.0.1"), mask16},                // down
        {IFF_UP | IFF_LOOPBACK | IFF_BROADCAST, ip("127.0.0.1"), ip("255.0.0.0")},
        {IFF_UP, ip("172.16.5.1"), mask16},                     // no broadcast
        {IFF_UP | IFF_BROADCAST, ip("10.2.3.4"), mask16},
    };
    uint32_t out[16] = {};
    ASSERT_EQ(FilterBroadcastAddresses(entries, 6, out, 16), 2);
    // Ascending by the value as stored (network byte order).
    const uint32_t first = ip("10.2.255.255");
    const uint32_t second = ip("192.168.1.255");
    EXPECT_EQ(out[0], first < second ? first : second);
    EXPECT_EQ(out[1], first < second ? second : first);
    // With room for one value the result is the number written, not the number found.
    EXPECT_EQ(FilterBroadcastAddresses(entries, 6, out, 1), 1);
}

TEST(UdpSocketLayer, SocketResultCheckReportsOnlyUntoleratedFailures)
{
    ReportCapture reports;
    errno = EINVAL;
    // True means a failure that was not tolerated. A result of 3 is a success, and the stale errno
    // is cleared with it.
    EXPECT_FALSE(CheckSocketResult(3, "call", 0, 0));
    EXPECT_EQ(errno, 0);
    errno = EAGAIN;
    EXPECT_FALSE(CheckSocketResult(-1, "call", EAGAIN, 0));
    errno = EBADF;
    // Without an operation name the failure is still returned, but nothing is reported.
    EXPECT_TRUE(CheckSocketResult(-1, nullptr, 0, 0));
    EXPECT_EQ(reports.Count(), 0u);
    // Set again because a check may change errno, as the first one did.
    errno = EBADF;
    EXPECT_TRUE(CheckSocketResult(-1, "Sending failed", 0, 0));
    EXPECT_EQ(reports.CountContaining({"Sending failed", SystemErrorText(EBADF).c_str()}), 1u);
}
