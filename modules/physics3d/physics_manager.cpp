// The physics manager's settings, layer matrix, stored form and object operations.

#include "modules/physics3d/physics_manager.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/services/cloth_interface.h"
#include "core/services/module_interface_slots.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "objects/type_registry.h"

namespace {

bool interpolationOff = false;

// Brings a count into 1 to 255: 0 becomes 1 and 300 becomes 255.
int32_t ClampIterations(int32_t count)
{
    return std::clamp(count, Physics3DConstants::MinSolverIterations, Physics3DConstants::MaxSolverIterations);
}

bool IsLayer(int32_t layer)
{
    return layer >= 0 && layer < Physics3DConstants::LayerCount;
}

void ReportContactOffset(float value)
{
    (void)value;
    Report("The default contact offset must be greater than 0; the previous value is kept", 0, __FILE__, __LINE__,
           ReportMode::Error, 0, 0, 0);
}

}  // namespace

void SetInterpolationOffSwitch(bool off)
{
    interpolationOff = off;
}

void NormaliseLayerMatrix(DynamicArray<uint32_t>& matrix)
{
    // Taken before the resize, which loses the old size. A matrix of 10 rows keeps rows 0 to 9 and
    // gets 10 to 31 filled; one of 40 rows gives 32 here, so the loop fills nothing.
    const uint32_t kept = std::min<uint32_t>(matrix.Size(), Physics3DConstants::LayerCount);
    matrix.Resize(Physics3DConstants::LayerCount);
    for (uint32_t row = kept; row < static_cast<uint32_t>(Physics3DConstants::LayerCount); ++row)
        matrix[row] = Physics3DConstants::AllLayers;
}

void PhysicsManager::RegisterClass()
{
    RegisterNativeClass<PhysicsManager, GlobalManager>(
        ClassName, {.initialise = &Physics3D::StartUp, .cleanup = &Physics3D::ShutDown});
}

PhysicsManager* PhysicsManager::Get()
{
    NativeObject* manager = GetGlobalManager(Slot);
    // An object of another type in the slot gives null too, so callers need only the null test
    // before using the result.
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<PhysicsManager*>(manager)
                                                                    : nullptr;
}

PhysicsManager::PhysicsManager(MemoryLabel label, CreateMode mode)
    : GlobalManager(label, mode), colliderClassIndices(label), layerMatrix(label)
{
    // The layer methods index rows without checking the matrix's size, so it must have its 32 rows
    // from construction on.
    NormaliseLayerMatrix(layerMatrix);
    TakeStoredSettings();
    // Without the SDK the manager only holds settings: the collider class list stays empty and
    // interpolation stays disabled.
    if (Physics3D::GetSdk() == nullptr)
        return;
    ApplyDefaultMaterial();
    if (PhysicsSdk::Scene* scene = Physics3D::GetScene()) {
        PhysicsSdk::SetEventReceiver(scene, nullptr);
        // The scene holds a plain pointer to this manager from here on; WillDestroy takes it back.
        PhysicsSdk::SetEventReceiver(scene, this);
    }
    DynamicArray<const TypeRecord*> colliders(LabelTempThread);
    TypeRegistry::FindDerivedRecords(Collider::typeRecord, colliders, 1);
    for (const TypeRecord* record : colliders)
        if (record->HasClassIndex())
            colliderClassIndices.PushBack(record->classIndex);
    interpolationEnabled = !interpolationOff;
}

PhysicsManager::~PhysicsManager() = default;

// ---- Settings ------------------------------------------------------------------------------

void PhysicsManager::SetGravity(const Vector3f& value)
{
    // An unchanged value must not get further, since the rest of the method wakes every body.
    if (value == gravity)
        return;
    gravity = value;
    // Cloth is told whether or not a physics scene exists.
    if (ClothInterface* cloth = GetClothInterface()) {
        const float components[3] = {value.x, value.y, value.z};
        cloth->SetGravity(components);
    }
    if (PhysicsSdk::Scene* scene = Physics3D::GetScene()) {
        PhysicsSdk::SetGravity(scene, PhysicsSdk::Vec3{value.x, value.y, value.z});
        // Sleeping bodies are not simulated, so without this they would hang where they rest under
        // the old gravity.
        WakeAllBodies();
    }
}

void PhysicsManager::SetBounceThreshold(float value)
{
    // Without the SDK the value is not taken. Loading is unaffected, as it writes the field
    // directly and OnLoaded passes it to the scene.
    if (Physics3D::GetSdk() == nullptr || value == bounceThreshold)
        return;
    bounceThreshold = value;
    if (PhysicsSdk::Scene* scene = Physics3D::GetScene())
        PhysicsSdk::SetBounceThreshold(scene, value);
}

// The three settings below reach only actors and colliders made later, so they are stored
// whether or not the SDK exists: a load and save without it must not lose them.
void PhysicsManager::SetSleepThreshold(float value)
{
    sleepThreshold = value;
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(value > 0.0f)) {
        ReportContactOffset(value);
        return;
    }
    defaultContactOffset = value;
}

