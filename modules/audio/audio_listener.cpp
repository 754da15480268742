/*
 * Keeps one listening entity in step with the audio engine. Enabling it lists it with the manager,
 * moves its filters' units into the effects group and pushes a first set of attributes; later
 * pushes come from the manager's frame or fixed-step call, whichever the update mode selects.
 * Velocity is derived from the position the previous push stored. The world-to-local matrix is
 * shared with other threads through a sequence counter instead of a lock.
 */
#include "modules/audio/audio_listener.h"

#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "modules/audio/audio_effect_units.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_filter_base.h"
#include "modules/audio/low_pass_filter.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// The vector divided by its length (in double precision), or the fallback when it is too short.
Vector3f NormalisedOrFallback(const Vector3f& v)
{
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // The negated comparison sends a NaN length to the fallback too. A zero vector also ends here,
    // before the division; (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
    if (!(float(length) > AudioListener::NormaliseThreshold))
        return Vector3f{AudioListener::FallbackDirection[0], AudioListener::FallbackDirection[1],
                        AudioListener::FallbackDirection[2]};
    return Vector3f{float(v.x / length), float(v.y / length), float(v.z / length)};
}

}  // namespace

namespace {

// A filter added to the listener's entity at run time goes into the effects group at once.
void ListenerComponentAdded(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}

void InitialiseListenerClass()
{
    MessageTable::Get().RegisterHandler(AudioListener::typeRecord, ComponentAddedMessage, &ListenerComponentAdded,
                                        nullptr);
}

}  // namespace

void AudioListener::RegisterClass()
{
    RegisterNativeClass<AudioListener, AudioComponentBase>("AudioListener", {.initialise = &InitialiseListenerClass});
}

void AudioListener::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AudioListener>::routines);
}

AudioListener::AudioListener(MemoryLabel label, CreateMode mode) : AudioComponentBase(label, mode)
{
    // The list keeps owners as void pointers and the manager casts them back to AudioListener, so
    // exactly that type must be stored.
    managerNode.owner = this;
}

AudioListener::~AudioListener() { managerNode.Unlink(); }

Vector3f AudioListener::GetWorldPosition() const
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f{0.0f, 0.0f, 0.0f};
}

void AudioListener::AddToManager()
{
    // Taken before the first push so that its velocity is zero; otherwise a listener enabled at x
    // = 100 would seem to have jumped there from its old position.
    lastPosition = GetWorldPosition();
    if (AudioManager* manager = AudioManager::Get())
        manager->AddListener(*this);
    ApplyFilters();
    UpdateListener();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = AudioManager::Get())
        manager->RemoveListener(*this);
}

void AudioListener::FrameUpdate()
{
    // Zero means not yet chosen; the first update of either kind settles the mode, which is then
    // kept. Only one of FrameUpdate and FixedUpdate pushes after that, so steps of the two kinds
    // do not mix.
    if (updateMode == 0)
        updateMode = AudioManager::GetUpdateMode(GetEntity());
    if (updateMode == 2)
        UpdateListener();
}

void AudioListener::FixedUpdate()
{
    if (updateMode == 0)
        updateMode = AudioManager::GetUpdateMode(GetEntity());
    if (updateMode == 1)
        UpdateListener();
}

// Expects a single writer: the counter goes from 4 to 5 while the elements change and to 6 when
// they are complete. The element stores are atomic because a reader may load them meanwhile.
void AudioListener::StoreWorldToLocal(const Matrix4x4f& matrix)
{
    // A writer makes the sequence odd while it writes; readers retry on an odd or changed one.
    matrixSequence.fetch_add(1, std::memory_order_acq_rel);
    for (int32_t index = 0; index < 16; ++index)
        std::atomic_ref<float>(worldToLocal[index]).store(matrix.data[index], std::memory_order_relaxed);
    matrixSequence.fetch_add(1, std::memory_order_release);
}

Matrix4x4f AudioListener::ReadWorldToLocal() const
{
    Matrix4x4f copy;
    for (;;) {
        const uint32_t before = matrixSequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        // Acquire loads keep the sequence's second read after them, as a fence would; the thread
        // sanitizer understands these and not a fence.
        for (int32_t index = 0; index < 16; ++index)
            copy.data[index] =
                std::atomic_ref<float>(const_cast<float&>(worldToLocal[index])).load(std::memory_order_acquire);
        // A copy begun at 4 is kept only if the counter is still 4; a store in between leaves 5 or
        // 6 and the copy is taken again. The writer never waits for readers.
        if (matrixSequence.load(std::memory_order_relaxed) == before)
            return copy;
    }
}

void AudioListener::UpdateListener()
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    StoreWorldToLocal(transform->GetWorldToLocalMatrix());
    const TimeManager* time = TimeManager::Get();
    const double inverse = time != nullptr ? double(time->GetActiveSet().inverseDelta) : 0.0;
    // Moving 0.5 along x with an inverse delta of 50 gives a velocity of 25. Without a time
    // manager the factor is 0, and so is the velocity.
    velocity = Vector3f{float(float(double(position.x) - double(lastPosition.x)) * inverse),
                        float(float(double(position.y) - double(lastPosition.y)) * inverse),
                        float(float(double(position.z) - double(lastPosition.z)) * inverse)};
    const Quaternionf rotation = transform->GetRotation();
    const Vector3f forward =
        NormalisedOrFallback(Quaternionf::RotateVector(rotation, Vector3f{0.0f, 0.0f, AudioManager::UnitLevel}));
    const Vector3f up =
        NormalisedOrFallback(Quaternionf::RotateVector(rotation, Vector3f{0.0f, AudioManager::UnitLevel, 0.0f}));
    const float at[3] = {position.x, position.y, position.z};
    const float moving[3] = {velocity.x, velocity.y, velocity.z};
    const float ahead[3] = {forward.x, forward.y, forward.z};
    const float above[3] = {up.x, up.y, up.z};
    if (AudioManager* manager = AudioManager::Get())
        manager->SetListenerAttributes(at, moving, above, ahead);
    // Replaced only after the velocity has been computed from the old value.
    lastPosition = position;
    // The listener hears its low-pass at distance 0: the curve's first key.
    LowPassFilter* lowPass = nullptr;
    AudioFilterBase::ForEachOnEntity(entity, [&](AudioFilterBase& filter) {
        if (lowPass == nullptr && filter.IsDerivedFrom(LowPassFilter::typeRecord))
            lowPass = static_cast<LowPassFilter*>(&filter);
    });
    if (lowPass != nullptr)
        lowPass->ApplyCutoff(lowPass->GetCutoffFrequency());
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = AudioManager::Get();
    if (manager == nullptr || manager->GetEffectsGroup() == nullptr)
        return;
    // Each unit is taken out before it is added, so a repeated call does not add a unit on top of
    // its earlier place. A failed removal is reported and the add is still tried.
    ForEachEffectUnit(GetEntity(), true, [&](AudioEngine::Unit& unit, ScriptFilterUnit*) {
        if (const int32_t result = unit.Remove(); result != AudioEngine::Result::Ok)
            ReportAt(AudioErrorString(result), ReportMode::Error);
        if (const int32_t result = manager->GetEffectsGroup()->AddUnit(&unit, nullptr); result != AudioEngine::Result::Ok)
            ReportAt(AudioErrorString(result), ReportMode::Error);
    });
}
