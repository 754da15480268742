/*
 * Keeps the list of child emitters and turns it into what emission needs. The editing methods work
 * on stored entries, which hold just an id and may name a child that is gone. CollectResolved
 * looks the children up and fills a temporary list sorted by kind, without duplicates. EmitBirth
 * doesn't read the entries: it runs on the contexts and counts already placed in the system state,
 * and spawns for each parent particle inside a child's active window.
 */
#include "modules/particles/modules/sub_emitter_module.h"

#include <algorithm>
#include <cmath>

#include "core/memory/memory_manager.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/sub_emission.h"
#include "modules/particles/particle_system.h"
#include "objects/entity.h"

namespace {
// The stored kind is a plain integer and may lie outside the enum. Folding every other value into
// 2 keeps the result a valid index into kindCounts; a stored 7 counts as death.
uint32_t KindIndex(int32_t kind)
{
    return kind == int32_t(SubEmitterKind::Birth)       ? 0u
           : kind == int32_t(SubEmitterKind::Collision) ? 1u
                                                        : 2u;
}

// Null unless the id names a live particle system on an active entity. The type check must come
// before the cast, since an id alone doesn't tell what kind of object it names.
ParticleSystem* ResolveChild(const SubEmitterEntry& entry)
{
    NativeObject* object = entry.emitter.Dereference();
    if (object == nullptr || !object->IsDerivedFrom(ParticleSystem::typeRecord))
        return nullptr;
    ParticleSystem* system = static_cast<ParticleSystem*>(object);
    Entity* entity = system->GetEntity();
    return entity != nullptr && entity->IsActive() ? system : nullptr;
}
}  // namespace

SubEmitterChildList::~SubEmitterChildList()
{
    // The inline array is part of the list and must not be freed; a heap buffer goes back under
    // the label Allocate took it with.
    if (UsesHeap())
        MemFree(children, LabelTempThread);
}

// Call it on a list that still uses its inline array. Up to InlineCapacity nothing is allocated.
void SubEmitterChildList::Allocate(uint32_t capacity)
{
    if (capacity <= InlineCapacity)
        return;
    children = static_cast<ResolvedSubEmitter*>(
        MemAlloc(sizeof(ResolvedSubEmitter) * capacity, alignof(ResolvedSubEmitter), LabelTempThread, 0, __FILE__, __LINE__));
}

// Sums the counts of the kinds before this one: with counts {2, 1, 3}, death starts at 3.
uint32_t SubEmitterChildList::KindStart(SubEmitterKind kind) const
{
    uint32_t start = 0;
    for (uint32_t k = 0; k < uint32_t(kind); ++k)
        start += kindCounts[k];
    return start;
}

ParticleSubEmitters::ParticleSubEmitters(const ParticleSubEmitters& other) : ParticleModule(other)
{
    // The entries are copied one by one into this module's own array, which was set up with its
    // own label.
    entries.Resize(other.entries.Size());
    for (uint32_t i = 0; i < other.entries.Size(); ++i)
        entries[i] = other.entries[i];
}

ParticleSubEmitters& ParticleSubEmitters::operator=(const ParticleSubEmitters& other)
{
    if (this == &other)
        return *this;
    ParticleModule::operator=(other);
    entries.Resize(other.entries.Size());
    for (uint32_t i = 0; i < other.entries.Size(); ++i)
        entries[i] = other.entries[i];
    return *this;
}

void ParticleSubEmitters::Reset()
{
    enabled = 0;
    // Taken by value before the resize, so it doesn't depend on the array's storage. During
    // construction the list is still empty and the zero entry is used.
    const SubEmitterEntry first = entries.Size() != 0 ? entries[0] : SubEmitterEntry{ObjectRef{}, 0, 0};
    entries.Resize(1);
    entries[0] = first;
}

uint32_t ParticleSubEmitters::GetCount() const
{
    // Just a lone entry is tested. Two entries that both fail to resolve still count as 2.
    if (entries.Size() == 1 && entries[0].emitter.Dereference() == nullptr)
        return 0;
    return entries.Size();
}

int32_t ParticleSubEmitters::GetOfKind(int32_t kind, uint32_t n) const
{
    uint32_t seen = 0;
    // The short-circuit makes seen advance on matching entries alone. With birth, death, birth,
    // all naming an emitter, kind 0 and n 1 give the third entry.
    for (const SubEmitterEntry& entry : entries)
        if (entry.kind == kind && entry.emitter.instanceId != 0 && seen++ == n)
            return entry.emitter.instanceId;
    return 0;
}

SubEmitterEntry& ParticleSubEmitters::SetOfKind(int32_t kind, uint32_t n, int32_t emitter)
{
    uint32_t seen = 0;
    for (SubEmitterEntry& entry : entries)
        if (entry.kind == kind && entry.emitter.instanceId != 0 && seen++ == n) {
            // An emitter of 0 leaves the entry in the list, but later searches by kind pass over
            // it.
            entry.emitter.instanceId = emitter;
            return entry;
        }
    entries.PushBack(SubEmitterEntry{ObjectRef{emitter}, kind, 0});
    return entries[entries.Size() - 1];
}