void PhysicsManager::SetSolverIterationCount(int32_t value)
{
    solverIterationCount = ClampIterations(value);
}

void PhysicsManager::SetSolverVelocityIterationCount(int32_t value)
{
    solverVelocityIterationCount = ClampIterations(value);
}

// ---- Layers --------------------------------------------------------------------------------

void PhysicsManager::ReportLayerRange() const
{
    Report("Layer numbers must be between 0 and 31", 0, __FILE__, __LINE__, ReportMode::Error, 0, 0, 0);
}

bool PhysicsManager::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (!IsLayer(layer1) || !IsLayer(layer2)) {
        ReportLayerRange();
        return false;
    }
    // A set bit means that the two layers collide, so a clear bit means ignored. With the row
    // 0xFFFFFEFF for layer 3, layer 8 is ignored and the other layers collide.
    return (layerMatrix[static_cast<uint32_t>(layer1)] & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    if (!IsLayer(layer1) || !IsLayer(layer2)) {
        ReportLayerRange();
        return;
    }
    const bool ignored = (layerMatrix[static_cast<uint32_t>(layer1)] & (1u << layer2)) == 0;
    // Nothing changes, so the walk over all dynamic actors' shapes is spared.
    if (ignored == ignore)
        return;
    uint32_t& row1 = layerMatrix[static_cast<uint32_t>(layer1)];
    uint32_t& row2 = layerMatrix[static_cast<uint32_t>(layer2)];
    if (ignore) {
        // Both halves of the matrix change together, because the filter may be given the pair in
        // either order. Ignoring layers 3 and 8 clears bit 8 of row 3 and bit 3 of row 8; for two
        // equal layers both references name the same row and bit.
        row1 &= ~(1u << layer2);
        row2 &= ~(1u << layer1);
    } else {
        row1 |= 1u << layer2;
        row2 |= 1u << layer1;
    }
    // Must follow the matrix change, as the filter reads the matrix when it judges the pairs
    // again.
    RefilterLayerShapes(layer1, layer2);
}

// The SDK filters a shape's pairs again when its filter data is written. Static actors are
// not visited.
void PhysicsManager::RefilterLayerShapes(int32_t layer1, int32_t layer2)
{
    PhysicsSdk::Scene* scene = Physics3D::GetScene();
    if (scene == nullptr)
        return;
    // The call without a buffer only returns the count; the second call fills an array of that
    // size.
    const int32_t actorCount = PhysicsSdk::GetDynamicActors(scene, nullptr, 0);
    if (actorCount == 0)
        return;
    DynamicArray<PhysicsSdk::Actor*> actors(LabelTempThread);
    actors.Resize(static_cast<uint32_t>(actorCount));
    PhysicsSdk::GetDynamicActors(scene, actors.Data(), actorCount);
    DynamicArray<PhysicsSdk::Shape*> shapes(LabelTempThread);
    for (PhysicsSdk::Actor* actor : actors) {
        const int32_t shapeCount = PhysicsSdk::GetShapeCount(actor);
        // The one array serves all actors and is resized for each, so no shapes of the previous
        // actor remain in it.
        shapes.Resize(static_cast<uint32_t>(shapeCount));
        PhysicsSdk::GetShapes(actor, shapes.Data(), shapeCount);
        for (PhysicsSdk::Shape* shape : shapes) {
            const PhysicsSdk::FilterData data = PhysicsSdk::GetSimulationFilterData(shape);
            const int32_t layer = static_cast<int32_t>(data.word0 & 0xFFu);
            if (layer == layer1 || layer == layer2)
                PhysicsSdk::SetSimulationFilterData(shape, data);
        }
    }
}

// Each collider records the other, which keeps the relation symmetric. That is why asking one side
// is enough, both here and in IsPairIgnored.
void PhysicsManager::IgnoreCollision(Collider* a, Collider* b, bool ignore)
{
    if (a == nullptr || b == nullptr)
        return;
    if (a->IsIgnoring(b) == ignore)
        return;
    a->IgnoreCollision(b, ignore);
    b->IgnoreCollision(a, ignore);
}

bool PhysicsManager::IsPairIgnored(const PhysicsSdk::FilterData& a, const PhysicsSdk::FilterData& b)
{
    // Spares the common case, where no ignore list exists, from touching the colliders at all.
    if (!Collider::AnyIgnoreLists())
        return false;
    // Word 1 carries the address of the shape's collider, so the collider must outlive the
    // filtering of its shape. A zero word means no collider, and such a pair is not ignored.
    const Collider* first = reinterpret_cast<const Collider*>(a.word1);
    const Collider* second = reinterpret_cast<const Collider*>(b.word1);
    if (first == nullptr || second == nullptr)
        return false;
    return first->IsIgnoring(second);
}

