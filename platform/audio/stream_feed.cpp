#include "platform/audio/stream_feed.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/audio/audio_sound.h"

namespace AudioEngine {

void StreamFeed::Prepare(Sound* streamed, uint32_t chunkBytes, uint32_t chunks)
{
    sound = streamed;
    chunk = std::max<uint32_t>(chunkBytes, 1);
    ring.assign(size_t(chunk) * std::max<uint32_t>(chunks, 1), uint8_t(0));
}

bool StreamFeed::Resume()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        active = true;
    }
    if (!thread.joinable()) {
        try {
            thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> guard(lock);
            active = false;
            return false;
        }
    }
    wake.notify_one();
    return true;
}

void StreamFeed::Park()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        active = false;
    }
    // A read that began before the flag changed holds the callback lock until it is stored.
    std::lock_guard<std::mutex> reading(callbackLock);
}

void StreamFeed::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void StreamFeed::Run()
{
    std::vector<uint8_t, LayerAllocator<uint8_t>> scratch(chunk);
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return stopping || (active && ring.size() - buffered >= chunk); });
            if (stopping)
                return;
        }
        // The read and its bytes' place in the ring under one hold of the callback lock: a
        // seek comes wholly before or after them.
        std::unique_lock<std::mutex> reading(callbackLock);
        {
            // Parked while waiting for the callback lock: the callbacks' owner may be going.
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                return;
            if (!active)
                continue;
        }
        const int32_t result = sound->pcmRead != nullptr ? sound->pcmRead(sound, scratch.data(), chunk) : Result::FileError;
        std::unique_lock<std::mutex> guard(lock);
        if (stopping)
            return;
        if (result != Result::Ok) {
            reading.unlock();
            wake.wait_for(guard, std::chrono::milliseconds(RetryMilliseconds), [this] { return stopping; });
            continue;
        }
        const size_t size = ring.size();
        const size_t writeAt = (readAt + buffered) % size;
        const size_t first = std::min<size_t>(chunk, size - writeAt);
        std::memcpy(ring.data() + writeAt, scratch.data(), first);
        std::memcpy(ring.data(), scratch.data() + first, chunk - first);
        buffered += chunk;
    }
}

uint32_t StreamFeed::Take(uint8_t* destination, uint32_t size)
{
    size_t copied = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        const size_t total = ring.size();
        copied = std::min<size_t>(size, buffered);
        const size_t first = std::min(copied, total - readAt);
        if (copied > 0) {
            std::memcpy(destination, ring.data() + readAt, first);
            std::memcpy(destination + first, ring.data(), copied - first);
            readAt = (readAt + copied) % total;
            buffered -= copied;
        }
    }
    wake.notify_one();
    std::memset(destination + copied, 0, size - copied);
    starving.store(copied < size, std::memory_order_relaxed);
    return uint32_t(copied);
}

int32_t StreamFeed::Seek(int32_t subSound, uint32_t position, uint32_t unit)
{
    std::lock_guard<std::mutex> reading(callbackLock);
    if (sound->pcmSetPosition == nullptr || sound->pcmSetPosition(sound, subSound, position, unit) != Result::Ok)
        return Result::NotReady;
    {
        std::lock_guard<std::mutex> guard(lock);
        readAt = 0;
        buffered = 0;
    }
    wake.notify_one();
    return Result::Ok;
}

uint32_t StreamFeed::Buffered()
{
    std::lock_guard<std::mutex> guard(lock);
    return uint32_t(buffered);
}

}  // namespace AudioEngine
