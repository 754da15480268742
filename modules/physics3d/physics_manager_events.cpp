// The physics manager's event receiver, the dispatch of the step's records to the entities
// concerned, and the trigger pairs kept across steps.

#include "core/log/report.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/joint_3d.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/non_object_types.h"
#include "objects/object_destruction.h"
#include "objects/object_ref.h"

namespace {

// Names the type record that DispatchCollisions looks up and sends along with each
// CollisionRecord.
constexpr uint32_t CollisionRecordTypeId = 100003;

Vector3f ToVector(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }

// Gives null for a null shape, so callers test the result before they use it.
Collider* ColliderOf(const PhysicsSdk::Shape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(PhysicsSdk::GetShapeUserData(shape)) : nullptr;
}

// The linear velocity of a dynamic actor; anything else counts as at rest.
Vector3f VelocityOf(const PhysicsSdk::Actor* actor)
{
    if (actor == nullptr || !PhysicsSdk::IsDynamic(actor))
        return Vector3f{0.0f, 0.0f, 0.0f};
    return ToVector(PhysicsSdk::GetLinearVelocity(actor));
}

// The component that stands for a collider's side: its body, or itself without one.
Component& BodyOrCollider(Collider& collider)
{
    RigidBody3D* body = collider.GetAttachedRigidBody();
    return body != nullptr ? static_cast<Component&>(*body) : static_cast<Component&>(collider);
}

// A component without an entity has asked for nothing, which the zero says.
uint32_t InterestOf(const Component& component)
{
    const Entity* entity = component.GetEntity();
    return entity != nullptr ? entity->GetComponentFlags() : 0;
}

// A touching pair earns stay messages as soon as one of up to four entities asks for them: that of
// the trigger, of the other collider, or of the body behind either one. These are the places
// SendTriggerMessage can deliver to.
bool AnyWantsStays(Collider& trigger, Collider& other)
{
    const uint32_t bits = InterestOf(trigger) | InterestOf(other) | InterestOf(BodyOrCollider(other)) |
                          InterestOf(BodyOrCollider(trigger));
    return (bits & Physics3DConstants::InterestTriggerStay) != 0;
}

bool IsAttachedTo(const Collider* collider, const RigidBody3D& body)
{
    return collider != nullptr && collider->GetAttachedRigidBody() == &body;
}

void SendColliderMessage(Component& receiver, const MessageDescriptor& message, Collider& argument)
{
    // The data lives on this stack frame, so it is good only while SendMessage runs.
    MessageData data = MessageData::Pointer(&Collider::typeRecord, &argument);
    receiver.SendMessage(message, &data);
}

}  // namespace

// ---- The receiver ------------------------------------------------------------------------------

void PhysicsManager::OnContact(const PhysicsSdk::ContactPairHeader& header, const PhysicsSdk::ContactPair* pairs,
                               int32_t count)
{
    // With either actor removed, the whole batch is dropped before any user data is read from it.
    if ((header.flags & (PhysicsSdk::HeaderRemovedActor0 | PhysicsSdk::HeaderRemovedActor1)) != 0)
        return;
    const PhysicsSdk::Scene* scene = Physics3D::GetScene();
    for (int32_t i = 0; i < count; ++i) {
        const PhysicsSdk::ContactPair& pair = pairs[i];
        if ((pair.flags & (PhysicsSdk::PairRemovedShape0 | PhysicsSdk::PairRemovedShape1)) != 0)
            continue;
        // The vector is a pool: collisionRecordCount says how many slots are in use and the vector
        // is not shrunk between steps. With 5 slots and a count of 3, the next pair takes slot 3;
        // a new slot is added only when count and size are equal.
        if (collisionRecordCount == collisionRecords.size())
            collisionRecords.emplace_back();
        CollisionRecord& record = collisionRecords[collisionRecordCount++];
        // A reused slot still holds the values of an earlier step, so every field has to be set
        // again here. A field added to the record needs its reset here too.
        record.events = pair.events;
        record.side = 0;
        record.bodyA = header.actors[0] != nullptr ? static_cast<RigidBody3D*>(PhysicsSdk::GetActorUserData(header.actors[0]))
                                                   : nullptr;
        record.bodyB = header.actors[1] != nullptr ? static_cast<RigidBody3D*>(PhysicsSdk::GetActorUserData(header.actors[1]))
                                                   : nullptr;
        record.colliderA = ColliderOf(pair.shapes[0]);
        record.colliderB = ColliderOf(pair.shapes[1]);
        record.impulse = Vector3f{0.0f, 0.0f, 0.0f};
        record.points.clear();
        if (pair.pointCount > 0 && scene != nullptr) {
            pointScratch.Resize(static_cast<uint32_t>(pair.pointCount));
            const int32_t extracted = PhysicsSdk::ExtractContacts(scene, pair, pointScratch.Data(), pair.pointCount);
            // The loop is bounded by the number actually extracted, as the scratch array was sized
            // by the pair's announced count.
            for (int32_t p = 0; p < extracted; ++p) {
                const PhysicsSdk::ContactPoint& point = pointScratch[static_cast<uint32_t>(p)];
                record.points.push_back(ContactPointRecord{record.colliderA, record.colliderB, ToVector(point.position),
                                                           ToVector(point.normal), point.separation});
                // Impulses are summed over the pair's points. Without the flag the record keeps
                // the zero set above.
                if ((pair.flags & PhysicsSdk::PairHasImpulses) != 0)
                    record.impulse = record.impulse + ToVector(point.impulse);
            }
        }
        // Side A minus side B: with A at (2, 0, 0) and B at (-1, 0, 0) the record holds (3, 0, 0).
        // Against a static actor it is simply the velocity of the other one, with its sign turned
        // if the static actor is A.
        record.relativeVelocity = VelocityOf(header.actors[0]) - VelocityOf(header.actors[1]);
    }
}

