#include "modules/audio/audio_listener.h"

#include <cmath>
#include <cstring>

#include "objects/entity.h"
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
    if (!(float(length) > AudioListener::NormaliseThreshold))
        return Vector3f{AudioListener::FallbackDirection[0], AudioListener::FallbackDirection[1],
                        AudioListener::FallbackDirection[2]};
    return Vector3f{float(v.x / length), float(v.y / length), float(v.z / length)};
}

}  // namespace

void AudioListener::RegisterClass() { RegisterNativeClass<AudioListener, AudioComponentBase>("AudioListener"); }

void AudioListener::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AudioListener>::routines);
}

AudioListener::AudioListener(MemoryLabel label, CreateMode mode) : AudioComponentBase(label, mode)
{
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
    lastPosition = GetWorldPosition();
    if (AudioManager* manager = AudioManager::Get())
        manager->AddListener(*this);
    UpdateListener();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = AudioManager::Get())
        manager->RemoveListener(*this);
}

void AudioListener::FrameUpdate()
{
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
    lastPosition = position;
}
