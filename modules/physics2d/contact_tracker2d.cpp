/*
 * Turns the engine's contact callbacks into enter, stay and exit messages for pairs of colliders.
 * All contacts between the same two colliders share one record in pairs, whose state the begin,
 * pre-solve and end callbacks update. DispatchEvents later walks that table, copies what must be
 * sent into pending, moves each record on or erases it, and then delivers the copies. pairCounts
 * holds how many records name each component, so it must change with every insert, refill and
 * erase. Reset and remove calls also mark pending, because a message handler may trigger them
 * during delivery.
 */
#include "modules/physics2d/contact_tracker2d.h"

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/effector2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/non_object_types.h"

namespace {

Collider2D* ColliderOf(const BodyPart2D* part) { return static_cast<Collider2D*>(part->owner); }

bool Touching(ContactPairState2D state) { return state == ContactPairState2D::Enter || state == ContactPairState2D::Stay; }

// Needs the collider's own switch and an active entity; OnTouchEnd uses this to choose between an
// exit message and a silent removal.
bool IsLiveAndEnabled(Collider2D* collider)
{
    if (collider == nullptr || !collider->IsEnabled())
        return false;
    Entity* entity = collider->GetEntity();
    return entity != nullptr && entity->IsActive();
}

// The engine body whose motion a side's contact point follows: its rigid body's, else the
// ground body.
Vector2f PointVelocity(const RigidBody2D* rigidBody, const Vector2f& point)
{
    const Body2D* body = rigidBody != nullptr && rigidBody->GetBody() != nullptr ? rigidBody->GetBody()
                                                                                : Physics2DWorld::GetGroundBody();
    if (body == nullptr)
        return Vector2f();
    // Velocity at a point is the linear part plus the spin about the body's centre. With angular
    // velocity 2 and the point at r = (0, 1), the spin adds (-2, 0).
    const Vector2f r = point - body->WorldCenter();
    return Vector2f(body->linearVelocity.x - body->angularVelocity * r.y, body->linearVelocity.y + body->angularVelocity * r.x);
}

// The component an id names, when it is still the same live object.
template <class T>
T* LiveComponent(T* pointer, int32_t instanceId)
{
    // The pointer is compared and not read, so it may be stale here. The id lookup catches a
    // destroyed object, and the address comparison makes sure that the id still names this very
    // one.
    if (pointer == nullptr || instanceId == 0)
        return nullptr;
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr ? map->Find(instanceId) : nullptr;
    return object == static_cast<NativeObject*>(pointer) ? pointer : nullptr;
}

const MessageDescriptor& MessageFor(const ContactPair2D& record)
{
    const bool trigger = record.isTrigger != 0;
    switch (record.state) {
    case ContactPairState2D::Enter:
        return trigger ? TriggerBegin2DMessage : CollisionBegin2DMessage;
    case ContactPairState2D::Exit:
        return trigger ? TriggerEnd2DMessage : CollisionEnd2DMessage;
    default:
        return trigger ? TriggerStay2DMessage : CollisionStay2DMessage;
    }
}

// Whether a component of any class receives the message. A step of a scene where nothing
// listens to the stay messages then queues none of its thousands of staying pairs.
bool AnyClassListens(const MessageDescriptor& message)
{
    const MessageTable& table = MessageTable::Get();
    const MessageTable::Row row = table.RowOf(message.id);
    for (int32_t classIndex = 0; classIndex < table.ClassCount(); ++classIndex) {
        if (row.Listens(static_cast<uint32_t>(classIndex)))
            return true;
    }
    return false;
}

}  // namespace

ContactTracker2D::ContactTracker2D() : pending(Label68)
{
    // The table needs its empty key before the first insert and its deleted key before the first
    // erase, so both are set here.
    pairs.set_empty_key(EmptyColliderPairKey2D);
    pairs.set_deleted_key(DeletedColliderPairKey2D);
    // No object has id 0, and run-time ids are even: -1 names nothing.
    pairCounts.set_empty_key(0);
    pairCounts.set_deleted_key(-1);
}

// Adds delta to the count of each component the pair names. It reads the ids from the record, so
// it must run with -1 before a record is refilled or erased and with 1 after it is filled.
void ContactTracker2D::CountPair(const ContactPair2D& pair, int32_t delta)
{
    // A rigid body on both sides is counted once, since the scans meet the record once. Colliders
    // 10 and 12 on body 20 give {10, 12, 20, 0}, raising each of the three by one.
    const int32_t ids[4] = {pair.colliderAId, pair.colliderBId, pair.rigidBodyAId,
                            pair.rigidBodyBId != pair.rigidBodyAId ? pair.rigidBodyBId : 0};
    for (const int32_t id : ids) {
        // Both values are the count table's markers and must not be used as keys.
        if (id == 0 || id == -1)
            continue;
        auto found = pairCounts.find(id);
        if (found == pairCounts.end()) {
            if (delta > 0)
                pairCounts[id] = delta;
            continue;
        }
        found->second += delta;
        if (found->second <= 0)
            pairCounts.erase(found);
    }
}

