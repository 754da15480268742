#include "modules/particles/modules/sub_emitter_module.h"

#include "core/memory/memory_manager.h"
#include "modules/particles/particle_system.h"
#include "objects/entity.h"

namespace {
uint32_t KindIndex(int32_t kind)
{
    return kind == int32_t(SubEmitterKind::Birth)       ? 0u
           : kind == int32_t(SubEmitterKind::Collision) ? 1u
                                                        : 2u;
}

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
    if (UsesHeap())
        MemFree(children, LabelTempThread);
}

void SubEmitterChildList::Allocate(uint32_t capacity)
{
    if (capacity <= InlineCapacity)
        return;
    children = static_cast<ResolvedSubEmitter*>(
        MemAlloc(sizeof(ResolvedSubEmitter) * capacity, alignof(ResolvedSubEmitter), LabelTempThread, 0, __FILE__, __LINE__));
}

uint32_t SubEmitterChildList::KindStart(SubEmitterKind kind) const
{
    uint32_t start = 0;
    for (uint32_t k = 0; k < uint32_t(kind); ++k)
        start += kindCounts[k];
    return start;
}

ParticleSubEmitters::ParticleSubEmitters(const ParticleSubEmitters& other) : ParticleModule(other)
{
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

uint32_t ParticleSubEmitters::CollectResolved(SubEmitterChildList& out) const
{
    out.Allocate(entries.Size());
    out.count = 0;
    for (uint32_t& kindCount : out.kindCounts)
        kindCount = 0;
    for (uint32_t kind = 0; kind < 3; ++kind) {
        for (const SubEmitterEntry& entry : entries) {
            if (KindIndex(entry.kind) != kind)
                continue;
            ParticleSystem* system = ResolveChild(entry);
            if (system == nullptr)
                continue;
            bool listed = false;
            for (uint32_t i = out.count - out.kindCounts[kind]; i < out.count && !listed; ++i)
                listed = out.children[i].system == system;
            if (listed)
                continue;
            out.children[out.count++] = ResolvedSubEmitter{system, uint32_t(entry.inherit)};
            ++out.kindCounts[kind];
        }
    }
    return out.count;
}
