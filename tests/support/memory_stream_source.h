#pragma once
// MemoryStreamSource: a StreamSource that a test fills in pieces, as a download fills one. Append
// adds bytes from any thread under the source's lock; Finish, after the last Append, marks it
// complete, so a reader that sees it complete and then locks reads every byte.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "files/stream_source.h"

class MemoryStreamSource final : public StreamSource {
public:
    // announcedSize: what GetTotalSize answers (0: unknown), as a response's length header.
    explicit MemoryStreamSource(uint64_t announcedSize = 0) : announced(announcedSize) {}

    void Append(const void* bytes, size_t count)
    {
        const auto* first = static_cast<const uint8_t*>(bytes);
        std::lock_guard<std::mutex> lock(mutex);
        data.insert(data.end(), first, first + count);
    }
    void Finish() { complete.store(true, std::memory_order_release); }

    bool IsComplete() const override { return complete.load(std::memory_order_acquire); }
    void Lock() override { mutex.lock(); }
    void Unlock() override { mutex.unlock(); }
    uint64_t GetTotalSize() const override { return announced; }
    const uint8_t* GetData() const override { return data.data(); }
    uint64_t GetAvailableSize() const override { return data.size(); }

private:
    const uint64_t announced;
    std::mutex mutex;
    std::vector<uint8_t> data;
    std::atomic<bool> complete{false};
};
