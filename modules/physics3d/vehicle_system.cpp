/*
 * Keeps a process-wide table of vehicles and drives it once per step. Wheel colliders add and
 * remove entries, and any change of index queues that index as dirty. Update first rewrites the
 * tags of the queued vehicles, then casts the suspension rays and advances the vehicles, because
 * the ray filter compares those tags to skip a vehicle's own shapes. The SDK calls back into the
 * ray filter and the tire model defined here. RegisterStatics hooks creation and teardown of the
 * module object into the module callbacks.
 */
#include "modules/physics3d/vehicle_system.h"

#include <cmath>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/memory/stl_allocator.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/wheel_collider.h"
#include "objects/entity.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace Vehicles {

namespace {

template <class T>
using Table = std::vector<T, StlAllocator<T, LabelPhysics3D>>;

// Entry i of vehicles and entry i of results belong together, since both arrays go to the SDK side
// by side. dirty is the queue of indices to retag, and dirtyBits marks which of them still count.
struct State {
    Table<PhysicsSdk::Vehicle*> vehicles;
    Table<PhysicsSdk::VehicleResults> results;
    Table<uint32_t> dirty;
    Table<uint8_t> dirtyBits;
    uint32_t wheelTotal = 0;
};

State& GetState()
{
    static State state;
    return state;
}

constexpr uint32_t TagMask = 0xFFFF0000u;
constexpr int32_t ShapeBatch = 8;

// Writes the tag for the vehicle's current index into its shapes and wheels, keeping the low 16
// bits of word 2. Index 2 gives tag 0x00030000.
void Retag(uint32_t index)
{
    State& state = GetState();
    PhysicsSdk::Vehicle* vehicle = state.vehicles[index];
    const uint32_t tag = (index + 1) << 16;
    if (PhysicsSdk::Actor* actor = PhysicsSdk::GetVehicleActor(vehicle)) {
        const int32_t count = PhysicsSdk::GetShapeCount(actor);
        PhysicsSdk::Shape* shapes[ShapeBatch];
        // Shapes are fetched eight at a time into the stack array: 19 shapes take three passes,
        // the last returning three.
        for (int32_t first = 0; first < count; first += ShapeBatch) {
            const int32_t got = PhysicsSdk::GetShapes(actor, shapes, ShapeBatch, first);
            for (int32_t i = 0; i < got; ++i) {
                PhysicsSdk::FilterData data = PhysicsSdk::GetQueryFilterData(shapes[i]);
                data.word2 = (data.word2 & ~TagMask) | tag;
                PhysicsSdk::SetQueryFilterData(shapes[i], data);
            }
        }
    }
    for (int32_t w = 0; w < PhysicsSdk::GetVehicleWheelCount(vehicle); ++w) {
        PhysicsSdk::FilterData data = PhysicsSdk::GetWheelQueryFilter(vehicle, w);
        data.word2 = (data.word2 & ~TagMask) | tag;
        PhysicsSdk::SetWheelQueryFilter(vehicle, w, data);
    }
}

}  // namespace

int32_t RegisterVehicle(PhysicsSdk::Vehicle* vehicle, int32_t wheelCount, PhysicsSdk::WheelQueryResult* results)
{
    State& state = GetState();
    // Each count is rounded up to a multiple of four: from 0, three wheels give 4, and five more
    // give 12.
    state.wheelTotal = (state.wheelTotal + static_cast<uint32_t>(wheelCount) + 3u) & ~3u;
    const uint32_t index = static_cast<uint32_t>(state.vehicles.size());
    state.vehicles.push_back(vehicle);
    state.results.push_back(PhysicsSdk::VehicleResults{results, static_cast<uint32_t>(wheelCount)});
    // dirtyBits does not shrink on removal, so a reused index may already have a flag. A set flag
    // means the index is queued.
    if (index < state.dirtyBits.size()) {
        if (state.dirtyBits[index] != 0)
            return static_cast<int32_t>(index);
        state.dirty.push_back(index);
    } else {
        state.dirty.push_back(index);
        state.dirtyBits.resize(index + 1, 0);
    }
    state.dirtyBits[index] = 1;
    return static_cast<int32_t>(index);
}

void UnregisterVehicle(PhysicsSdk::Vehicle* vehicle, int32_t index)
{
    State& state = GetState();
    if (index < 0 || static_cast<size_t>(index) >= state.vehicles.size())
        return;
    // Rounding down after the subtraction takes off the same padded amount that registration
    // added: 12 less three wheels is 9, which becomes 8. The vehicle must still be alive here, as
    // its wheel count is read.
    state.wheelTotal = (state.wheelTotal - static_cast<uint32_t>(PhysicsSdk::GetVehicleWheelCount(vehicle))) & ~3u;
    const uint32_t last = static_cast<uint32_t>(state.vehicles.size() - 1);
    // The last vehicle fills the gap so the arrays stay dense. Its index has changed, so its tags
    // are queued for rewriting and its body is told the new index.
    if (static_cast<uint32_t>(index) < last) {
        state.vehicles[index] = state.vehicles[last];
        state.results[index] = state.results[last];
        MarkDirty(index);
        if (PhysicsSdk::Actor* actor = PhysicsSdk::GetVehicleActor(state.vehicles[index]))
            if (auto* body = static_cast<RigidBody3D*>(PhysicsSdk::GetActorUserData(actor)))
                body->SetVehicleIndex(index);
    }
    // The queue may still hold this index; with the flag cleared, Update skips that entry.
    state.dirtyBits[last] = 0;
    state.vehicles.pop_back();
    state.results.pop_back();
}

