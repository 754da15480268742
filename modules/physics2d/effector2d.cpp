/*
 * Keeps each effector's list of current contacts and decides by layer which colliders may touch
 * its own. The static dispatchers take an engine contact, view it from each side in turn and pass
 * the resulting record to that side's effector, which may store it and run its hook. The stored
 * records point at the engine contact and are found again by its address, so each begin needs its
 * matching end. Derived kinds can sort the records to handle one body's contacts as a group. A
 * changed mask reaches existing shapes through Refresh, which refilters them and wakes the bodies
 * in contact.
 */
#include "modules/physics2d/effector2d.h"

#include <algorithm>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/attached_shape2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/contact2d.h"
#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/physics2d_limits.h"
#include "modules/physics2d/physics2d_world.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"

void Effector2D::RegisterClass() { RegisterAbstractClass<Effector2D, EnabledComponent>("Effector2D"); }

Effector2D::Effector2D(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode), contactRecords(LabelPhysics2D)
{
    // Leads from the link node back to this effector.
    worldLink.owner = this;
}

// Unlinking here keeps a destroyed effector's node from staying in a list.
Effector2D::~Effector2D() { ListNode::Unlink(worldLink.node); }

void Effector2D::Reset()
{
    EnabledComponent::Reset();
    useColliderMask = 1;
    // All 32 bits set accepts every layer, so the mask, though in use by default, excludes nothing
    // until it is narrowed.
    colliderMask = LayerMask(0xFFFFFFFFu);
}

void Effector2D::AddToManager()
{
    Physics2DWorld* world = Physics2DWorld::Get();
    // Effectors that keep no contact records are not listed with the world. RemoveFromManager
    // tests the same condition, so UsesContactRecords has to give the same answer in both calls.
    if (world != nullptr && UsesContactRecords())
        world->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    Physics2DWorld* world = Physics2DWorld::Get();
    if (world != nullptr && UsesContactRecords())
        world->RemoveEffector(*this);
}

void Effector2D::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // InPlace is compared as the whole mode, while the other two are tested as bits that may be
    // combined with more.
    if (mode == LoadMode::InPlace || HasAnyLoadBit(mode, LoadMode::MadeByCode | LoadMode::FieldsAnimated))
        Refresh();
}

void Effector2D::SetUseColliderMask(bool on)
{
    useColliderMask = on ? 1 : 0;
    Refresh();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    colliderMask = LayerMask(mask);
    Refresh();
}

void Effector2D::Refresh()
{
    Entity* entity = GetEntity();
    if (!IsEnabled() || entity == nullptr)
        return;
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Component* component = entity->GetComponentAtIndex(index);
        if (component == nullptr || !component->IsDerivedFrom(Collider2D::typeRecord))
            continue;
        auto* collider = static_cast<Collider2D*>(component);
        // A collider without parts has no shapes to refilter, and one not used by the effector is
        // unaffected by its mask.
        if (collider->GetUsedByEffector() && collider->IsEnabled() && !collider->GetParts().Empty())
            colliders.PushBack(collider);
    }
    // With no collider affected, the bodies in contact are left asleep too.
    if (colliders.Empty())
        return;
    for (Collider2D* collider : colliders)
        collider->RefilterShapes();
    WakeContactBodies();
}

void Effector2D::WakeContactBodies()
{
    for (const EffectorContact2D& record : contactRecords) {
        Body2D* body = record.otherBody;
        if (body == nullptr)
            continue;
        if (body->type == BodyKind2D::Static || !body->IsAwake())
            body->SetAwakeState(true);
    }
}

// ---- Contact records ----------------------------------------------------------------------------

namespace {

// The cast is unchecked: a part's owner must be a Collider2D or null.
Collider2D* ColliderOfPart(const BodyPart2D* part) { return part != nullptr ? static_cast<Collider2D*>(part->owner) : nullptr; }

}  // namespace