void PhysicsManager::OnTrigger(const PhysicsSdk::TriggerPair* pairs, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const PhysicsSdk::TriggerPair& pair = pairs[i];
        TriggerRecord record;
        record.status = pair.status;
        if ((pair.flags & (PhysicsSdk::PairRemovedShape0 | PhysicsSdk::PairRemovedShape1)) != 0) {
            // The shapes are gone and their colliders may be: only a map entry still in use
            // names live colliders. One marked removed is read for its key alone.
            const TriggerPairKey key = TriggerPairKey::Of(pair.triggerShape, pair.otherShape);
            // Both maps are searched because RequeueBodyPairs and RequeueColliderPairs copy a pair
            // into stayPairs and leave the original in otherPairs, so one key can be in both.
            for (TriggerPairMap* map : {&stayPairs, &otherPairs}) {
                const auto entry = map->entries.find(key);
                if (entry == map->entries.end() || entry->second.removed != 0)
                    continue;
                record.trigger = entry->second.trigger;
                record.other = entry->second.other;
                map->MarkRemoved(entry);
            }
            // No live entry was found in either map, so there are no colliders to name and the
            // event is dropped.
            if (record.trigger == nullptr || record.other == nullptr)
                continue;
        } else {
            record.trigger = ColliderOf(pair.triggerShape);
            record.other = ColliderOf(pair.otherShape);
            if (record.trigger == nullptr || record.other == nullptr)
                continue;
        }
        triggerRecords.PushBack(record);
    }
}

// Queues instance ids instead of pointers, because a joint can be destroyed between this report
// and DispatchJointBreaks. The constraint's user pointer is read as a NativeObject, so whoever
// sets it must store exactly that pointer type.
void PhysicsManager::OnJointBreak(const PhysicsSdk::ConstraintInfo* constraints, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const NativeObject* joint = static_cast<const NativeObject*>(constraints[i].user);
        if (joint == nullptr)
            continue;
        const int32_t id = joint->GetInstanceId();
        // A joint whose id no longer resolves is not queued.
        if (id != 0 && ObjectRef{id}.Dereference() != nullptr)
            brokenJoints.PushBack(id);
    }
}

// ---- Dispatch ----------------------------------------------------------------------------------

void PhysicsManager::SendTriggerMessage(const MessageDescriptor& message, Collider& trigger, Collider& other)
{
    // Each side receives the opposite collider as its argument. The trigger is told directly,
    // while the other side is told through its body if it has one.
    SendColliderMessage(trigger, message, other);
    RigidBody3D* otherBody = other.GetAttachedRigidBody();
    SendColliderMessage(otherBody != nullptr ? static_cast<Component&>(*otherBody) : static_cast<Component&>(other),
                        message, trigger);
    // The body's entity has been told already. A collider on a different entity, such as a child,
    // is told as well, but only if it is itself a trigger. When both share one entity, this test
    // prevents a second delivery.
    if (otherBody != nullptr && otherBody->GetEntity() != other.GetEntity() && other.GetTrigger())
        SendColliderMessage(other, message, trigger);
    RigidBody3D* triggerBody = trigger.GetAttachedRigidBody();
    // The trigger's body is told only when it sits on another entity, since the trigger's own
    // entity got the message first.
    if (triggerBody != nullptr && triggerBody->GetEntity() != trigger.GetEntity())
        SendColliderMessage(*triggerBody, message, other);
}