void MarkDirty(int32_t index)
{
    State& state = GetState();
    if (index < 0)
        return;
    const uint32_t i = static_cast<uint32_t>(index);
    if (i >= state.dirtyBits.size())
        state.dirtyBits.resize(i + 1, 0);
    if (state.dirtyBits[i] != 0)
        return;
    state.dirty.push_back(i);
    state.dirtyBits[i] = 1;
}

int32_t GetVehicleCount() { return static_cast<int32_t>(GetState().vehicles.size()); }
uint32_t GetWheelTotal() { return GetState().wheelTotal; }
int32_t GetDirtyCount() { return static_cast<int32_t>(GetState().dirty.size()); }

void ClearTables()
{
    State& state = GetState();
    state.vehicles.clear();
    state.results.clear();
    state.dirty.clear();
    state.dirtyBits.clear();
    state.wheelTotal = 0;
}

// ---- The tire model and the rays' filter ------------------------------------------------------------

namespace {

// Rises from 0 to peakValue with zero slope at the peak, then eases to tailValue and stays there.
// With peakSlip 0.4 and peakValue 1, a slip of 0.2 gives u = 0.5 and 0.5 + 0.25 - 0.125 = 0.625.
// For the non-negative slips passed in, neither division runs when its slip range is empty.
double CurveValue(const TireFrictionCurve& c, double x)
{
    if (x < c.peakSlip) {
        const double u = x / c.peakSlip;
        return c.peakValue * (u + u * u - u * u * u);
    }
    if (x < c.tailSlip) {
        const double u = (x - c.peakSlip) / (c.tailSlip - c.peakSlip);
        return c.peakValue + (double(c.tailValue) - c.peakValue) * (3.0 * u * u - 2.0 * u * u * u);
    }
    return c.tailValue;
}

}  // namespace

void WheelTireForce(const PhysicsSdk::TireForceInput& input, PhysicsSdk::TireForceOutput& output)
{
    const auto* curves = static_cast<const TireFrictionCurve*>(input.tireData);
    output = PhysicsSdk::TireForceOutput{};
    if (curves == nullptr)
        return;
    const TireFrictionCurve& forward = curves[0];
    const TireFrictionCurve& sideways = curves[1];
    const double forwardSign = input.longitudinalSlip >= 0.0f ? 1.0 : -1.0;
    const double sidewaysSign = input.lateralSlip >= 0.0f ? 1.0 : -1.0;
    const double longitudinal = CurveValue(forward, std::fabs(double(input.longitudinalSlip))) * forwardSign;
    // The sideways force opposes the slip, hence the minus sign.
    const double lateral = -(CurveValue(sideways, std::fabs(double(input.lateralSlip))) * sidewaysSign);
    const double kl = longitudinal / forward.peakValue;
    const double kt = lateral / sideways.peakValue;
    const double k2 = kl * kl + kt * kt;
    double fl = longitudinal * input.load;
    double ft = lateral * input.load;
    // Both forces are held inside an ellipse whose axes are the two peak values. At full peak in
    // both directions k2 is 2, so each is scaled by about 0.707. Stiffness is applied afterwards
    // and does not affect this limit.
    if (k2 > 1.0) {
        const double scale = 1.0 / std::sqrt(k2);
        fl *= scale;
        ft *= scale;
    }
    output.longitudinalForce = static_cast<float>(forward.stiffness * fl);
    output.lateralForce = static_cast<float>(sideways.stiffness * ft);
    output.wheelTorque = -output.longitudinalForce * input.radius;
    output.aligningMoment = 0.0f;
}

