/*
 * Ties each wheel collider to one slot of the vehicle on its nearest rigid body, and passes
 * settings and readings between the two. Create finds the body, then either takes over a disabled
 * slot or replaces the vehicle with one that has a slot more; both routes end in ConfigureWheel.
 * Remove disables the slot and releases the vehicle once no enabled wheel is left. attachedBody
 * and wheelIndex (-1 for no slot) hold the link, and IsAttached guards the setters' writes to the
 * SDK. Contact readings come from the body's results array, which the vehicle update fills.
 */
#include "modules/physics3d/wheel_collider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/vehicle_system.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
// The steer angle's units: degrees over K, times two, times Q gives radians.
constexpr double SteerK = 360.0;
constexpr double SteerQ = Pi;
// Radians per second to revolutions per minute.
constexpr float RpmDivisor = static_cast<float>(2.0 * Pi);
constexpr float RpmFactor = 60.0f;

PhysicsSdk::Vec3 ToSdk(const Vector3f& v) { return PhysicsSdk::Vec3{v.x, v.y, v.z}; }
Vector3f FromSdk(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }

// A value below minimum is replaced by floor, which is a separate constant; a value equal to
// minimum is kept.
float Floored(float value, float minimum, float floor) { return value < minimum ? floor : value; }

// The integer in the message is the set of TransformBits that changed.
void HandleTransformChanged(NativeObject* receiver, int32_t, MessageData* data)
{
    static_cast<WheelCollider*>(receiver)->OnTransformChanged(static_cast<uint32_t>(data->AsInteger()));
}

void HandleLayerChanged(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<WheelCollider*>(receiver)->WheelLayerChanged();
}

// Create drops any slot held and searches for the body again, so this also serves when the old
// body is no longer the right one.
void HandleBodyChanged(NativeObject* receiver, int32_t, MessageData*)
{
    WheelCollider* wheel = static_cast<WheelCollider*>(receiver);
    Entity* entity = wheel->GetEntity();
    if (entity != nullptr && entity->IsActive() && wheel->GetEnabled())
        wheel->Create(nullptr);
}

PhysicsSdk::WheelQueryResult* Results(const RigidBody3D& body)
{
    return static_cast<PhysicsSdk::WheelQueryResult*>(body.GetWheelResults());
}

}  // namespace

void WheelCollider::RegisterClass()
{
    RegisterNativeClass<WheelCollider, Collider>("WheelCollider",
                                                 {.flags = 256, .initialise = &RegisterMessageHandlers});
}

void WheelCollider::RegisterMessageHandlers()
{
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, LayerOrTagChangedMessage, &HandleLayerChanged, nullptr);
    table.RegisterHandler(typeRecord, ColliderRefreshMessage, &HandleBodyChanged, nullptr);
    table.RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged,
                          GetNonObjectTypeRecord(NonObjectTypeId::Integer));
}

WheelCollider::WheelCollider(MemoryLabel label, CreateMode mode) : Collider(label, mode) {}

WheelCollider::~WheelCollider() = default;

// Sets the fields only. A slot already held keeps its old values until something writes them, as
// OnLoaded does.
void WheelCollider::Reset()
{
    center = Vector3f{0.0f, 0.0f, 0.0f};
    radius = WheelDefaults::Radius;
    suspensionSpring = SpringDamper3D{};
    suspensionSpring.spring = WheelDefaults::Spring;
    suspensionSpring.damper = WheelDefaults::Damper;
    suspensionSpring.targetPosition = WheelDefaults::Radius;
    suspensionDistance = WheelDefaults::SuspensionDistance;
    forcePointDistance = 0.0f;
    mass = WheelDefaults::Mass;
    dampingRate = WheelDefaults::DampingRate;
    forwardFriction = TireFrictionCurve{0.4f, 1.0f, 0.8f, WheelDefaults::Radius, 1.0f};
    sidewaysFriction = TireFrictionCurve{0.2f, 1.0f, WheelDefaults::Radius, 0.75f, 1.0f};
}

// A stored target position outside 0 to 1 is brought back; the setter alone does not.
void WheelCollider::AfterFieldsRead()
{
    suspensionSpring.targetPosition = std::clamp(suspensionSpring.targetPosition, 0.0f, 1.0f);
}

void WheelCollider::ReportAboutSelf(const char* text, uint32_t mode) const
{
    // Longer messages are cut to fit the buffer, and the instance id ties the report to this
    // wheel.
    char message[256];
    std::snprintf(message, sizeof(message), "%s (%s)", text, GetName());
    Report(message, 0, __FILE__, __LINE__, mode, GetInstanceId(), 0, 0);
}

