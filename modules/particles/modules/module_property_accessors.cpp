// The animatable settings of the initial and emission modules: their enumeration by property
// path and their reads and writes on a system. Every write completes the pending particle jobs
// first, the three main settings the initial module's list carries too: a running update job
// reads them.

#include <algorithm>
#include <cmath>

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// Gives a reference, so the same lookup serves Get's read and Set's write. Channels 0, 1 and 2 are
// r, g and b; any other number is alpha, so callers pass 0 to 3.
uint8_t& Channel(ColorRGBA32& color, int32_t channel)
{
    return channel == 0 ? color.r : channel == 1 ? color.g : channel == 2 ? color.b : color.a;
}

// The curve scalar of an initial-module property index 3..10 or 20.
MinMaxCurve* InitialCurve(InitialModule& module, int32_t index)
{
    // The order must follow the paths in InitialProperties::Enumerate from index 3 on: index 3 is
    // lifetime at position 0, index 10 is rotationZ at position 7.
    MinMaxCurve* const curves[] = {&module.lifetime,  &module.speed,     &module.sizeX,     &module.sizeY,
                                   &module.sizeZ,     &module.rotationX, &module.rotationY, &module.rotationZ};
    if (index >= 3 && index <= 10)
        return curves[index - 3];
    // Gravity scale sits apart at 20, behind the colours and the flip chance. Null tells the
    // caller that the index is not a curve.
    return index == 20 ? &module.gravityScale : nullptr;
}

// Indices 0 to 2 belong to the main module, 3 to 10 and 20 are curves, 11 to 18 the bytes of the
// two start colours and 19 the flip chance. Get, Set and InitialCurve spell these ranges out as
// numbers, so a path inserted in the middle shifts those behind it.
class InitialProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        // A path's position is its index. The array's length is PropertyCount, so one path too
        // many fails to compile, while a missing one leaves a null pointer at the end.
        static constexpr const char* Paths[InitialModule::PropertyCount] = {
            "looping",
            "simulationSpeed",
            "startDelay.scalar",
            "InitialModule.lifetime.scalar",
            "InitialModule.speed.scalar",
            "InitialModule.sizeX.scalar",
            "InitialModule.sizeY.scalar",
            "InitialModule.sizeZ.scalar",
            "InitialModule.rotationX.scalar",
            "InitialModule.rotationY.scalar",
            "InitialModule.rotationZ.scalar",
            "InitialModule.startColor.minColor.r",
            "InitialModule.startColor.minColor.g",
            "InitialModule.startColor.minColor.b",
            "InitialModule.startColor.minColor.a",
            "InitialModule.startColor.maxColor.r",
            "InitialModule.startColor.maxColor.g",
            "InitialModule.startColor.maxColor.b",
            "InitialModule.startColor.maxColor.a",
            "InitialModule.flipChance",
            "InitialModule.gravityScale.scalar",
        };
        for (int32_t index = 0; index < InitialModule::PropertyCount; ++index)
            list.Add(Paths[index], index == 0 ? BindingValueTypeBoolean : BindingValueTypeFloat, index);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        InitialModule& module = *system.initial;
        MainModule& main = system.GetMain();
        if (MinMaxCurve* curve = InitialCurve(module, index))
            return curve->scalar;
        switch (index) {
        case 0:
            return main.looping != 0 ? 1.0f : 0.0f;
        case 1:
            return main.simulationSpeed;
        case 2:
            return main.startDelay.scalar;
        case 19:
            return module.flipChance;
        default:
            break;
        }
        if (index >= 11 && index <= 18) {
            // Index 16 is not below 15, so it reads maxColor, and (16 - 11) % 4 = 1 picks its g.
            ColorRGBA32& color = index < 15 ? module.startColor.minColor : module.startColor.maxColor;
            // The byte is returned as it is stored, from 0 to 255, and not scaled to 0 to 1.
            return float(Channel(color, (index - 11) % 4));
        }
        return 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        InitialModule& module = *system.initial;
        MainModule& main = system.GetMain();
        switch (index) {
        case 0:
            // Looping is assigned directly and not through a ParticleProperty setter, so the jobs
            // have to be completed here, before the byte changes.
            ParticleProperty::CompletePendingJobs();
            main.looping = value != 0.0f || std::isnan(value) ? 1 : 0;
            return;
        case 1:
            ParticleProperty::SetFloat(main.simulationSpeed, value);
            return;
        case 2:
            ParticleProperty::SetCurveScalar(main.startDelay, value);
            return;
        case 19:
            ParticleProperty::SetFloat(module.flipChance, value);
            return;
        default:
            break;
        }
        if (MinMaxCurve* curve = InitialCurve(module, index)) {
            ParticleProperty::SetCurveScalar(*curve, value);
        } else if (index >= 11 && index <= 18) {
            // The integer's low byte, as a colour channel written from an animation is kept.
            int32_t whole = 0;
            // The target is a local because the value must be an integer before its low byte can
            // be taken; the colour itself is written only after this call.
            ParticleProperty::SetInteger(whole, value);
            ColorRGBA32& color = index < 15 ? module.startColor.minColor : module.startColor.maxColor;
            // A whole of 300 is stored as 44 and -1 as 255: the value wraps and does not saturate.
            Channel(color, (index - 11) % 4) = uint8_t(uint32_t(whole) & 0xFFu);
        }
    }
};

