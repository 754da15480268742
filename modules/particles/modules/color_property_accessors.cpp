// The animatable settings of the colour modules: their enumeration by property path and their
// reads and writes on a system. Every write completes the pending particle jobs first.

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
constexpr int32_t FloatType = 100002;

uint8_t& Channel(ColorRGBA32& color, int32_t channel)
{
    return channel == 0 ? color.r : channel == 1 ? color.g : channel == 2 ? color.b : color.a;
}

class ColorOverLifetimeProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        static constexpr const char* Paths[ColorOverLifetimeModule::PropertyCount] = {
            "ColorOverLifetimeModule.gradient.minColor.r", "ColorOverLifetimeModule.gradient.minColor.g",
            "ColorOverLifetimeModule.gradient.minColor.b", "ColorOverLifetimeModule.gradient.minColor.a",
            "ColorOverLifetimeModule.gradient.maxColor.r", "ColorOverLifetimeModule.gradient.maxColor.g",
            "ColorOverLifetimeModule.gradient.maxColor.b", "ColorOverLifetimeModule.gradient.maxColor.a",
        };
        for (int32_t index = 0; index < ColorOverLifetimeModule::PropertyCount; ++index)
            list.Add(Paths[index], FloatType, index);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        if (index < 0 || index >= ColorOverLifetimeModule::PropertyCount)
            return 0.0f;
        MinMaxGradient& gradient = system.colorOverLifetime->gradient;
        return float(Channel(index < 4 ? gradient.minColor : gradient.maxColor, index % 4));
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        if (index < 0 || index >= ColorOverLifetimeModule::PropertyCount)
            return;
        // The integer's low byte, as a colour channel written from an animation is kept.
        int32_t whole = 0;
        ParticleProperty::SetInteger(whole, value);
        MinMaxGradient& gradient = system.colorOverLifetime->gradient;
        Channel(index < 4 ? gradient.minColor : gradient.maxColor, index % 4) = uint8_t(uint32_t(whole) & 0xFFu);
    }
};
}  // namespace

ParticlePropertyAccessor& ColorOverLifetimeModule::PropertyAccessor()
{
    static ColorOverLifetimeProperties accessor;
    return accessor;
}
