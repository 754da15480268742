/*
 * Exchanges a rigid body's pose and velocities as plain float arrays, so that callers need not
 * know the body class. Reading and writing both test the component's type first and then go
 * through the body's own getters and setters. One instance is published in the interface slot, and
 * the destroy function takes it back from there.
 */
#include "modules/physics3d/rigid_body_network.h"

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics_network_interface.h"
#include "modules/physics3d/rigid_body_3d.h"

namespace Physics3D {

namespace {

void Store(const Vector3f& value, float* out)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}

Vector3f Load(const float* values) { return Vector3f{values[0], values[1], values[2]}; }

class RigidBodyNetwork final : public PhysicsNetworkInterface {
public:
    bool IsRigidBody(const Component& component) const override
    {
        // Derived classes pass too, which is what makes the static casts in GetState and SetState
        // valid.
        return component.IsDerivedFrom(RigidBody3D::typeRecord);
    }

    // For any other component it returns false and leaves state unwritten, so the result must be
    // tested before state is read.
    bool GetState(const Component& component, RigidBodyNetworkState& state) const override
    {
        if (!IsRigidBody(component))
            return false;
        const auto& body = static_cast<const RigidBody3D&>(component);
        Store(body.GetPosition(), state.position);
        const Quaternionf rotation = body.GetRotation();
        // The order x, y, z, w must match the constructor call in SetState.
        state.rotation[0] = rotation.x;
        state.rotation[1] = rotation.y;
        state.rotation[2] = rotation.z;
        state.rotation[3] = rotation.w;
        Store(body.GetVelocity(), state.velocity);
        Store(body.GetAngularVelocity(), state.angularVelocity);
        return true;
    }

    void SetState(Component& component, const RigidBodyNetworkState& state) override
    {
        if (!IsRigidBody(component))
            return;
        auto& body = static_cast<RigidBody3D&>(component);
        body.SetPosition(Load(state.position));
        body.SetRotation(Quaternionf(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]));
        body.SetVelocity(Load(state.velocity));
        body.SetAngularVelocity(Load(state.angularVelocity));
    }
};

}  // namespace

void CreateRigidBodyNetwork()
{
    SetPhysicsNetworkInterface(NewLabelled<RigidBodyNetwork>(LabelPhysics3D));
}

void DestroyRigidBodyNetwork()
{
    PhysicsNetworkInterface* published = GetPhysicsNetworkInterface();
    // The slot is emptied before the delete, so it never holds a freed object.
    SetPhysicsNetworkInterface(nullptr);
    if (published != nullptr)
        DeleteLabelled(static_cast<RigidBodyNetwork*>(published), LabelPhysics3D);
}

}  // namespace Physics3D
