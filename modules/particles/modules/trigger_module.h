#pragma once
// ParticleTrigger: tests the live particles against up to six trigger colliders of the 3D
// and 2D worlds and acts on four kinds of event: a particle inside a collider, outside all of
// them, just entered or just left. Each kind ignores, kills or reports (a list of particle
// indices in the store that scripts read after the update). Entering and leaving need the
// store's history bit per particle, which exists only while an action reads it.
//
// Stored form, after the module base: the six collider references, the inside, outside,
// enter and exit actions (i32) and radiusScale (f32). radiusScale is raised to MinRadiusScale
// after every read.
//
// Threads: Update runs in the system's update job, the physics calls under the interfaces'
// locks.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "modules/particles/modules/particle_module.h"
#include "objects/object_ref.h"

class Component;
class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
struct MainModule;
struct TriggerQueryBlock;

struct ParticleTrigger : ParticleModule {
    static constexpr const char* TypeName = "ParticleTrigger";
    static constexpr int32_t ColliderCount = 6;
    static constexpr uint32_t KindCount = 4;
    static constexpr uint32_t MinimumStreamSize =
        ParticleModule::MinimumStreamSize + ColliderCount * FieldList::ReferenceStreamSize + 4 * 4 + 4;
    enum Action : int32_t { Ignore = 0, Kill = 1, Callback = 2 };
    enum Kind : uint32_t { Inside = 0, Outside = 1, Enter = 2, Exit = 3 };
    // The action that keeps a kind's list for scripts to read.
    static constexpr int32_t CallbackAction = Callback;

    static constexpr float UnitValue = 1.0f;
    static constexpr float MinRadiusScale = 0.0001f;
    // Sizes are diameters.
    static constexpr double SizeToRadius = 0.5;
    // The persistent id of the 3D collider base class, whose range the colliders are taken from.
    static constexpr int32_t Collider3DClassId = 56;

    ParticleTrigger() { Reset(); }

    // Indexed by Kind.
    int32_t actions[KindCount] = {Kill, Ignore, Ignore, Ignore};
    float radiusScale = UnitValue;
    ObjectRef colliders[ColliderCount];

    bool ScriptsRead(uint32_t kind) const { return kind < KindCount && actions[kind] == CallbackAction; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        static constexpr const char* ColliderNames[ColliderCount] = {"collider0", "collider1", "collider2",
                                                                     "collider3", "collider4", "collider5"};
        for (int32_t i = 0; i < ColliderCount; ++i)
            visitor.Ref(ColliderNames[i], "ObjectRef<Component>", colliders[i]);
        visitor.Int32("inside", actions[Inside]);
        visitor.Int32("outside", actions[Outside]);
        visitor.Int32("enter", actions[Enter]);
        visitor.Int32("exit", actions[Exit]);
        visitor.Float("radiusScale", radiusScale);
    }

    // Enabled off, inside Kill and the other actions Ignore, radiusScale 1; colliders stay.
    void Reset();
    void Validate();

    // Update job, late pass: tests particles start .. count - 1 (the history of all of them).
    void Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t start,
                float step) const;

    // Index 0 is radiusScale.
    static constexpr int32_t PropertyCount = 1;
    static ParticlePropertyAccessor& PropertyAccessor();

private:
    // Whether the enter and exit actions need the history of who was inside.
    bool NeedsHistory() const;
    // The 3D colliders the references name, in slot order; answers their number.
    int32_t Collect3DColliders(Component** out) const;
    // No collider at all: the particles inside at the last test have left.
    void ReleaseEveryone(ParticleData& data) const;
    void FillBlocks(TriggerQueryBlock* blocks, const MainModule& main, const ParticleSystemState& state,
                    const ParticleData& data, uint32_t start, float step) const;
    void ApplyEvents(ParticleData& data, const uint32_t* words, uint32_t n) const;
};