void PhysicsManager::DispatchTriggers()
{
    // A handler may queue no records (they come from steps only), so the count is fixed.
    for (uint32_t i = 0; i < triggerRecords.Size(); ++i) {
        const TriggerRecord record = triggerRecords[i];
        // A collider may have lost its shape since the event was recorded. Without both shapes no
        // key can be formed, so the record is passed over.
        if (record.trigger->GetShape() == nullptr || record.other->GetShape() == nullptr)
            continue;
        const TriggerPairKey key = TriggerPairKey::Of(record.trigger->GetShape(), record.other->GetShape());
        const MessageDescriptor* message = nullptr;
        if (record.status == PhysicsSdk::TriggerTouchFound) {
            // The map is chosen once, when the touch begins. If interest in stays arises later,
            // the Requeue methods are what bring the pair into stayPairs.
            TriggerPairMap& map = AnyWantsStays(*record.trigger, *record.other) ? stayPairs : otherPairs;
            // Assigning overwrites an entry with the same key, and the 0 makes one that was marked
            // removed count as live again.
            map.entries[key] = TriggerPairEntry{0, record.trigger, record.other};
            message = &TriggerBeginMessage;
        } else if (record.status == PhysicsSdk::TriggerTouchLost) {
            // The entry is only marked in whichever map holds it; PurgeRemovedPairs runs at the
            // end of the step. The end message goes out even if neither map knew the pair.
            for (TriggerPairMap* map : {&stayPairs, &otherPairs}) {
                const auto entry = map->entries.find(key);
                if (entry != map->entries.end())
                    map->MarkRemoved(entry);
            }
            message = &TriggerEndMessage;
        } else {
            continue;
        }
        SendTriggerMessage(*message, *record.trigger, *record.other);
    }
    triggerRecords.Resize(0);
}

void PhysicsManager::DispatchTriggerStays()
{
    for (auto entry = stayPairs.entries.begin(); entry != stayPairs.entries.end(); ++entry) {
        if (entry->second.removed != 0)
            continue;
        Collider* trigger = entry->second.trigger;
        Collider* other = entry->second.other;
        // The key was built from the shapes at the time the pair was stored. If a collider has
        // since received a new shape, the key computed now differs, and the pair is retired
        // instead of being reported as still touching.
        const bool current = trigger != nullptr && other != nullptr && trigger->GetShape() != nullptr &&
                             other->GetShape() != nullptr &&
                             TriggerPairKey::Of(trigger->GetShape(), other->GetShape()) == entry->first;
        if (current)
            SendTriggerMessage(TriggerStayMessage, *trigger, *other);
        else
            stayPairs.MarkRemoved(entry);
    }
}

void PhysicsManager::DispatchCollisions()
{
    // The two arrays are read by the same index, so their order must stay matched: 0x04 begins,
    // 0x10 ends, 0x08 stays. A record with events 0x14 sends begin to both sides, then end to both
    // sides.
    static const MessageDescriptor* const messages[3] = {&CollisionBeginMessage, &CollisionEndMessage,
                                                          &CollisionStayMessage};
    static constexpr uint32_t events[3] = {0x04, 0x10, 0x08};
    const TypeRecord* recordType = GetNonObjectTypeRecord(CollisionRecordTypeId);
    for (uint32_t r = 0; r < collisionRecordCount; ++r) {
        CollisionRecord& record = collisionRecords[r];
        for (int e = 0; e < 3; ++e) {
            if ((record.events & events[e]) == 0)
                continue;
            // The message points at the pooled record itself, not at a copy. Its points are
            // cleared after the last send and the slot is filled again by a later step, so a
            // receiver must not keep the pointer.
            MessageData data = MessageData::Pointer(recordType, &record);
            // The side is written just before each send because both receivers share one record
            // and tell from it which half is theirs. The body receives the message if there is
            // one, otherwise the collider; with neither, that side is skipped.
            record.side = 0;
            if (Component* a = record.bodyA != nullptr ? static_cast<Component*>(record.bodyA) : record.colliderA)
                a->SendMessage(*messages[e], &data);
            record.side = 1;
            if (Component* b = record.bodyB != nullptr ? static_cast<Component*>(record.bodyB) : record.colliderB)
                b->SendMessage(*messages[e], &data);
        }
        record.points.clear();
    }
    collisionRecordCount = 0;
}

