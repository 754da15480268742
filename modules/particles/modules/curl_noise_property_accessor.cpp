// The curl noise module's animatable settings. Writes are not clamped (the load's bounds are
// for stored data); the jobs floor the frequency themselves. Every write completes the
// pending particle jobs first.

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// Index 4 is the one boolean; the other indices belong to either Curve or Float, never to both.
class CurlNoiseProperties final : public ParticlePropertyAccessor {
public:
    // The number added with each name comes back as the index of Get and Set, so a name, its
    // number and its case in Curve or Float must change together. The numbers run from 0 to 10,
    // matching a PropertyCount of 11.
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("CurlNoiseModule.amplitudeX.scalar", BindingValueTypeFloat, 0);
        list.Add("CurlNoiseModule.amplitudeY.scalar", BindingValueTypeFloat, 1);
        list.Add("CurlNoiseModule.amplitudeZ.scalar", BindingValueTypeFloat, 2);
        list.Add("CurlNoiseModule.latticeFrequency", BindingValueTypeFloat, 3);
        list.Add("CurlNoiseModule.dampByFrequency", BindingValueTypeBoolean, 4);
        list.Add("CurlNoiseModule.octaveGain", BindingValueTypeFloat, 5);
        list.Add("CurlNoiseModule.octaveLacunarity", BindingValueTypeFloat, 6);
        list.Add("CurlNoiseModule.scrollRate.scalar", BindingValueTypeFloat, 7);
        list.Add("CurlNoiseModule.remapCurveX.scalar", BindingValueTypeFloat, 8);
        list.Add("CurlNoiseModule.remapCurveY.scalar", BindingValueTypeFloat, 9);
        list.Add("CurlNoiseModule.remapCurveZ.scalar", BindingValueTypeFloat, 10);
    }

    // Tries the curves, then the plain floats; what neither knows is the boolean, read as 1 or 0,
    // and an unlisted index reads as 0. The system must hold a curl noise module, since the
    // pointer is dereferenced at once.
    float Get(ParticleSystem& system, int32_t index) override
    {
        CurlNoiseModule& module = *system.curlNoise;
        if (MinMaxCurve* curve = Curve(module, index))
            return curve->scalar;
        if (float* value = Float(module, index))
            return *value;
        return index == 4 && module.dampByFrequency != 0 ? 1.0f : 0.0f;
    }

    // An unlisted index writes nothing. The boolean becomes 1 for anything but 0, so a blended
    // value of 0.3 turns it on.
    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        CurlNoiseModule& module = *system.curlNoise;
        if (MinMaxCurve* curve = Curve(module, index))
            ParticleProperty::SetCurveScalar(*curve, value);
        else if (float* field = Float(module, index))
            ParticleProperty::SetFloat(*field, value);
        else if (index == 4)
            ParticleProperty::SetByte(module.dampByFrequency, value != 0.0f ? 1.0f : 0.0f);
    }

private:
    // Null means that the index is not a curve's; Get and Set rely on that to go on to Float.
    static MinMaxCurve* Curve(CurlNoiseModule& module, int32_t index)
    {
        switch (index) {
        case 0: return &module.amplitudeX;
        case 1: return &module.amplitudeY;
        case 2: return &module.amplitudeZ;
        case 7: return &module.scrollRate;
        case 8: return &module.remapCurveX;
        case 9: return &module.remapCurveY;
        case 10: return &module.remapCurveZ;
        default: return nullptr;
        }
    }
    static float* Float(CurlNoiseModule& module, int32_t index)
    {
        switch (index) {
        case 3: return &module.latticeFrequency;
        case 5: return &module.octaveGain;
        case 6: return &module.octaveLacunarity;
        default: return nullptr;
        }
    }
};
}  // namespace

ParticlePropertyAccessor& CurlNoiseModule::PropertyAccessor()
{
    // Built on the first call and shared by all systems, which works because it has no fields and
    // is handed the system each time.
    static CurlNoiseProperties accessor;
    return accessor;
}