// The reset and remove scans stop after this many matches; a component without pairs gives 0 and
// costs no scan.
int32_t ContactTracker2D::PairsNaming(int32_t componentId) const
{
    const auto found = pairCounts.find(componentId);
    return found != pairCounts.end() ? found->second : 0;
}

// The key sorts the ids, so it does not tell which collider is the contact's side A; the record's
// own fields keep that.
ColliderPairKey2D ContactTracker2D::KeyOf(const Contact2D& contact)
{
    return ColliderPairKey2D::Of(NativeObject::InstanceIdOrZero(ColliderOf(contact.partA)),
                                 NativeObject::InstanceIdOrZero(ColliderOf(contact.partB)));
}

// Keeps the key in the contact's observerWord, where 0 means not computed yet, to spare later
// pre-solve calls the id lookups. Ids 12 and 30 become 0x0000000C0000001E.
ColliderPairKey2D ContactTracker2D::SteppingKeyOf(Contact2D& contact)
{
    if (contact.observerWord == 0) {
        const ColliderPairKey2D key = KeyOf(contact);
        // Going through uint32_t first stops a negative second id from spreading its sign bits
        // over the upper half.
        contact.observerWord = (static_cast<uint64_t>(static_cast<uint32_t>(key.first)) << 32) | static_cast<uint32_t>(key.second);
        return key;
    }
    return ColliderPairKey2D{static_cast<int32_t>(static_cast<uint32_t>(contact.observerWord >> 32)),
                             static_cast<int32_t>(static_cast<uint32_t>(contact.observerWord))};
}

// Both parts must have an owner, as the colliders are dereferenced. Points, normal and separations
// are not touched; BeforeSolve supplies them.
void ContactTracker2D::Fill(ContactPair2D& pair, Contact2D& contact, bool rebuilt)
{
    Collider2D* a = ColliderOf(contact.partA);
    Collider2D* b = ColliderOf(contact.partB);
    pair.colliderA = a;
    pair.colliderB = b;
    pair.colliderAId = NativeObject::InstanceIdOrZero(a);
    pair.colliderBId = NativeObject::InstanceIdOrZero(b);
    pair.rigidBodyA = a->GetAttachedRigidbody(false);
    pair.rigidBodyB = b->GetAttachedRigidbody(false);
    pair.rigidBodyAId = NativeObject::InstanceIdOrZero(pair.rigidBodyA);
    pair.rigidBodyBId = NativeObject::InstanceIdOrZero(pair.rigidBodyB);
    pair.touchCount = 1;
    pair.pointCount = 0;
    pair.relativeVelocity = Vector2f();
    pair.perspective = 0;
    pair.enabled = contact.IsEnabled() ? 1 : 0;
    pair.isTrigger = contact.HasSensor() ? 1 : 0;
    pair.state = rebuilt ? ContactPairState2D::Stay : ContactPairState2D::Enter;
    // A rebuilt pair keeps its reported mark, so an enter message that was already queued for it
    // is remembered when the contact ends.
    if (!rebuilt)
        pair.reported = 0;
}

void ContactTracker2D::OnTouchBegin(Contact2D& contact)
{
    // Effectors hear of the contact first, even when a part has no collider and the tracker then
    // ignores it.
    Effector2D::DispatchBeginContact(contact);
    if (ColliderOf(contact.partA) == nullptr || ColliderOf(contact.partB) == nullptr)
        return;
    const ColliderPairKey2D key = KeyOf(contact);
    auto found = pairs.find(key);
    if (found == pairs.end()) {
        ContactPair2D& pair = pairs[key];
        pair = ContactPair2D{};
        Fill(pair, contact, false);
        CountPair(pair, 1);
        return;
    }
    ContactPair2D& pair = found->second;
    pair.enabled = contact.IsEnabled() ? 1 : 0;
    // Several parts of the two colliders can touch at once. With two contacts touchCount is 2, and
    // the first one to end leaves the pair touching.
    if (Touching(pair.state)) {
        ++pair.touchCount;
        return;
    }
    // A refill may find the colliders on other rigid bodies.
    CountPair(pair, -1);
    // A pair waiting after a shape rebuild resumes as Stay; one in any other ended state starts
    // again as Enter with reported cleared.
    Fill(pair, contact, pair.state == ContactPairState2D::ShapesRebuilt);
    CountPair(pair, 1);
}

