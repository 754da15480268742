/*
 * Gathers a response body in one block of memory while the transfer runs. An announced length may
 * reserve space first; each piece of data is then checked against the size limit, given room,
 * copied and finally published through the size counter. DataSize reads that counter with the
 * matching acquire order.
 */
#include "modules/web/buffer_download_handler.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"

BufferDownloadHandler* BufferDownloadHandler::Create()
{
    void* storage = MemAlloc(sizeof(BufferDownloadHandler), alignof(BufferDownloadHandler), Label86, 0);
    return new (storage) BufferDownloadHandler();
}

BufferDownloadHandler::~BufferDownloadHandler() { MemFree(bytes, Label86); }

// Both members change only after the reallocation succeeded, so a failure leaves the old block and
// its capacity in use.
bool BufferDownloadHandler::Grow(uint64_t wanted)
{
    if (wanted <= capacity.load(std::memory_order_relaxed))
        return true;
    void* grown = MemRealloc(bytes, size_t(wanted), 16, Label86, AllocOptionAllowFailure);
    if (grown == nullptr)
        return false;
    bytes = static_cast<uint8_t*>(grown);
    capacity.store(wanted, std::memory_order_relaxed);
    return true;
}

void BufferDownloadHandler::ReceiveContentLength(uint64_t length)
{
    // The length is the server's claim: it reserves no more than the cap.
    Grow(std::min({length, ReservationCap, MaxBodySize}));
}

size_t BufferDownloadHandler::ReceiveData(const uint8_t* data, size_t length)
{
    const uint64_t had = size.load(std::memory_order_relaxed);
    // Testing length first keeps the subtraction from wrapping below zero.
    if (length > MaxBodySize || had > MaxBodySize - length) {
        if (!overflowReported) {
            overflowReported = true;
            ReportAt(FormatString("A web response body exceeds the %llu bytes a download buffer holds",
                                  static_cast<unsigned long long>(MaxBodySize))
                         .c_str(),
                     ReportMode::Error);
        }
        return 0;
    }
    const uint64_t needed = had + length;
    const uint64_t held = capacity.load(std::memory_order_relaxed);
    // With 1000 bytes held, 900 filled and 200 arriving, 1100 are needed and 2000 are requested.
    if (needed > held && !Grow(std::min(MaxBodySize, std::max(held * 2, needed))))
        return 0;
    if (length != 0)
        std::memcpy(bytes + had, data, length);
    // Stored after the copy, so a reader that sees the new size also sees its bytes.
    size.store(needed, std::memory_order_release);
    receivedBytes.store(receivedBytes.load(std::memory_order_relaxed) + length, std::memory_order_relaxed);
    return length;
}

float BufferDownloadHandler::Progress() const
{
    if (IsDone())
        return 1.0f;
    const uint64_t held = capacity.load(std::memory_order_relaxed);
    if (held == 0)
        return 0.0f;
    return float(std::min(1.0, double(size.load(std::memory_order_relaxed)) / double(held)));
}
