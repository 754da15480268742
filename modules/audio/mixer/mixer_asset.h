#pragma once
// MixerAsset (persistent id 240): routes the sound of sources through a tree of groups and
// moves their parameters between stored snapshots. This header holds what the asset stores:
// its references, its suspend settings and its constant data (mixer_constant_data.h), which
// lives in the asset's own blob allocator under the object's memory label.
//
// Stored form after the name: output group, master group, snapshot list, start snapshot
// (references), suspend threshold (float, decibels), suspend enabled (bool), align, update
// mode (i32), align, the constant data, align. A read replaces the constant data whole, in
// one block reserved for what the remaining data can hold. Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/mixer/mixer_blob_allocator.h"
#include "modules/audio/mixer/mixer_constant_data.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"
#include "platform/audio/audio_system.h"

struct MixerRuntime;

class MixerAsset final : public NamedObject {
public:
    static constexpr int32_t PersistentId = 240;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // Decibels; the level under which an idle mixer may suspend itself.
    static constexpr float DefaultSuspendThreshold = -80.0f;

    MixerAsset(MemoryLabel label, CreateMode mode);
    ~MixerAsset() override;

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Ref("m_OutputGroup", "PPtr<AudioMixerGroup>", outputGroup);
        visitor.Ref("m_MasterGroup", "PPtr<AudioMixerGroup>", masterGroup);
        visitor.RefArray("m_Snapshots", snapshots, "the snapshots of a mixer", Label68);
        visitor.Ref("m_StartSnapshot", "PPtr<AudioMixerSnapshot>", startSnapshot);
        visitor.Float("m_SuspendThreshold", suspendThreshold);
        visitor.Bool("m_EnableSuspend", suspendEnabled);
        visitor.Align();
        visitor.Int32("m_UpdateMode", updateMode);
        visitor.Align();
        TransferConstantData(visitor);
        visitor.Align();
    }

    // ---- Constant data -----------------------------------------------------------------------
    // The loaded constant data, or null.
    MixerConstantData* GetConstantData() const { return constantData; }
    // What a mixer without constant data is given; only loading supplies constant data here,
    // so it gives none.
    virtual MixerConstantData* ProvideConstantData() { return nullptr; }
    // Frees the constant data and every block of the allocator.
    void FreeConstantData();
    // The constant data, checked once after each load (one error naming the mixer when it is
    // unusable); null when there is none or it is unusable.
    const MixerConstantData* CheckedConstantData();

    // ---- Runtime (mixer_asset_runtime.cpp) ------------------------------------------------------
    // Every operation does nothing, answering false or null, while audio is disabled.
    bool EnsureRuntime();
    // EnsureRuntime, with an error naming the mixer when audio is enabled but the runtime
    // cannot be built; silently false while audio is disabled.
    bool PrepareRuntime();
    // PrepareRuntime, and the asset takes changes now.
    bool PrepareChange() { return PrepareRuntime() && AcceptsChanges(); }
    MixerRuntime* GetRuntime() const { return runtime; }
    // Called by the audio manager once a frame, with the game-time delta for update mode 0
    // and the real-time delta otherwise.
    void Update(float delta);
    // The runtime only; the next need rebuilds it.
    void ReleaseRuntime();
    // The runtime and the constant data, then the runtimes of the mixers routing into this one.
    void DestroyRuntime();
    void ApplyMuteSolo();
    void ReconnectOutput();
    // Refused with an error (nothing changes) when it would route this mixer into itself.
    void SetOutputGroup(ObjectRef group);
    // A source started playing into this mixer: this mixer and those it routes into wake.
    void Wake();
    // The channel group of the group with that Guid (the holder while it is muted), or null.
    AudioEngine::ChannelGroup* GetGroupChannelGroup(const Guid& guid);
    bool SetExposedFloat(const char* name, float value);
    bool ClearExposedFloat(const char* name);
    bool GetExposedFloat(const char* name, float* value);
    // The instance ids of the group objects whose paths contain the sub-path, walk order.
    void FindMatchingGroups(const char* subPath, DynamicArray<int32_t>& out);
    // The instance id of the first listed snapshot named so, or 0.
    int32_t FindSnapshot(const char* name) const;

    // ---- Snapshots (mixer_asset_snapshots.cpp) -----------------------------------------------
    int32_t SnapshotIndexOf(const NativeObject* snapshot);
    void TransitionToSnapshot(ObjectRef snapshot, float duration);
    void TransitionToSnapshots(const DynamicArray<ObjectRef>& references, const DynamicArray<float>& weights,
                               float duration);
    void ResetToStartSnapshot();

    // ---- Hooks ---------------------------------------------------------------------------------
    virtual void SnapshotChanged(ObjectRef) {}
    virtual bool AcceptsChanges() const { return true; }
    virtual void AfterRuntimeBuilt() {}

    ObjectRef outputGroup;
    ObjectRef masterGroup;
    DynamicArray<ObjectRef> snapshots{Label68};
    ObjectRef startSnapshot;
    float suspendThreshold = DefaultSuspendThreshold;
    uint8_t suspendEnabled = 1;
    int32_t updateMode = 0;

private:
    enum class CheckState : uint8_t { Unchecked, Usable, Unusable };

    template <class Visitor>
    void TransferConstantData(Visitor& visitor);
    // A new empty root for a read, in one block for what the rest of the data can hold.
    void PrepareRead(uint32_t bytesRemaining);
    // The root that a write writes: the loaded one, the provider's, or an empty one made
    // after an error naming the mixer.
    MixerConstantData* ConstantDataForWrite();

    // The mixer that owns the output group, or null.
    MixerAsset* OutputMixer() const;
    void Register();

    MixerBlobAllocator blobAllocator;
    MixerConstantData* constantData = nullptr;
    CheckState checkState = CheckState::Unchecked;
    MixerRuntime* runtime = nullptr;
    AudioListNode managerNode;
};

template <class Visitor>
void MixerAsset::TransferConstantData(Visitor& visitor)
{
    using BlobFields::Detail::Pass;
    constexpr Pass pass = BlobFields::Detail::PassOf<Visitor>::pass;
    BlobAllocator* previous = visitor.context.SetBlobAllocator(&blobAllocator);
    if constexpr (pass == Pass::Read || pass == Pass::ByName) {
        if (!visitor.StreamFailed())
            PrepareRead(visitor.context.BytesRemaining());
    }
    MixerConstantData* data = constantData;
    if constexpr (pass == Pass::Write)
        data = ConstantDataForWrite();
    if (data != nullptr) {
        visitor.Record("m_MixerConstant", *data);
    } else {
        // The field tree, the remap and a read without storage see a default record.
        MixerConstantData scratch;
        visitor.Record("m_MixerConstant", scratch);
    }
    visitor.context.SetBlobAllocator(previous);
}
