// The angular-velocity modules' animatable settings. Range writes store the value as given
// (the load's rule keeps stored ranges open; the kernel maps an open one itself). Every
// write completes the pending particle jobs first.

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// Null for an index outside 0..2 is how Get and Set learn that the index belongs to another
// setting or to none.
MinMaxCurve* CurveOf(TripleCurveModule& module, int32_t index)
{
    MinMaxCurve* const curves[3] = {&module.x, &module.y, &module.z};
    return index >= 0 && index < 3 ? curves[index] : nullptr;
}

void EnumerateCurves(AnimatedPropertyList& list, const char* (&names)[3])
{
    // The position in names becomes the index later handed to Get and Set, so the names must be
    // listed in x, y, z order.
    for (int32_t index = 0; index < 3; ++index)
        list.Add(names[index], BindingValueTypeFloat, index);
}

// Holds no state of its own: the system arrives with each call, so one instance serves every
// particle system.
class ByAgeProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        // Lookups go by the hash of these paths, so changing a character makes bindings that use
        // the old hash fail.
        const char* names[3] = {"AngularVelocityByAgeModule.x.scalar", "AngularVelocityByAgeModule.y.scalar",
                                "AngularVelocityByAgeModule.z.scalar"};
        EnumerateCurves(list, names);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        MinMaxCurve* curve = CurveOf(*system.angularVelocityByAge, index);
        return curve != nullptr ? curve->scalar : 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        if (MinMaxCurve* curve = CurveOf(*system.angularVelocityByAge, index))
            ParticleProperty::SetCurveScalar(*curve, value);
    }
};

class BySpeedProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        const char* names[3] = {"AngularVelocityBySpeedModule.x.scalar", "AngularVelocityBySpeedModule.y.scalar",
                                "AngularVelocityBySpeedModule.z.scalar"};
        EnumerateCurves(list, names);
        // Indices 3 and 4 follow the three curves and must match the branches in Get and Set.
        list.Add("AngularVelocityBySpeedModule.range.x", BindingValueTypeFloat, 3);
        list.Add("AngularVelocityBySpeedModule.range.y", BindingValueTypeFloat, 4);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        AngularVelocityBySpeedModule& module = *system.angularVelocityBySpeed;
        if (MinMaxCurve* curve = CurveOf(module, index))
            return curve->scalar;
        if (index == 3)
            return module.speedRange.x;
        // An index that names no setting reads as 0.
        return index == 4 ? module.speedRange.y : 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        AngularVelocityBySpeedModule& module = *system.angularVelocityBySpeed;
        // The curves are tried first; 3 and 4 fall through to the range, and any other index is
        // ignored.
        if (MinMaxCurve* curve = CurveOf(module, index))
            ParticleProperty::SetCurveScalar(*curve, value);
        else if (index == 3)
            ParticleProperty::SetFloat(module.speedRange.x, value);
        else if (index == 4)
            ParticleProperty::SetFloat(module.speedRange.y, value);
    }
};
}  // namespace

ParticlePropertyAccessor& AngularVelocityByAgeModule::PropertyAccessor()
{
    // Created on the first call and kept until the program exits, so the raw accessor pointers
    // stored in the property list stay valid.
    static ByAgeProperties accessor;
    return accessor;
}

ParticlePropertyAccessor& AngularVelocityBySpeedModule::PropertyAccessor()
{
    static BySpeedProperties accessor;
    return accessor;
}
