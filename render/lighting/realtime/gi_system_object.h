#pragma once
// The program's side of the realtime GI library's per-system objects: the output texture record
// that a system's realtime lightmap is written into, and GISystemObject, the library system
// class the backend makes for the program.
//
// Threads: the library writes output pixels and calls OnOutputWritten from its own threads;
// the record's dirty bytes are set there with release stores and read and cleared by the main
// thread with acquire loads. The reference count changes atomically on both sides.

#include <atomic>
#include <cstdint>

#include "platform/realtime_gi/realtime_gi_library.h"

// One per output texture key. Slots: 0 and 1 the realtime outputs, 2 the static image.
struct OutputTextureRecord {
    static constexpr int32_t SlotCount = 3;

    int32_t textureIds[SlotCount] = {0, 0, 0};  // instance ids; 0 while not created
    std::atomic<uint8_t> dirty[SlotCount] = {};
    // 1 at creation; each output setup of a system adds 1 (a system holding both outputs
    // counts 2); a system object's destruction takes 2.
    std::atomic<int32_t> referenceCount{1};

    void MarkDirty(int32_t slot) { dirty[slot].store(1, std::memory_order_release); }
    bool IsDirty(int32_t slot) const { return dirty[slot].load(std::memory_order_acquire) != 0; }
    // Clears the slot's dirty byte; whether it was set.
    bool TakeDirty(int32_t slot) { return dirty[slot].exchange(0, std::memory_order_acq_rel) != 0; }
};

class GISystemObject final : public GISystemBase {
public:
    GISystemObject(const Hash128& id, int32_t width, int32_t height) : GISystemBase(id, width, height) {}
    // Gives back the two counts the system's outputs took on its record.
    ~GISystemObject() override;

    // The library's notice after it wrote this system's output.
    void OnOutputWritten() override { CheckOutputChanged(); }

    // When the output changed: acknowledge it and mark output slots 0 and 1 dirty.
    bool CheckOutputChanged();
    // Hands the inputs to the library and marks changes pending.
    void SetInputs(const uint8_t* albedoTexels, const uint8_t* emissionTexels);
    // Stores a different environment id pair and marks changes pending; the same pair does nothing.
    void SetEnvironmentId(uint64_t first, uint64_t second);
    // Whether no pending work remains for this system.
    bool IsOutputComplete() const { return PendingWorkCount() == 0; }

    OutputTextureRecord* outputRecord = nullptr;
};

// The program's backend: the library's base with the program's system class.
class GIBackend final : public GIBackendBase {
public:
    explicit GIBackend(const GIBackendCreation& creation) : GIBackendBase(creation) {}

protected:
    GISystemBase* NewSystemObject(const Hash128& id, int32_t width, int32_t height) override;
};