// The vehicle is looked up through the body each time and must not be cached: when another wheel
// joins, GrowVehicle puts a new vehicle in the body. wheelIndex stays valid across that, because
// slots are copied to the same index.
PhysicsSdk::Vehicle* WheelCollider::Vehicle() const
{
    return attachedBody != nullptr ? attachedBody->GetVehicle() : nullptr;
}

// A set attachedBody is not enough: AttachToVehicle leaves it set, with wheelIndex still -1, when
// the body has no actor.
bool WheelCollider::IsAttached() const
{
    return attachedBody != nullptr && attachedBody->GetActor() != nullptr && attachedBody->GetVehicle() != nullptr &&
           wheelIndex != -1;
}

float WheelCollider::ScaleY() const { return std::fabs(GetLossyScale().y); }

// The vertical scale alone sizes the wheel, and its sign is ignored. The floor keeps the radius
// from reaching zero.
float WheelCollider::GetScaledRadius() const
{
    return Floored(std::fabs(radius * ScaleY()), WheelDefaults::Minimum, WheelDefaults::Floor);
}

float WheelCollider::GetScaledTravel() const
{
    return Floored(std::fabs(suspensionDistance * ScaleY()), WheelDefaults::Minimum, WheelDefaults::Floor);
}

// A sleeping actor is not simulated, so a new setting would have no visible effect until something
// else woke it.
void WheelCollider::Wake() const
{
    if (IsAttached())
        PhysicsSdk::WakeUp(attachedBody->GetActor());
}

// ---- Attaching ---------------------------------------------------------------------------------

RigidBody3D* WheelCollider::FindRigidBody(const RigidBody3D* excluded) const
{
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return nullptr;
    // An excluded body counts as absent, so the search carries on upwards to the next one.
    auto bodyOf = [&](Entity* candidate) -> RigidBody3D* {
        auto* body = static_cast<RigidBody3D*>(candidate->QueryComponentByTypeRange(RigidBody3D::typeRecord));
        return body != excluded ? body : nullptr;
    };
    if (RigidBody3D* own = bodyOf(entity))
        return own;
    // Walks up from the direct parent, so the nearest body wins.
    for (Transform* parent = entity->GetTransform() != nullptr ? entity->GetTransform()->GetParent() : nullptr;
         parent != nullptr; parent = parent->GetParent())
        if (Entity* above = parent->GetEntity())
            if (RigidBody3D* body = bodyOf(above))
                return body;
    return nullptr;
}

// Does nothing for a wheel that already holds a slot, so repeated calls do not reattach it.
void WheelCollider::CreateShapeIfMissing()
{
    Entity* entity = GetEntity();
    if (wheelIndex == -1 && entity != nullptr && entity->IsActive() && GetEnabled())
        Create(nullptr);
}

void WheelCollider::Create(const RigidBody3D* excluded)
{
    // The old slot is given up first. Attaching again to the same body may then pick a different
    // slot, as AttachToVehicle takes the first disabled one.
    if (wheelIndex != -1)
        Remove();
    if (FindRigidBody(excluded) != nullptr) {
        AttachToVehicle(excluded);
    } else if (!refusalReported) {
        ReportAboutSelf("A wheel collider needs a rigid body on its entity or a parent", ReportMode::Warning);
        refusalReported = true;
    }
}

void WheelCollider::AttachToVehicle(const RigidBody3D* excluded)
{
    RigidBody3D* body = FindRigidBody(excluded);
    if (body == nullptr || Physics3D::GetSdk() == nullptr)
        return;
    // The actor has to exist before a vehicle can be set up on it.
    body->CreateOrUpdateActor(true);
    // Set before ConfigureWheel, because Vehicle() and UpdateWheelGeometry read the body from
    // here.
    attachedBody = body;
    if (body->GetActor() == nullptr) {
        ReportAboutSelf("The collider's rigid body has no physics actor", ReportMode::Error);
        return;
    }
    PhysicsSdk::Vehicle* vehicle = body->GetVehicle();
    const int32_t n = vehicle != nullptr ? PhysicsSdk::GetVehicleWheelCount(vehicle) : 0;
    // Taking over a disabled slot avoids rebuilding the vehicle and leaves the other wheels
    // untouched.
    for (int32_t i = 0; i < n; ++i)
        if (PhysicsSdk::IsWheelDisabled(vehicle, i)) {
            ConfigureWheel(*body, vehicle, i);
            Vehicles::MarkDirty(body->GetVehicleIndex());
            return;
        }
    GrowVehicle(*body);
}

