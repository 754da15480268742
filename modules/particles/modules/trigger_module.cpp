// The trigger module's test: the particles' steps against the trigger colliders of both
// worlds, then one pass per event kind over a packed word per particle (its index shifted
// left by one, bit 0 set when inside).

#include "modules/particles/modules/trigger_module.h"

#include <algorithm>
#include <mutex>

#include "core/services/module_interface_slots.h"
#include "core/services/particle_query_blocks.h"
#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_query_interface.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/particle_space.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_physics_locks.h"
#include "modules/particles/particle_system_state.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/type_registry.h"

namespace {
// The age a killed particle gets: past its end of life, so that the next age pass removes it.
constexpr float KilledAge = kParticleMaxAgeFraction;

// Empties the history by passing through length 0, so that the second Resize fills every bit with
// false instead of keeping the bits already there. A length of 0 means that no history is kept,
// and it stays that way.
void ClearHistory(ParticleData& data)
{
    const uint32_t bits = data.triggerStateBits.BitCount();
    if (bits == 0)
        return;
    data.triggerStateBits.Resize(0, false);
    data.triggerStateBits.Resize(bits, false);
}

// The range check makes the answer false when the store keeps no history or has no bit yet for
// this particle, so such a particle can count as entering but not as leaving.
bool WasInside(const ParticleData& data, uint32_t particle)
{
    return particle < data.triggerStateBits.BitCount() && data.triggerStateBits[particle];
}
}  // namespace

void ParticleTrigger::Reset()
{
    enabled = 0;
    actions[Inside] = Kill;
    actions[Outside] = Ignore;
    actions[Enter] = Ignore;
    actions[Exit] = Ignore;
    radiusScale = UnitValue;
}

// NaN takes the lower bound too.
void ParticleTrigger::Validate()
{
    if (!(radiusScale >= MinRadiusScale))
        radiusScale = MinRadiusScale;
}

// Enter with Kill is left out because ApplyEvents then kills whoever is inside, whatever the last
// test said. Exit with Kill does need the bits: without them a particle that left could not be
// told from one that was never inside.
bool ParticleTrigger::NeedsHistory() const
{
    return actions[Enter] == Callback || actions[Exit] == Callback || actions[Exit] == Kill;
}

// Fills `out` without gaps, so it needs room for ColliderCount entries. References that name
// nothing, no component, or a component without an entity are skipped.
int32_t ParticleTrigger::Collect3DColliders(Component** out) const
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    const TypeRecord* colliderClass = TypeRegistry::FindByPersistentID(Collider3DClassId);
    if (map == nullptr || colliderClass == nullptr)
        return 0;
    int32_t count = 0;
    for (const ObjectRef& reference : colliders) {
        NativeObject* object = map->Find(reference.instanceId);
        if (object == nullptr || !object->IsDerivedFrom(Component::typeRecord))
            continue;
        Entity* entity = static_cast<Component*>(object)->GetEntity();
        if (entity == nullptr)
            continue;
        // The search goes through the entity, so a reference to some other component still finds a
        // collider on the same entity.
        if (Component* collider = entity->QueryComponentByTypeRange(*colliderClass))
            out[count++] = collider;
    }
    return count;
}

// Treats each particle with a set history bit as leaving and applies the Exit action to it. It
// walks the whole store from index 0, not from Update's `start`.
void ParticleTrigger::ReleaseEveryone(ParticleData& data) const
{
    const uint32_t count = data.ParticleCount();
    if (actions[Exit] == Callback || actions[Exit] == Kill) {
        float* ages = data.ageFraction.Floats();
        for (uint32_t i = 0; i < count; ++i) {
            if (!WasInside(data, i))
                continue;
            if (actions[Exit] == Callback)
                data.triggerLists.Add(Exit, i);
            else
                ages[i] = KilledAge;
        }
    }
    // The bits must go after the loop has read them. If they stayed set, the next update without
    // colliders would report the same exits again.
    ClearHistory(data);
}

