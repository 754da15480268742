#pragma once
// The stream thread of a streamed sound: it reads the sound's stream (a user stream's read
// callback, or a file decoded a piece at a time: stream_reader.h) ahead of the mix and keeps
// what it read in a ring that the sound's voice takes from while mixing, so that neither the
// callback nor the decoder runs on the output's thread. A read refused gives nothing and is
// tried again shortly; the mix hears silence meanwhile (the sound is starving). A stream that
// ends is read no more until a seek; the voice hears its end once it has taken the rest. A
// position change runs the reader's seek under the same lock as the reads, then drops what was
// read ahead of the old position. The feed reads only while a channel plays the sound: the
// callbacks' owners may come and go while nothing plays it.
//
// Threads: Prepare, Resume, Park, Seek, SetLoop and Stop on the owner's thread; Take on the
// mixing thread; the reader on the feed's own thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_memory.h"

namespace AudioEngine {

class StreamReader;

class StreamFeed {
public:
    // How long the thread waits before asking again after a refused read.
    static constexpr int32_t RetryMilliseconds = 2;

    StreamFeed() = default;
    ~StreamFeed();
    StreamFeed(const StreamFeed&) = delete;
    StreamFeed& operator=(const StreamFeed&) = delete;

    // Will read chunkBytes at a time from the reader (owned from now on), at most chunks of
    // them ahead.
    void Prepare(StreamReader* reader, uint32_t chunkBytes, uint32_t chunks);
    // Reads from now on (a channel plays the sound); makes the thread the first time. False when
    // the thread cannot be made.
    bool Resume();
    // Reads no more (no channel plays the sound); a read under way has ended when it returns.
    void Park();
    // Ends the thread; nothing is read after it returns.
    void Stop();
    // Copies up to size bytes of what was read, oldest first, and zeroes the rest of
    // destination (a null destination drops them); answers the bytes copied. *atEnd (may be
    // null) tells whether the stream ended and nothing of it is left.
    uint32_t Take(uint8_t* destination, uint32_t size, bool* atEnd = nullptr);
    // The reader's seek; when it agrees (Ok), what was read ahead is dropped and reading goes
    // on from the new position. Otherwise its refusal.
    int32_t Seek(int32_t subSound, uint32_t position, uint32_t unit);
    // Passed to the reader between reads; a stream that had ended is read again when it now
    // loops.
    void SetLoop(bool looping, uint32_t start, uint32_t end);
    // Whether the last Take found less than it was asked for before the stream's end.
    bool Starving() const { return starving.load(std::memory_order_relaxed); }
    // Whether reading ever began (a channel played the sound).
    bool EverResumed();
    // Bytes read ahead and not yet taken.
    uint32_t Buffered();
    // How full the ring is, 0 to 100; 100 also once the stream's end was read.
    uint32_t FillPercent();

private:
    void Run();

    StreamReader* reader = nullptr;
    uint32_t chunk = 0;
    std::vector<uint8_t, LayerAllocator<uint8_t>> ring;
    size_t readAt = 0;    // oldest byte not taken
    size_t buffered = 0;  // bytes from readAt on
    bool stopping = false;
    bool active = false;
    bool everResumed = false;
    bool ended = false;  // the reader said the stream ended; nothing is read until a seek
    std::mutex lock;  // the ring, active, stopping, everResumed and ended
    std::condition_variable wake;
    // Held over each read with the storing of its bytes, over each seek with the dropping of
    // what was read before it, and over each loop change; taken before lock.
    std::mutex callbackLock;
    std::atomic<bool> starving{false};
    std::thread thread;
};

}  // namespace AudioEngine
