#pragma once
// The vehicle module as the 3D physics module reaches it (GetVehiclesInterface): the step's
// vehicle update, the tag rewrites, and what bodies and colliders tell it. Null while the
// module is absent; every caller tests the slot first. Core names no physics type: vehicles
// and colliders pass as opaque pointers.
//
// Main thread only.

#include <cstdint>

class VehiclesInterface {
public:
    virtual ~VehiclesInterface() = default;
    // Whether any vehicle exists or waits for its tags.
    virtual bool HasVehicles() const = 0;
    // The collider's shape goes: no wheel result may name it any more.
    virtual void OnShapeReleased(void* collider) = 0;
    // Once per fixed step, before the scene simulates.
    virtual void Update(float step) = 0;
    // The body's mass changed: the wheels' sprung masses follow.
    virtual void SetVehicleMass(void* vehicle, float mass) = 0;
    // The wheel collider holding a slot of the vehicle, null for a removed wheel.
    virtual void* GetWheelCollider(void* vehicle, int32_t wheel) = 0;
    // The vehicle's shapes and wheels must be tagged again at the next update.
    virtual void MarkDirty(int32_t vehicleIndex) = 0;
};
