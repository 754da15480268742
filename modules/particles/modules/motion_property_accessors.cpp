// The animatable settings of the modules that move particles: their enumeration by property
// path and their reads and writes on a system. Every write completes the pending particle
// jobs first.

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// Has a single property; any other index reads as 0 and is ignored by Set.
class InheritVelocityProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("InheritVelocityModule.velocityCurve.scalar", BindingValueTypeFloat, 0);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        // The module is dereferenced only for the known index.
        return index == 0 ? system.inheritVelocity->velocityCurve.scalar : 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        if (index == 0)
            ParticleProperty::SetCurveScalar(system.inheritVelocity->velocityCurve, value);
    }
};

// The curves are 0 to 2 and the flag is 3. Get and Set ask Curve first and look at the flag only
// when it returns null.
class ForceProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("ForceModule.x.scalar", BindingValueTypeFloat, 0);
        list.Add("ForceModule.y.scalar", BindingValueTypeFloat, 1);
        list.Add("ForceModule.z.scalar", BindingValueTypeFloat, 2);
        list.Add("ForceModule.randomizePerFrame", BindingValueTypeBoolean, 3);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        ForceModule& force = *system.force;
        if (MinMaxCurve* curve = Curve(force, index))
            return curve->scalar;
        // A cleared flag and an unknown index both give 0.
        return index == 3 && force.randomizePerFrame != 0 ? 1.0f : 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        ForceModule& force = *system.force;
        if (MinMaxCurve* curve = Curve(force, index)) {
            ParticleProperty::SetCurveScalar(*curve, value);
        } else if (index == 3) {
            // The flag is assigned directly, not through a ParticleProperty setter, so the wait
            // for the jobs has to stand here, ahead of the write.
            ParticleProperty::CompletePendingJobs();
            // Stored as 0 or 1 whatever the value: 0.5 gives 1.
            force.randomizePerFrame = value != 0.0f ? 1 : 0;
        }
    }

private:
    static MinMaxCurve* Curve(ForceModule& force, int32_t index)
    {
        // Positions match the indices that Enumerate lists: x, y and z are 0, 1 and 2.
        MinMaxCurve* const curves[3] = {&force.x, &force.y, &force.z};
        // The range test covers negative indices too, so nothing outside the array is read; index
        // 3 gives null and leaves the flag to the caller.
        return index >= 0 && index < 3 ? curves[index] : nullptr;
    }
};

// Four curves stand at 0 to 3, then dampen as a plain float at 4.
class VelocityLimitProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("VelocityLimitModule.x.scalar", BindingValueTypeFloat, 0);
        list.Add("VelocityLimitModule.y.scalar", BindingValueTypeFloat, 1);
        list.Add("VelocityLimitModule.z.scalar", BindingValueTypeFloat, 2);
        list.Add("VelocityLimitModule.limit.scalar", BindingValueTypeFloat, 3);
        list.Add("VelocityLimitModule.dampen", BindingValueTypeFloat, 4);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        VelocityLimitModule& module = *system.velocityLimit;
        if (MinMaxCurve* curve = Curve(module, index))
            return curve->scalar;
        return index == 4 ? module.dampen : 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        VelocityLimitModule& module = *system.velocityLimit;
        if (MinMaxCurve* curve = Curve(module, index))
            ParticleProperty::SetCurveScalar(*curve, value);
        else if (index == 4)
            ParticleProperty::SetFloat(module.dampen, value);
    }

private:
    static MinMaxCurve* Curve(VelocityLimitModule& module, int32_t index)
    {
        // The paths say x, y and z where the fields are limitX, limitY and limitZ; the order here
        // is what ties index 3 to limit. Swapping two entries would animate the wrong curve
        // without any error.
        MinMaxCurve* const curves[4] = {&module.limitX, &module.limitY, &module.limitZ, &module.limit};
        return index >= 0 && index < 4 ? curves[index] : nullptr;
    }
};

// The multiplier is a plain float, so it goes through SetFloat and not through SetCurveScalar as
// the curves do.
class WindZoneProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("WindZoneModule.multiplier", BindingValueTypeFloat, 0);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        return index == 0 ? system.windZones->multiplier : 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        if (index == 0)
            ParticleProperty::SetFloat(system.windZones->multiplier, value);
    }
};
}  // namespace

ParticlePropertyAccessor& InheritVelocityModule::PropertyAccessor()
{
    // Shared by all systems and free of state: the system to read or write comes with each call.
    static InheritVelocityProperties accessor;
    return accessor;
}

ParticlePropertyAccessor& ForceModule::PropertyAccessor()
{
    static ForceProperties accessor;
    return accessor;
}

ParticlePropertyAccessor& VelocityLimitModule::PropertyAccessor()
{
    static VelocityLimitProperties accessor;
    return accessor;
}

ParticlePropertyAccessor& WindZoneModule::PropertyAccessor()
{
    static WindZoneProperties accessor;
    return accessor;
}
