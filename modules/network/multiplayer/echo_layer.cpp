/*
 * Sends an ICMP echo and blocks until its reply or the deadline. ProcessEchoLayer hands out the
 * replacement or else the socket layer, whose Echo builds the packet, sends it and reads until a
 * reply matches. The lock is held for the whole exchange, so callers sharing the socket cannot
 * take each other's replies; a second caller waits for the first on top of its own time-out.
 */
#include "modules/network/multiplayer/echo_layer.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The ones' complement sum of big-endian 16-bit words, an odd last byte taken as a high half. FF
// FF 00 02 adds up to 0x10001, folds to 0x0002 and gives 0xFFFD.
uint16_t Checksum(const uint8_t* bytes, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += (uint32_t{bytes[i]} << 8) | bytes[i + 1];
    if (length % 2 != 0)
        sum += uint32_t{bytes[length - 1]} << 8;
    while ((sum >> 16) != 0)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// An unprivileged ICMP datagram socket where the system allows one, else a raw socket. The
// kernel fills the id of a datagram socket's echoes; a raw socket's replies carry the IP
// header and every echo reply the machine receives, so they are matched by id and sequence.
class SocketEchoLayer final : public EchoLayer {
public:
    SocketEchoLayer()
    {
        socketFd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
        if (socketFd < 0) {
            socketFd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
            raw = socketFd >= 0;
        }
    }
    ~SocketEchoLayer() override
    {
        if (socketFd >= 0)
            close(socketFd);
    }
    bool Available() const override { return socketFd >= 0; }

    bool Echo(uint32_t hostOrderIp, const uint8_t* payload, size_t length, uint32_t timeoutMs, uint32_t& replyMs) override
    {
        if (socketFd < 0)
            return false;
        std::lock_guard<std::mutex> hold(lock);
        // Counted under the lock; after 65535 it wraps to 0.
        const uint16_t sequence = ++nextSequence;
        // Keeps the low 16 bits: process id 70000 becomes 4464.
        const uint16_t id = static_cast<uint16_t>(getpid());
        std::vector<uint8_t> packet(8 + length, 0);
        packet[0] = ICMP_ECHO;
        packet[4] = static_cast<uint8_t>(id >> 8);
        packet[5] = static_cast<uint8_t>(id);
        packet[6] = static_cast<uint8_t>(sequence >> 8);
        packet[7] = static_cast<uint8_t>(sequence);
        if (length > 0)
            std::memcpy(packet.data() + 8, payload, length);
        // Bytes 2 and 3 are still zero here, as the checksum must be taken with its own field
        // empty.
        const uint16_t sum = Checksum(packet.data(), packet.size());
        packet[2] = static_cast<uint8_t>(sum >> 8);
        packet[3] = static_cast<uint8_t>(sum);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(hostOrderIp);
        const auto start = std::chrono::steady_clock::now();
        if (sendto(socketFd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target)) < 0)
            return false;
        // One deadline for the whole wait: unrelated packets use up the time instead of starting
        // it again.
        const auto end = start + std::chrono::milliseconds(timeoutMs);
        uint8_t reply[1500];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() < 0)
                return false;
            pollfd wait{socketFd, POLLIN, 0};
            if (poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t got = recv(socketFd, reply, sizeof(reply), 0);
            if (got <= 0)
                continue;
            size_t offset = 0;
            if (raw) {
                // The low four bits count the IP header in 32-bit words: 0x45 gives 5 * 4 = 20
                // bytes to skip.
                offset = size_t{static_cast<uint8_t>(reply[0] & 0x0F)} * 4;
                if (static_cast<size_t>(got) < offset + 8)
                    continue;
                const uint16_t replyId = static_cast<uint16_t>((reply[offset + 4] << 8) | reply[offset + 5]);
                if (replyId != id)
                    continue;
            } else if (got < 8) {
                continue;
            }
            const uint16_t replySequence = static_cast<uint16_t>((reply[offset + 6] << 8) | reply[offset + 7]);
            // A late reply to an earlier echo carries an older sequence and is passed over here.
            if (reply[offset] != ICMP_ECHOREPLY || replySequence != sequence)
                continue;
            replyMs = static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
            return true;
        }
    }

private:
    std::mutex lock;
    int socketFd = -1;
    bool raw = false;
    uint16_t nextSequence = 0;
};

std::atomic<EchoLayer*> replacement{nullptr};

}  // namespace

EchoLayer& ProcessEchoLayer()
{
    // Looked up at each call, so the socket is not opened while a replacement stands from the
    // start.
    if (EchoLayer* layer = replacement.load())
        return *layer;
    static SocketEchoLayer layer;
    return layer;
}

// The layer is not owned: it must live until it is replaced and the last user of its reference is
// done.
void ReplaceEchoLayer(EchoLayer* layer) { replacement.store(layer); }
