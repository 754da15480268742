#pragma once
// Internal to the layer: what a stream thread (stream_feed.h) reads a streamed sound's samples
// from, in the sound's sample format: a user stream's read and position callbacks, or a file
// decoded a piece at a time (file_stream_reader.h). Read and Seek run on one thread at a time
// (the feed holds its callback lock over each).

#include <cstdint>

namespace AudioEngine {

class Sound;

class StreamReader {
public:
    virtual ~StreamReader() = default;
    // Fills up to size bytes (whole frames); *got is the bytes given. Ok: size bytes given.
    // FileEndOfFile: the stream ended after *got bytes, and nothing follows until a seek. Any
    // other answer: nothing now (*got 0), ask again shortly.
    virtual int32_t Read(uint8_t* destination, uint32_t size, uint32_t* got) = 0;
    // Moves to position, in the unit (TimeUnit); Ok, or the refusal.
    virtual int32_t Seek(int32_t subSound, uint32_t position, uint32_t unit) = 0;
    // Whether reads go on from the loop's start after its end (last frame, inclusive).
    virtual void SetLoop(bool looping, uint32_t start, uint32_t end) { (void)looping, (void)start, (void)end; }
};

// A user stream: its read callback fills a whole chunk or nothing, and never ends.
class UserStreamReader final : public StreamReader {
public:
    explicit UserStreamReader(Sound* sound) : sound(sound) {}
    int32_t Read(uint8_t* destination, uint32_t size, uint32_t* got) override;
    // NotReady without a position callback or when it refuses: the channel asks again.
    int32_t Seek(int32_t subSound, uint32_t position, uint32_t unit) override;

private:
    Sound* sound;
};

}  // namespace AudioEngine