// ---- Object operations ------------------------------------------------------------------------

void PhysicsManager::Reset()
{
    if (Physics3D::GetSdk() == nullptr)
        return;
    // The fields are written without their setters, so nothing is sent to the scene or to cloth
    // here and no body is woken.
    gravity = Vector3f{0.0f, Physics3DConstants::DefaultGravityY, 0.0f};
    bounceThreshold = Physics3DConstants::DefaultBounceThreshold;
    NormaliseLayerMatrix(layerMatrix);
    solverIterationCount = Physics3DConstants::DefaultSolverIterations;
    solverVelocityIterationCount = Physics3DConstants::DefaultSolverVelocityIterations;
    EmptyTriggerPairs();
}

void PhysicsManager::OnLoaded(LoadMode)
{
    if (Physics3D::GetSdk() != nullptr) {
        if (PhysicsSdk::Scene* scene = Physics3D::GetScene()) {
            // Reading fills these two fields directly, past the setters, so the scene learns of
            // them only here.
            PhysicsSdk::SetGravity(scene, PhysicsSdk::Vec3{gravity.x, gravity.y, gravity.z});
            PhysicsSdk::SetBounceThreshold(scene, bounceThreshold);
        }
    }
    if (Get() != nullptr)
        ApplyDefaultMaterial();
}

// Detaches the manager from everything that points at it. The list links live in bodies, colliders
// and their records, which may outlive the manager, so they are unlinked before the list heads go.
void PhysicsManager::WillDestroy()
{
    interpolationList.Clear();
    for (PhysicsList<RigidBody3D>& bucket : depthBuckets)
        bucket.Clear();
    deferredReports.Clear();
    if (PhysicsSdk::Scene* scene = Physics3D::GetScene())
        if (PhysicsSdk::GetEventReceiver(scene) == this)
            PhysicsSdk::SetEventReceiver(scene, nullptr);
    GlobalManagerTable::RemoveManager(this);
}

void PhysicsManager::ApplyDefaultMaterial()
{
    NativeObject* object = defaultMaterial.Dereference();
    // The type is checked because the reference may resolve to an object of another class, which
    // counts as no material. The pointer is cached even when there is no SDK material to write to.
    defaultMaterialObject = object != nullptr && object->IsDerivedFrom(PhysicsMaterial::typeRecord)
                                ? static_cast<PhysicsMaterial*>(object)
                                : nullptr;
    PhysicsSdk::Material* target = Physics3D::GetDefaultSdkMaterial();
    if (target == nullptr)
        return;
    if (defaultMaterialObject != nullptr) {
        defaultMaterialObject->ApplyTo(target);
        return;
    }
    // With no material assigned, friction becomes 0.6 and restitution 0, replacing whatever the
    // shared SDK material held before.
    PhysicsSdk::SetDynamicFriction(target, Physics3DConstants::DefaultFriction);
    PhysicsSdk::SetStaticFriction(target, Physics3DConstants::DefaultFriction);
    PhysicsSdk::SetRestitution(target, 0.0f);
}

// Forgets the pairs at once, without marking them removed or sending any message for them.
void PhysicsManager::EmptyTriggerPairs()
{
    stayPairs.Clear();
    otherPairs.Clear();
}

void PhysicsManager::SetTriggerPairCountsForTests(int32_t stay, int32_t other)
{
    // Keys start at 1 and differ from each other, so maps that were empty end with exactly the
    // requested counts.
    for (int32_t i = 0; i < stay; ++i)
        stayPairs.entries[TriggerPairKey{uintptr_t(i + 1), 0}] = TriggerPairEntry{};
    for (int32_t i = 0; i < other; ++i)
        otherPairs.entries[TriggerPairKey{uintptr_t(i + 1), 0}] = TriggerPairEntry{};
}

// ---- Stored form ------------------------------------------------------------------------------

void PhysicsManager::TakeStoredSettings()
{
    stored.sleepThreshold = sleepThreshold;
    stored.contactOffset = defaultContactOffset;
    stored.solverIterations = solverIterationCount;
    stored.velocityIterations = solverVelocityIterationCount;
}

void PhysicsManager::BeforeRead()
{
    TakeStoredSettings();
}

void PhysicsManager::AfterFieldsRead()
{
    SetSleepThreshold(stored.sleepThreshold);
    // An offset equal to the current one skips the setter. A stored 0 goes through it, is reported
    // and leaves the current offset in place.
    if (stored.contactOffset != defaultContactOffset)
        SetDefaultContactOffset(stored.contactOffset);
    SetSolverIterationCount(stored.solverIterations);
    SetSolverVelocityIterationCount(stored.velocityIterations);
    // The matrix was read straight into the member with whatever row count the data had.
    NormaliseLayerMatrix(layerMatrix);
    // Brings the copy back in line with what the setters accepted: a stored iteration count of 300
    // is now 255 in both places.
    TakeStoredSettings();
}
