#pragma once
// MixerGroup (persistent id 273) and MixerSnapshot (272): the named objects by which scripts
// and sources name a group or a snapshot of a mixer. A group is found in its mixer's
// constant data by its Guid, a snapshot by the Crc32OfCString hash of its name. A newly made
// one (set up with LoadMode::MadeByCode) gets a new Guid.

#include "core/containers/dynamic_array.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"
#include "serialize/guid.h"

class MixerGroup final : public NamedObject {
public:
    static constexpr int32_t PersistentId = 273;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    MixerGroup(MemoryLabel label, CreateMode mode);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Ref("m_AudioMixer", "PPtr<AudioMixer>", mixer);
        visitor.Record("m_GroupID", guid);
        visitor.RefArray("m_Children", children, "the children of a mixer group", Label68);
    }

    void OnLoaded(LoadMode mode) override;

    ObjectRef mixer;
    Guid guid;
    DynamicArray<ObjectRef> children{Label68};
};

class MixerSnapshot final : public NamedObject {
public:
    static constexpr int32_t PersistentId = 272;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    MixerSnapshot(MemoryLabel label, CreateMode mode);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Ref("m_AudioMixer", "PPtr<AudioMixer>", mixer);
        visitor.Record("m_SnapshotID", guid);
    }

    void OnLoaded(LoadMode mode) override;

    ObjectRef mixer;
    Guid guid;
};