void ContactTracker2D::BeforeSolve(Contact2D& contact, const Manifold2D&)
{
    // A contact disabled for its life (a one-way platform's) is only disabled again.
    if ((contact.flags & ContactFlagStaysDisabled) != 0)
        contact.flags &= ~ContactFlagEnabled;
    else
        Effector2D::DispatchPreSolve(contact);
    if (ColliderOf(contact.partA) == nullptr || ColliderOf(contact.partB) == nullptr)
        return;
    // Uses the key kept on the contact, as this runs again in each step the contact is solved.
    auto found = pairs.find(SteppingKeyOf(contact));
    if (found == pairs.end())
        return;
    // The effector call above may have just set the stays-disabled flag, so the enabled flag is
    // cleared before it is read below.
    if ((contact.flags & ContactFlagStaysDisabled) != 0)
        contact.flags &= ~ContactFlagEnabled;
    ContactPair2D& pair = found->second;
    pair.enabled = contact.IsEnabled() ? 1 : 0;
    if (!Touching(pair.state) && pair.state != ContactPairState2D::ShapesRebuilt)
        return;
    // When a pair has several contacts, the one handled last leaves its points and normal here.
    pair.pointCount = contact.manifold.pointCount;
    WorldPoints2D world;
    world.Initialize(contact.manifold, contact.BodyA()->transform, contact.manifold.radiusA, contact.BodyB()->transform,
                     contact.manifold.radiusB);
    pair.normal = world.normal;
    // Both slots are copied whatever the count, so readers must stop at pointCount.
    pair.points[0] = world.points[0];
    pair.points[1] = world.points[1];
    pair.separations[0] = world.separations[0];
    pair.separations[1] = world.separations[1];
    // Side B's velocity minus side A's at the first point: B falling at (0, -3) onto resting
    // ground gives (0, -3). Without points the former value stays.
    if (pair.pointCount > 0)
        pair.relativeVelocity = PointVelocity(pair.rigidBodyB, world.points[0]) - PointVelocity(pair.rigidBodyA, world.points[0]);
}

void ContactTracker2D::OnTouchEnd(Contact2D& contact)
{
    Effector2D::DispatchEndContact(contact);
    // The stays-disabled mark lasts for one touch; clearing it here lets the contact start enabled
    // the next time.
    contact.flags = (contact.flags & ~ContactFlagStaysDisabled) | ContactFlagEnabled;
    Collider2D* a = ColliderOf(contact.partA);
    Collider2D* b = ColliderOf(contact.partB);
    if (a == nullptr || b == nullptr)
        return;
    auto found = pairs.find(KeyOf(contact));
    if (found == pairs.end())
        return;
    ContactPair2D& pair = found->second;
    // The pair ends with the last of its contacts.
    if (--pair.touchCount > 0)
        return;
    if (!IsLiveAndEnabled(a) || !IsLiveAndEnabled(b)) {
        // If either collider is disabled or its entity inactive, the pair ends without an exit
        // message: DispatchEvents just erases Removed records.
        pair.state = ContactPairState2D::Removed;
        return;
    }
    // ShapesRebuilt is left standing so that a new touch before the next dispatch can resume the
    // pair. A pair whose enter was never dispatched becomes EnterExit, so a touch that began and
    // ended between dispatches still yields both messages.
    if (pair.state != ContactPairState2D::Removed && pair.state != ContactPairState2D::ShapesRebuilt)
        pair.state = pair.reported != 0 ? ContactPairState2D::Exit : ContactPairState2D::EnterExit;
}

