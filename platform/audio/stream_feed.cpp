/*
 * Keeps a ring of bytes between a reader that may be slow and a mix that must not wait. Run reads
 * one chunk into a scratch buffer while holding only callbackLock, then copies it into the ring
 * under lock. Take, Seek and the flag changes use that same short lock and wake the thread when
 * there may be work. Where both locks are held, callbackLock is taken first. Prepare takes
 * neither, so it must come before the first Resume.
 */
#include "platform/audio/stream_feed.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/audio/audio_types.h"
#include "platform/audio/stream_reader.h"

namespace AudioEngine {

StreamFeed::~StreamFeed()
{
    // The thread must be joined before the reader goes, because Run may be inside its Read.
    Stop();
    LayerDelete(reader);
}

void StreamFeed::Prepare(StreamReader* streamReader, uint32_t chunkBytes, uint32_t chunks)
{
    reader = streamReader;
    // Zero arguments become 1, so the ring always holds at least one whole chunk and Run can find
    // room.
    chunk = std::max<uint32_t>(chunkBytes, 1);
    ring.assign(size_t(chunk) * std::max<uint32_t>(chunks, 1), uint8_t(0));
}

bool StreamFeed::Resume()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set before the thread is made, so that its first wait already finds work.
        active = true;
        everResumed = true;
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
        // This lock is let go before callbackLock is taken; holding it would reverse Run's order
        // and could deadlock.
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
            // Reads only when a whole chunk fits: with 4096-byte chunks and a 16384-byte ring,
            // 12288 bytes buffered still allow a read, 12289 do not.
            wake.wait(guard, [this] { return stopping || (active && !ended && ring.size() - buffered >= chunk); });
            if (stopping)
                return;
        }
        // The read and its bytes' place in the ring under one hold of the callback lock: a
        // seek comes wholly before or after them.
        std::unique_lock<std::mutex> reading(callbackLock);
        {
            // Parked or ended while waiting for the callback lock: the callbacks' owner may be
            // going, or a loop change came first.
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                return;
            if (!active || ended || ring.size() - buffered < chunk)
                continue;
        }
        uint32_t got = 0;
        // Without lock held, so a slow reader does not hold up Take. Without a reader the error
        // leads to the retry below.
        const int32_t result = reader != nullptr ? reader->Read(scratch.data(), chunk, &got) : Result::FileError;
        std::unique_lock<std::mutex> guard(lock);
        if (stopping)
            return;
        // The room checked above is still there: Take can only add to it, and Seek is shut out by
        // callbackLock.
        got = std::min(got, chunk);
        const size_t size = ring.size();
        const size_t writeAt = (readAt + buffered) % size;
        // Splits the copy at the ring's end: size 16384, readAt 12288 and 2048 buffered give
        // writeAt 14336, so of 4096 bytes 2048 go there and 2048 to the start.
        const size_t first = std::min<size_t>(got, size - writeAt);
        std::memcpy(ring.data() + writeAt, scratch.data(), first);
        std::memcpy(ring.data(), scratch.data() + first, got - first);
        buffered += got;
        if (result == Result::FileEndOfFile) {
            ended = true;
        } else if (result != Result::Ok) {
            // Lets Seek, SetLoop and Park in during the pause; the wait itself releases lock.
            reading.unlock();
            wake.wait_for(guard, std::chrono::milliseconds(RetryMilliseconds), [this] { return stopping; });
        }
    }
}

uint32_t StreamFeed::Take(uint8_t* destination, uint32_t size, bool* atEnd)
{
    size_t copied = 0;
    bool over = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        const size_t total = ring.size();
        copied = std::min<size_t>(size, buffered);
        const size_t first = std::min(copied, total - readAt);
        // Also keeps the modulo from dividing by zero when the ring was never prepared.
        if (copied > 0) {
            if (destination != nullptr) {
                std::memcpy(destination, ring.data() + readAt, first);
                std::memcpy(destination + first, ring.data(), copied - first);
            }
            readAt = (readAt + copied) % total;
            buffered -= copied;
        }
        over = ended && buffered == 0;
    }
    wake.notify_one();
    // Dropping bytes leaves the starving flag as the last real copy set it.
    if (destination != nullptr) {
        std::memset(destination + copied, 0, size - copied);
        starving.store(copied < size && !over, std::memory_order_relaxed);
    }
    if (atEnd != nullptr)
        *atEnd = over;
    return uint32_t(copied);
}

int32_t StreamFeed::Seek(int32_t subSound, uint32_t position, uint32_t unit)
{
    std::lock_guard<std::mutex> reading(callbackLock);
    // The reader is asked first, so a refusal leaves the ring as it was and the old position plays
    // on.
    const int32_t result = reader != nullptr ? reader->Seek(subSound, position, unit) : Result::NotReady;
    if (result != Result::Ok)
        return result;
    {
        std::lock_guard<std::mutex> guard(lock);
        readAt = 0;
        buffered = 0;
        ended = false;
    }
    wake.notify_one();
    return Result::Ok;
}

void StreamFeed::SetLoop(bool looping, uint32_t start, uint32_t end)
{
    {
        std::lock_guard<std::mutex> reading(callbackLock);
        if (reader != nullptr)
            reader->SetLoop(looping, start, end);
        if (looping) {
            std::lock_guard<std::mutex> guard(lock);
            ended = false;
        }
    }
    wake.notify_one();
}

bool StreamFeed::EverResumed()
{
    std::lock_guard<std::mutex> guard(lock);
    return everResumed;
}

uint32_t StreamFeed::Buffered()
{
    std::lock_guard<std::mutex> guard(lock);
    return uint32_t(buffered);
}

uint32_t StreamFeed::FillPercent()
{
    std::lock_guard<std::mutex> guard(lock);
    // Less than a chunk free counts as full, since Run reads no more until Take makes room.
    if (ended || ring.size() - buffered < chunk)
        return 100;
    return uint32_t(uint64_t(buffered) * 100 / ring.size());
}

}  // namespace AudioEngine
