#pragma once
// AudioListener (persistent id 81, base AudioComponentBase): the entity that hears. While it is
// enabled on an active entity it is in the audio manager's listener list; every update hands
// its entity's world position, velocity and orientation to the layer as listener 0 and keeps
// the world-to-local matrix for spatializers. The last listed listener is the one heard.
//
// Stored form: the EnabledComponent fields alone. Main thread; the matrix is read on the
// mixing thread through a sequence lock.

#include <atomic>
#include <cstdint>

#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_source.h"

class AudioListener final : public AudioComponentBase {
public:
    static constexpr int32_t PersistentId = 81;
    // Shorter forward or up vectors are replaced by the fallback direction.
    static constexpr float NormaliseThreshold = 1e-6f;
    static constexpr float FallbackDirection[3] = {0.0f, 0.0f, 1.0f};

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AudioListener(MemoryLabel label, CreateMode mode);
    ~AudioListener() override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
    }

    void AddToManager() override;
    void RemoveFromManager() override;
    // Called by the audio manager: the frame update (update mode 2) and the fixed step (1).
    void FrameUpdate();
    void FixedUpdate() override;
    // The attribute push, and the cutoff of the entity's first low-pass filter.
    void UpdateListener();
    // The units of the entity's filters into the manager's effects group, in component order.
    void ApplyFilters();

    Vector3f GetWorldPosition() const;
    const Vector3f& GetVelocity() const { return velocity; }
    int32_t GetUpdateMode() const { return updateMode; }
    // A consistent copy of the world-to-local matrix, on any thread.
    Matrix4x4f ReadWorldToLocal() const;

    AudioListNode managerNode;

private:
    void StoreWorldToLocal(const Matrix4x4f& matrix);

    Vector3f lastPosition{0.0f, 0.0f, 0.0f};
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    int32_t updateMode = 0;
    std::atomic<uint32_t> matrixSequence{0};
    float worldToLocal[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
