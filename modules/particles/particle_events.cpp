/*
 * Turns the collisions and trigger indices recorded during an update into messages and script
 * records. Events hold object ids, not pointers, so SendMessages and GetForEntity look a target up
 * at the time of the call and cope with one that has gone. Both walk runs of equal target ids, so
 * Sort has to come after the last Add and before either of them. Trigger lists hold particle
 * indices, which are checked against the store's current count when read.
 */
#include "modules/particles/particle_events.h"

#include <algorithm>
#include <cstring>

#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system.h"

namespace {
// The entity of the object with the id, or null when either is gone.
Entity* TargetEntity(int32_t targetId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr ? map->Find(targetId) : nullptr;
    if (object == nullptr)
        return nullptr;
    // The target may be an entity itself or one of its components; an object of another kind
    // yields null.
    if (object->IsDerivedFrom(Entity::typeRecord))
        return static_cast<Entity*>(object);
    if (object->IsDerivedFrom(Component::typeRecord))
        return static_cast<Component*>(object)->GetEntity();
    return nullptr;
}
}  // namespace

void ParticleCollisionEvent::Make(ParticleCollisionEvent& event, const float (&intersection)[3],
                                  const float (&normal)[3], const float (&velocity)[3], int32_t colliderId,
                                  int32_t targetId)
{
    for (int i = 0; i < 3; ++i) {
        event.intersection[i] = intersection[i];
        event.normal[i] = normal[i];
        event.velocity[i] = velocity[i];
    }
    event.colliderId = colliderId;
    event.targetId = targetId;
}

void ParticleCollisionEvents::Sort()
{
    // std::sort is not stable, so events of one target end up adjacent but not necessarily in the
    // order they were added.
    std::sort(events.begin(), events.end(),
              [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) { return a.targetId < b.targetId; });
}

void ParticleCollisionEvents::SendMessages(ParticleSystem& system) const
{
    Entity* own = system.GetEntity();
    if (own == nullptr)
        return;
    // Starting at 0 skips events with target id 0 without a lookup. Sorted ids 0, 5, 5, 9 send one
    // message pair for 5 and one for 9, if both resolve.
    int32_t handled = 0;
    for (const ParticleCollisionEvent& event : events) {
        if (event.targetId == handled)
            continue;
        Entity* other = TargetEntity(event.targetId);
        // An id that does not resolve is not remembered: its next event tries again.
        if (other == nullptr)
            continue;
        handled = event.targetId;
        MessageData toOwn = MessageData::Pointer(&Entity::typeRecord, other);
        own->SendMessage(ParticleCollisionMessage, &toOwn);
        MessageData toOther = MessageData::Pointer(&Entity::typeRecord, own);
        other->SendMessage(ParticleCollisionMessage, &toOther);
    }
}

uint32_t ParticleCollisionEvents::GetForEntity(int32_t entityId, ScriptCollisionEvent* out, uint32_t max) const
{
    for (uint32_t i = 0; i < events.Size(); ++i) {
        Entity* target = TargetEntity(events[i].targetId);
        const bool matches = target != nullptr ? target->GetInstanceId() == entityId : entityId == 0;
        if (!matches)
            continue;
        uint32_t copied = 0;
        // The run ends where the target id changes or out is full: ids 5, 5, 5, 9 with 5 matching
        // and max 2 give two records.
        for (uint32_t j = i; j < events.Size() && copied < max && events[j].targetId == events[i].targetId; ++j) {
            const ParticleCollisionEvent& event = events[j];
            ScriptCollisionEvent& record = out[copied++];
            for (int k = 0; k < 3; ++k) {
                record.intersection[k] = event.intersection[k];
                record.normal[k] = event.normal[k];
                record.velocity[k] = event.velocity[k];
            }
            record.colliderId = event.colliderId;
        }
        return copied;
    }
    return 0;
}

void ParticleTriggerLists::Clear()
{
    for (DynamicArray<uint32_t>& list : lists)
        list.Resize(0);
}

uint32_t ParticleTriggerLists::GetParticles(uint32_t kind, const ParticleData& data, ParticleRecord* out,
                                            uint32_t max) const
{
    if (kind >= KindCount || out == nullptr)
        return 0;
    // The limit counts entries looked at, not records written: entries 3, 9, 4 with five live
    // particles and max 2 skip 9 and yield one record.
    const uint32_t n = std::min(lists[kind].Size(), max);
    const uint32_t live = data.ParticleCount();
    uint32_t written = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t particle = lists[kind][i];
        if (particle >= live)
            continue;
        written += data.GetParticles(out + written, 1, particle);
    }
    return written;
}