// Works in two passes, because message handlers can change the pair table: the walk over pairs is
// finished before the first message goes out.
void ContactTracker2D::DispatchEvents()
{
    pending.Resize(0);
    // The order matters: listened runs parallel to it, and the stay test below picks index 1 for
    // collisions and 4 for triggers.
    const MessageDescriptor* const messages[] = {&CollisionBegin2DMessage, &CollisionStay2DMessage, &CollisionEnd2DMessage,
                                                 &TriggerBegin2DMessage,   &TriggerStay2DMessage,   &TriggerEnd2DMessage};
    bool listened[6];
    for (int32_t index = 0; index < 6; ++index)
        listened[index] = AnyClassListens(*messages[index]);
    const auto queue = [&](const ContactPair2D& pair) {
        const MessageDescriptor& message = MessageFor(pair);
        for (int32_t index = 0; index < 6; ++index) {
            // Comparing addresses works because MessageFor returns references to these same
            // descriptors.
            if (messages[index] == &message && listened[index]) {
                pending.PushBack(pair);
                return;
            }
        }
    };
    for (auto entry = pairs.begin(); entry != pairs.end(); ++entry) {
        ContactPair2D& pair = entry->second;
        // No contact has begun again since the rebuild, so the pair has really parted.
        if (pair.state == ContactPairState2D::ShapesRebuilt)
            pair.state = ContactPairState2D::Exit;
        switch (pair.state) {
        case ContactPairState2D::EnterExit: {
            // Two copies are queued, the enter ahead of the exit, so listeners get them in that
            // order.
            ContactPair2D enter = pair;
            enter.state = ContactPairState2D::Enter;
            queue(enter);
            pair.state = ContactPairState2D::Exit;
            queue(pair);
            CountPair(pair, -1);
            // Erasing marks the slot as deleted without moving other entries, so the loop can step
            // on from this iterator. The count had to be lowered first, while the record was still
            // there to read.
            pairs.erase(entry);
            break;
        }
        case ContactPairState2D::Exit:
            queue(pair);
            CountPair(pair, -1);
            pairs.erase(entry);
            break;
        case ContactPairState2D::Removed:
            CountPair(pair, -1);
            pairs.erase(entry);
            break;
        case ContactPairState2D::Enter:
        case ContactPairState2D::Stay: {
            // Set even when nobody listens, so a later end becomes a plain Exit instead of
            // EnterExit.
            pair.reported = 1;
            const bool stayHeard = listened[pair.isTrigger != 0 ? 4 : 1];
            // An enter is queued regardless of sleep, but a stay needs an awake rigid body on at
            // least one side, so resting pairs fall silent.
            if (pair.state == ContactPairState2D::Enter)
                queue(pair);
            else if (stayHeard && ((pair.rigidBodyA != nullptr && pair.rigidBodyA->IsAwake()) ||
                                   (pair.rigidBodyB != nullptr && pair.rigidBodyB->IsAwake())))
                queue(pair);
            pair.state = ContactPairState2D::Stay;
            break;
        }
        default:
            break;
        }
    }
    for (uint32_t index = 0; index < pending.Size(); ++index)
        Deliver(pending[index], index);
    pending.ClearAndFree();
}

// Sends one queued record to up to four components: the rigid body and collider of each side.
void ContactTracker2D::Deliver(ContactPair2D& record, uint32_t pendingIndex)
{
    const Physics2DSettings* settings = Physics2DSettings::Get();
    const bool stopOnChange = settings != nullptr && settings->GetStopCallbacksOnPairChange();
    // Chosen once, ahead of the loop, so a mark put on the record by one receiver's script does
    // not change the message for the next.
    const MessageDescriptor& message = MessageFor(record);
    const bool trigger = record.isTrigger != 0;

    struct Target {
        Component* component;
        int32_t id;
        bool sideA;
    };
    Target targets[4];
    int32_t count = 0;
    const auto add = [&](Component* component, int32_t id, bool sideA) {
        if (component != nullptr)
            targets[count++] = Target{component, id, sideA};
    };
    add(record.rigidBodyA, record.rigidBodyAId, true);
    // A collider on its rigid body's own entity is left out, so that entity gets one send instead
    // of two. A collider on a child entity is a target of its own.
    if (record.rigidBodyA == nullptr || record.rigidBodyA->GetEntity() != record.colliderA->GetEntity())
        add(record.colliderA, record.colliderAId, true);
    add(record.rigidBodyB, record.rigidBodyBId, false);
    if (record.rigidBodyB == nullptr || record.rigidBodyB->GetEntity() != record.colliderB->GetEntity())
        add(record.colliderB, record.colliderBId, false);

    for (int32_t index = 0; index < count; ++index) {
        // The pending list may have been marked by a script's change during the last send.
        const ContactPairState2D state = pending[pendingIndex].state;
        // The first target is exempt; from the second on, the setting lets a change made by an
        // earlier receiver cut off the rest.
        if (index > 0 && stopOnChange &&
            (state == ContactPairState2D::Removed || state == ContactPairState2D::ShapesRebuilt))
            return;
        // Checked right before each send, because an earlier receiver may have destroyed this
        // target.
        Component* target = LiveComponent(targets[index].component, targets[index].id);
        if (target == nullptr)
            continue;
        MessageData data;
        if (trigger) {
            Collider2D* other = targets[index].sideA ? LiveComponent(record.colliderB, record.colliderBId)
                                                     : LiveComponent(record.colliderA, record.colliderAId);
            // A trigger message carries the other collider itself, so there is nothing to send
            // once that is gone.
            if (other == nullptr)
                continue;
            data = MessageData::Pointer(&Collider2D::typeRecord, other);
        } else {
            // The payload is the shared record, so the perspective is rewritten for each target: 1
            // on side A makes CollisionScriptObject show B.
            record.perspective = targets[index].sideA ? 1 : 0;
            data = MessageData::Pointer(message.parameterType, &record);
        }
        target->SendMessage(message, &data);
    }
}

