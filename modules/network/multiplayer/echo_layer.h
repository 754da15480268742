#pragma once
// ICMP echoes for the ping requests: one layer per process, over an IPPROTO_ICMP datagram
// socket, or a raw socket when the process may open one. Tests may put a fake in its place.

#include <cstddef>
#include <cstdint>

class EchoLayer {
public:
    virtual ~EchoLayer() = default;
    // False when no socket could be opened.
    virtual bool Available() const = 0;
    // Sends one echo with the payload and waits for its reply; the reply time in ms.
    virtual bool Echo(uint32_t hostOrderIp, const uint8_t* payload, size_t length, uint32_t timeoutMs,
                      uint32_t& replyMs) = 0;
};

// The process's layer, made on first use; a replacement given here is used instead (null
// returns to the process's own).
EchoLayer& ProcessEchoLayer();
void ReplaceEchoLayer(EchoLayer* layer);