// Builds a vehicle with one more slot, copies the old slots across and retires the old vehicle.
// With four wheels, slots 0 to 3 are copied and this wheel takes slot 4. With no vehicle yet, it
// creates one with a single slot.
void WheelCollider::GrowVehicle(RigidBody3D& body)
{
    PhysicsSdk::Vehicle* old = body.GetVehicle();
    const int32_t oldIndex = body.GetVehicleIndex();
    const int32_t n = old != nullptr ? PhysicsSdk::GetVehicleWheelCount(old) : 0;
    // The limit also matches the fixed arrays in ComputeSprungMasses.
    if (n >= WheelDefaults::MostWheels) {
        if (!refusalReported)
            ReportAboutSelf("A vehicle holds at most 20 wheels", ReportMode::Error);
        refusalReported = true;
        // Undoes the assignment in AttachToVehicle, so a refused wheel is not left pointing at the
        // body.
        attachedBody = nullptr;
        return;
    }
    PhysicsSdk::Vehicle* grown = PhysicsSdk::CreateVehicle(n + 1);
    auto* results = static_cast<PhysicsSdk::WheelQueryResult*>(
        MemAllocLabel(sizeof(PhysicsSdk::WheelQueryResult) * static_cast<size_t>(n + 1), LabelPhysics3D, 16));
    for (int32_t i = 0; i <= n; ++i)
        new (&results[i]) PhysicsSdk::WheelQueryResult();
    // The other wheels keep their last contacts until the next update. This has to come before
    // AdoptWheelResults, because Results(body) still returns the old array here.
    for (int32_t i = 0; i < n; ++i)
        results[i] = Results(body)[i];
    body.AdoptWheelResults(results);
    body.SetVehicle(grown);
    // The old vehicle is still in the table, so the new one is appended at the end with an index
    // of its own.
    body.SetVehicleIndex(Vehicles::RegisterVehicle(grown, n + 1, results));
    wheelIndex = n;
    if (old != nullptr) {
        float threshold = 0.0f;
        int32_t below = 0, above = 0;
        PhysicsSdk::GetVehicleSubsteps(old, threshold, below, above);
        PhysicsSdk::SetVehicleSubsteps(grown, threshold, below, above);
    }
    const uint32_t tag = static_cast<uint32_t>(body.GetVehicleIndex() + 1) << 16;
    for (int32_t i = 0; i < n; ++i) {
        PhysicsSdk::CopyWheelSlot(grown, old, i);
        PhysicsSdk::FilterData filter = PhysicsSdk::GetWheelQueryFilter(old, i);
        // The copied filter carries the old vehicle's tag, so the high half is replaced and the
        // low half kept.
        filter.word2 = (filter.word2 & 0xFFFFu) | tag;
        PhysicsSdk::SetWheelQueryFilter(grown, i, filter);
    }
    ConfigureWheel(body, grown, n);
    PhysicsSdk::SetupVehicle(grown, body.GetActor());
    PhysicsSdk::SetVehicleToRestState(grown);
    // Done after SetVehicleToRestState, so that call cannot overwrite the spin carried over from
    // the old wheels.
    for (int32_t i = 0; i < n; ++i) {
        PhysicsSdk::SetWheelRotationSpeed(grown, i, PhysicsSdk::GetWheelRotationSpeed(old, i));
        PhysicsSdk::SetWheelRotationAngle(grown, i, PhysicsSdk::GetWheelRotationAngle(old, i));
        PhysicsSdk::SetWheelTireData(grown, i, PhysicsSdk::GetWheelTireData(old, i));
    }
    PhysicsSdk::SetWheelTireData(grown, n, &forwardFriction);
    PhysicsSdk::SetTireForceCallback(grown, &Vehicles::WheelTireForce);
    // Everything needed from the old vehicle has been read by now, and unregistering still reads
    // its wheel count, so release comes last. For a lone vehicle at index 0, the new one was
    // registered at 1 and tagged 2; removing entry 0 moves it to 0, tells the body through the
    // actor attached by SetupVehicle, and queues a retag to 1.
    if (old != nullptr) {
        // The grown vehicle may have moved to the old one's index when that was the last.
        Vehicles::UnregisterVehicle(old, oldIndex);
        PhysicsSdk::ReleaseVehicle(old);
    }
}

