// After each update: the collision events and trigger lists reach the entities involved as
// messages, and scripts read and write the lists until the next update.

#include <algorithm>
#include <xmmintrin.h>

#include "core/log/report.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_system.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/native_object.h"

namespace {
// Inside particle callbacks an object may not be destroyed at once.
constexpr uint32_t ParticleCallbackGuard = 1u;
}  // namespace

void ParticleSystem::DispatchEvents()
{
    const uint32_t saved = GetCallbackGuardFlags();
    SetCallbackGuardFlags(saved | ParticleCallbackGuard);
    if (collision->IsEnabled() && collision->sendCollisionEvents != 0)
        data->collisionEvents.SendMessages(*this);
    if (trigger->IsEnabled())
        SendTriggerMessage();
    data->triggerLists.Clear();
    SetCallbackGuardFlags(saved);
}

void ParticleSystem::SendTriggerMessage()
{
    if (Entity* entity = GetEntity())
        entity->SendMessage(ParticleTriggerMessage, nullptr);
    // A script may have aged particles far past their end: the next update sees them dead
    // without the fraction growing further.
    float* ages = data->ageFraction.Floats();
    const __m128 maximum = _mm_set1_ps(kTriggerAgeMaximum);
    const uint32_t count = data->ParticleCount();
    for (uint32_t at = 0; at < count; at += 4)
        _mm_store_ps(ages + at, _mm_min_ps(_mm_load_ps(ages + at), maximum));
}

uint32_t ParticleSystem::GetCollisionEventCount() const { return data->collisionEvents.Count(); }

uint32_t ParticleSystem::GetTriggerParticleCount(uint32_t kind) const
{
    return trigger->ScriptsRead(kind) ? data->triggerLists.Count(kind) : 0u;
}

uint32_t ParticleSystem::GetTriggerParticles(uint32_t kind, ParticleRecord* out, uint32_t max) const
{
    if (!trigger->ScriptsRead(kind))
        return 0;
    return data->triggerLists.GetParticles(kind, *data, out, max);
}

bool ParticleSystem::SetTriggerParticles(uint32_t kind, const ParticleRecord* records, uint32_t first, uint32_t n)
{
    if (kind >= ParticleTriggerLists::KindCount || (records == nullptr && n > 0))
        return false;
    if (!data->hasRotationAxis)
        data->EnableRotationAxis();
    data->SetSubEmitterStreamCount(ParticleData::MaxSubEmitterStreams);
    const bool triggerBits = data->hasTriggerStateBits;
    data->hasTriggerStateBits = false;
    const ParticleTriggerLists& lists = data->triggerLists;
    bool written = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t entry = uint64_t(first) + i;
        if (entry >= lists.Count(kind)) {
            ReportAt("Particle trigger records were written past the end of the trigger list", ReportMode::Error,
                     GetInstanceId());
            written = false;
            break;
        }
        const uint32_t particle = lists.Entry(kind, uint32_t(entry));
        // An entry the store no longer holds is skipped.
        if (particle < data->ParticleCount())
            data->SetParticles(records + i, 1, particle);
    }
    data->hasTriggerStateBits = triggerBits;
    return written;
}