// Describes the contact as one side sees it, with own and other swapped for side B. Returns false,
// leaving both outputs untouched, when that side's collider is missing, not marked for an
// effector, or has none.
bool Effector2D::MakeRecord(Contact2D& contact, bool sideA, EffectorContact2D& record, Effector2D*& effector)
{
    BodyPart2D* own = sideA ? contact.partA : contact.partB;
    BodyPart2D* other = sideA ? contact.partB : contact.partA;
    Collider2D* ownCollider = ColliderOfPart(own);
    if (ownCollider == nullptr || !ownCollider->GetUsedByEffector() || ownCollider->GetEffector() == nullptr)
        return false;
    effector = ownCollider->GetEffector();
    Collider2D* otherCollider = ColliderOfPart(other);
    record.ownBody = ownCollider->GetAttachedBody();
    record.ownCollider = ownCollider;
    record.ownFixture = own;
    record.ownChild = sideA ? contact.indexA : contact.indexB;
    // A part without a collider still has an engine body, which is used instead.
    record.otherBody = otherCollider != nullptr ? otherCollider->GetAttachedBody() : other->body;
    record.otherCollider = otherCollider;
    record.otherFixture = other;
    record.otherChild = sideA ? contact.indexB : contact.indexA;
    record.contact = &contact;
    // Lets a reader of the raw contact, which is ordered A then B, tell which side is the
    // effector's.
    record.ownIsFirst = sideA ? 1 : 0;
    return true;
}

void Effector2D::DispatchBeginContact(Contact2D& contact)
{
    // When both colliders have effectors, each side gets its own record with the roles reversed.
    for (const bool sideA : {true, false}) {
        EffectorContact2D record;
        Effector2D* effector = nullptr;
        if (!MakeRecord(contact, sideA, record, effector))
            continue;
        // Stored even while the effector is disabled, so the list is already complete when it is
        // enabled during a contact; only the hook depends on IsEnabled.
        if (effector->UsesContactRecords())
            effector->contactRecords.PushBack(record);
        if (effector->IsEnabled())
            effector->OnContactBegin(record);
    }
}

void Effector2D::DispatchEndContact(Contact2D& contact)
{
    for (const BodyPart2D* part : {contact.partA, contact.partB}) {
        Collider2D* collider = ColliderOfPart(part);
        // GetUsedByEffector is not asked here, so a record is still removed if the collider's flag
        // was turned off during the contact.
        Effector2D* effector = collider != nullptr ? collider->GetEffector() : nullptr;
        if (effector == nullptr)
            continue;
        DynamicArray<EffectorContact2D>& records = effector->contactRecords;
        for (uint32_t index = 0; index < records.Size(); ++index) {
            if (records[index].contact == &contact) {
                // The last record fills the gap, so removal moves one element but loses the order:
                // removing r0 from r0, r1, r2 leaves r2, r1. SortRecordsByBody restores it.
                records[index] = records[records.Size() - 1];
                records.Resize(records.Size() - 1);
                // One record goes per pass; if both sides share an effector, the second pass
                // removes the other one.
                break;
            }
        }
    }
}

void Effector2D::DispatchPreSolve(Contact2D& contact)
{
    for (const bool sideA : {true, false}) {
        // Built anew for each call and not stored, so the contact list does not change here.
        EffectorContact2D record;
        Effector2D* effector = nullptr;
        if (MakeRecord(contact, sideA, record, effector) && effector->IsEnabled())
            effector->OnContactPreSolve(record);
    }
}

// ---- The kinds' shared steps ------------------------------------------------------------------------

