// The distortion type (8): a soft clipper whose knee hardens with the level; level 0 passes
// the signal unchanged.

#include <cmath>

#include "platform/audio/builtin_unit_template.h"

namespace AudioEngine {

namespace {

struct DistortionEffect {
    static constexpr int32_t ParameterCount = 1;
    static const UnitParameterDesc* Parameters()
    {
        static const UnitParameterDesc parameters[ParameterCount] = {
            BuiltInParameter(0.0f, 1.0f, 0.5f, "Level", ""),
        };
        return parameters;
    }

    float values[ParameterCount];
    float hardness = 0.0f;

    DistortionEffect()
    {
        LoadDefaults(values, Parameters());
        Changed();
    }
    void Changed()
    {
        // Level 1 would make the knee infinitely hard; it stops just short.
        const float level = std::fmin(values[DistortionParameter::Level], 0.999f);
        hardness = 2.0f * level / (1.0f - level);
    }
    void Clear() {}
    bool Prepare(int32_t, int32_t) { return true; }

    void Process(const float* in, float* out, uint32_t frames, int32_t channels)
    {
        const size_t samples = size_t(frames) * size_t(channels);
        const float k = hardness;
        for (size_t index = 0; index < samples; ++index) {
            const float x = in[index];
            out[index] = (1.0f + k) * x / (1.0f + k * std::fabs(x));
        }
    }
};

}  // namespace

const UnitDescription& DistortionUnitDescription()
{
    static const UnitDescription description = BuiltInUnit<DistortionEffect>::Describe("Distortion");
    return description;
}

}  // namespace AudioEngine
