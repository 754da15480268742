#pragma once
// Effector2D (class 248, abstract, base EnabledComponent): the base of the components that act
// on the bodies touching their entity's colliders marked as used by an effector. What the
// world and the collision filter ask of every effector lives here: its link in the world's
// effector list (held exactly while it is active and its kind keeps contact records), the
// per-step call the fixed step makes while it has records, and the collider mask that
// replaces the layer matrix for its colliders. The kinds give the records and the work.
//
// Main thread, like the world.

#include <cstdint>

#include "modules/physics2d/owned_link2d.h"
#include "objects/enabled_component.h"

class Collider2D;

class Effector2D : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 248;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ~Effector2D() override;

    // The kind's work for one fixed step of fixedStep seconds.
    virtual void ApplyStep(float fixedStep) { (void)fixedStep; }
    // Whether the kind keeps contact records and so joins the world's effector list.
    virtual bool UsesContactRecords() const { return true; }
    // With the collider mask in use, whether the effector's colliders accept no contact.
    virtual bool RejectsAllContacts() const { return false; }
    // The contact records the kind holds now; the world steps only effectors that have some.
    virtual uint32_t ContactRecordCount() const = 0;

    bool GetUseColliderMask() const { return useColliderMask != 0; }
    uint32_t GetColliderMask() const { return colliderMask; }

    void AddToManager() override;
    void RemoveFromManager() override;
    void Reset() override;

    // The collider-mask test the filter runs in place of the layer matrix: both colliders
    // enabled, and each accepts the other (a collider not used by an effector accepts all; one
    // used by an effector but without one accepts none; else its effector's mask decides).
    static bool CollidersAccept(const Collider2D& a, const Collider2D& b);

    OwnedLink2D<Effector2D> worldLink;

protected:
    Effector2D(MemoryLabel label, CreateMode mode);

    uint8_t useColliderMask = 1;
    uint32_t colliderMask = 0xFFFFFFFFu;
};