// Layers are masked to 0-31: the filter words carry a byte, and the manager reports every
// layer beyond its matrix (one report per ray would follow).
PhysicsSdk::QueryHitType WheelRaycastPreFilter(const PhysicsSdk::FilterData& q, const PhysicsSdk::FilterData& o)
{
    const uint32_t tag = q.word2 & TagMask;
    if (tag != 0 && tag == (o.word2 & TagMask))
        return PhysicsSdk::QueryHitType::None;
    // A live wheel carries its collider pointer in word 1, whereas WheelCollider::Remove resets
    // the record, so a removed wheel's ray hits nothing.
    if (q.word1 == 0 && q.word3 == 0)
        return PhysicsSdk::QueryHitType::None;
    const auto* other = reinterpret_cast<const Collider*>(o.word1);
    // Triggers do not hold a wheel up.
    if (other != nullptr && other->SupportsTrigger() && other->GetTrigger())
        return PhysicsSdk::QueryHitType::None;
    const PhysicsManager* manager = PhysicsManager::Get();
    const bool ignoredLayers = manager != nullptr && manager->GetIgnoreLayerCollision(
                                                         static_cast<int32_t>(q.word0 & 31u),
                                                         static_cast<int32_t>(o.word0 & 31u));
    const bool ignoredPair = PhysicsManager::IsPairIgnored(q, o);
    // Bit 0x10 in either record rejects the hit. It lies in the low half of word 2, which
    // retagging preserves.
    const bool disabled = ((q.word2 | o.word2) & 0x10u) != 0;
    return ignoredLayers || ignoredPair || disabled ? PhysicsSdk::QueryHitType::None : PhysicsSdk::QueryHitType::Block;
}

// ---- Registration ----------------------------------------------------------------------------------

void RegisterClasses() { WheelCollider::RegisterClass(); }

void RegisterTransfers()
{
    ClassTransferTable::Register(WheelCollider::typeRecord, ClassTransferRoutines<WheelCollider>::routines);
}

void Initialise()
{
    // A second call keeps the object already in the slot.
    if (GetVehiclesInterface() == nullptr)
        SetVehiclesInterface(NewLabelled<VehicleSystem>(LabelPhysics3D));
}

void Shutdown()
{
    VehiclesInterface* system = GetVehiclesInterface();
    // The slot is emptied before the object is deleted, so no lookup can return a dangling
    // pointer.
    SetVehiclesInterface(nullptr);
    if (system != nullptr)
        DeleteLabelled(static_cast<VehicleSystem*>(system), LabelPhysics3D);
    ClearTables();
}

void RegisterStatics()
{
    RegisterClasses();
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get()) {
        callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterWheelCollider);
        callbacks->Register<ModuleList::ModuleInitialise>(&RegisterTransfers);
        callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
        callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
    }
}

}  // namespace Vehicles

// ---- The module object -------------------------------------------------------------------------------

bool VehicleSystem::HasVehicles() const
{
    // A queued index counts too, so this stays true after the last vehicle leaves until Update has
    // emptied the queue.
    return Vehicles::GetDirtyCount() != 0 || Vehicles::GetVehicleCount() != 0;
}

// Results keep raw shape pointers from the last step, and GetGroundHit follows them. Clearing
// every match before the shape goes away makes the affected wheels read as airborne until the next
// update.
void VehicleSystem::OnShapeReleased(void* collider)
{
    const PhysicsSdk::Shape* shape = static_cast<Collider*>(collider)->GetShape();
    if (shape == nullptr)
        return;
    for (int32_t v = 0; v < Vehicles::GetVehicleCount(); ++v) {
        const PhysicsSdk::VehicleResults& entry = Vehicles::GetState().results[v];
        for (uint32_t w = 0; w < entry.count; ++w)
            if (entry.results[w].contactShape == shape) {
                entry.results[w].contactShape = nullptr;
                entry.results[w].contactActor = nullptr;
                entry.results[w].inAir = 1;
            }
    }
}

void VehicleSystem::Update(float step)
{
    Vehicles::State& state = Vehicles::GetState();
    for (uint32_t index : state.dirty) {
        // Skips entries whose flag was cleared by a removal or by an earlier duplicate in the
        // queue.
        if (index >= state.dirtyBits.size() || state.dirtyBits[index] == 0)
            continue;
        state.dirtyBits[index] = 0;
        if (index < state.vehicles.size())
            Vehicles::Retag(index);
    }
    state.dirty.clear();
    std::fill(state.dirtyBits.begin(), state.dirtyBits.end(), uint8_t(0));
    PhysicsSdk::Scene* scene = Physics3D::GetScene();
    if (state.vehicles.empty() || scene == nullptr)
        return;
    const int32_t count = static_cast<int32_t>(state.vehicles.size());
    PhysicsSdk::VehicleSuspensionRaycasts(scene, state.vehicles.data(), count, &Vehicles::WheelRaycastPreFilter);
    PhysicsSdk::UpdateVehicles(step, PhysicsSdk::GetGravity(scene), state.vehicles.data(), count,
                               state.results.data());
}

void VehicleSystem::SetVehicleMass(void* vehicle, float mass)
{
    // A new body mass has to be shared out again among the wheels.
    WheelCollider::ComputeSprungMasses(static_cast<PhysicsSdk::Vehicle*>(vehicle), mass);
}

void* VehicleSystem::GetWheelCollider(void* vehicle, int32_t wheel)
{
    return PhysicsSdk::GetWheelUserData(static_cast<PhysicsSdk::Vehicle*>(vehicle), wheel);
}

void VehicleSystem::MarkDirty(int32_t vehicleIndex) { Vehicles::MarkDirty(vehicleIndex); }