// Writes every setting of this wheel into the slot. It serves a reused slot, a newly grown vehicle
// and a reload alike, so it must not depend on what the slot held before.
void WheelCollider::ConfigureWheel(RigidBody3D& body, PhysicsSdk::Vehicle* vehicle, int32_t slot)
{
    refusalReported = false;
    // Comes before ComputeSprungMasses below, which skips disabled wheels.
    PhysicsSdk::SetWheelEnabled(vehicle, slot, true);
    // Sub-steps belong to the whole vehicle, so configuring any one wheel replaces values set
    // earlier through ConfigureSubsteps.
    PhysicsSdk::SetVehicleSubsteps(vehicle, WheelDefaults::SubstepThreshold, 5, 1);
    wheelIndex = slot;
    const float r = GetScaledRadius();
    const float d = GetScaledTravel();
    const float t = suspensionSpring.targetPosition;
    PhysicsSdk::WheelSuspension suspension;
    suspension.springStrength = suspensionSpring.spring;
    suspension.damperRate = suspensionSpring.damper;
    // The target position divides the travel around the rest point: with t = 0.25 and d = 0.4, the
    // wheel can move 0.3 up and 0.1 down. The two always add up to d.
    suspension.maxCompression = (1.0f - t) * d;
    suspension.maxDroop = t * d;
    // A placeholder share; ComputeSprungMasses below replaces it with this wheel's part of the
    // body mass.
    suspension.sprungMass = body.GetMass();
    PhysicsSdk::SetWheelSuspension(vehicle, slot, suspension);
    PhysicsSdk::WheelData data;
    data.radius = r;
    data.width = WheelDefaults::Width;
    data.mass = Floored(mass, WheelDefaults::Minimum, WheelDefaults::Floor);
    // The inertia of a solid cylinder about its axle: mass 20 and radius 0.5 give 2.5.
    data.momentOfInertia = data.mass * 0.5f * r * r;
    data.dampingRate = dampingRate;
    data.maxBrakeTorque = WheelDefaults::MaxBrakeTorque;
    PhysicsSdk::SetWheelData(vehicle, slot, data);
    // Must precede UpdateWheelGeometry, which reads the direction back to place the wheel.
    PhysicsSdk::SetWheelTravelDirection(vehicle, slot, PhysicsSdk::Vec3{0.0f, -1.0f, 0.0f});
    UpdateWheelGeometry();
    // ComputeSprungMasses and VehicleSystem::GetWheelCollider cast this pointer back, so it has to
    // be a WheelCollider and must be cleared when the wheel leaves.
    PhysicsSdk::SetWheelUserData(vehicle, slot, this);
    PhysicsSdk::FilterData filter;
    Entity* entity = GetEntity();
    filter.word0 = entity != nullptr ? static_cast<uint32_t>(entity->GetLayer()) & 0xFFu : 0u;
    // Stored as a Collider pointer, the type the ray filter reads word 1 as. Being non-zero, it
    // also marks the slot as live to that filter.
    filter.word1 = reinterpret_cast<uintptr_t>(static_cast<Collider*>(this));
    filter.word2 = static_cast<uint32_t>(body.GetVehicleIndex() + 1) << 16;
    PhysicsSdk::SetWheelQueryFilter(vehicle, slot, filter);
    ComputeSprungMasses(vehicle, body.GetMass());
    // The SDK keeps the address of the member, so the tire model reads the curves in place. The
    // wheel must stay where it is while it holds the slot, and sidewaysFriction must directly
    // follow forwardFriction.
    PhysicsSdk::SetWheelTireData(vehicle, slot, &forwardFriction);
}

// Places the wheel relative to the body's centre of mass, in the body's axes. It returns without
// writing when the vehicle, the slot or either transform is missing.
void WheelCollider::UpdateWheelGeometry()
{
    PhysicsSdk::Vehicle* vehicle = Vehicle();
    Transform* own = GetOwnTransform();
    Transform* bodyTransform = attachedBody != nullptr && attachedBody->GetEntity() != nullptr
                                   ? attachedBody->GetEntity()->GetTransform()
                                   : nullptr;
    if (vehicle == nullptr || wheelIndex == -1 || own == nullptr || bodyTransform == nullptr)
        return;
    const float s = ScaleY();
    const float r = GetScaledRadius();
    const float d = GetScaledTravel();
    const float t = suspensionSpring.targetPosition;
    const float f = forcePointDistance * s;
    const Vector3f dir = FromSdk(PhysicsSdk::GetWheelTravelDirection(vehicle, wheelIndex));
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    const Vector3f com = attachedBody->GetCenterOfMass();
    const Vector3f comWorld = bodyPosition + Quaternionf::RotateVector(bodyRotation, com);
    const Vector3f p = own->TransformPoint(center);
    // The conjugate undoes the body's rotation but not its scale, so the offset stays in
    // world-sized units.
    const Vector3f rel = Quaternionf::RotateVector(Conjugate(bodyRotation), p - comWorld);
    // The collider's centre marks full compression, and the rest position lies (1 - t) * d further
    // along the travel direction: with t = 0.5 and d = 0.3, that is 0.15 below it.
    const Vector3f centreOffset = rel + dir * ((1.0f - t) * d);
    PhysicsSdk::SetWheelCentreOffset(vehicle, wheelIndex, ToSdk(centreOffset));
    // With no force point distance, the force acts at the bottom of the wheel; a distance moves it
    // up. Radius 0.5 and distance 0.2 put it 0.3 below the wheel centre.
    PhysicsSdk::SetWheelForceOffset(vehicle, wheelIndex, ToSdk(centreOffset + dir * (r - f)));
}

