// The echo type (6): one delay line per channel, fed by the input plus the decayed echo, so
// each repeat is the last one times the decay ratio.

#include <algorithm>

#include "platform/audio/builtin_unit_template.h"

namespace AudioEngine {

namespace {

// Keeps its line as a ring of whole frames: Process writes at cursor and reads delayFrames behind
// it. Parameter changes only mark the delay for recomputing, so Prepare has to run before each
// Process, as BuiltInUnit::Process arranges.
struct EchoEffect {
    static constexpr int32_t ParameterCount = 5;
    static constexpr float LongestDelayMs = 5000.0f;
    static const UnitParameterDesc* Parameters()
    {
        // The order must follow the EchoParameter constants, because values and this table are
        // read with the same index.
        static const UnitParameterDesc parameters[ParameterCount] = {
            BuiltInParameter(10.0f, LongestDelayMs, 500.0f, "Delay", "ms"),
            BuiltInParameter(0.0f, 1.0f, 0.5f, "Decay", ""),
            BuiltInParameter(0.0f, 16.0f, 0.0f, "Max channels", ""),
            BuiltInParameter(0.0f, 1.0f, 1.0f, "Drymix", ""),
            BuiltInParameter(0.0f, 1.0f, 1.0f, "Wetmix", ""),
        };
        return parameters;
    }

    float values[ParameterCount];
    float* line = nullptr;     // capacity frames x lineChannels, interleaved
    uint32_t capacity = 0;     // frames: the longest delay at the prepared rate
    int32_t lineChannels = 0;
    int32_t preparedRate = 0;
    uint32_t delayFrames = 1;
    uint32_t cursor = 0;

    EchoEffect() { LoadDefaults(values, Parameters()); }
    ~EchoEffect() { LayerFree(line, MemoryType::Normal); }
    // Zero marks the delay as out of date; Prepare turns it back into frames, which are at least
    // 1.
    void Changed() { delayFrames = 0; }
    void Clear()
    {
        if (line != nullptr)
            std::fill(line, line + size_t(capacity) * size_t(lineChannels), 0.0f);
        cursor = 0;
    }

    bool Prepare(int32_t rate, int32_t channels)
    {
        if (rate != preparedRate || channels != lineChannels) {
            LayerFree(line, MemoryType::Normal);
            // The extra frame lets the longest delay pass the clamp below: 5000 ms at 48000 Hz is
            // 240000 frames in a line of 240001.
            capacity = uint32_t(uint64_t(rate) * uint64_t(LongestDelayMs) / 1000u) + 1u;
            line = static_cast<float*>(LayerAlloc(size_t(capacity) * size_t(channels) * sizeof(float), MemoryType::Normal));
            if (line == nullptr) {
                capacity = 0;
                // A zero rate matches no real one, so the next Prepare tries the allocation again.
                preparedRate = 0;
                return false;
            }
            preparedRate = rate;
            lineChannels = channels;
            delayFrames = 0;
            Clear();
        }
        if (delayFrames == 0) {
            const double frames = double(values[EchoParameter::Delay]) * rate / 1000.0;
            // Rounds to the nearest frame. The lower bound of 1 also keeps a real delay apart from
            // the zero marker.
            delayFrames = std::clamp(uint32_t(frames + 0.5), 1u, capacity - 1u);
        }
        return true;
    }

    void Process(const float* in, float* out, uint32_t frames, int32_t channels)
    {
        const float decay = values[EchoParameter::DecayRatio];
        const float dry = values[EchoParameter::DryMix];
        const float wet = values[EchoParameter::WetMix];
        for (uint32_t frame = 0; frame < frames; ++frame) {
            // Wraps by adding capacity before subtracting, so the unsigned result cannot go below
            // zero: cursor 0 with a delay of 24000 in 240001 frames reads frame 216001.
            const uint32_t readAt = cursor >= delayFrames ? cursor - delayFrames : cursor + capacity - delayFrames;
            float* write = line + size_t(cursor) * size_t(channels);
            const float* read = line + size_t(readAt) * size_t(channels);
            for (int32_t channel = 0; channel < channels; ++channel) {
                const size_t at = size_t(frame) * size_t(channels) + size_t(channel);
                const float echo = read[channel];
                // What is stored holds the feedback but not the mix levels. With decay 0.5, an
                // input of 1 returns as 1, then 0.5, then 0.25.
                write[channel] = in[at] + echo * decay;
                out[at] = in[at] * dry + echo * wet;
            }
            cursor = cursor + 1 == capacity ? 0 : cursor + 1;
        }
    }
};

}  // namespace

const UnitDescription& EchoUnitDescription()
{
    static const UnitDescription description = BuiltInUnit<EchoEffect>::Describe("Echo");
    return description;
}

}  // namespace AudioEngine