// Lays out each particle's step as a segment from previous to current position with a radius, four
// particles to a block. Needs start < count, which Update has checked, since the unsigned
// subtraction would wrap otherwise.
void ParticleTrigger::FillBlocks(TriggerQueryBlock* blocks, const MainModule& main, const ParticleSystemState& state,
                                 const ParticleData& data, uint32_t start, float step) const
{
    const uint32_t count = data.ParticleCount();
    // Rounds up to whole blocks: start 8 and count 14 leave 6 particles, and (6 + 3) / 4 gives 2
    // blocks, the second with two padding lanes.
    const uint32_t groups = (count - start + 3) / 4;
    const float factor = float(double(radiusScale) * SizeToRadius);
    const bool local = !main.IsWorldSpace();
    for (uint32_t j = 0; j < groups; ++j) {
        TriggerQueryBlock& block = blocks[j];
        for (int lane = 0; lane < 4; ++lane) {
            const uint32_t i = start + 4 * j + uint32_t(lane);
            block.result[lane] = 0;
            if (i >= count) {
                // Padding lanes repeat lane 0, so the queries read defined numbers there. Lane 0
                // is a real particle in every block because the block count is rounded up from the
                // particles left. The index `count` lies one past the last particle.
                block.particleIndex[lane] = int32_t(count);
                block.previousX[lane] = block.previousX[0];
                block.previousY[lane] = block.previousY[0];
                block.previousZ[lane] = block.previousZ[0];
                block.positionX[lane] = block.positionX[0];
                block.positionY[lane] = block.positionY[0];
                block.positionZ[lane] = block.positionZ[0];
                block.radius[lane] = block.radius[0];
                continue;
            }
            float p[3];
            float previous[3];
            for (int axis = 0; axis < 3; ++axis) {
                p[axis] = data.position[axis].Floats()[i];
                // The step was made with the stored plus the animated velocity, so both are needed
                // to get back to where the particle started.
                const float v = data.velocity[axis].Floats()[i] + data.animatedVelocity[axis].Floats()[i];
                previous[axis] = p[axis] - v * step;
            }
            Vector3f position(p[0], p[1], p[2]);
            Vector3f before(previous[0], previous[1], previous[2]);
            // Particles simulated in local space are moved to world space, both ends of the
            // segment alike, before the physics queries see them.
            if (local) {
                position = ParticleSpace::TransformPoint(state.localToWorld, position);
                before = ParticleSpace::TransformPoint(state.localToWorld, before);
            }
            // The query takes one radius per particle, so with separate sizes per axis the largest
            // counts: sizes 1, 3 and 2 with radiusScale 1 give a radius of 1.5.
            float size = data.size[0].Floats()[i];
            if (data.hasSize3D)
                size = std::max(size, std::max(data.size[1].Floats()[i], data.size[2].Floats()[i]));
            block.particleIndex[lane] = int32_t(i);
            block.previousX[lane] = before.x;
            block.previousY[lane] = before.y;
            block.previousZ[lane] = before.z;
            block.positionX[lane] = position.x;
            block.positionY[lane] = position.y;
            block.positionZ[lane] = position.z;
            block.radius[lane] = size * factor;
        }
    }
}

// Decodes the words and runs the actions in a fixed order: lists first, then the exit kill, then
// the new history, then the other kills. A word of 11 means particle 5, inside. `n` counts real
// particles only, which keeps the padding words out.
void ParticleTrigger::ApplyEvents(ParticleData& data, const uint32_t* words, uint32_t n) const
{
    const auto each = [&](auto&& visit) {
        for (uint32_t k = 0; k < n; ++k)
            visit(words[k] >> 1, (words[k] & 1u) != 0);
    };
    float* ages = data.ageFraction.Floats();
    if (actions[Inside] == Callback)
        each([&](uint32_t i, bool inside) { if (inside) data.triggerLists.Add(Inside, i); });
    if (actions[Outside] == Callback)
        each([&](uint32_t i, bool inside) { if (!inside) data.triggerLists.Add(Outside, i); });
    if (actions[Enter] == Callback)
        each([&](uint32_t i, bool inside) { if (inside && !WasInside(data, i)) data.triggerLists.Add(Enter, i); });
    if (actions[Exit] == Callback)
        each([&](uint32_t i, bool inside) { if (!inside && WasInside(data, i)) data.triggerLists.Add(Exit, i); });
    if (actions[Exit] == Kill)
        each([&](uint32_t i, bool inside) { if (!inside && WasInside(data, i)) ages[i] = KilledAge; });
    // Must come after the Enter and Exit passes, which compare the new state with the old bits.
    // Written earlier, the bits would equal the new state and no particle would seem to enter or
    // leave.
    if (NeedsHistory())
        each([&](uint32_t i, bool inside) {
            if (i < data.triggerStateBits.BitCount())
                data.triggerStateBits.BitAt(i) = inside;
        });
    // Enter Kill kills every particle inside, whether it just entered or not.
    if (actions[Inside] == Kill || actions[Enter] == Kill)
        each([&](uint32_t i, bool inside) { if (inside) ages[i] = KilledAge; });
    if (actions[Outside] == Kill)
        each([&](uint32_t i, bool inside) { if (!inside) ages[i] = KilledAge; });
}