// Moves only the force point and relies on the stored centre offset being current. Callers check
// IsAttached first, as there is no null test here.
void WheelCollider::UpdateForceOffsets()
{
    PhysicsSdk::Vehicle* vehicle = Vehicle();
    const Vector3f dir = FromSdk(PhysicsSdk::GetWheelTravelDirection(vehicle, wheelIndex));
    const Vector3f centreOffset = FromSdk(PhysicsSdk::GetWheelCentreOffset(vehicle, wheelIndex));
    const float f = forcePointDistance * ScaleY();
    PhysicsSdk::SetWheelForceOffset(vehicle, wheelIndex, ToSdk(centreOffset + dir * (GetScaledRadius() - f)));
}

// Shares the body's mass among the enabled wheels according to where they stand around the centre
// of mass. It changes every enabled wheel of the vehicle, not just one.
void WheelCollider::ComputeSprungMasses(PhysicsSdk::Vehicle* vehicle, float totalMass)
{
    int32_t indices[WheelDefaults::MostWheels];
    PhysicsSdk::Vec3 offsets[WheelDefaults::MostWheels];
    int32_t k = 0;
    const int32_t n = PhysicsSdk::GetVehicleWheelCount(vehicle);
    for (int32_t j = 0; j < n && k < WheelDefaults::MostWheels; ++j) {
        if (PhysicsSdk::IsWheelDisabled(vehicle, j))
            continue;
        // Refreshes the offsets first, since they shift whenever the centre of mass or a transform
        // moves.
        if (auto* wheel = static_cast<WheelCollider*>(PhysicsSdk::GetWheelUserData(vehicle, j)))
            wheel->UpdateWheelGeometry();
        // Packs the enabled wheels together and remembers their slots: with slot 1 of four
        // disabled, indices holds 0, 2, 3.
        indices[k] = j;
        offsets[k] = PhysicsSdk::GetWheelCentreOffset(vehicle, j);
        ++k;
    }
    if (k == 0)
        return;
    float masses[WheelDefaults::MostWheels];
    // When no solution is found, the mass is split evenly: 1200 over four wheels is 300 each.
    if (!PhysicsSdk::ComputeSprungMasses(k, offsets, totalMass, masses))
        for (int32_t i = 0; i < k; ++i)
            masses[i] = totalMass / static_cast<float>(k);
    // One negative share discards the whole solution. Raising just that share would make the total
    // exceed the body's mass: 900, -100, 200 and 200 add up to 1200, so all four become 300.
    for (int32_t i = 0; i < k; ++i)
        if (masses[i] < 0.0f) {
            for (int32_t j = 0; j < k; ++j)
                masses[j] = totalMass / static_cast<float>(k);
            break;
        }
    for (int32_t i = 0; i < k; ++i) {
        PhysicsSdk::WheelSuspension suspension = PhysicsSdk::GetWheelSuspension(vehicle, indices[i]);
        suspension.sprungMass = Floored(masses[i], WheelDefaults::Minimum, WheelDefaults::Floor);
        PhysicsSdk::SetWheelSuspension(vehicle, indices[i], suspension);
    }
}

// Gives up the slot without shrinking the vehicle, so the other wheels keep their indices and the
// empty slot can be reused.
void WheelCollider::Remove()
{
    if (wheelIndex == -1) {
        attachedBody = nullptr;
        return;
    }
    if (PhysicsSdk::Vehicle* vehicle = Vehicle()) {
        PhysicsSdk::SetWheelUserData(vehicle, wheelIndex, nullptr);
        PhysicsSdk::SetWheelEnabled(vehicle, wheelIndex, false);
        // The reset filter makes the ray callback reject every hit for this slot.
        PhysicsSdk::SetWheelQueryFilter(vehicle, wheelIndex, PhysicsSdk::FilterData{});
        bool allDisabled = true;
        for (int32_t i = 0; i < PhysicsSdk::GetVehicleWheelCount(vehicle); ++i)
            allDisabled = allDisabled && PhysicsSdk::IsWheelDisabled(vehicle, i);
        // The last wheel takes the vehicle with it. It is unregistered before release because the
        // table reads its wheel count, and the body's index is read before being set to -1.
        if (allDisabled) {
            Vehicles::UnregisterVehicle(vehicle, attachedBody->GetVehicleIndex());
            PhysicsSdk::ReleaseVehicle(vehicle);
            attachedBody->SetVehicleIndex(-1);
            attachedBody->SetVehicle(nullptr);
        }
    }
    wheelIndex = -1;
    attachedBody = nullptr;
}

