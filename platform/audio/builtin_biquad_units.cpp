// The low-pass (3) and high-pass (5) types: one resonant two-pole section per channel, with
// the coefficients of the bilinear transform (prewarped at the cutoff) and the transposed
// direct form II, which keeps its two memories small and stable in floats.

#include <cmath>

#include "platform/audio/builtin_unit_template.h"

namespace AudioEngine {

namespace {

enum class BiquadKind { LowPass, HighPass };

template <BiquadKind Kind>
struct BiquadEffect {
    static constexpr int32_t ParameterCount = 2;
    static const UnitParameterDesc* Parameters()
    {
        static const UnitParameterDesc parameters[ParameterCount] = {
            BuiltInParameter(1.0f, 22000.0f, 5000.0f, "Cutoff freq", "Hz"),
            BuiltInParameter(1.0f, 10.0f, 1.0f, "Resonance", ""),
        };
        return parameters;
    }

    float values[ParameterCount];
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1[MaxUnitChannels] = {};
    float z2[MaxUnitChannels] = {};
    int32_t preparedRate = 0;

    BiquadEffect() { LoadDefaults(values, Parameters()); }
    void Changed() { preparedRate = 0; }
    void Clear()
    {
        for (int32_t channel = 0; channel < MaxUnitChannels; ++channel)
            z1[channel] = z2[channel] = 0.0f;
    }

    bool Prepare(int32_t rate, int32_t)
    {
        if (rate == preparedRate)
            return true;
        preparedRate = rate;
        // A cutoff at or above half the rate has no digital form: it stays just under it.
        const double cutoff = std::fmin(double(values[BiquadParameter::Cutoff]), 0.49 * rate);
        const double omega = 2.0 * M_PI * cutoff / rate;
        const double alpha = std::sin(omega) / (2.0 * double(values[BiquadParameter::Resonance]));
        const double cosine = std::cos(omega);
        const double a0 = 1.0 + alpha;
        const double edge = Kind == BiquadKind::LowPass ? (1.0 - cosine) / 2.0 : (1.0 + cosine) / 2.0;
        b0 = float(edge / a0);
        b1 = float((Kind == BiquadKind::LowPass ? 2.0 * edge : -2.0 * edge) / a0);
        b2 = float(edge / a0);
        a1 = float(-2.0 * cosine / a0);
        a2 = float((1.0 - alpha) / a0);
        return true;
    }

    void Process(const float* in, float* out, uint32_t frames, int32_t channels)
    {
        for (int32_t channel = 0; channel < channels; ++channel) {
            float s1 = z1[channel], s2 = z2[channel];
            for (uint32_t frame = 0; frame < frames; ++frame) {
                const size_t at = size_t(frame) * size_t(channels) + size_t(channel);
                const float x = in[at];
                const float y = b0 * x + s1;
                s1 = b1 * x - a1 * y + s2;
                s2 = b2 * x - a2 * y;
                out[at] = y;
            }
            // Denormal memories after a fade to silence would slow every later block.
            z1[channel] = std::fabs(s1) < 1e-20f ? 0.0f : s1;
            z2[channel] = std::fabs(s2) < 1e-20f ? 0.0f : s2;
        }
    }
};

}  // namespace

const UnitDescription& LowPassUnitDescription()
{
    static const UnitDescription description = BuiltInUnit<BiquadEffect<BiquadKind::LowPass>>::Describe("Lowpass");
    return description;
}

const UnitDescription& HighPassUnitDescription()
{
    static const UnitDescription description = BuiltInUnit<BiquadEffect<BiquadKind::HighPass>>::Describe("Highpass");
    return description;
}

}  // namespace AudioEngine