void PhysicsManager::DispatchJointBreaks()
{
    if (brokenJoints.Empty())
        return;
    // Looks the joint up afresh each time, giving null if it is gone or the id names something
    // that is not a Joint3D.
    auto resolve = [](int32_t id) -> Joint3D* {
        NativeObject* object = ObjectRef{id}.Dereference();
        return object != nullptr && object->IsDerivedFrom(Joint3D::typeRecord) ? static_cast<Joint3D*>(object)
                                                                               : nullptr;
    };
    // Every force is measured before the first message: a handler may move the other joints.
    DynamicArray<float> forces(LabelTempThread);
    forces.Resize(brokenJoints.Size());
    for (uint32_t i = 0; i < brokenJoints.Size(); ++i) {
        // The zero stays for a joint that is gone or whose entity is missing or inactive, which
        // keeps forces aligned with brokenJoints by index.
        forces[i] = 0.0f;
        Joint3D* joint = resolve(brokenJoints[i]);
        Entity* entity = joint != nullptr ? joint->GetEntity() : nullptr;
        if (entity != nullptr && entity->IsActive()) {
            Vector3f linear, angular;
            joint->GetCurrentForce(linear, angular);
            forces[i] = Magnitude(linear);
        }
    }
    for (uint32_t i = 0; i < brokenJoints.Size(); ++i) {
        const int32_t id = brokenJoints[i];
        Joint3D* joint = resolve(id);
        Entity* entity = joint != nullptr ? joint->GetEntity() : nullptr;
        if (entity != nullptr && entity->IsActive()) {
            // The guard flag covers the handler only. The earlier flags are back before the joint
            // is destroyed below.
            const uint32_t guard = SetCallbackGuardFlags(GetCallbackGuardFlags() | CallbackGuardPhysicsCallbacks);
            MessageData data = MessageData::Float(GetNonObjectTypeRecord(NonObjectTypeId::Float), forces[i]);
            entity->SendMessage(JointBrokenMessage, &data);
            SetCallbackGuardFlags(guard);
        }
        // The handler may have destroyed it or taken it off its entity.
        joint = resolve(id);
        // The joint is destroyed even if its entity was inactive and no message was sent.
        if (id != 0 && joint != nullptr && joint->GetEntity() != nullptr)
            DestroyObjectChecked(joint, true);
    }
    brokenJoints.Resize(0);
}

void PhysicsManager::PurgeRemovedPairs()
{
    // Has to follow all dispatching of the step: the loops there mark entries while they iterate
    // and rely on them staying in the map.
    stayPairs.Purge();
    otherPairs.Purge();
}

// ---- Pair maintenance ------------------------------------------------------------------------

void PhysicsManager::ForgetBodyPairs(const RigidBody3D& body)
{
    // Entries are marked and not erased, so a loop already running over the same map can go on. No
    // end message is sent for them. The removed flag is tested first because a removed entry may
    // name a dead collider, which IsAttachedTo would dereference.
    for (TriggerPairMap* map : {&otherPairs, &stayPairs}) {
        for (auto entry = map->entries.begin(); entry != map->entries.end(); ++entry) {
            if (entry->second.removed == 0 &&
                (IsAttachedTo(entry->second.trigger, body) || IsAttachedTo(entry->second.other, body)))
                map->MarkRemoved(entry);
        }
    }
}

void PhysicsManager::ForgetColliderPairs(const Collider& collider)
{
    for (TriggerPairMap* map : {&otherPairs, &stayPairs}) {
        for (auto entry = map->entries.begin(); entry != map->entries.end(); ++entry) {
            // Only addresses are compared here; the colliders of the entry are not dereferenced.
            if (entry->second.removed == 0 && (entry->second.trigger == &collider || entry->second.other == &collider))
                map->MarkRemoved(entry);
        }
    }
}

// Copies the body's live pairs from otherPairs to stayPairs, so that DispatchTriggerStays starts
// to report touches that began before anyone wanted stays. Interest is not checked here; that is
// up to the caller. The originals remain, which is why the code for a lost touch looks in both
// maps.
void PhysicsManager::RequeueBodyPairs(const RigidBody3D& body)
{
    for (const auto& [key, entry] : otherPairs.entries) {
        if (entry.removed != 0 || entry.trigger == nullptr || entry.other == nullptr)
            continue;
        if (!IsAttachedTo(entry.trigger, body) && !IsAttachedTo(entry.other, body))
            continue;
        if (entry.trigger->GetShape() == nullptr || entry.other->GetShape() == nullptr)
            continue;
        // The key is computed from the present shapes, not taken from the old entry, so it passes
        // the comparison in DispatchTriggerStays. Repeating the call just rewrites the same entry.
        stayPairs.entries[TriggerPairKey::Of(entry.trigger->GetShape(), entry.other->GetShape())] =
            TriggerPairEntry{0, entry.trigger, entry.other};
    }
}

// Does for a single collider what RequeueBodyPairs does for a body, matching by address on either
// side of the pair.
void PhysicsManager::RequeueColliderPairs(const Collider& collider)
{
    for (const auto& [key, entry] : otherPairs.entries) {
        if (entry.removed != 0 || entry.trigger == nullptr || entry.other == nullptr)
            continue;
        if (entry.trigger != &collider && entry.other != &collider)
            continue;
        if (entry.trigger->GetShape() == nullptr || entry.other->GetShape() == nullptr)
            continue;
        stayPairs.entries[TriggerPairKey::Of(entry.trigger->GetShape(), entry.other->GetShape())] =
            TriggerPairEntry{0, entry.trigger, entry.other};
    }
}
