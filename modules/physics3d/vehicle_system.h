#pragma once
// The vehicle system: the process-wide table of the vehicles that wheel colliders build (one
// per rigid body that carries wheels), the tags that keep a vehicle's suspension rays off its
// own shapes, the per-step rays and update, and the tire model. The module object lives in the
// vehicles slot from the vehicle module's initialise callback to its shut-down callback.
//
// Vehicle tag: the high 16 bits of word 2 of a query filter record hold vehicle index + 1 on
// every shape of a vehicle's actor and on every wheel of it; 0 means not in a vehicle.
//
// Main thread only.

#include <cstdint>

#include "core/services/vehicles_interface.h"
#include "platform/physics3d/physics_sdk.h"

class VehicleSystem final : public VehiclesInterface {
public:
    bool HasVehicles() const override;
    void OnShapeReleased(void* collider) override;
    void Update(float step) override;
    void SetVehicleMass(void* vehicle, float mass) override;
    void* GetWheelCollider(void* vehicle, int32_t wheel) override;
    void MarkDirty(int32_t vehicleIndex) override;
};

namespace Vehicles {

// The table, for the wheel colliders.
int32_t RegisterVehicle(PhysicsSdk::Vehicle* vehicle, int32_t wheelCount, PhysicsSdk::WheelQueryResult* results);
void UnregisterVehicle(PhysicsSdk::Vehicle* vehicle, int32_t index);
void MarkDirty(int32_t index);
int32_t GetVehicleCount();
uint32_t GetWheelTotal();
int32_t GetDirtyCount();
// Forgets every vehicle (the tables only; the vehicles belong to their bodies).
void ClearTables();

// The tire model handed to every vehicle: the tire data is the wheel collider's forward
// friction curve, followed at once by its sideways curve.
void WheelTireForce(const PhysicsSdk::TireForceInput& input, PhysicsSdk::TireForceOutput& output);
// The suspension rays' filter.
PhysicsSdk::QueryHitType WheelRaycastPreFilter(const PhysicsSdk::FilterData& wheel,
                                               const PhysicsSdk::FilterData& shape);

// The module's static initialiser (place Vehicles): the wheel collider class, its transfer on
// the module initialise list, and the module object in the slot from initialise to shut-down.
void RegisterClasses();
void RegisterTransfers();
void Initialise();
void Shutdown();
void RegisterStatics();

}  // namespace Vehicles