// A loaded wheel that holds a slot writes every field into it again.
void WheelCollider::OnLoaded(LoadMode)
{
    if (IsAttached()) {
        ConfigureWheel(*attachedBody, Vehicle(), wheelIndex);
        Wake();
    }
    // The slot was refreshed above, but the loaded state may also have switched the wheel off or
    // on, so the link is now settled to match.
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive() || !GetEnabled())
        Remove();
    else
        CreateShapeIfMissing();
}

void WheelCollider::WillDestroy()
{
    // The vehicle holds raw pointers to this object and its friction curves, so the slot is given
    // up before the base class tears down.
    Remove();
    Collider::WillDestroy();
}

void WheelCollider::OnTransformChanged(uint32_t bits)
{
    if ((bits & TransformBits::ParentChanged) != 0) {
        refusalReported = false;
        // Moving under another parent that leads to the same body keeps the slot.
        if (FindRigidBody(nullptr) == attachedBody && attachedBody != nullptr)
            return;
        Entity* entity = GetEntity();
        if (entity != nullptr && entity->IsActive() && GetEnabled())
            Create(nullptr);
        return;
    }
    if (!IsAttached())
        return;
    PhysicsSdk::Vehicle* vehicle = Vehicle();
    UpdateWheelGeometry();
    // Moving one wheel changes how the weight is spread, so all the shares are worked out again.
    ComputeSprungMasses(vehicle, attachedBody->GetMass());
    // Radius, travel and force point all depend on the scale. The stored structures are read,
    // changed and written back so that the sprung mass computed above survives.
    if ((bits & TransformBits::Scale) != 0) {
        const float r = GetScaledRadius();
        const float d = GetScaledTravel();
        const float t = suspensionSpring.targetPosition;
        PhysicsSdk::WheelData data = PhysicsSdk::GetWheelData(vehicle, wheelIndex);
        data.radius = r;
        data.momentOfInertia = data.mass * 0.5f * r * r;
        PhysicsSdk::SetWheelData(vehicle, wheelIndex, data);
        PhysicsSdk::WheelSuspension suspension = PhysicsSdk::GetWheelSuspension(vehicle, wheelIndex);
        suspension.maxCompression = (1.0f - t) * d;
        suspension.maxDroop = t * d;
        PhysicsSdk::SetWheelSuspension(vehicle, wheelIndex, suspension);
        UpdateForceOffsets();
    }
    Wake();
}

void WheelCollider::WheelLayerChanged()
{
    if (!IsAttached())
        return;
    // Only the layer word changes; the collider pointer and the vehicle tag stay. An unattached
    // wheel needs nothing, as ConfigureWheel reads the layer when it attaches.
    PhysicsSdk::FilterData filter = PhysicsSdk::GetWheelQueryFilter(Vehicle(), wheelIndex);
    filter.word0 = static_cast<uint32_t>(GetEntity()->GetLayer()) & 0xFFu;
    PhysicsSdk::SetWheelQueryFilter(Vehicle(), wheelIndex, filter);
}

// ---- Settings ------------------------------------------------------------------------------------

void WheelCollider::SetCenter(const Vector3f& value)
{
    if (value.x == center.x && value.y == center.y && value.z == center.z)
        return;
    center = value;
    if (IsAttached()) {
        // Follows the same path as a moved transform. Leaving out the scale bit skips the radius
        // and travel, which the centre does not affect.
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation);
        Wake();
    }
}

void WheelCollider::SetRadius(float value)
{
    if (value == radius)
        return;
    radius = value;
    if (!IsAttached())
        return;
    // The new radius must be stored first, because the force offset is computed from the field.
    UpdateForceOffsets();
    PhysicsSdk::WheelData data = PhysicsSdk::GetWheelData(Vehicle(), wheelIndex);
    data.radius = GetScaledRadius();
    data.momentOfInertia = data.mass * 0.5f * data.radius * data.radius;
    PhysicsSdk::SetWheelData(Vehicle(), wheelIndex, data);
    Wake();
}

