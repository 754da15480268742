// The animatable settings of the colour modules: their enumeration by property path and their
// reads and writes on a system. Every write completes the pending particle jobs first.

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// Returns a reference so that reads and writes share one selection. Anything other than 0 to 2
// selects alpha, so callers reject bad indices and take the remainder by 4 first.
uint8_t& Channel(ColorRGBA32& color, int32_t channel)
{
    return channel == 0 ? color.r : channel == 1 ? color.g : channel == 2 ? color.b : color.a;
}

// Holds no state: the index alone ties a path to its setting. The order of Paths, the split at 4
// and the remainder by 4 have to agree, or an animation drives the wrong channel. Index 6, for
// example, is maxColor.b in all three methods.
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
            list.Add(Paths[index], BindingValueTypeFloat, index);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        // The range is tested before the module is reached, so a bad index reads as 0 without
        // touching it.
        if (index < 0 || index >= ColorOverLifetimeModule::PropertyCount)
            return 0.0f;
        MinMaxGradient& gradient = system.colorOverLifetime->gradient;
        // The value is the raw channel, 0 to 255, not a fraction of 1.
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
        // Values outside a byte wrap instead of saturating: 300 is stored as 44 and -1 as 255.
        Channel(index < 4 ? gradient.minColor : gradient.maxColor, index % 4) = uint8_t(uint32_t(whole) & 0xFFu);
    }
};

// Uses the same colour layout for 0 to 7 and appends the two range floats, so new settings belong
// after 9 to keep the existing indices valid.
class ColorBySpeedProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        static constexpr const char* Paths[ColorBySpeedModule::PropertyCount] = {
            "ColorBySpeedModule.gradient.minColor.r", "ColorBySpeedModule.gradient.minColor.g",
            "ColorBySpeedModule.gradient.minColor.b", "ColorBySpeedModule.gradient.minColor.a",
            "ColorBySpeedModule.gradient.maxColor.r", "ColorBySpeedModule.gradient.maxColor.g",
            "ColorBySpeedModule.gradient.maxColor.b", "ColorBySpeedModule.gradient.maxColor.a",
            "ColorBySpeedModule.range.x",             "ColorBySpeedModule.range.y",
        };
        for (int32_t index = 0; index < ColorBySpeedModule::PropertyCount; ++index)
            list.Add(Paths[index], BindingValueTypeFloat, index);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        // The module is dereferenced before the index is tested, so it must be present on the
        // system whatever the index.
        ColorBySpeedModule& module = *system.colorBySpeed;
        // Handled ahead of the colour channels because the test below rejects everything from 8
        // up.
        if (index == 8 || index == 9)
            return index == 8 ? module.speedRange.x : module.speedRange.y;
        if (index < 0 || index >= 8)
            return 0.0f;
        return float(Channel(index < 4 ? module.gradient.minColor : module.gradient.maxColor, index % 4));
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        ColorBySpeedModule& module = *system.colorBySpeed;
        if (index == 8 || index == 9) {
            // Range bounds keep their fractions, unlike the colour channels, which go through an
            // integer.
            ParticleProperty::SetFloat(index == 8 ? module.speedRange.x : module.speedRange.y, value);
            return;
        }
        if (index < 0 || index >= 8)
            return;
        int32_t whole = 0;
        ParticleProperty::SetInteger(whole, value);
        Channel(index < 4 ? module.gradient.minColor : module.gradient.maxColor, index % 4) =
            uint8_t(uint32_t(whole) & 0xFFu);
    }
};
}  // namespace

ParticlePropertyAccessor& ColorOverLifetimeModule::PropertyAccessor()
{
    // Built on the first call and shared by all systems, which works because the target system is
    // passed to each Get and Set.
    static ColorOverLifetimeProperties accessor;
    return accessor;
}

ParticlePropertyAccessor& ColorBySpeedModule::PropertyAccessor()
{
    // One stateless instance for the whole program; the returned reference stays valid until
    // static objects are destroyed at exit.
    static ColorBySpeedProperties accessor;
    return accessor;
}