// Records are marked and not taken out, because DispatchEvents may be going through pending by
// index at this moment.
void ContactTracker2D::MarkPendingRemoved(int32_t componentId)
{
    for (ContactPair2D& record : pending) {
        if (record.colliderAId == componentId || record.colliderBId == componentId || record.rigidBodyAId == componentId ||
            record.rigidBodyBId == componentId)
            record.state = ContactPairState2D::Removed;
    }
}

// Puts the collider's pairs into the given state but keeps them in the table, so pairCounts stays
// as it is.
void ContactTracker2D::ResetCollider(const Collider2D& collider, ContactPairState2D state)
{
    const int32_t id = collider.GetInstanceId();
    int32_t left = PairsNaming(id);
    for (auto entry = pairs.begin(); left > 0 && entry != pairs.end(); ++entry) {
        if (!entry->first.Holds(id))
            continue;
        --left;
        // Removed is final here: a later rebuild must not bring such a pair back to a state that
        // sends an exit.
        if (entry->second.state != ContactPairState2D::Removed)
            entry->second.state = state;
    }
    MarkPendingRemoved(id);
}

// Erases the collider's pairs at once, so no exit message follows for them.
void ContactTracker2D::RemoveCollider(const Collider2D& collider)
{
    const int32_t id = collider.GetInstanceId();
    // Read once before the loop, since CountPair lowers the stored count with each erase.
    int32_t left = PairsNaming(id);
    for (auto entry = pairs.begin(); left > 0 && entry != pairs.end(); ++entry) {
        if (entry->first.Holds(id)) {
            --left;
            CountPair(entry->second, -1);
            pairs.erase(entry);
        }
    }
    MarkPendingRemoved(id);
}

// The keys hold collider ids, so the records themselves must be searched for the body. Its pairs
// are dropped whole, without exit messages, though their colliders may live on.
void ContactTracker2D::RemoveRigidbody(const RigidBody2D& body)
{
    const int32_t id = body.GetInstanceId();
    int32_t left = PairsNaming(id);
    for (auto entry = pairs.begin(); left > 0 && entry != pairs.end(); ++entry) {
        if (entry->second.rigidBodyAId == id || entry->second.rigidBodyBId == id) {
            --left;
            CountPair(entry->second, -1);
            pairs.erase(entry);
        }
    }
    MarkPendingRemoved(id);
}

// The answer points into the table and holds until the pair is erased or an insert makes the table
// grow.
const ContactPair2D* ContactTracker2D::Find(const Collider2D& a, const Collider2D& b) const
{
    auto found = pairs.find(ColliderPairKey2D::Of(a.GetInstanceId(), b.GetInstanceId()));
    return found != pairs.end() ? &found->second : nullptr;
}

bool ContactTracker2D::IsTouching(const Collider2D& a, const Collider2D& b) const
{
    if (&a == &b)
        return false;
    const ContactPair2D* pair = Find(a, b);
    // A pair whose contact is disabled, such as one passing through a one-way platform, does not
    // count as touching.
    return pair != nullptr && pair->enabled != 0 && Touching(pair->state);
}

// Looks at the layer of the collider on the far side of each touching pair, triggers included. An
// entity on layer 5 matches when the mask has bit 32 set.
bool ContactTracker2D::IsTouchingLayers(const Collider2D& collider, uint32_t mask) const
{
    const int32_t id = collider.GetInstanceId();
    for (const auto& entry : pairs) {
        const ContactPair2D& pair = entry.second;
        if (!entry.first.Holds(id) || pair.enabled == 0 || !Touching(pair.state))
            continue;
        const Collider2D* other = pair.colliderAId == id ? pair.colliderB : pair.colliderA;
        const Entity* entity = other != nullptr ? other->GetEntity() : nullptr;
        if (entity != nullptr && (mask & (1u << (entity->GetLayer() & 31))) != 0)
            return true;
    }
    return false;
}

// Forgets all pairs without sending anything. The two tables keep their buckets for reuse, and
// both must be emptied together to stay in step.
void ContactTracker2D::Clear()
{
    pairs.clear_no_resize();
    pairCounts.clear_no_resize();
    pending.ClearAndFree();
}
