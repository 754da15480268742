// The emission of a particle system, one property at a time, and its bursts as an array of
// script records.

#include <algorithm>
#include <cstdint>

#include "modules/particles/particle_system.h"
#include "modules/particles/scripting/particle_binding_frame.h"
#include "modules/particles/scripting/particle_curve_bindings.h"
#include "modules/particles/scripting/particle_module_bindings.h"
#include "scripting/script_api.h"

namespace {

// One burst as scripts hold it (the core assembly's ParticleBurst): no reference, so its
// layout is the same under every runtime.
struct ScriptBurst {
    float time;
    uint16_t minCount;
    uint16_t maxCount;
};
static_assert(sizeof(ScriptBurst) == 8);

using EmissionEnabled = ParticleField<&ParticleSystem::emission, &EmissionModule::enabled, ParticleFlagConvert>;
using RateOverTime = ParticleField<&ParticleSystem::emission, &EmissionModule::rateOverTime, ParticleCurveScalarConvert>;
using RateOverDistance = ParticleField<&ParticleSystem::emission, &EmissionModule::rateOverDistance, ParticleCurveScalarConvert>;
using BurstCount = ParticleField<&ParticleSystem::emission, &EmissionModule::burstCount>;

// The first n bursts of the array, n the count (the whole array for a negative count or one
// past its end), at most MaxBursts; the stored bursts from n on keep their values. A missing
// system changes nothing and raises nothing.
void SetBursts(ScriptObjectPtr self, ScriptArrayPtr bursts, int32_t count)
{
    if (Binding::ObjectOrNull<ParticleSystem>(self) == nullptr)
        return;
    const uint32_t length = ScriptArray::Length(bursts);
    uint32_t n = count < 0 || uint32_t(count) > length ? length : uint32_t(count);
    n = std::min<uint32_t>(n, EmissionModule::MaxBursts);
    ParticleFrame::Write(
        self,
        [bursts, n](ParticleSystem& system) {
            EmissionModule& emission = system.emission;
            for (uint32_t i = 0; i < n; ++i) {
                const auto* burst = reinterpret_cast<const ScriptBurst*>(ScriptArray::ElementAddress(bursts, i, sizeof(ScriptBurst)));
                emission.burstTime[i] = burst->time;
                emission.burstMinCount[i] = int32_t(uint32_t(burst->minCount));
                emission.burstMaxCount[i] = int32_t(uint32_t(burst->maxCount));
            }
            emission.burstCount = int32_t(n);
        },
        true, nullptr);
}

// As many bursts as both the array and the system hold, the counts cut to their low 16 bits;
// answers how many. Without synchronisation: the update job never writes the bursts.
int32_t GetBursts(ScriptObjectPtr self, ScriptArrayPtr bursts)
{
    return ParticleFrame::PlainRead<int32_t>(self, [bursts](ParticleSystem& system) {
        const EmissionModule& emission = system.emission;
        const uint32_t length = ScriptArray::Length(bursts);
        // An animated burst count can lie outside 0..MaxBursts until the next load: no entry
        // past the arrays is read.
        const uint32_t n = std::min(uint32_t(emission.BurstsInUse()), length);
        for (uint32_t i = 0; i < n; ++i) {
            auto* burst = reinterpret_cast<ScriptBurst*>(ScriptArray::ElementAddress(bursts, i, sizeof(ScriptBurst)));
            burst->time = emission.burstTime[i];
            burst->minCount = uint16_t(uint32_t(emission.burstMinCount[i]));
            burst->maxCount = uint16_t(uint32_t(emission.burstMaxCount[i]));
        }
        return int32_t(n);
    });
}

}  // namespace

namespace ParticleModuleBindings {

std::span<const NativeCallBinding> Emission()
{
    static const NativeCallBinding calls[] = {
        PARTICLE_PROPERTY("EmissionEnabled", EmissionEnabled),
        PARTICLE_PROPERTY("EmissionRateOverTimeScalar", RateOverTime),
        PARTICLE_PROPERTY("EmissionRateOverDistanceScalar", RateOverDistance),
        BindNativeCall<&BurstCount::Get>(ParticleCallName "GetEmissionBurstCount"),
        BindNativeCall<&SetBursts>(ParticleCallName "SetEmissionBursts"),
        BindNativeCall<&GetBursts>(ParticleCallName "GetEmissionBursts"),
    };
    return calls;
}

}  // namespace ParticleModuleBindings
