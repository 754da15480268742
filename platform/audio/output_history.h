#pragma once
// The last frames a system mixed, per output channel, for the waveform and spectrum queries.
// A fixed ring of Capacity frames, written by the block mix and read by the queries, both
// under the system's graph lock.

#include <cstdint>
#include <vector>

#include "platform/audio/audio_memory.h"

namespace AudioEngine {

class OutputHistory {
public:
    // Twice the largest spectrum the layer computes.
    static constexpr uint32_t Capacity = 16384;

    // Forgets what was kept and keeps channels from now on.
    void Reset(int32_t channels);
    void Append(const float* interleaved, uint32_t frames);
    // The latest count frames of channel, oldest first (silence before the first block).
    // False when count exceeds Capacity or channel is not kept.
    bool Latest(int32_t channel, uint32_t count, float* out) const;

private:
    std::vector<float, LayerAllocator<float>> samples;  // Capacity x channels, interleaved
    int32_t channels = 0;
    uint32_t cursor = 0;  // the frame the next block starts at
};

// Windows applied before a spectrum's transform.
namespace SpectrumWindow {
constexpr int32_t Rectangle = 0;
constexpr int32_t Triangle = 1;
constexpr int32_t Hamming = 2;
constexpr int32_t Hanning = 3;
constexpr int32_t Blackman = 4;
constexpr int32_t BlackmanHarris = 5;
}  // namespace SpectrumWindow

// The magnitudes of bins 0 to size / 2 - 1 of a real transform of size samples (a power of
// two, 128 to 16384) under window, scaled so that a sine of amplitude a at a bin's frequency
// reads a. InvalidParameter for another size or window; OutOfMemory when the transform cannot
// be set up.
int32_t ComputeSpectrum(const float* samples, uint32_t size, int32_t window, float* magnitudes);

}  // namespace AudioEngine
