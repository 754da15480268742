// The parent's side of sub-emission: one context per child prepared before the update job,
// the record array sized for what the job may append, and after the job the records spawned
// into the children, each new particle caught up to the present.

#include <algorithm>
#include <cmath>
#include <new>
#include <xmmintrin.h>

#include "core/memory/memory_manager.h"
#include "math/matrix3x3.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/sub_emission.h"
#include "objects/entity.h"
#include "objects/object_ref.h"
#include "runtime/time_manager.h"

namespace {
// At most this many records per system and frame.
constexpr uint32_t MaxSubEmissionRecords = 1024;
// Records the estimate adds beyond the particles it counted.
constexpr uint32_t RecordEstimateSlack = 5;

ParticleSystem* LiveChild(const SubEmitterContext& context)
{
    NativeObject* object = ObjectRef::Dereference(context.childId);
    return object == context.child ? context.child : nullptr;
}
}  // namespace

uint32_t ParticleSystem::PrepareSubEmitterContexts()
{
    state->FreeSubEmitters();
    SubEmitterChildList children;
    subEmitters->CollectResolved(children);
    const uint32_t n = children.Count();
    if (n == 0)
        return 0;
    auto* contexts = static_cast<SubEmitterContext*>(
        MemAlloc(sizeof(SubEmitterContext) * n, alignof(SubEmitterContext), LabelTempThread, 0, __FILE__, __LINE__));
    for (uint32_t i = 0; i < n; ++i)
        new (&contexts[i]) SubEmitterContext();
    state->subEmitterContexts = contexts;
    state->subEmitterContextCount = n;
    for (uint32_t kind = 0; kind < 3; ++kind)
        state->subEmitterKindCounts[kind] = children.KindCount(SubEmitterKind(kind));
    const uint32_t births = state->subEmitterKindCounts[SubEmission::Birth];
    for (uint32_t i = 0; i < n; ++i) {
        ParticleSystem& child = *children[i].system;
        SubEmitterContext& context = contexts[i];
        if (i < births) {
            context.words[SubEmitterContext::ChildLifetime] = child.initial->lifetime.scalar;
            context.words[SubEmitterContext::ChildStartDelay] = child.StartDelayValue();
            context.words[SubEmitterContext::ChildEmissionEnd] =
                child.main->looping != 0 ? kSubEmitterInfiniteTime : child.main->duration;
        }
        context.Init(child, int32_t(children[i].inherit));
    }
    return n;
}

uint32_t ParticleSystem::EstimateSubEmissionRecords(float dt, bool fixedStep, uint32_t children)
{
    EmissionState scratch;
    scratch.Reset(uint32_t(main->randomSeed));
    float s = ComputeSubStep(dt, fixedStep ? SimulateFixedStep : 0u) * main->simulationSpeed;
    if (!(s >= kSubEmissionEpsilon))
        return 0;
    const float duration = main->duration;
    const bool looping = main->looping != 0;
    uint64_t c = data->ParticleCount();
    uint64_t sum = 0;
    if (emission.IsEnabled() && dt >= s) {
        const Vector3f& v = state->emitterVelocity;
        const float velocity[3] = {v.x, v.y, v.z};
        float remaining = dt;
        float windowStart = state->time;
        while (remaining >= s) {
            remaining -= s;
            float windowEnd = state->time + (dt - remaining);
            float interval = s;
            if (looping) {
                windowEnd = std::fmod(windowEnd, duration);
            } else {
                windowEnd = std::fmin(windowEnd, duration);
                interval = windowEnd - windowStart;
            }
            c += emission.ComputeDistanceEmission(scratch, velocity, windowStart, interval, duration);
            uint32_t rateCount = 0;
            c += emission.ComputeEmission(scratch, rateCount, windowStart, windowEnd, duration);
            sum += c;
            windowStart = windowEnd;
            if (sum * children >= MaxSubEmissionRecords)
                break;
        }
    }
    return uint32_t(std::min<uint64_t>((sum + c + RecordEstimateSlack) * children, MaxSubEmissionRecords));
}

