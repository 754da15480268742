// The parent's side of sub-emission: one context per child prepared before the update job,
// the record array sized for what the job may append, and after the job the records spawned
// into the children, each new particle caught up to the present.

#include <algorithm>
#include <cmath>
#include <new>

#include "core/memory/memory_manager.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/sub_emission.h"
#include "modules/particles/sub_emission_plan.h"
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

// The live child a record spawns into: null for a record without a count or without a live
// child at its context. children holds the live child of each context (null for none).
ParticleSystem* SubEmissionChild(const SubEmissionRecord& record, ParticleSystem* const* children, uint32_t childCount)
{
    if (record.count <= 0 || record.subEmitter < 0 || uint32_t(record.subEmitter) >= childCount)
        return nullptr;
    return children[record.subEmitter];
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
    const uint32_t records = state->subEmissionCount;
    if (records == 0 || state->subEmitterContextCount == 0) {
        state->subEmissionCount = 0;
        return;
    }
    TimeManager* timeManager = TimeManager::Get();
    const float fixedDelta = timeManager != nullptr ? timeManager->GetFixedDeltaTime() : 0.0f;
    const double now = timeManager != nullptr ? timeManager->GetFrameTime() : 0.0;
    const SubEmissionRecord* all = state->subEmissions;
    const uint32_t contextCount = state->subEmitterContextCount;
    auto* children = static_cast<ParticleSystem**>(
        MemAlloc(sizeof(ParticleSystem*) * contextCount, alignof(ParticleSystem*), LabelTempThread, 0, __FILE__, __LINE__));
    for (uint32_t c = 0; c < contextCount; ++c)
        children[c] = LiveChild(state->subEmitterContexts[c]);
    // Each child's store grows once for all of its records: a reserve per record would grow
    // it by a capacity step at a time and copy every stream again each time.
    for (uint32_t c = 0; c < contextCount; ++c) {
        uint64_t incoming = 0;
        for (uint32_t r = 0; r < records; ++r)
            if (all[r].subEmitter == int32_t(c) && all[r].count > 0)
                incoming += uint64_t(all[r].count) + 3u;
        ParticleSystem* child = incoming > 0 ? children[c] : nullptr;
        if (child == nullptr)
            continue;
        const uint64_t wanted = std::min<uint64_t>(uint64_t(child->data->ParticleCount()) + incoming + 4u,
                                                   uint64_t(std::max(child->initial->maxParticleCount, 0)) + 8u);
        child->data->Reserve(uint32_t(std::min<uint64_t>(wanted, 0xFFFFFF00u)));
    }
    // Consecutive records into one child form a run while none needs catch-up steps and all
    // of their particles fit under the child's maximum; the others spawn one by one.
    const auto catchesUp = [&](const SubEmissionRecord& record) {
        return fixedDelta > kSubEmissionEpsilon && record.progress >= fixedDelta;
    };
    // A catch-up step can fire records into this same list (a system that is its own child):
    // they spawn in a further pass of this frame.
    for (uint32_t first = 0; first < state->subEmissionCount;) {
        const uint32_t last = state->subEmissionCount;
        for (uint32_t r = first; r < last;) {
            ParticleSystem* child = SubEmissionChild(all[r], children, contextCount);
            if (child == nullptr) {
                ++r;
                continue;
            }
            // The child's own post-update may already have let its shape's mesh go.
            if (child->shape.IsEnabled())
                child->shape.PrepareEmission(child->state->worldToLocal);
            const uint64_t room = uint64_t(std::max(child->initial->maxParticleCount, 0));
            uint64_t total = child->data->ParticleCount();
            uint32_t end = r;
            for (; end < last; ++end) {
                if (SubEmissionChild(all[end], children, contextCount) != child || catchesUp(all[end]) ||
                    total + uint64_t(all[end].count) > room)
                    break;
                total += uint64_t(all[end].count);
            }
            // A record that catches up, or one the child has no room to batch, spawns alone.
            if (end == r) {
                SubEmissionPlan plan;
                PlanSubEmissions(all + r, 1, *child, &plan);
                child->SpawnPlannedRecord(all[r], plan, fixedDelta, now);
                ++r;
                continue;
            }
            child->SpawnRecordRun(all + r, end - r, now);
            r = end;
        }
        first = last;
    }
    // Every live child's jobs are done by now, so letting the mesh go cannot cut a pass short.
    for (uint32_t c = 0; c < contextCount; ++c)
        if (children[c] != nullptr)
            children[c]->shape.EndEmission();
    MemFree(children, LabelTempThread);
    state->subEmissionCount = 0;
}
