#pragma once
// The module's PhysicsNetworkInterface, published from start-up to shut-down: network views
// that observe a rigid body read its pose and velocities and apply a peer's through it.
//
// Main thread.

namespace Physics3D {

void CreateRigidBodyNetwork();
void DestroyRigidBodyNetwork();

}  // namespace Physics3D
