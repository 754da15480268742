#pragma once
// The events of one update that outlive it: the collision events the collision module
// records (one per reported particle collision) and the four trigger lists of particle
// indices the trigger module fills. The update job writes them; after it, the main thread
// sends the messages and scripts read the lists until the next update empties them.
//
// Scripts receive an event's first 40 bytes (ScriptCollisionEvent); the target id is the
// object whose entity is told, and the sort key.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class Entity;
class ParticleData;
class ParticleSystem;
struct ParticleRecord;

struct ParticleCollisionEvent {
    float intersection[3];
    float normal[3];
    float velocity[3];
    int32_t colliderId;
    int32_t targetId;

    static void Make(ParticleCollisionEvent& event, const float (&intersection)[3], const float (&normal)[3],
                     const float (&velocity)[3], int32_t colliderId, int32_t targetId);
};
static_assert(sizeof(ParticleCollisionEvent) == 44, "eleven 32-bit words");

struct ScriptCollisionEvent {
    float intersection[3];
    float normal[3];
    float velocity[3];
    int32_t colliderId;
};
static_assert(sizeof(ScriptCollisionEvent) == 40, "ten 32-bit words");

class ParticleCollisionEvents {
public:
    uint32_t Count() const { return events.Size(); }
    void Add(const ParticleCollisionEvent& event) { events.PushBack(event); }
    const ParticleCollisionEvent& operator[](uint32_t i) const { return events[i]; }
    // By target id, ascending.
    void Sort();
    void Clear() { events.Resize(0); }
    // One message pair per target id whose object still has an entity: to the system's
    // entity with the other as argument, then the other way round. The list is sorted.
    void SendMessages(ParticleSystem& system) const;
    // The events of the first target whose entity has the id (an unresolved target matches
    // id 0) as script records, at most `max`; answers their number.
    uint32_t GetForEntity(int32_t entityId, ScriptCollisionEvent* out, uint32_t max) const;

private:
    DynamicArray<ParticleCollisionEvent> events{LabelCoreRecords};
};

class ParticleTriggerLists {
public:
    static constexpr uint32_t KindCount = 4;

    void Clear();
    // Empties one kind's list (a kind out of range is ignored).
    void ClearKind(uint32_t kind)
    {
        if (kind < KindCount)
            lists[kind].Resize(0);
    }
    uint32_t Count(uint32_t kind) const { return kind < KindCount ? lists[kind].Size() : 0u; }
    void Add(uint32_t kind, uint32_t particle)
    {
        if (kind < KindCount)
            lists[kind].PushBack(particle);
    }
    uint32_t Entry(uint32_t kind, uint32_t i) const { return lists[kind][i]; }
    // Records of the particles at the list's first min(count, max) entries; an entry outside
    // the store's count is skipped. Answers the records written.
    uint32_t GetParticles(uint32_t kind, const ParticleData& data, ParticleRecord* out, uint32_t max) const;

private:
    DynamicArray<uint32_t> lists[KindCount] = {DynamicArray<uint32_t>(LabelCoreRecords),
                                               DynamicArray<uint32_t>(LabelCoreRecords),
                                               DynamicArray<uint32_t>(LabelCoreRecords),
                                               DynamicArray<uint32_t>(LabelCoreRecords)};
};
