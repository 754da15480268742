#pragma once
// The 3D physics module's native calls for scripts, in tables registered from the modules'
// native-binding registration callbacks. Each entry is a thin thunk: it checks its receiver
// (the null-reference exception without a message for a null wrapper or a destroyed object),
// converts the arguments and calls one native operation. Nothing changes before the check has
// passed.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace Physics3DBindings {

// Each table, its end mark included.
// Engine.Core.Physics: the scene queries in their test, closest, all and into-array forms.
std::span<const NativeCallBinding> QueryEntries();
// Engine.Core.Physics: the settings, layer and pair ignoring, the hit texture coordinate.
std::span<const NativeCallBinding> SettingEntries();
// Engine.Core.Rigidbody.
std::span<const NativeCallBinding> RigidBodyEntries();
// Engine.Core.Collider and the box, sphere, capsule and mesh colliders.
std::span<const NativeCallBinding> ColliderEntries();
// Engine.Core.CharacterController, PhysicMaterial and ConstantForce.
std::span<const NativeCallBinding> ControllerAndMaterialEntries();
// Engine.Core.Joint and the hinge, spring, character and configurable joints.
std::span<const NativeCallBinding> JointEntries();
// Engine.Core.TerrainCollider and Engine.Core.WheelCollider, each registered by its own module.
std::span<const NativeCallBinding> TerrainColliderEntries();
std::span<const NativeCallBinding> WheelColliderEntries();
// Engine.Core.Cloth, registered by the cloth module.
std::span<const NativeCallBinding> ClothEntries();

// The physics module's tables, in the order above (the terrain, wheel and cloth ones excepted).
void RegisterAll();
void RegisterTerrainCollider();
void RegisterWheelCollider();
void RegisterCloth();

}  // namespace Physics3DBindings