void ParticleTrigger::Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data,
                             uint32_t start, float step) const
{
    // The Inside and Outside lists describe a single test, so they are emptied even when the
    // function returns early below. The Enter and Exit lists are not emptied here and keep what
    // earlier calls added.
    data.triggerLists.ClearKind(Inside);
    data.triggerLists.ClearKind(Outside);
    const uint32_t count = data.ParticleCount();
    if (start >= count ||
        std::all_of(actions, actions + KindCount, [](int32_t action) { return action == Ignore; }))
        return;
    // Comes before any reading of the bits, as both ReleaseEveryone and ApplyEvents rely on the
    // history being present when an action needs it.
    data.SetTriggerStateBitsEnabled(NeedsHistory());

    Component* colliders3D[ColliderCount];
    const int32_t count3D = Collect3DColliders(colliders3D);
    Component* colliders2D[ColliderCount];
    int32_t count2D = 0;
    Physics2DInterface* physics2D = Get2DPhysicsInterface();
    if (physics2D != nullptr) {
        int32_t ids[ColliderCount];
        for (int32_t i = 0; i < ColliderCount; ++i)
            ids[i] = colliders[i].instanceId;
        // The lock covers just this call and is taken again for the test, so the 3D query and the
        // filling of the blocks do not hold up other users of the 2D world.
        const std::lock_guard<std::mutex> hold(ParticlePhysicsLocks::Physics2D());
        count2D = physics2D->ResolveTriggerColliders(ids, colliders2D, ColliderCount);
    }
    // The interface is fetched only when there is a 3D collider, so a non-null pointer below also
    // means count3D > 0.
    Physics3DQueryInterface* physics3D = count3D > 0 ? Get3DPhysicsQueryInterface() : nullptr;
    if (physics3D == nullptr && count2D == 0) {
        ReleaseEveryone(data);
        return;
    }

    const uint32_t n = count - start;
    const uint32_t groups = (n + 3) / 4;
    DynamicArray<TriggerQueryBlock> blocks(LabelTempThread);
    blocks.Resize(groups);
    FillBlocks(blocks.Data(), main, state, data, start, step);
    // Both tests work on the same blocks. FillBlocks zeroes `result` once, so the 2D test starts
    // from whatever the 3D test left there.
    if (physics3D != nullptr) {
        const std::lock_guard<std::mutex> hold(ParticlePhysicsLocks::Query3D());
        physics3D->CollideParticlesWithColliders(blocks.Data(), groups, colliders3D, count3D);
    }
    if (count2D > 0) {
        const std::lock_guard<std::mutex> hold(ParticlePhysicsLocks::Physics2D());
        physics2D->ParticleTriggerTest(blocks.Data(), groups, colliders2D, count2D);
    }

    DynamicArray<uint32_t> words(LabelTempThread);
    words.Resize(4 * groups);
    // Only bit 0 of a result is kept as the inside flag. Lane order is particle order, so word k
    // belongs to particle start + k and the padding words come last, beyond the `n` that
    // ApplyEvents reads.
    for (uint32_t j = 0; j < groups; ++j)
        for (int lane = 0; lane < 4; ++lane)
            words[4 * j + uint32_t(lane)] =
                (uint32_t(blocks[j].particleIndex[lane]) << 1) | (uint32_t(blocks[j].result[lane]) & 1u);
    ApplyEvents(data, words.Data(), n);
}
