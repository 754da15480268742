// The vehicle update of 100 cars of four wheel colliders each on a ground box (suspension rays,
// springs, the tire model and the body impulses), beside a raw Bullet collision world of the
// same ground and car boxes where a plain loop casts the same 400 rays with rayTest and does
// the spring and tire arithmetic of each wheel. Each iteration is one update. Target: at most
// 1.3 times the baseline.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/modules/physics3d/physics3d_bench_support.h"
#include "core/services/module_interface_slots.h"
#include "core/services/vehicles_interface.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/vehicle_system.h"
#include "modules/physics3d/wheel_collider.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"

namespace {

constexpr int CarCount = 100;
constexpr int WheelsPerCar = 4;
constexpr float Step = 1.0f / 60.0f;
// Far from the other benchmarks' scenes, which share the physics manager's scene.
constexpr float Origin = 5000.0f;
// Car boxes are 2 wide and 4 long, so a pitch of 6 leaves gaps of 4 along x and 2 along z and no
// two cars overlap.
constexpr float CarSpacing = 6.0f;
const Vector3f CarHalfExtents{1.0f, 0.25f, 2.0f};
// Each offset lies on or inside the car box (half extents 1, 0.25, 2), so a suspension ray starts
// within its own car's shape.
const Vector3f WheelOffsets[WheelsPerCar] = {{-1.0f, -0.2f, 1.5f}, {1.0f, -0.2f, 1.5f}, {-1.0f, -0.2f, -1.5f},
                                             {1.0f, -0.2f, -1.5f}};
// The wheel collider's defaults: radius 0.3, suspension travel 0.3, spring 35000, damper 4500.
constexpr float WheelRadius = 0.3f;
// The engine scene sets none of these four values on its wheels. Editing them here changes the
// baseline alone, and the two sides would no longer do the same work.
constexpr float Travel = 0.3f;
constexpr float Spring = 35000.0f;
constexpr float Damper = 4500.0f;

Vector3f CarCenter(int i)
{
    return Vector3f{Origin + float(i % 10) * CarSpacing, 0.6f, Origin + float(i / 10) * CarSpacing};
}

// Builds the scene, times only the updates, then checks the wheels and removes everything. No
// physics step is run here, so the figure holds the vehicle update alone.
void EngineVehicleUpdate(benchmark::State& state)
{
    StartPhysics3DBench();
    Entity* ground = Entity::CreateWithComponents("Ground", {"Transform"});
    // Centre -0.5 and height 1 put the top face at 0. The 200 wide box spans 4930 to 5130 on x and
    // z, while the car centres span 5000 to 5054.
    ground->GetTransform()->SetPosition(Vector3f{Origin + 30.0f, -0.5f, Origin + 30.0f});
    Entity::AddComponentsByName(ground, {"BoxCollider"});
    static_cast<BoxShapeCollider*>(ground->QueryComponentByTypeRange(BoxShapeCollider::typeRecord))
        ->SetSize(Vector3f{200.0f, 1.0f, 200.0f});
    std::vector<Entity*> cars;
    for (int i = 0; i < CarCount; ++i) {
        Entity* car = Entity::CreateWithComponents("Car", {"Transform"});
        car->GetTransform()->SetPosition(CarCenter(i));
        // Added after the car is placed, so the body and its box are created at the car's final
        // position.
        Entity::AddComponentsByName(car, {"Rigidbody", "BoxCollider"});
        static_cast<BoxShapeCollider*>(car->QueryComponentByTypeRange(BoxShapeCollider::typeRecord))
            ->SetSize(CarHalfExtents * 2.0f);
        static_cast<RigidBody3D*>(car->QueryComponentByTypeRange(RigidBody3D::typeRecord))->SetMass(1500.0f);
        for (const Vector3f& offset : WheelOffsets) {
            Entity* wheel = Entity::CreateWithComponents("Wheel", {"Transform"});
            // A world position. KeepWorldPose then turns it into the local offset under the car,
            // and the collider comes last, when the wheel already has its car as parent.
            wheel->GetTransform()->SetPosition(CarCenter(i) + offset);
            Transform::SetParent(wheel->GetTransform(), car->GetTransform(), Transform::KeepWorldPose);
            Entity::AddComponentsByName(wheel, {"WheelCollider"});
        }
        cars.push_back(car);
    }
    VehiclesInterface* vehicles = GetVehiclesInterface();
    // The first update tags the new vehicles.
    vehicles->Update(Step);
    for (auto _ : state)
        vehicles->Update(Step);
    // Every wheel must have met the ground, or the figure measured rays that found nothing.
    int32_t grounded = 0;
    for (Entity* car : cars) {
        DynamicArray<Component*> wheels(LabelTempThread);
        car->CollectComponentsInHierarchy(true, WheelCollider::typeRecord, wheels);
        for (Component* wheel : wheels)
            grounded += static_cast<WheelCollider*>(wheel)->IsGrounded() ? 1 : 0;
    }
    // The error does not return early: the cleanup below must still run.
    if (grounded != CarCount * WheelsPerCar)
        state.SkipWithError("not every wheel met the ground");
    // The scene is shared, so cars left behind would be updated by whatever runs next. The wheels
    // are children and go with their car.
    for (Entity* car : cars)
        DestroyEntityHierarchy(car);
    DestroyEntityHierarchy(ground);
}

void RawBulletRaysAndArithmetic(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // Bullet takes half extents: this is the same 200 x 1 x 200 box as the engine's ground.
    btBoxShape groundShape(btVector3(100.0f, 0.5f, 100.0f));
    btBoxShape carShape(btVector3(CarHalfExtents.x, CarHalfExtents.y, CarHalfExtents.z));
    btCollisionObject groundObject;
    groundObject.setCollisionShape(&groundShape);
    groundObject.setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(Origin + 30.0f, -0.5f, Origin + 30.0f)));
    world.addCollisionObject(&groundObject, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
    // Sized once and never grown, because the world keeps pointers to these elements.
    std::vector<btCollisionObject> carObjects(CarCount);
    for (int i = 0; i < CarCount; ++i) {
        const Vector3f c = CarCenter(i);
        carObjects[size_t(i)].setCollisionShape(&carShape);
        carObjects[size_t(i)].setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
        world.addCollisionObject(&carObjects[size_t(i)], btBroadphaseProxy::DefaultFilter,
                                 btBroadphaseProxy::AllFilter);
    }
    world.updateAabbs();
    const TireFrictionCurve curves[2] = {TireFrictionCurve{1.0f, 1.0f, 2.0f, 0.5f, 1.0f},
                                         TireFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f}};
    // Last compression per wheel, kept across iterations because the damper needs the change since
    // the previous update.
    std::vector<float> compression(size_t(CarCount * WheelsPerCar), 0.0f);
    const btVector3 velocity(0.5f, 0.0f, 3.0f);
    for (auto _ : state) {
        float impulse = 0.0f;
        for (int i = 0; i < CarCount; ++i) {
            const Vector3f c = CarCenter(i);
            for (int w = 0; w < WheelsPerCar; ++w) {
                const Vector3f top = c + WheelOffsets[w];
                const btVector3 from(top.x, top.y, top.z);
                const btVector3 to = from - btVector3(0.0f, Travel + WheelRadius, 0.0f);
                // The ray sees the ground only: a car's own box holds its wheels.
                btCollisionWorld::ClosestRayResultCallback hit(from, to);
                // Bullet tests the filters both ways. The ground is in StaticFilter and accepts
                // all groups, so it passes; the cars are in DefaultFilter, which this mask leaves
                // out.
                hit.m_collisionFilterGroup = btBroadphaseProxy::DefaultFilter;
                hit.m_collisionFilterMask = btBroadphaseProxy::StaticFilter;
                world.rayTest(from, to, hit);
                float& previous = compression[size_t(i * WheelsPerCar + w)];
                if (!hit.hasHit()) {
                    // A wheel off the ground forgets its compression, so its next contact is
                    // damped from zero.
                    previous = 0.0f;
                    continue;
                }
                // The fraction runs from 0 to 1 along the ray. With the top at 0.4, it is 2/3 of
                // 0.6, so length is 0.4 and the compression x is 0.2.
                const float length = hit.m_closestHitFraction * (Travel + WheelRadius);
                const float x = std::fmax(0.0f, Travel + WheelRadius - length);
                // The first iteration gives 7000 + 4500 * 0.2 * 60 = 61000; later ones see no
                // change in x and give 7000. It must read previous before the next line overwrites
                // it.
                const float springForce = Spring * x + Damper * (x - previous) / Step;
                previous = x;
                const btVector3 forward = btVector3(0.0f, 0.0f, 1.0f);
                const btVector3 side = hit.m_hitNormalWorld.cross(forward);
                const float forwardSpeed = velocity.dot(forward);
                const float sideSpeed = velocity.dot(side);
                PhysicsSdk::TireForceInput input;
                input.tireData = curves;
                // A wheel turning at 0.9 of the ground speed: (2.7 - 3) / 3 = -0.1. The floor of 1
                // keeps the division finite near standstill.
                input.longitudinalSlip = (0.9f * forwardSpeed - forwardSpeed) / std::fmax(1.0f, std::fabs(forwardSpeed));
                input.lateralSlip = std::atan2(sideSpeed, std::fmax(1.0f, std::fabs(forwardSpeed)));
                input.radius = WheelRadius;
                // A fast rebound can make the damper term outweigh the spring, and a tire cannot
                // carry a negative load.
                input.load = std::fmax(0.0f, springForce);
                PhysicsSdk::TireForceOutput output;
                Vehicles::WheelTireForce(input, output);
                impulse += (springForce + output.longitudinalForce + output.lateralForce) * Step;
            }
        }
        benchmark::DoNotOptimize(impulse);
    }
    // The objects are destroyed before the world, being declared after it, and the world's
    // destructor visits the objects it still lists. They must leave it while alive.
    for (btCollisionObject& object : carObjects)
        world.removeCollisionObject(&object);
    world.removeCollisionObject(&groundObject);
}

}  // namespace

// The fixed count gives both benchmarks the same number of updates instead of one chosen from
// their speed, so the costlier first iteration weighs on 2000 in each.
BENCHMARK(RawBulletRaysAndArithmetic)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(EngineVehicleUpdate)->Unit(benchmark::kMicrosecond)->Iterations(2000);
