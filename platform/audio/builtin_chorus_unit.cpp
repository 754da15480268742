// The chorus type (12): three taps read from one delay line per channel, each swept around
// the delay by a sine of its own phase (0, 120 and 240 degrees), read between samples by
// linear interpolation.

#include <algorithm>
#include <cmath>

#include "platform/audio/builtin_unit_template.h"

namespace AudioEngine {

namespace {

// The state a chorus unit keeps between blocks. Prepare must have succeeded before Process runs,
// because it makes the line and sets the rate and capacity that Process calculates with. The
// cursor and phase carry over, so consecutive blocks join without a jump.
struct ChorusEffect {
    static constexpr int32_t ParameterCount = 7;
    // Bounds the delay parameter and sizes the line in Prepare, so the two stay in step when it
    // changes.
    static constexpr float LongestDelayMs = 100.0f;
    static const UnitParameterDesc* Parameters()
    {
        // The order must match the ChorusParameter indices that Process reads values with.
        static const UnitParameterDesc parameters[ParameterCount] = {
            BuiltInParameter(0.0f, 1.0f, 0.5f, "Dry mix", ""),
            BuiltInParameter(0.0f, 1.0f, 0.5f, "Wet mix tap 1", ""),
            BuiltInParameter(0.0f, 1.0f, 0.5f, "Wet mix tap 2", ""),
            BuiltInParameter(0.0f, 1.0f, 0.5f, "Wet mix tap 3", ""),
            BuiltInParameter(0.1f, LongestDelayMs, 40.0f, "Delay", "ms"),
            BuiltInParameter(0.0f, 20.0f, 0.8f, "Mod rate", "Hz"),
            BuiltInParameter(0.0f, 1.0f, 0.03f, "Mod depth", ""),
        };
        return parameters;
    }

    float values[ParameterCount];
    float* line = nullptr;  // capacity frames x lineChannels, interleaved
    uint32_t capacity = 0;
    int32_t lineChannels = 0;
    int32_t preparedRate = 0;
    uint32_t cursor = 0;
    double phase = 0.0;  // turns of the modulation, 0 to 1

    ChorusEffect() { LoadDefaults(values, Parameters()); }
    ~ChorusEffect() { LayerFree(line, MemoryType::Normal); }
    // Nothing is derived from the parameters ahead of time: Process reads them afresh for each
    // block, so a change needs no new Prepare and keeps the line's contents.
    void Changed() {}
    void Clear()
    {
        if (line != nullptr)
            std::fill(line, line + size_t(capacity) * size_t(lineChannels), 0.0f);
        cursor = 0;
        phase = 0.0;
    }

    bool Prepare(int32_t rate, int32_t channels)
    {
        if (rate == preparedRate && channels == lineChannels)
            return true;
        LayerFree(line, MemoryType::Normal);
        // The deepest sweep reaches twice the delay; two frames more for the interpolation.
        capacity = uint32_t(uint64_t(rate) * uint64_t(2.0f * LongestDelayMs) / 1000u) + 3u;
        line = static_cast<float*>(LayerAlloc(size_t(capacity) * size_t(channels) * sizeof(float), MemoryType::Normal));
        if (line == nullptr) {
            capacity = 0;
            // Forgetting the rate makes the next Prepare try the allocation again instead of
            // returning early with no line.
            preparedRate = 0;
            return false;
        }
        preparedRate = rate;
        lineChannels = channels;
        // The new block's contents are not set yet, and Clear sizes its fill by capacity and
        // lineChannels, so it has to come after both.
        Clear();
        return true;
    }

    void Process(const float* in, float* out, uint32_t frames, int32_t channels)
    {
        const float dry = values[ChorusParameter::DryMix];
        const float wet[3] = {values[ChorusParameter::WetMix1], values[ChorusParameter::WetMix2],
                              values[ChorusParameter::WetMix3]};
        const double delay = double(values[ChorusParameter::Delay]) * preparedRate / 1000.0;
        const double depth = double(values[ChorusParameter::Depth]);
        const double step = double(values[ChorusParameter::Rate]) / preparedRate;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            // The input goes into the line before the taps are read, and from here on only the
            // line supplies the delayed sound. No output is fed back into it.
            float* write = line + size_t(cursor) * size_t(channels);
            for (int32_t channel = 0; channel < channels; ++channel)
                write[channel] = in[size_t(frame) * size_t(channels) + size_t(channel)];
            float taps[3][MaxUnitChannels];
            for (int tap = 0; tap < 3; ++tap) {
                const double sweep = std::sin(2.0 * M_PI * (phase + tap / 3.0));
                // With the default 40 ms and depth 0.03 at 48000 Hz, the tap swings around 1920
                // frames by 57.6 either way. The lower bound keeps it off the frame just written;
                // the upper one leaves room for the neighbour one frame further back.
                const double back = std::clamp(delay * (1.0 + depth * sweep), 1.0, double(capacity - 2));
                const uint32_t whole = uint32_t(back);
                const float fraction = float(back - whole);
                // Steps back around the ring without going below zero, as the indices are
                // unsigned. With cursor 100, whole 1920 and capacity 9603, a is 7783 and b, one
                // frame older, is 7782.
                const uint32_t a = cursor >= whole ? cursor - whole : cursor + capacity - whole;
                const uint32_t b = a == 0 ? capacity - 1 : a - 1;
                for (int32_t channel = 0; channel < channels; ++channel) {
                    const float near = line[size_t(a) * size_t(channels) + size_t(channel)];
                    const float far = line[size_t(b) * size_t(channels) + size_t(channel)];
                    // A distance of 1920.25 frames gives three quarters of the frame at 1920 and
                    // one quarter of the one at 1921.
                    taps[tap][channel] = near + (far - near) * fraction;
                }
            }
            for (int32_t channel = 0; channel < channels; ++channel) {
                const size_t at = size_t(frame) * size_t(channels) + size_t(channel);
                out[at] = in[at] * dry + taps[0][channel] * wet[0] + taps[1][channel] * wet[1] + taps[2][channel] * wet[2];
            }
            cursor = cursor + 1 == capacity ? 0 : cursor + 1;
            // The phase moves once per frame, not per channel, so all channels sweep together. At
            // 0.8 Hz and 48000 Hz one turn takes 60000 frames.
            phase += step;
            if (phase >= 1.0)
                phase -= 1.0;
        }
    }
};

}  // namespace

const UnitDescription& ChorusUnitDescription()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const UnitDescription description = BuiltInUnit<ChorusEffect>::Describe("Chorus");
    return description;
}

}  // namespace AudioEngine