// Indices 0 and 1 are the rate curves, then come three groups of four with one entry per burst:
// minimum counts from 2, maximum counts from 6 and times from 10. Index 14 is the burst count.
class EmissionProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        static constexpr const char* Paths[EmissionModule::PropertyCount] = {
            "EmissionModule.rateOverTime.scalar",
            "EmissionModule.rateOverDistance.scalar",
            "EmissionModule.minCount0",
            "EmissionModule.minCount1",
            "EmissionModule.minCount2",
            "EmissionModule.minCount3",
            "EmissionModule.maxCount0",
            "EmissionModule.maxCount1",
            "EmissionModule.maxCount2",
            "EmissionModule.maxCount3",
            "EmissionModule.time0",
            "EmissionModule.time1",
            "EmissionModule.time2",
            "EmissionModule.time3",
            "EmissionModule.burstCount",
        };
        for (int32_t index = 0; index < EmissionModule::PropertyCount; ++index)
            list.Add(Paths[index], BindingValueTypeFloat, index);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        EmissionModule& module = system.emission;
        if (index == 0)
            return module.rateOverTime.scalar;
        if (index == 1)
            return module.rateOverDistance.scalar;
        // Subtracting the group's first index gives the burst: index 4 is the minimum count of
        // burst 2, index 8 the maximum count of the same burst.
        if (index >= 2 && index <= 5)
            return float(module.burstMinCount[index - 2]);
        if (index >= 6 && index <= 9)
            return float(module.burstMaxCount[index - 6]);
        if (index >= 10 && index <= 13)
            return module.burstTime[index - 10];
        return index == 14 ? float(module.burstCount) : 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        EmissionModule& module = system.emission;
        if (index == 0) {
            ParticleProperty::SetCurveScalar(module.rateOverTime, value);
        } else if (index == 1) {
            ParticleProperty::SetCurveScalar(module.rateOverDistance, value);
        } else if (index >= 2 && index <= 5) {
            ParticleProperty::SetInteger(module.burstMinCount[index - 2], value);
        } else if (index >= 6 && index <= 9) {
            ParticleProperty::SetInteger(module.burstMaxCount[index - 6], value);
        } else if (index >= 10 && index <= 13) {
            ParticleProperty::SetFloat(module.burstTime[index - 10], value);
        } else if (index == 14) {
            // The arrays hold four bursts: a count past them would read beyond their ends.
            ParticleProperty::SetInteger(module.burstCount, value);
            // Has to follow the write: BurstsInUse takes no argument and can see only the count
            // already stored.
            module.burstCount = module.BurstsInUse();
        }
    }
};
}  // namespace

ParticlePropertyAccessor& InitialModule::PropertyAccessor()
{
    // Built on the first call and shared by all systems; it keeps no state of its own.
    static InitialProperties accessor;
    return accessor;
}

ParticlePropertyAccessor& EmissionModule::PropertyAccessor()
{
    static EmissionProperties accessor;
    return accessor;
}
