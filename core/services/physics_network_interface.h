#pragma once
// PhysicsNetworkInterface: how network views read and apply the state of a 3D rigid body,
// through the slot of core/services/module_interface_slots.h (GetPhysicsNetworkInterface).
// The 3D physics module fills the slot at its initialisation; while it is empty no observed
// component counts as a rigid body and views that observe one send nothing.
//
// Main thread only.

#include <cstdint>

class Component;

// A rigid body's state in the order it travels: position, rotation (x, y, z, w), velocity
// and angular velocity, 13 floats.
struct RigidBodyNetworkState {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(RigidBodyNetworkState) == 52);

class PhysicsNetworkInterface {
public:
    virtual ~PhysicsNetworkInterface() = default;
    // Whether the component is a rigid body of the module.
    virtual bool IsRigidBody(const Component& component) const = 0;
    // Fills the record from the body; false when the component is not a rigid body.
    virtual bool GetState(const Component& body, RigidBodyNetworkState& state) const = 0;
    // Moves the body to the record's pose and gives it the record's velocities.
    virtual void SetState(Component& body, const RigidBodyNetworkState& state) = 0;
};
