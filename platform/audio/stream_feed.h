#pragma once
// The stream thread of a user stream: it calls the sound's read callback ahead of the mix and
// keeps what it read in a ring that the sound's voice takes from while mixing, so that the
// callback never runs on the output's thread. A read the callback refuses gives nothing and is
// tried again shortly; the mix hears silence meanwhile (the sound is starving). A position
// change runs the position callback under the same lock as the reads, then drops what was read
// ahead of the old position. The feed reads only while a channel plays the sound: the callbacks'
// owners may come and go while nothing plays it.
//
// Threads: Prepare, Resume, Park, Seek and Stop on the owner's thread; Take on the mixing
// thread; the read callback on the feed's own thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_memory.h"

namespace AudioEngine {

class Sound;

class StreamFeed {
public:
    // How long the thread waits before asking again after a refused read.
    static constexpr int32_t RetryMilliseconds = 2;

    StreamFeed() = default;
    ~StreamFeed() { Stop(); }
    StreamFeed(const StreamFeed&) = delete;
    StreamFeed& operator=(const StreamFeed&) = delete;

    // Will read chunkBytes at a time, at most chunks of them ahead.
    void Prepare(Sound* sound, uint32_t chunkBytes, uint32_t chunks);
    // Reads from now on (a channel plays the sound); makes the thread the first time. False when
    // the thread cannot be made.
    bool Resume();
    // Reads no more (no channel plays the sound); a read under way has ended when it returns.
    void Park();
    // Ends the thread; nothing is read after it returns.
    void Stop();
    // Copies up to size bytes of what was read, oldest first, and zeroes the rest of
    // destination; answers the bytes copied.
    uint32_t Take(uint8_t* destination, uint32_t size);
    // The sound's position callback; when it agrees (Ok), what was read ahead is dropped.
    // NotReady without a position callback or when it refuses.
    int32_t Seek(int32_t subSound, uint32_t position, uint32_t unit);
    // Whether the last Take found less than it was asked for.
    bool Starving() const { return starving.load(std::memory_order_relaxed); }
    // Bytes read ahead and not yet taken.
    uint32_t Buffered();

private:
    void Run();

    Sound* sound = nullptr;
    uint32_t chunk = 0;
    std::vector<uint8_t, LayerAllocator<uint8_t>> ring;
    size_t readAt = 0;    // oldest byte not taken
    size_t buffered = 0;  // bytes from readAt on
    bool stopping = false;
    bool active = false;
    std::mutex lock;  // the ring, active and stopping
    std::condition_variable wake;
    // Held over each read with the storing of its bytes and over each seek with the dropping
    // of what was read before it; taken before lock.
    std::mutex callbackLock;
    std::atomic<bool> starving{false};
    std::thread thread;
};

}  // namespace AudioEngine
