/*
 * Turns the state of one parent particle into records that tell a child system where and how much
 * to emit. Init readies a child and its context, Spawn picks the context by kind and number and
 * appends records, and KillWithDeathEmitters spawns for the dying particle before removing it. The
 * random state passed in advances as counts are drawn, so the order of the calls affects the
 * results.
 */
#include "modules/particles/sub_emission.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system.h"

namespace {
// An integer in [minimum, end) from the scalar generator; minimum when the range is empty.
int32_t RangeInt(EmissionState& state, int32_t minimum, int32_t end)
{
    // Returning here also keeps the modulo below from dividing by zero, and draws nothing from the
    // generator.
    if (end <= minimum)
        return minimum;
    // The difference is taken in 64 bits because it can exceed int32_t: from -2000000000 to
    // 2000000000 it is 4000000000, which still fits uint32_t.
    const uint32_t range = uint32_t(int64_t(end) - int64_t(minimum));
    return int32_t(int64_t(minimum) + int64_t(state.Next() % range));
}

bool Append(ParticleSystemState& state, const SubEmissionRecord& record)
{
    // After FreeSubEmitters count and capacity are both 0, so this test also refuses to write
    // through the null array.
    if (state.subEmissionCount >= state.subEmissionCapacity)
        return false;
    state.subEmissions[state.subEmissionCount++] = record;
    return true;
}
}  // namespace

void SubEmitterContext::Init(ParticleSystem& childSystem, int32_t flags)
{
    emission = childSystem.emission;
    ParticleSystemState& childState = childSystem.GetState();
    // These flags change the child's own state, not just the context, and FreeSubEmitters does not
    // clear them.
    childState.emissionStopped = true;
    childState.proceduralSuspended = true;
    childState.isSubEmitterChild = true;
    child = &childSystem;
    childId = childSystem.GetInstanceId();
    inheritFlags = flags;
}

void ParticleSystemState::FreeSubEmitters()
{
    // MemFree only releases the memory, so each context's destructor has to run first.
    for (uint32_t i = 0; i < subEmitterContextCount; ++i)
        subEmitterContexts[i].~SubEmitterContext();
    if (subEmitterContexts != nullptr)
        MemFree(subEmitterContexts, LabelTempThread);
    if (subEmissions != nullptr)
        MemFree(subEmissions, LabelTempThread);
    // Clearing the pointers and counts makes a second call harmless and leaves no stale index base
    // for Spawn.
    subEmitterContexts = nullptr;
    subEmitterContextCount = 0;
    for (uint32_t& count : subEmitterKindCounts)
        count = 0;
    subEmissions = nullptr;
    subEmissionCount = 0;
    subEmissionCapacity = 0;
}

