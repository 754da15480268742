/*
 * Turns the SDK's controller callbacks into engine terms. During a move, the two hit callbacks
 * resolve user data to colliders and feed one shared queue, which TakePending hands over whole.
 * The two filters answer whether a shape or another controller blocks the move, using the layer in
 * filter word 0 and the collider pointer in word 1, so both depend on those words being kept up to
 * date on the shapes.
 */
#include "modules/physics3d/controller_hit_report.h"

#include <utility>

#include "modules/physics3d/capsule_controller.h"
#include "modules/physics3d/physics_manager.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/transform/transform.h"

namespace {

Vector3f ToVector(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }

CapsuleController* ControllerOf(const PhysicsSdk::Controller& controller)
{
    // The cast is unchecked: it relies on the user data of every SDK controller being its
    // CapsuleController or null.
    return static_cast<CapsuleController*>(PhysicsSdk::GetControllerUserData(&controller));
}

// The filter data of a controller's own shape: its actor's first shape.
bool FirstShapeFilter(const PhysicsSdk::Controller& controller, PhysicsSdk::FilterData& out)
{
    PhysicsSdk::Shape* shape = nullptr;
    // The buffer holds one shape, so any result other than 1 means there is none to read and out
    // stays untouched.
    if (PhysicsSdk::GetShapes(PhysicsSdk::GetControllerActor(&controller), &shape, 1) != 1)
        return false;
    out = PhysicsSdk::GetQueryFilterData(shape);
    return true;
}

}  // namespace

// ---- The hit report ----------------------------------------------------------------------------

ControllerHitReport& ControllerHitReport::Get()
{
    static ControllerHitReport report;
    return report;
}

void ControllerHitReport::OnShapeHit(const PhysicsSdk::ControllerHit& hit)
{
    QueueHit(hit, hit.shape != nullptr ? static_cast<Collider*>(PhysicsSdk::GetShapeUserData(hit.shape)) : nullptr);
}

void ControllerHitReport::OnControllerHit(const PhysicsSdk::ControllerHit& hit)
{
    QueueHit(hit, hit.other != nullptr ? ControllerOf(*hit.other) : nullptr);
}

// Only hits someone listens to are kept: most moves touch the ground every frame.
void ControllerHitReport::QueueHit(const PhysicsSdk::ControllerHit& hit, Collider* other)
{
    CapsuleController* mover = hit.controller != nullptr ? ControllerOf(*hit.controller) : nullptr;
    Entity* entity = mover != nullptr ? mover->GetEntity() : nullptr;
    // Testing for a handler here, before the record is built, keeps unheard hits from growing the
    // queue.
    if (entity == nullptr || !entity->WillHandleMessage(CharacterContactMessage))
        return;
    ControllerHitRecord record;
    record.collider = other;
    record.point = Vector3f{static_cast<float>(hit.position.x), static_cast<float>(hit.position.y),
                            static_cast<float>(hit.position.z)};
    record.normal = ToVector(hit.normal);
    record.moveDirection = ToVector(hit.direction);
    record.moveLength = hit.length;
    pending.PushBack(record);
}

void ControllerHitReport::TakePending(DynamicArray<ControllerHitRecord>& out)
{
    out = std::move(pending);
    // A fresh array under the same label makes the queue definitely empty, without relying on what
    // the move left behind.
    pending = DynamicArray<ControllerHitRecord>(LabelPhysics3D);
}

// ---- The filters -------------------------------------------------------------------------------

PhysicsSdk::QueryHitType ControllerQueryFilter::PreFilter(const PhysicsSdk::QueryFilterData& data,
                                                          const PhysicsSdk::Shape* shape, const PhysicsSdk::Actor*)
{
    if (shape == nullptr)
        return PhysicsSdk::QueryHitType::Block;
    // The controller's own shape lies where the sweep starts, so it would otherwise block its own
    // move.
    if (shape == controller.GetShape())
        return PhysicsSdk::QueryHitType::None;
    const PhysicsSdk::FilterData candidate = PhysicsSdk::GetQueryFilterData(shape);
    const PhysicsManager* manager = PhysicsManager::Get();
    if (manager != nullptr) {
        PhysicsSdk::FilterData own;
        own.word0 = data.words[0];
        // The cast to Collider comes before the integer conversion because word 1 is read back as
        // a Collider pointer; the address of a derived object may differ from that of its base.
        own.word1 = reinterpret_cast<uintptr_t>(static_cast<const Collider*>(&controller));
        // Only the low 8 bits are the layer, as contact-report flags sit above them: a word of
        // 0x0103 gives layer 3.
        if (manager->GetIgnoreLayerCollision(static_cast<int32_t>(data.words[0] & 0xFFu),
                                             static_cast<int32_t>(candidate.word0 & 0xFFu)) ||
            PhysicsManager::IsPairIgnored(own, candidate))
            return PhysicsSdk::QueryHitType::None;
    }
    const Collider* other = reinterpret_cast<const Collider*>(candidate.word1);
    const Entity* ownEntity = controller.GetEntity();
    const Transform* own = ownEntity != nullptr ? ownEntity->GetTransform() : nullptr;
    const Entity* otherEntity = other != nullptr ? other->GetEntity() : nullptr;
    // Walks from the other collider's transform up to the root, starting with that transform
    // itself, so further colliders on the controller's own entity are passed over as well as those
    // on its children.
    for (const Transform* t = otherEntity != nullptr ? otherEntity->GetTransform() : nullptr; t != nullptr;
         t = t->GetParent())
        if (t == own)
            return PhysicsSdk::QueryHitType::None;
    return PhysicsSdk::QueryHitType::Block;
}

ControllerPairFilter& ControllerPairFilter::Get()
{
    static ControllerPairFilter filter;
    return filter;
}

bool ControllerPairFilter::Collide(const PhysicsSdk::Controller& a, const PhysicsSdk::Controller& b)
{
    const PhysicsManager* manager = PhysicsManager::Get();
    const CapsuleController* first = ControllerOf(a);
    const CapsuleController* second = ControllerOf(b);
    // With no manager or entity there are no rules to consult, and the pair collides by default.
    if (manager == nullptr || first == nullptr || second == nullptr || first->GetEntity() == nullptr ||
        second->GetEntity() == nullptr)
        return true;
    // The mask keeps the layer in 0 to 31, so the shift below stays within the 32-bit word.
    const int32_t layerA = first->GetEntity()->GetLayer() & 31;
    const int32_t layerB = second->GetEntity()->GetLayer() & 31;
    if ((manager->GetLayerMask(layerA) & (1u << static_cast<uint32_t>(layerB))) == 0)
        return false;
    PhysicsSdk::FilterData dataA, dataB;
    // A controller without a shape has no filter words to compare, so the layer mask alone has
    // decided.
    if (!FirstShapeFilter(a, dataA) || !FirstShapeFilter(b, dataB))
        return true;
    return !manager->GetIgnoreLayerCollision(static_cast<int32_t>(dataA.word0 & 0xFFu),
                                             static_cast<int32_t>(dataB.word0 & 0xFFu)) &&
           !PhysicsManager::IsPairIgnored(dataA, dataB);
}