void ParticleSystem::SpawnSubEmissions()
{
    TimeManager* timeManager = TimeManager::Get();
    const float fixedDelta = timeManager != nullptr ? timeManager->GetFixedDeltaTime() : 0.0f;
    const double now = timeManager != nullptr ? timeManager->GetFrameTime() : 0.0;
    // Each child's store grows once for all of its records: a reserve per record would grow
    // it by a capacity step at a time and copy every stream again each time.
    for (uint32_t c = 0; c < state->subEmitterContextCount; ++c) {
        uint64_t incoming = 0;
        for (uint32_t r = 0; r < state->subEmissionCount; ++r)
            if (state->subEmissions[r].subEmitter == int32_t(c) && state->subEmissions[r].count > 0)
                incoming += uint64_t(state->subEmissions[r].count) + 3u;
        ParticleSystem* child = incoming > 0 ? LiveChild(state->subEmitterContexts[c]) : nullptr;
        if (child == nullptr)
            continue;
        const uint64_t wanted = std::min<uint64_t>(uint64_t(child->data->ParticleCount()) + incoming + 4u,
                                                   uint64_t(std::max(child->initial->maxParticleCount, 0)) + 8u);
        child->data->Reserve(uint32_t(std::min<uint64_t>(wanted, 0xFFFFFF00u)));
    }
    for (uint32_t r = 0; r < state->subEmissionCount; ++r) {
        const SubEmissionRecord& record = state->subEmissions[r];
        if (record.count <= 0 || record.subEmitter < 0 || uint32_t(record.subEmitter) >= state->subEmitterContextCount)
            continue;
        ParticleSystem* child = LiveChild(state->subEmitterContexts[record.subEmitter]);
        if (child == nullptr)
            continue;
        ParticleSystemState& childState = *child->state;

        // Spawn frame: the look rotation along the parent's velocity, turned by the child's
        // emitter rotation, at the parent's position.
        Vector3f v(record.velocity[0], record.velocity[1], record.velocity[2]);
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const Vector3f forward = length > kSubEmissionEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f axis(kSubEmissionFixedAxis[0], kSubEmissionFixedAxis[1], kSubEmissionFixedAxis[2]);
        const float b = std::fabs(forward.x * axis.x + forward.y * axis.y + forward.z * axis.z);
        const Vector3f defaultAxis(kParticleDefaultAxis[0], kParticleDefaultAxis[1], kParticleDefaultAxis[2]);
        const Vector3f up = defaultAxis * b + axis * (1.0f - b);
        Matrix3x3 look;
        if (!Matrix3x3::LookRotation(forward, up, look))
            look.SetIdentity();
        look.MultiplyAssign(childState.emitterRotation);
        Matrix4x4f placed = Matrix4x4f::FromMatrix3x3(look);
        placed.Get(0, 3) = record.position[0];
        placed.Get(1, 3) = record.position[1];
        placed.Get(2, 3) = record.position[2];
        Matrix4x4f frame = placed;
        if (!child->main->IsWorldSpace()) {
            Matrix4x4f::MultiplyAffine(childState.worldToLocal, placed, frame);
            const Matrix4x4f& m = childState.worldToLocal;
            v = Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                         m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                         m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
        }
        const float t1 = child->main->looping != 0 ? std::fmod(record.time, child->main->duration) : record.time;

        child->initial->SetParentValues(record.color, record.size, record.rotation, record.rotationAxis);
        uint32_t n = uint32_t(record.count);
        uint32_t realStart = 0;
        const uint32_t alignedStart = child->ReserveSpawn(n, realStart);
        // The spawn reads the child's emission state and emitter velocity: the record's stand
        // in for them while it runs.
        const EmissionState childEmission = childState.emissionState;
        const Vector3f childVelocity = childState.emitterVelocity;
        childState.emissionState = record.emissionState;
        childState.emitterVelocity = v;
        child->SpawnBatch(frame, alignedStart, record.step, t1, uint32_t(std::max(record.rateCount, 0)), 0.0f, n);
        childState.emissionState = childEmission;
        childState.emitterVelocity = childVelocity;
        child->initial->ResetParentValues();

        if (alignedStart == 0) {
            Entity* entity = child->GetEntity();
            if (entity != nullptr && entity->IsActive() && !childState.IsPlaying()) {
                childState.playState = ParticleSystemState::Playing;
                childState.emissionStopped = true;
                child->Register();
            }
            childState.emissionStopped = true;
            childState.stopTime = now;
        }
        // Catch-up to the present in fixed steps.
        if (fixedDelta > kSubEmissionEpsilon) {
            const float dt[4] = {fixedDelta, fixedDelta, fixedDelta, fixedDelta};
            for (float p = record.progress; p >= fixedDelta; p -= fixedDelta) {
                child->RunPass1(alignedStart, child->data->ParticleCount(), dt);
                child->Integrate(alignedStart, fixedDelta);
                child->RunPass2(alignedStart, fixedDelta);
            }
            n = child->data->ParticleCount() > alignedStart ? child->data->ParticleCount() - alignedStart : 0u;
        }
        child->FinishSpawn(alignedStart, realStart, n);
    }
    state->subEmissionCount = 0;
}