void SubEmission::Spawn(EmissionState& emissionState, const MainModule& main, ParticleSystemState& state,
                        const ParticleData& data, Kind kind, uint32_t number, uint32_t parent, float time, float step,
                        float duration)
{
    SubEmissionRecord record{};
    float position[3];
    float velocity[3];
    for (int axis = 0; axis < 3; ++axis) {
        position[axis] = data.position[axis].Floats()[parent];
        velocity[axis] = data.velocity[axis].Floats()[parent] + data.animatedVelocity[axis].Floats()[parent];
    }
    // Particles simulated in local space are moved to world space. The position takes the matrix's
    // translation column; the velocity is a direction and must not.
    if (!main.IsWorldSpace()) {
        const Matrix4x4f& m = state.localToWorld;
        for (int row = 0; row < 3; ++row) {
            record.position[row] =
                m.Get(row, 0) * position[0] + m.Get(row, 1) * position[1] + m.Get(row, 2) * position[2] + m.Get(row, 3);
            record.velocity[row] = m.Get(row, 0) * velocity[0] + m.Get(row, 1) * velocity[1] + m.Get(row, 2) * velocity[2];
        }
    } else {
        for (int axis = 0; axis < 3; ++axis) {
            record.position[axis] = position[axis];
            record.velocity[axis] = velocity[axis];
        }
    }
    // Contexts lie in one array ordered by kind, so the counts of the earlier kinds are added.
    // With 2 birth and 1 collision contexts, death number 0 is at index 3. The number must be
    // below its kind's count, as nothing checks it here.
    uint32_t index = number;
    if (kind >= Collision)
        index += state.subEmitterKindCounts[Birth];
    if (kind == Death)
        index += state.subEmitterKindCounts[Collision];
    const SubEmitterContext& context = state.subEmitterContexts[index];
    const uint32_t flags = uint32_t(context.inheritFlags);

    record.color = (flags & InheritColor) != 0 ? data.color.Words()[parent] : 0xFFFFFFFFu;
    for (int axis = 0; axis < 3; ++axis) {
        // Without separate axis sizes only axis 0 is read, and it fills all three.
        const int sizeAxis = data.hasSize3D ? axis : 0;
        record.size[axis] = (flags & InheritSize) != 0 ? data.size[sizeAxis].Floats()[parent] : 1.0f;
        const int rotationAxis = data.hasRotation3D ? axis : 2;
        record.rotation[axis] = (flags & InheritRotation) != 0 ? data.rotation[rotationAxis].Floats()[parent] : 0.0f;
        record.rotationAxis[axis] =
            (flags & InheritRotation) != 0 && data.hasRotationAxis ? data.rotationAxis[axis].Floats()[parent] : 0.0f;
    }
    record.subEmitter = int32_t(index);
    record.step = step;
    record.time = time;
    record.progress = 0.0f;

    if (kind == Collision || kind == Death) {
        if (context.emission.burstCount == 0)
            return;
        // RangeInt excludes its end, so 1 is added to make the maximum reachable: a burst of 3 to
        // 5 yields 3, 4 or 5.
        const int32_t count =
            RangeInt(emissionState, context.emission.burstMinCount[0], context.emission.burstMaxCount[0] + 1);
        if (count == 0)
            return;
        record.count = count;
        record.rateCount = 0;
        // The state is copied after the draw, so the record carries on from where the count left
        // it.
        record.emissionState = emissionState;
        Append(state, record);
        return;
    }
    // The context's own copy of the child's settings: evaluating it touches no shared state
    // beyond the emission state passed in.
    EmissionModule& emission = const_cast<EmissionModule&>(context.emission);
    // The distance uses the world-space velocity computed above. This runs before the emission by
    // time on the same random state, so swapping the two would change the draws.
    const uint32_t byDistance = emission.ComputeDistanceEmission(emissionState, record.velocity, time, step, duration);
    if (byDistance > 0) {
        record.count = int32_t(byDistance);
        record.rateCount = int32_t(byDistance);
        record.emissionState = emissionState;
        Append(state, record);
    }
    // The interval must not start before 0: at time 0.01 with step 0.03 it is [0, 0.01].
    const float t0 = time - step > 0.0f ? time - step : 0.0f;
    uint32_t rateCount = 0;
    const uint32_t byTime = emission.ComputeEmission(emissionState, rateCount, t0, time, duration);
    if (byTime > 0) {
        // The record is reused: only the counts and the emission state are replaced, the inherited
        // values stay.
        record.count = int32_t(byTime);
        record.rateCount = int32_t(rateCount);
        record.emissionState = emissionState;
        Append(state, record);
    }
}

void SubEmission::KillWithDeathEmitters(const MainModule& main, ParticleSystemState& state, ParticleData& data,
                                        uint32_t parent, uint32_t& count)
{
    const uint32_t deaths = state.subEmitterKindCounts[Death];
    for (uint32_t i = 0; i < deaths; ++i) {
        EmissionState emission;
        // The state's random value is read but not advanced, so every death emitter of this
        // particle starts from the same one.
        emission.Reset(state.emissionState.random.x);
        Spawn(emission, main, state, data, Death, i, parent, kDeathSpawnTime, kDeathSpawnStep, 1.0f);
    }
    // This must follow the spawns, which still read the parent's data. With parent 2 and count 5,
    // particle 4 moves into slot 2 and count becomes 4, so a caller walking the particles has to
    // visit slot 2 again. The count must be at least 1 on entry.
    data.CopyParticle(parent, count - 1);
    --count;
}
