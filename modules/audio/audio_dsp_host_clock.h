#pragma once
// AudioDspHostClock: the one clock record that effect units read. The host clock unit advances
// the tick on the mixing thread while the main thread restarts it and rewrites the rate,
// length and flags at start-up and each frame. Every field is an atomic with relaxed order:
// a block sees the old or the new value of each, never a torn one.

#include <atomic>
#include <cstdint>

struct AudioDspHostClock {
    static constexpr uint32_t FlagAlwaysSet = 0x1;
    static constexpr uint32_t FlagNotRunning = 0x2;  // the application is not in its running state

    std::atomic<uint64_t> tick{0};  // mixing clock, sample frames
    std::atomic<uint32_t> flags{FlagAlwaysSet};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> bufferLength{0};  // frames per mixing block
};

AudioDspHostClock& GetAudioDspHostClock();