void WheelCollider::SetSuspensionSpring(const SpringDamper3D& value)
{
    if (value.spring == suspensionSpring.spring && value.damper == suspensionSpring.damper &&
        value.targetPosition == suspensionSpring.targetPosition)
        return;
    suspensionSpring = value;
    if (!IsAttached())
        return;
    // The rest position depends on the target position, so the wheel's offsets move along with the
    // spring limits.
    UpdateWheelGeometry();
    const float d = GetScaledTravel();
    PhysicsSdk::WheelSuspension suspension = PhysicsSdk::GetWheelSuspension(Vehicle(), wheelIndex);
    suspension.springStrength = value.spring;
    suspension.damperRate = value.damper;
    suspension.maxCompression = (1.0f - value.targetPosition) * d;
    suspension.maxDroop = value.targetPosition * d;
    PhysicsSdk::SetWheelSuspension(Vehicle(), wheelIndex, suspension);
    Wake();
}

void WheelCollider::SetSuspensionDistance(float value)
{
    if (value == suspensionDistance)
        return;
    suspensionDistance = value;
    if (!IsAttached())
        return;
    // A longer travel also lowers the rest position: at t = 0.5, going from 0.3 to 0.4 moves it
    // from 0.15 to 0.2.
    UpdateWheelGeometry();
    const float d = GetScaledTravel();
    const float t = suspensionSpring.targetPosition;
    PhysicsSdk::WheelSuspension suspension = PhysicsSdk::GetWheelSuspension(Vehicle(), wheelIndex);
    suspension.maxCompression = (1.0f - t) * d;
    suspension.maxDroop = t * d;
    PhysicsSdk::SetWheelSuspension(Vehicle(), wheelIndex, suspension);
    Wake();
}

void WheelCollider::SetForcePointDistance(float value)
{
    if (value == forcePointDistance)
        return;
    forcePointDistance = value;
    if (!IsAttached())
        return;
    UpdateForceOffsets();
    Wake();
}

void WheelCollider::SetMass(float value)
{
    // Raised before the comparison, so a second value that is too small counts as no change.
    value = Floored(value, WheelDefaults::Minimum, WheelDefaults::Floor);
    if (value == mass)
        return;
    mass = value;
    if (!IsAttached())
        return;
    PhysicsSdk::WheelData data = PhysicsSdk::GetWheelData(Vehicle(), wheelIndex);
    data.mass = mass;
    // Uses the radius already in the slot, which has the scale applied.
    data.momentOfInertia = mass * 0.5f * data.radius * data.radius;
    PhysicsSdk::SetWheelData(Vehicle(), wheelIndex, data);
    Wake();
}

void WheelCollider::SetDampingRate(float value)
{
    value = Floored(value, WheelDefaults::DampingMinimum, WheelDefaults::DampingFloor);
    if (value == dampingRate)
        return;
    dampingRate = value;
    if (!IsAttached())
        return;
    PhysicsSdk::WheelData data = PhysicsSdk::GetWheelData(Vehicle(), wheelIndex);
    data.dampingRate = dampingRate;
    PhysicsSdk::SetWheelData(Vehicle(), wheelIndex, data);
    Wake();
}

void WheelCollider::SetForwardFriction(const TireFrictionCurve& value)
{
    // No SDK write is needed, because the slot points at this member; the next tire force uses the
    // new curve.
    forwardFriction = value;
    Wake();
}

void WheelCollider::SetSidewaysFriction(const TireFrictionCurve& value)
{
    sidewaysFriction = value;
    Wake();
}

// ---- Per-step values -------------------------------------------------------------------------------

void WheelCollider::SetMotorTorque(float value)
{
    // The torque lives only in the slot. Without one the value is dropped, and it is not applied
    // on a later attach.
    if (!IsAttached())
        return;
    PhysicsSdk::SetWheelDriveTorque(Vehicle(), wheelIndex, value);
    Wake();
}

float WheelCollider::GetMotorTorque() const
{
    return IsAttached() ? PhysicsSdk::GetWheelDriveTorque(Vehicle(), wheelIndex) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float value)
{
    if (!IsAttached())
        return;
    PhysicsSdk::SetWheelBrakeTorque(Vehicle(), wheelIndex, value);
    Wake();
}

float WheelCollider::GetBrakeTorque() const
{
    return IsAttached() ? PhysicsSdk::GetWheelBrakeTorque(Vehicle(), wheelIndex) : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    if (!IsAttached())
        return;
    float a = degrees;
    if (a < WheelDefaults::SteerLowest)
        a = WheelDefaults::SteerLowest;
    else if (a > WheelDefaults::SteerHighest)
        a = WheelDefaults::SteerHighest;
    // NaN fails both limit tests and is caught here, and angles too small to matter become exactly
    // zero.
    if (!std::isfinite(a) || std::fabs(a) < WheelDefaults::Minimum)
        a = 0.0f;
    // 90 degrees gives 90 / 360 * 2 * pi, about 1.571 radians.
    PhysicsSdk::SetWheelSteerAngle(Vehicle(), wheelIndex, static_cast<float>(a / SteerK * 2.0 * SteerQ));
    Wake();
}