void ParticleSubEmitters::Add(const NativeObject* emitterObject, int32_t kind, int32_t inherit)
{
    // A lone entry whose child has been destroyed is replaced as well, together with its kind and
    // inherit flags.
    if (entries.Size() == 1 && entries[0].emitter.Dereference() == nullptr)
        entries.Resize(0);
    const int32_t id = emitterObject != nullptr ? emitterObject->GetInstanceId() : 0;
    entries.PushBack(SubEmitterEntry{ObjectRef{id}, kind, inherit});
}

bool ParticleSubEmitters::RemoveAt(uint32_t index)
{
    if (index >= entries.Size())
        return false;
    for (uint32_t i = index + 1; i < entries.Size(); ++i)
        entries[i - 1] = entries[i];
    entries.Resize(entries.Size() - 1);
    return true;
}

uint32_t ParticleSubEmitters::CollectResolved(SubEmitterChildList& out) const
{
    // Each entry yields at most one child, so this capacity lets the loop below write without a
    // bounds check.
    out.Allocate(entries.Size());
    out.count = 0;
    for (uint32_t& kindCount : out.kindCounts)
        kindCount = 0;
    for (const SubEmitterEntry& entry : entries) {
        ParticleSystem* system = ResolveChild(entry);
        if (system != nullptr)
            out.children[out.count++] = ResolvedSubEmitter{system, uint32_t(entry.inherit), KindIndex(entry.kind)};
    }
    // Sorting by kind and then id makes the kinds contiguous, as KindStart needs, and puts
    // repeated children side by side.
    std::sort(out.children, out.children + out.count, [](const ResolvedSubEmitter& a, const ResolvedSubEmitter& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.system->GetInstanceId() < b.system->GetInstanceId();
    });
    uint32_t kept = 0;
    for (uint32_t i = 0; i < out.count; ++i) {
        const ResolvedSubEmitter& child = out.children[i];
        // Comparing with the last kept child is enough after the sort. Birth A, birth A, death A
        // keeps two children with counts {1, 0, 1}. The list is compacted in place, as kept never
        // passes i.
        if (kept > 0 && out.children[kept - 1].kind == child.kind && out.children[kept - 1].system == child.system)
            continue;
        out.children[kept++] = child;
        ++out.kindCounts[child.kind];
    }
    out.count = kept;
    return kept;
}

void ParticleSubEmitters::EmitBirth(const MainModule& main, ParticleSystemState& state, ParticleData& data,
                                   uint32_t start, uint32_t end, const float (&steps)[4]) const
{
    const uint32_t births = state.subEmitterKindCounts[SubEmission::Birth];
    if (start == end || births == 0 || state.subEmitterContexts == nullptr)
        return;
    const float* ages = data.ageFraction.Floats();
    const float* inverseLifetimes = data.inverseStartLifetime.Floats();
    // Every birth child of a step starts from the same seed (the system's emission seed).
    const uint32_t seed = state.emissionState.random.x;
    for (uint32_t b = 0; b < births; ++b) {
        const SubEmitterContext& context = state.subEmitterContexts[b];
        const float delay = context.words[SubEmitterContext::ChildStartDelay];
        const float activeDuration = context.words[SubEmitterContext::ChildEmissionEnd];
        const float rate =
            float(double(context.emission.rateOverTime.scalar) + double(context.emission.rateOverDistance.scalar));
        // Children beyond the stream count have no stored accumulator, and theirs is derived from
        // the age instead.
        float* carried = b < data.subEmitterStreamCount ? data.subEmitterStreams[b].Floats() : nullptr;
        // Starts at the group boundary so that lane matches its entry in steps. From 6 below 9,
        // the groups at 4 and 8 handle particles 6, 7 and 8 with steps 2, 3 and 0.
        for (uint32_t at = start & ~3u; at < end; at += 4) {
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const uint32_t parent = at + lane;
                if (parent < start || parent >= end)
                    continue;
                // Dividing by the inverse lifetime turns the age fraction back into time, counted
                // from the end of the child's start delay.
                const float age = ages[parent] * kParticleInverseEndOfLife / inverseLifetimes[parent] - delay;
                // The window includes its lower bound and excludes activeDuration. The negated
                // test also skips a NaN age.
                if (!(ActiveAgeLowerBound <= age) || activeDuration <= age)
                    continue;
                const float scaled = age * rate;
                EmissionState emission;
                emission.Reset(seed);
                // Without a stream the accumulator is the fractional part of age times rate: age
                // 0.75 at rate 3 gives 2.25, so 0.25.
                emission.accumulator = carried != nullptr ? carried[parent] : scaled - std::floor(scaled);
                SubEmission::Spawn(emission, main, state, data, SubEmission::Birth, b, parent, age, steps[lane],
                                   activeDuration);
                // The emission state is rebuilt for each parent, so the accumulator has to be
                // stored here to last until the next step.
                if (carried != nullptr)
                    carried[parent] = emission.accumulator;
            }
        }
    }
}
