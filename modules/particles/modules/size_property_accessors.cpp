// The two size modules' animatable settings: the scalars of sizeX, sizeY and sizeZ (0..2)
// under the module's type name, and after them the speed module's range (3 and 4, stored as
// given: the mapping reads an unordered range itself). Every write completes the pending
// particle jobs first.

#include <cstdio>

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// One template serves both modules. Member says where the module hangs on a particle system and is
// followed anew on every Get and Set, so the accessor keeps no state of its own and one instance
// can serve all systems.
template <class Module, Module* ParticleSystem::*Member>
class SizeProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        static constexpr const char* CurveNames[3] = {"sizeX", "sizeY", "sizeZ"};
        char path[96];
        // The index given to the list is the one Get and Set later receive, so the order of
        // CurveNames has to match the array in Curve.
        for (int32_t index = 0; index < 3; ++index) {
            std::snprintf(path, sizeof(path), "%s.%s.scalar", Module::TypeName, CurveNames[index]);
            list.Add(path, BindingValueTypeFloat, index);
        }
        // Compiled only for a module with a speedRange; 3 and 4 continue after the three curve
        // indices.
        if constexpr (HasRange) {
            std::snprintf(path, sizeof(path), "%s.range.x", Module::TypeName);
            list.Add(path, BindingValueTypeFloat, 3);
            std::snprintf(path, sizeof(path), "%s.range.y", Module::TypeName);
            list.Add(path, BindingValueTypeFloat, 4);
        }
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        Module& module = *(system.*Member);
        // Curve answers null for an index outside 0..2, which lets the range indices fall through
        // to the checks below.
        if (const MinMaxCurve* curve = Curve(module, index))
            return curve->scalar;
        if constexpr (HasRange) {
            if (index == 3)
                return module.speedRange.x;
            if (index == 4)
                return module.speedRange.y;
        }
        // An index the module doesn't have reads as 0, and Set ignores it.
        return 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        Module& module = *(system.*Member);
        if (MinMaxCurve* curve = Curve(module, index)) {
            ParticleProperty::SetCurveScalar(*curve, value);
            return;
        }
        if constexpr (HasRange) {
            if (index == 3)
                ParticleProperty::SetFloat(module.speedRange.x, value);
            else if (index == 4)
                ParticleProperty::SetFloat(module.speedRange.y, value);
        }
    }

private:
    // Detected from the member itself, so a module gains the two range properties by declaring a
    // speedRange, with no flag to keep in step.
    static constexpr bool HasRange = requires(Module& module) { module.speedRange; };

    static MinMaxCurve* Curve(Module& module, int32_t index)
    {
        MinMaxCurve* const curves[3] = {&module.sizeX, &module.sizeY, &module.sizeZ};
        return index >= 0 && index < 3 ? curves[index] : nullptr;
    }
};
}  // namespace

ParticlePropertyAccessor& ParticleSizeOverLifetime::PropertyAccessor()
{
    // Built on the first call and shared by all later ones, so the returned reference stays valid
    // until the program shuts down.
    static SizeProperties<ParticleSizeOverLifetime, &ParticleSystem::sizeByAge> accessor;
    return accessor;
}

ParticlePropertyAccessor& ParticleSizeBySpeed::PropertyAccessor()
{
    static SizeProperties<ParticleSizeBySpeed, &ParticleSystem::sizeBySpeed> accessor;
    return accessor;
}
