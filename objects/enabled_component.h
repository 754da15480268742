#pragma once
// EnabledComponent (persistent id 8, abstract, base Component): the base of every component
// that a serialized `enabled` byte switches on and off.
//
// Invariant: after any operation below, `addedToManager` equals (the component has an
// entity, that entity is active, and `enabled` is not 0), except while the component's own
// deactivation runs. Whenever that effective state changes, exactly one of AddToManager or
// RemoveFromManager is called, and the flag is written before the call, so a subclass sees
// the new state inside its operation. Subclasses join and leave whatever drives them (the
// behaviour update lists, physics, audio, render lists) in those two operations.
//
// The class's Initialise and Cleanup callbacks create and destroy the three behaviour
// update lists, whose members are always enabled components.
//
// Serialized form: the Component part, then `enabled` (one unsigned byte, meta flags 0x101,
// stored and read as it is: 2 counts as enabled and is written back as 2), then Align.
// Reading only stores the byte; the load callback brings the manager state up to date. The
// fields are listed once in EnabledComponent::Fields (core/transfer/field_list.h).

#include <cstdint>

#include "objects/component.h"

class EnabledComponent : public Component {
public:
    static constexpr int32_t PersistentId = 8;
    static constexpr const char* EnabledFieldName = "enabled";
    static constexpr uint32_t EnabledFieldMetaFlags = 0x101;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    bool IsEnabled() const { return enabled != 0; }
    uint8_t GetEnabledByte() const { return enabled; }
    bool IsAddedToManager() const { return addedToManager != 0; }

    // Nothing when the byte already equals value; otherwise stores it and updates the
    // manager state.
    void SetEnabled(bool value);
    // active = has an entity, the entity is active and enabled is not 0 (in that order);
    // when it differs from addedToManager, the flag is written and the matching virtual
    // called.
    void UpdateManagerState();
    // The Component part of the load callback, then UpdateManagerState. Subclasses that
    // override it call this one.
    void OnLoaded(LoadMode mode) override;
    // When added: the flag is cleared and RemoveFromManager called; otherwise nothing. The
    // mode is not consulted. Subclasses that override it call this one.
    void Deactivate(DeactivateMode mode) override;

    // ---- The members' per-frame operations, called by the behaviour update lists --------
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // ---- Joining and leaving the component's manager ---------------------------------------
    virtual void AddToManager() {}
    virtual void RemoveFromManager() {}

    // ---- Stored fields ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.UInt8(EnabledFieldName, enabled, EnabledFieldMetaFlags);
        visitor.Align();
    }

protected:
    EnabledComponent(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    uint8_t enabled = 1;
    uint8_t addedToManager = 0;
};
