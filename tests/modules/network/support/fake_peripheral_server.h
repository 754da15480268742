/*
 * Receives subscribes on a background thread and lets the test read them back or answer them. The
 * constructor binds the socket, learns its port and only then starts the thread, which polls in
 * short steps so that it notices the stop flag. The mutex guards the subscriber list and the
 * counter; the socket and port are set before the thread starts and need no lock.
 */
#pragma once
// Test helper: a peripheral server on 127.0.0.1 (an ephemeral port) whose thread records every
// subscribe it receives with the sender's address. The test sends reports to the subscribers
// from its own thread over the same socket. Stops and closes on destruction.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/peripheral/peripheral_datagram.h"

class FakePeripheralServer {
public:
    struct Subscriber {
        sockaddr_in address;
        // Comes from the first subscribe of a device and port; a repeat with another kind does not
        // change it.
        PeripheralDatagram::Kind kind;
        std::string device;
    };

    FakePeripheralServer()
    {
        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        // The bind above used port 0, so the system picked a free port and it has to be read back
        // here.
        socklen_t length = sizeof(address);
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { Run(); });
    }
    ~FakePeripheralServer()
    {
        // The loop sees the flag after at most one 5 ms poll. The socket is closed after the join
        // so that the thread cannot poll a closed descriptor.
        stop = true;
        thread.join();
        ::close(socket);
    }
    FakePeripheralServer(const FakePeripheralServer&) = delete;
    FakePeripheralServer& operator=(const FakePeripheralServer&) = delete;

    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
    uint16_t Port() const { return port; }

    std::vector<Subscriber> Subscribers()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return subscribers;
    }
    size_t SubscribeCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return subscribeCount;
    }

    // Sends the datagram to every subscriber of that device (each address once).
    void SendTo(const std::string& device, const uint8_t* bytes, uint32_t size)
    {
        // Subscribers() returns a copy, so the lock is not held while sending, and a subscriber
        // added meanwhile waits for the next call.
        for (const Subscriber& subscriber : Subscribers())
            if (subscriber.device == device)
                ::sendto(socket, bytes, size, 0, reinterpret_cast<const sockaddr*>(&subscriber.address),
                         sizeof(subscriber.address));
    }

private:
    void Run()
    {
        uint8_t datagram[PeripheralDatagram::MaxDatagramBytes];
        while (!stop) {
            pollfd entry{socket, POLLIN, 0};
            if (::poll(&entry, 1, 5) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const ssize_t received =
                ::recvfrom(socket, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&from), &length);
            PeripheralDatagram::Parsed parsed;
            // The test for received <= 0 must come first: -1 cast to size_t would pass Parse a
            // huge length.
            if (received <= 0 || !PeripheralDatagram::Parse(datagram, size_t(received), parsed) ||
                parsed.type != PeripheralDatagram::Type::Subscribe)
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            ++subscribeCount;
            const std::string device(parsed.name, parsed.nameLength);
            bool known = false;
            // Device and port together identify a subscriber. Three subscribes for one device from
            // one port give a subscribeCount of 3 but one entry; a second device from that port
            // adds another entry.
            for (const Subscriber& subscriber : subscribers)
                known = known || (subscriber.device == device && subscriber.address.sin_port == from.sin_port);
            if (!known)
                subscribers.push_back(Subscriber{from, parsed.kind, device});
        }
    }

    int socket = -1;
    uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Subscriber> subscribers;
    size_t subscribeCount = 0;
    std::thread thread;
};