float WheelCollider::GetSteerAngle() const
{
    if (!IsAttached())
        return 0.0f;
    // Reverses the conversion in SetSteerAngle, so the result is the limited angle, not
    // necessarily the one passed in.
    return static_cast<float>(PhysicsSdk::GetWheelSteerAngle(Vehicle(), wheelIndex) * 0.5 / SteerQ * SteerK);
}

bool WheelCollider::IsGrounded() const { return IsAttached() && Results(*attachedBody)[wheelIndex].inAir == 0; }

float WheelCollider::GetSprungMass() const
{
    return IsAttached() ? PhysicsSdk::GetWheelSuspension(Vehicle(), wheelIndex).sprungMass : 0.0f;
}

float WheelCollider::GetRpm() const
{
    // One full turn per second is 2 pi radians per second, which gives 60.
    return IsAttached() ? PhysicsSdk::GetWheelRotationSpeed(Vehicle(), wheelIndex) / RpmDivisor * RpmFactor : 0.0f;
}

// Reports the contact found by the last update. hit is left untouched when the result is false.
bool WheelCollider::GetGroundHit(WheelGroundHit& hit) const
{
    if (!IsAttached())
        return false;
    const PhysicsSdk::WheelQueryResult& result = Results(*attachedBody)[wheelIndex];
    // Also null after OnShapeReleased has dropped the shape, which keeps the user data lookup
    // below from using a released one.
    if (result.contactShape == nullptr)
        return false;
    hit.point = FromSdk(result.contactPoint);
    hit.normal = FromSdk(result.contactNormal);
    hit.forwardDir = FromSdk(result.longitudinalDirection);
    hit.sidewaysDir = FromSdk(result.lateralDirection);
    hit.force = result.springForce;
    hit.forwardSlip = result.longitudinalSlip;
    hit.sidewaysSlip = result.lateralSlip;
    hit.collider = static_cast<Collider*>(PhysicsSdk::GetShapeUserData(result.contactShape));
    return true;
}

// A wheel whose body is set but which holds no slot stands at the body's pose.
void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    // Without a body the outputs keep whatever the caller put in them.
    if (attachedBody == nullptr || attachedBody->GetEntity() == nullptr)
        return;
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    attachedBody->GetEntity()->GetTransform()->GetPositionAndRotation(bodyPosition, bodyRotation);
    if (!IsAttached()) {
        position = bodyPosition;
        rotation = Quaternionf::Identity();
        return;
    }
    PhysicsSdk::Vehicle* vehicle = Vehicle();
    const PhysicsSdk::WheelQueryResult& result = Results(*attachedBody)[wheelIndex];
    // The travel direction points down, so subtracting the compression lifts the wheel: 0.05 of
    // compression raises it by 0.05. The stored offset starts at the centre of mass, and adding
    // that back makes it relative to the body's origin.
    const Vector3f local = FromSdk(PhysicsSdk::GetWheelCentreOffset(vehicle, wheelIndex)) -
                           FromSdk(PhysicsSdk::GetWheelTravelDirection(vehicle, wheelIndex)) *
                               result.suspensionCompression +
                           attachedBody->GetCenterOfMass();
    // Quaternions take half the angle: steering turns about Y and rolling about X.
    const float steer = result.steerAngle * 0.5f;
    const float roll = PhysicsSdk::GetWheelRotationAngle(vehicle, wheelIndex) * 0.5f;
    const Quaternionf steering(0.0f, std::sin(steer), 0.0f, std::cos(steer));
    const Quaternionf rolling(std::sin(roll), 0.0f, 0.0f, std::cos(roll));
    position = bodyPosition + Quaternionf::RotateVector(bodyRotation, local);
    // Rolling applies first, then steering, then the body's rotation, so the axle turns with the
    // steering.
    rotation = bodyRotation * (steering * rolling);
}

void WheelCollider::ConfigureSubsteps(float speedThreshold, int32_t stepsBelow, int32_t stepsAbove)
{
    if (!IsAttached())
        return;
    // Written as a negated comparison so that NaN is refused as well.
    if (!(speedThreshold > 0.0f) || stepsBelow <= 0 || stepsAbove <= 0) {
        ReportAboutSelf("The sub-step settings of a wheel collider must be positive", ReportMode::Error);
        return;
    }
    PhysicsSdk::SetVehicleSubsteps(Vehicle(), speedThreshold, stepsBelow, stepsAbove);
}
