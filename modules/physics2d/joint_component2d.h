#pragma once
// JointComponent2D (class 230, abstract, base EnabledComponent): the base of the components
// that tie their entity's body to another through one engine joint: the connected body (none:
// the world's ground body), whether the two may still collide, the break force and torque
// (+infinity: never) with the joint's membership of the world's breakable-joint list (held
// while either limit is finite), and the life of the engine joint. The kinds fill the engine
// joint's set-up record in CreateJoint and hand it to CreateEngineJoint.
//
// Every change of a field the engine joint was built from either writes through to the joint
// or destroys and re-creates it (Recreate). A joint is made only while the component is
// enabled, its entity active and, when a connected body is named, that body's entity active;
// never between a body and itself, and not while the engine world steps.
//
// Stored form, version 4: the EnabledComponent fields, enableCollision (byte, Align),
// connectedBody, breakForce, breakTorque. The kinds go on after it.
//
// Main thread, like the world.

#include <cstdint>

#include "math/vector2.h"
#include "modules/physics2d/owned_link2d.h"
#include "objects/enabled_component.h"
#include "objects/message_catalogue.h"
#include "objects/object_ref.h"

class Body2D;
class JointConstraint2D;
class RigidBody2D;
struct JointSpec2D;

class JointComponent2D : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 230;
    static constexpr int32_t ClassVersion = 4;
    static constexpr const char* EnableCollisionFieldName = "enableCollision";
    static constexpr const char* FormerEnableCollisionFieldName = "collideConnected";
    // The message catalogue's payload record of the joint-break message.
    static inline TypeRecord& typeRecord = MessagePayloadClass::Joint2D;
    static void RegisterClass();
    static void InitialiseClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ~JointComponent2D() override;

    // ---- Fields ----------------------------------------------------------------------------
    ObjectRef GetConnectedBody() const { return connectedBody; }
    // Refused with a warning by a kind without a connected body; else the joint is made anew
    // and measures its rest state afresh.
    void SetConnectedBody(ObjectRef body);
    bool GetEnableCollision() const { return enableCollision != 0; }
    void SetEnableCollision(bool on);
    float GetBreakForce() const { return breakForce; }
    float GetBreakTorque() const { return breakTorque; }
    // Each clamps into [0, +infinity] and then updates the breakable-list membership.
    void SetBreakForce(float value);
    void SetBreakTorque(float value);

    // The engine joint's reaction force and torque for a step of timeStep seconds; zero
    // without a joint or for a step at or below the smallest positive time.
    virtual Vector2f GetReactionForce(float timeStep) const;
    virtual float GetReactionTorque(float timeStep) const;

    // ---- The engine joint -------------------------------------------------------------------
    JointConstraint2D* GetJoint() const { return joint; }
    // DestroyJoint, then CreateJoint while enabled on an active entity.
    void Recreate(bool forgetState);
    // forgetState: the kinds that keep a rest angle measure it afresh at the next creation.
    virtual void DestroyJoint(bool forgetState);
    // The target kind pulls its own body as the engine's second body and has no connected body.
    virtual bool IsOwnBodySecond() const { return false; }
    virtual bool HasConnectedBody() const { return true; }
    // The connected rigid body when the reference resolves to one, else null.
    RigidBody2D* GetConnectedRigidBody() const;

    // ---- Object life ---------------------------------------------------------------------------
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void OnLoaded(LoadMode mode) override;
    void Deactivate(DeactivateMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        EnabledComponent::Fields(visitor);
        const uint32_t unconnected = HasConnectedBody() ? 0u : 1u;
        visitor.Bool(EnableCollisionFieldName, enableCollision, unconnected);
        visitor.Align();
        visitor.Ref("connectedBody", "ObjectRef<RigidBody2D>", connectedBody, unconnected);
        visitor.Float("breakForce", breakForce, 1);
        visitor.Float("breakTorque", breakTorque, 1);
    }

    OwnedLink2D<JointComponent2D> breakableLink;

protected:
    JointComponent2D(MemoryLabel label, CreateMode mode);

    // The kind's creation: its pre-checks, its set-up record, then CreateEngineJoint.
    virtual void CreateJoint() = 0;
    // The pre-checks of every kind: the own entity active and, when the connected body
    // resolves, its entity present and active.
    bool MayCreate() const;
    // The own engine body (made when missing) and the other one: the connected body's (made
    // when missing) or the ground body. Null without them.
    Body2D* OwnEngineBody() const;
    Body2D* OtherEngineBody() const;
    // The shared creation: the bodies, the common set-up fields, the engine joint, both
    // bodies woken, the breakable-list membership and anchorsFrozen.
    void CreateEngineJoint(JointSpec2D& setup);
    // In the breakable list (as its newest member) while a limit is finite, else out of it.
    void UpdateBreakableMembership();
    // A warning naming the class, for a setter the kind refuses.
    void WarnNoConnectedBody(const char* setter) const;

    JointConstraint2D* joint = nullptr;
    ObjectRef connectedBody;
    int32_t previousConnectedBody = 0;
    float breakForce;
    float breakTorque;
    uint8_t enableCollision = 0;
    bool anchorsFrozen = false;
};
