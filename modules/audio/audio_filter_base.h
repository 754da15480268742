#pragma once
// AudioFilterBase (persistent id 181, abstract, base EnabledComponent): a component that puts
// one built-in effect unit of the layer into the signal path of its entity. The listener puts
// its entity's filter units into the manager's effects group, a source into its own effect
// group; the filter only creates, bypasses, parameterises and releases the unit. The unit is
// made on first use, bypassed while the component is disabled or inactive, and released by
// ReleaseUnit alone (the listener's release, the system's release, destruction).
//
// Stored form: the EnabledComponent fields alone; the concrete filters add theirs. Main
// thread only; the layer runs the unit on its mixing thread.

#include <cstdint>

#include "modules/audio/audio_manager.h"
#include "objects/enabled_component.h"
#include "objects/entity.h"
#include "platform/audio/audio_graph.h"

class AudioFilterBase : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 181;
    static constexpr int32_t NoBuiltInType = 65536;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ~AudioFilterBase() override;

    // Nothing with audio disabled, with a unit, or without a built-in type; a failed creation
    // leaves no unit and says nothing.
    void CreateUnit();
    AudioEngine::Unit* GetOrCreateUnit();
    AudioEngine::Unit* GetUnit() const { return unit; }
    void ReleaseUnit();
    // The parameter push: the fields to the unit's parameters when it exists. Filters are in
    // no behaviour update list, so the per-frame slot of the same name is this push alone.
    void Update() override = 0;

    void AddToManager() override;
    void RemoveFromManager() override;
    void OnLoaded(LoadMode mode) override;

    int32_t GetDSPType() const { return dspType; }

    // The filter components of entity in component order, for the listener and the sources.
    template <class Visit>
    static void ForEachOnEntity(const Entity* entity, Visit visit);

    AudioListNode unitNode;  // in the manager's list of filters that hold a unit

protected:
    AudioFilterBase(MemoryLabel label, CreateMode mode, int32_t type) : EnabledComponent(label, mode), dspType(type)
    {
        unitNode.owner = this;
    }
    // A parameter when the unit exists; the layer's refusals are not reported.
    void SetUnitParameter(int32_t index, float value);

private:
    int32_t dspType;
    AudioEngine::Unit* unit = nullptr;
};

template <class Visit>
void AudioFilterBase::ForEachOnEntity(const Entity* entity, Visit visit)
{
    if (entity == nullptr)
        return;
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Component* component = entity->GetComponentAtIndex(index);
        if (component != nullptr && component->IsDerivedFrom(AudioFilterBase::typeRecord))
            visit(*static_cast<AudioFilterBase*>(component));
    }
}
