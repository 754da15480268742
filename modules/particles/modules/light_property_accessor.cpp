// The light module's animatable settings. Writes are not clamped (the load's bounds are for
// stored data); every write completes the pending particle jobs first.

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// Index 0 is the spawn ratio, 1 to 4 are the byte options, 5 and 6 the curve scalars. Enumerate
// hands out these numbers, and Get, Set and Option must agree on them.
class LightProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("ParticleLightModule.spawnRatio", BindingValueTypeFloat, 0);
        list.Add("ParticleLightModule.randomSelection", BindingValueTypeBoolean, 1);
        list.Add("ParticleLightModule.colorFromParticle", BindingValueTypeBoolean, 2);
        list.Add("ParticleLightModule.rangeFromSize", BindingValueTypeBoolean, 3);
        list.Add("ParticleLightModule.intensityFromAlpha", BindingValueTypeBoolean, 4);
        list.Add("ParticleLightModule.rangeCurve.scalar", BindingValueTypeFloat, 5);
        list.Add("ParticleLightModule.intensityCurve.scalar", BindingValueTypeFloat, 6);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        ParticleLightModule& module = *system.lights;
        // Option answers first, so the switch below lists only the float properties; an index
        // known to neither reads as 0.
        if (const uint8_t* option = Option(module, index))
            return *option != 0 ? 1.0f : 0.0f;
        switch (index) {
        case 0: return module.spawnRatio;
        case 5: return module.rangeCurve.scalar;
        case 6: return module.intensityCurve.scalar;
        default: return 0.0f;
        }
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        ParticleLightModule& module = *system.lights;
        // Any nonzero value turns an option on: 0.25 and -1 are both passed on as 1.0. An index
        // outside 0 to 6 writes nothing.
        if (uint8_t* option = Option(module, index))
            ParticleProperty::SetByte(*option, value != 0.0f ? 1.0f : 0.0f);
        else if (index == 0)
            ParticleProperty::SetFloat(module.spawnRatio, value);
        else if (index == 5)
            ParticleProperty::SetCurveScalar(module.rangeCurve, value);
        else if (index == 6)
            ParticleProperty::SetCurveScalar(module.intensityCurve, value);
    }

private:
    // Returns the byte's address, so that Get and Set share one mapping; null means the index is
    // no option and sends the caller on to the float properties.
    static uint8_t* Option(ParticleLightModule& module, int32_t index)
    {
        switch (index) {
        case 1: return &module.randomSelection;
        case 2: return &module.colorFromParticle;
        case 3: return &module.rangeFromSize;
        case 4: return &module.intensityFromAlpha;
        default: return nullptr;
        }
    }
};
}  // namespace

ParticlePropertyAccessor& ParticleLightModule::PropertyAccessor()
{
    // One accessor serves all systems: it has no fields, and the system comes with each call.
    static LightProperties accessor;
    return accessor;
}
