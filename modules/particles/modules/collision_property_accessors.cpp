// The animatable settings of the collision and trigger modules. Writes are not clamped (the
// load's bounds are for stored data); every write completes the pending particle jobs first.

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/particle_system.h"

namespace {
// Lets animation list, read and write single module settings through a small integer index.
// Enumerate publishes each name with its index, and Get and Set switch on that same number, so the
// three must stay in step when a setting is added or moved. The accessors hold no data of their
// own: the system passed to each call supplies the module.
class CollisionProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("ParticleCollision.dampen.scalar", BindingValueTypeFloat, 0);
        list.Add("ParticleCollision.bounce.scalar", BindingValueTypeFloat, 1);
        list.Add("ParticleCollision.lifetimeLoss.scalar", BindingValueTypeFloat, 2);
        list.Add("ParticleCollision.minKillSpeed", BindingValueTypeFloat, 3);
        list.Add("ParticleCollision.maxKillSpeed", BindingValueTypeFloat, 4);
        list.Add("ParticleCollision.collideWithDynamic", BindingValueTypeFloat, 5);
        list.Add("ParticleCollision.acceptStartOverlaps", BindingValueTypeBoolean, 6);
        list.Add("ParticleCollision.radiusScale", BindingValueTypeFloat, 7);
    }

    // The system must have a collision module, as the pointer is dereferenced directly. Byte flags
    // read back as exactly 1 or 0, and an index outside the table gives 0.
    float Get(ParticleSystem& system, int32_t index) override
    {
        const ParticleCollision& module = *system.collision;
        switch (index) {
        case 0: return module.dampen.scalar;
        case 1: return module.bounce.scalar;
        case 2: return module.lifetimeLoss.scalar;
        case 3: return module.minKillSpeed;
        case 4: return module.maxKillSpeed;
        case 5: return module.collideWithDynamic != 0 ? 1.0f : 0.0f;
        case 6: return module.acceptStartOverlaps != 0 ? 1.0f : 0.0f;
        case 7: return module.radiusScale;
        default: return 0.0f;
        }
    }

    // Takes the indices of Get; one outside the table changes nothing. For a curve only its scalar
    // can be reached from here.
    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        ParticleCollision& module = *system.collision;
        switch (index) {
        case 0: ParticleProperty::SetCurveScalar(module.dampen, value); break;
        case 1: ParticleProperty::SetCurveScalar(module.bounce, value); break;
        case 2: ParticleProperty::SetCurveScalar(module.lifetimeLoss, value); break;
        case 3: ParticleProperty::SetFloat(module.minKillSpeed, value); break;
        case 4: ParticleProperty::SetFloat(module.maxKillSpeed, value); break;
        // Any non-zero value switches the flag on: an animated 0.3 stores 1, and only 0 stores 0.
        case 5: ParticleProperty::SetByte(module.collideWithDynamic, value != 0.0f ? 1.0f : 0.0f); break;
        case 6: ParticleProperty::SetByte(module.acceptStartOverlaps, value != 0.0f ? 1.0f : 0.0f); break;
        case 7: ParticleProperty::SetFloat(module.radiusScale, value); break;
        default: break;
        }
    }
};

class TriggerProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("ParticleTrigger.radiusScale", BindingValueTypeFloat, 0);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        return index == 0 ? system.trigger->radiusScale : 0.0f;
    }

    // Index 0 is the one setting here, so other indices are ignored.
    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        if (index == 0)
            ParticleProperty::SetFloat(system.trigger->radiusScale, value);
    }
};
}  // namespace

ParticlePropertyAccessor& ParticleCollision::PropertyAccessor()
{
    // Built on the first call and shared by every system, which works because the accessor keeps
    // no state between calls.
    static CollisionProperties accessor;
    return accessor;
}

ParticlePropertyAccessor& ParticleTrigger::PropertyAccessor()
{
    static TriggerProperties accessor;
    return accessor;
}
