#pragma once
// MixerFaderState: the gain, meters and silence detector of one fader unit (a group's head
// fader or an attenuation effect). The main thread writes the target gain, the flags and the
// silence countdown; the mixing thread reads them once per block and owns everything else.
// The shared words are atomics with relaxed order: a block sees the old or the new value,
// never a torn one, and nothing else is ordered by them.

#include <atomic>
#include <cstdint>

struct MixerChannelMeter {
    float peak = 0.0f;
    float heldPeak = 0.0f;
    float meanSquare = 0.0f;
    float heldMeanSquare = 0.0f;
    int32_t peakHoldCounter = 0;
    int32_t meanSquareHoldCounter = 0;
};

struct MixerFaderState {
    static constexpr uint32_t ApplyGainFlag = 1u << 0;
    static constexpr uint32_t MeteringFlag = 1u << 1;
    static constexpr uint32_t SilenceDetectionFlag = 1u << 2;
    static constexpr uint32_t MeteredChannels = 8;
    static constexpr int32_t Suspended = -1;

    std::atomic<float> targetGain{0.0f};  // linear, main thread
    float currentGain = 0.0f;             // reached at the end of the last block
    float meanSquareCoefficient = 0.0f;
    float peakReleaseCoefficient = 0.0f;
    float holdReleaseCoefficient = 0.0f;
    float silenceLevel = 0.0f;            // a smoothed squared peak of the output
    int32_t holdLength = 0;               // samples
    std::atomic<uint32_t> flags{0};       // main thread
    std::atomic<int32_t> silenceCountdown{0};  // samples; Suspended while the mixer sleeps
    MixerChannelMeter meters[MeteredChannels];
    // The block's maxima over the metered channels, for readers outside the mixing thread.
    std::atomic<float> maximumPeak{0.0f};
    std::atomic<float> maximumHeldPeak{0.0f};
    std::atomic<float> maximumMeanSquare{0.0f};
    std::atomic<float> maximumHeldMeanSquare{0.0f};

    void SetFlag(uint32_t flag) { flags.fetch_or(flag, std::memory_order_relaxed); }
    void ClearFlag(uint32_t flag) { flags.fetch_and(~flag, std::memory_order_relaxed); }
    bool HasFlag(uint32_t flag) const { return (flags.load(std::memory_order_relaxed) & flag) != 0; }
};
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free);
