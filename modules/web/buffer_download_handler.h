#pragma once
// BufferDownloadHandler: collects the response body in one growing buffer (label 86).
//
// The announced content length is only a hint from outside: it reserves at most
// ReservationCap bytes, beyond which the buffer grows geometrically with the bytes that
// really arrive. Counters are 64-bit with checked additions; a body beyond MaxBodySize (the
// largest script byte array) is refused with one report, which stops the transfer with the
// write error.
//
// Threads: the request's job thread writes; size and capacity are atomics so that progress
// can be read on any thread; the bytes are read after the request is done.

#include <atomic>
#include <cstdint>

#include "modules/web/download_handler.h"

class BufferDownloadHandler : public DownloadHandler {
public:
    static constexpr uint64_t ReservationCap = uint64_t(256) << 20;
    static constexpr uint64_t MaxBodySize = 0x7FFFFFFF;

    // One reference.
    static BufferDownloadHandler* Create();

    size_t ReceiveData(const uint8_t* data, size_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    const uint8_t* Data() const override { return bytes; }
    uint64_t DataSize() const override { return size.load(std::memory_order_acquire); }
    // 1 when done; 0 without capacity; else the received fraction of the capacity.
    float Progress() const override;

    uint64_t Capacity() const { return capacity.load(std::memory_order_relaxed); }

protected:
    BufferDownloadHandler() = default;
    ~BufferDownloadHandler() override;

private:
    bool Grow(uint64_t wanted);

    uint8_t* bytes = nullptr;
    std::atomic<uint64_t> size{0};
    std::atomic<uint64_t> capacity{0};
    bool overflowReported = false;
};