void Effector2D::SortRecordsByBody()
{
    const auto byBodyAndPart = [](const EffectorContact2D& a, const EffectorContact2D& b) {
        // std::less gives a total order even for pointers to unrelated objects, which the plain
        // operator does not promise. The order follows addresses and means nothing beyond placing
        // equal bodies side by side.
        if (a.otherBody != b.otherBody)
            return std::less<const Body2D*>()(a.otherBody, b.otherBody);
        return std::less<const BodyPart2D*>()(a.otherFixture, b.otherFixture);
    };
    // The records change only when contacts begin or end, so most steps find them in order
    // and a linear check spares the sort.
    if (!std::is_sorted(contactRecords.begin(), contactRecords.end(), byBodyAndPart))
        std::sort(contactRecords.begin(), contactRecords.end(), byBodyAndPart);
}

// Relies on SortRecordsByBody having run, and first must be a valid index. The result is
// inclusive: for bodies P, P, P, Q and first 0 it returns 2, and the next group starts at 3.
uint32_t Effector2D::FindLastRecordOfBody(uint32_t first) const
{
    uint32_t last = first;
    while (last + 1 < contactRecords.Size() && contactRecords[last + 1].otherBody == contactRecords[first].otherBody)
        ++last;
    return last;
}

void Effector2D::OtherBounds(const EffectorContact2D& record, AABB2D& box)
{
    // Uses the body's transform at the time of the call, so the box follows the body although the
    // record dates from the begin.
    record.otherFixture->shape->ComputeBounds(box, record.otherFixture->body->transform, record.otherChild);
}

void Effector2D::OwnBounds(const EffectorContact2D& record, AABB2D& box)
{
    record.ownFixture->shape->ComputeBounds(box, record.ownFixture->body->transform, record.ownChild);
}

void Effector2D::ApplyDrag(Body2D& body, float drag, float angularDrag, float dt)
{
    if (drag > 0.0f) {
        // Dividing by 1 + drag * dt shrinks the velocity without ever reversing it, however large
        // the drag: drag 2 with dt 0.5 turns a speed of 10 into 5.
        const Vector2f velocity = body.linearVelocity * (1.0f / (drag * dt + 1.0f));
        if (body.type != BodyKind2D::Static) {
            // Only a body that is still moving is woken, so drag alone does not disturb one at
            // rest.
            if (LengthSquared2D(velocity) > 0.0f)
                body.SetAwakeState(true);
            body.linearVelocity = velocity;
        }
    }
    // Static bodies and bodies with locked rotation have no spin to damp.
    if (angularDrag > 0.0f && body.type != BodyKind2D::Static && (body.flags & BodyFlagRotationLocked) == 0) {
        const float omega = body.angularVelocity * (1.0f / (angularDrag * dt + 1.0f));
        if (omega * omega > 0.0f)
            body.SetAwakeState(true);
        body.angularVelocity = omega;
    }
}

void Effector2D::PushAt(Body2D& body, const Vector2f& force, const Vector2f& point) { body.AddForceAt(force, point, true); }

// ---- The collider mask ----------------------------------------------------------------------------------

namespace {

// Judges from own's side only; CollidersAccept asks it both ways.
bool Accepts(const Collider2D& own, const Collider2D& other)
{
    if (!own.GetUsedByEffector())
        return true;
    const Effector2D* effector = own.GetEffector();
    if (effector == nullptr)
        return false;
    if (!effector->GetUseColliderMask())
        return true;
    // Reached only while the mask is in use; with it off, the line above has already accepted the
    // pair.
    if (effector->RejectsAllContacts())
        return false;
    const Entity* entity = other.GetEntity();
    const int32_t layer = entity != nullptr ? entity->GetLayer() : 0;
    // Layer 8 tests bit 0x100. Masking with 31 keeps the shift below the 32-bit width, beyond
    // which it would be undefined; a collider without an entity counts as layer 0.
    return (effector->GetColliderMask() & (1u << (static_cast<uint32_t>(layer) & 31u))) != 0;
}

}  // namespace

bool Effector2D::CollidersAccept(const Collider2D& a, const Collider2D& b)
{
    if (!a.IsEnabled() || !b.IsEnabled())
        return false;
    // Either side can refuse the pair, so the result does not depend on the argument order.
    return Accepts(a, b) && Accepts(b, a);
}
