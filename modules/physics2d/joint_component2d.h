#pragma once
// JointComponent2D (class 230, abstract, base EnabledComponent): the base of the components
// that tie their entity's body to another through one engine joint. What the world's break
// pass asks of every joint lives here: the break force and torque (+infinity: never), the
// joint's membership of the world's breakable-joint list (held while either limit is
// finite) and the reaction queries over a time step. The kinds make the engine joint.
//
// Main thread, like the world.

#include <cstdint>

#include "math/vector2.h"
#include "modules/physics2d/owned_link2d.h"
#include "objects/enabled_component.h"
#include "objects/message_catalogue.h"

class JointConstraint2D;

class JointComponent2D : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 230;
    // The message catalogue's payload record of the joint-break message.
    static inline TypeRecord& typeRecord = MessagePayloadClass::Joint2D;
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ~JointComponent2D() override;

    float GetBreakForce() const { return breakForce; }
    float GetBreakTorque() const { return breakTorque; }
    // Each clamps into [0, +infinity] and then updates the breakable-list membership.
    void SetBreakForce(float value);
    void SetBreakTorque(float value);

    // The engine joint's reaction force and torque for a step of timeStep seconds; zero
    // without a joint or for a step at or below the smallest positive time.
    virtual Vector2f GetReactionForce(float timeStep) const;
    virtual float GetReactionTorque(float timeStep) const;

    void Reset() override;

    OwnedLink2D<JointComponent2D> breakableLink;

protected:
    JointComponent2D(MemoryLabel label, CreateMode mode);
    // In the breakable list (as its newest member) while a limit is finite, else out of it.
    void UpdateBreakableMembership();

    JointConstraint2D* joint = nullptr;
    float breakForce;
    float breakTorque;
};
