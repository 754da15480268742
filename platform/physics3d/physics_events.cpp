// Event reports: the touching pairs of shapes from Bullet's contact manifolds after a step,
// compared with the step before.

#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// The shape of a collision object that a manifold point names: a compound child by index, or
// the separate shape object itself.
Shape* ShapeOfPoint(const btCollisionObject* object, int childIndex)
{
    // The user index says what the user pointer refers to, so it must be looked at before either
    // cast.
    if (object->getUserIndex() == ObjectIsSeparateShape)
        return static_cast<Shape*>(object->getUserPointer());
    if (object->getUserIndex() != ObjectIsActorBody)
        return nullptr;
    const Actor* actor = static_cast<const Actor*>(object->getUserPointer());
    const btCompoundShape* compound = actor->compound;
    const int count = compound->getNumChildShapes();
    // With a single child the index has nothing to tell apart, so whatever the point holds is
    // replaced. With several, an index outside the list names no shape and the point is dropped by
    // the caller.
    if (count == 1)
        childIndex = 0;
    if (childIndex < 0 || childIndex >= count)
        return nullptr;
    return static_cast<Shape*>(compound->getChildShape(childIndex)->getUserPointer());
}

bool IsTriggerPair(const Shape& a, const Shape& b)
{
    return ((a.flags | b.flags) & ShapeTrigger) != 0;
}

// The trigger shape comes first in a trigger report (the first one when both are triggers).
TriggerPair MakeTriggerPair(Shape* a, Shape* b, uint32_t status)
{
    TriggerPair pair;
    const bool firstIsTrigger = (a->flags & ShapeTrigger) != 0;
    pair.triggerShape = firstIsTrigger ? a : b;
    pair.otherShape = firstIsTrigger ? b : a;
    pair.status = status;
    return pair;
}

// Ordered by address, so a pair gives the same key whichever way round a manifold lists its two
// objects.
PairKey KeyOf(const Shape* a, const Shape* b)
{
    return a < b ? PairKey(a, b) : PairKey(b, a);
}

// A sleeping object does not count as moving. An active kinematic one does, since only the static
// flag is ruled out.
bool Moves(const btCollisionObject* object)
{
    return object->isActive() && !object->isStaticObject();
}

uint32_t PairFlagsOf(const Scene& scene, const PairKey& key)
{
    // A pair that is not in the table gets 0, which GatherTouches takes as not to be reported at
    // all.
    const auto found = scene.pairs.find(key);
    return found != scene.pairs.end() ? found->second : 0;
}

// Gathers the touching points of every manifold, grouped by pair of shapes, and marks the
// pairs of which neither object moves.
void GatherTouches(Scene& scene)
{
    ReportScratch& report = scene.report;
    btAlignedObjectArray<bool>& moving = report.moving;
    // The lists are emptied without giving up their memory, so later steps can reuse it. The
    // moving list runs parallel to the pairs and must grow together with them.
    report.pairs.resize(0);
    report.index.clear_no_resize();
    report.points.resize(0);
    report.pointPairs.resize(0);
    moving.resize(0);
    btDispatcher& dispatcher = *scene.dispatcher;
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int count = manifold->getNumContacts();
        if (count == 0)
            continue;
        const btCollisionObject* object0 = manifold->getBody0();
        const btCollisionObject* object1 = manifold->getBody1();
        const bool moves = Moves(object0) || Moves(object1);
        for (int i = 0; i < count; ++i) {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            Shape* a = ShapeOfPoint(object0, point.m_index0);
            Shape* b = ShapeOfPoint(object1, point.m_index1);
            if (a == nullptr || b == nullptr || a->actor == b->actor)
                continue;
            // Bullet keeps points for shapes that are near but apart. With contact offsets of 0.02
            // and 0.01, a separation of 0.025 still counts as touching and 0.04 does not.
            if (point.getDistance() > a->contactOffset + b->contactOffset)
                continue;
            const PairKey key = KeyOf(a, b);
            const uint32_t pairFlags = PairFlagsOf(scene, key);
            if (pairFlags == 0)
                continue;
            // Many points, even from different manifolds, may belong to one pair. The size taken
            // here is the slot the new pair is about to fill; for a known pair the insert changes
            // nothing and gives back its old slot.
            const auto [entry, added] = report.index.insert({key, report.pairs.size()});
            if (added) {
                ReportPair pair;
                pair.shapes[0] = a;
                pair.shapes[1] = b;
                pair.key = key;
                pair.pairFlags = pairFlags;
                report.pairs.push_back(pair);
                moving.push_back(moves);
            } else if (moves) {
                moving[entry->second] = true;
            }
            // Taken after the push above, which may move the array and would leave an earlier
            // reference dangling.
            ReportPair& pair = report.pairs[entry->second];
            ContactPoint contact;
            // Bullet's normal points from B to A; a swapped pair turns it round.
            const bool swapped = pair.shapes[0] != a;
            const btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
            contact.position = FromBullet(swapped ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
            contact.normal = FromBullet(normal);
            contact.separation = point.getDistance();
            contact.impulse = FromBullet(normal * point.getAppliedImpulse());
            report.points.push_back(contact);
            report.pointPairs.push_back(entry->second);
            ++pair.pointCount;
        }
    }
    // Each pair's points together, in manifold order.
    int32_t next = 0;
    for (int p = 0; p < report.pairs.size(); ++p) {
        // Counts of 2, 3 and 1 give first points 0, 2 and 5. The count is then set back to zero
        // and serves as the write position in the loop below, which brings it up to its old value.
        report.pairs[p].firstPoint = next;
        next += report.pairs[p].pointCount;
        report.pairs[p].pointCount = 0;
    }
    scene.reportPoints.resize(report.points.size());
    for (int i = 0; i < report.points.size(); ++i) {
        ReportPair& pair = report.pairs[report.pointPairs[i]];
        scene.reportPoints[pair.firstPoint + pair.pointCount++] = report.points[i];
    }
}

// The receiver must not be null; the callers check it. The pair holds a range within the scene's
// reportPoints, not the points themselves, and ExtractContacts reads them from there.
void DeliverContact(Scene& scene, Shape* a, Shape* b, uint32_t events, int32_t firstPoint, int32_t pointCount)
{
    ContactPairHeader header;
    header.actors[0] = a->actor;
    header.actors[1] = b->actor;
    ContactPair pair;
    pair.shapes[0] = a;
    pair.shapes[1] = b;
    pair.events = events;
    pair.flags = pointCount != 0 ? PairHasImpulses : 0;
    pair.firstPoint = firstPoint;
    pair.pointCount = pointCount;
    scene.receiver->OnContact(header, &pair, 1);
}

}  // namespace

// Meant to run once after each step. It gathers the present touches, compares them with those
// remembered in scene.touching, sends contact reports as it goes, and hands over the trigger
// reports together at the end.
void ReportEvents(Scene& scene)
{
    const uint32_t stamp = ++scene.stepStamp;
    GatherTouches(scene);
    ReportScratch& report = scene.report;
    const btAlignedObjectArray<bool>& moving = report.moving;
    report.triggers.resize(0);
    // Touches ended by removing a shape since the last call go out first. The waiting list is
    // cleared even with no receiver, in which case they are dropped.
    for (int i = 0; i < scene.removedTriggerTouches.size(); ++i)
        report.triggers.push_back(scene.removedTriggerTouches[i]);
    scene.removedTriggerTouches.resize(0);

    for (int p = 0; p < report.pairs.size(); ++p) {
        ReportPair& pair = report.pairs[p];
        const auto [entry, added] = scene.touching.insert({pair.key, Touch{}});
        uint32_t events = PairNotifyTouchPersists;
        if (added) {
            entry->second.shapes[0] = pair.shapes[0];
            entry->second.shapes[1] = pair.shapes[1];
            // Counted once when the touch begins and taken back when it is erased, so a shape's
            // count equals its entries in the touching map. ForgetTouches relies on that.
            ++pair.shapes[0]->touches;
            ++pair.shapes[1]->touches;
            events = PairNotifyTouchFound;
        } else if (!moving[p]) {
            // A resting pair sends no persisting event, but it is still stamped below and so is
            // not mistaken for a lost one.
            events = 0;
        }
        // Stamped before the receiver is looked at, so the record of touches stays right while
        // nobody listens.
        entry->second.stamp = stamp;
        if (scene.receiver == nullptr || events == 0)
            continue;
        Shape* a = pair.shapes[0];
        Shape* b = pair.shapes[1];
        if (IsTriggerPair(*a, *b)) {
            // Triggers report the beginning and end of a touch but not its duration, and the
            // pair's notify flags do not filter them.
            if (events == PairNotifyTouchFound)
                report.triggers.push_back(MakeTriggerPair(a, b, TriggerTouchFound));
            continue;
        }
        events &= pair.pairFlags;
        if (events == 0)
            continue;
        const bool points = (pair.pairFlags & PairNotifyContactPoints) != 0;
        DeliverContact(scene, a, b, events, pair.firstPoint, points ? pair.pointCount : 0);
    }

    report.lost.resize(0);
    // Entries without this step's stamp were not seen again. Their keys are collected first
    // because erasing during the walk would disturb the iteration.
    for (const auto& [key, touch] : scene.touching) {
        if (touch.stamp != stamp)
            report.lost.push_back(key);
    }
    for (int i = 0; i < report.lost.size(); ++i) {
        const auto entry = scene.touching.find(report.lost[i]);
        Shape* a = entry->second.shapes[0];
        Shape* b = entry->second.shapes[1];
        --a->touches;
        --b->touches;
        scene.touching.erase(entry);
        if (scene.receiver == nullptr)
            continue;
        if (IsTriggerPair(*a, *b)) {
            report.triggers.push_back(MakeTriggerPair(a, b, TriggerTouchLost));
            continue;
        }
        // The flags are looked up afresh, so a pair that has left the table by now ends without a
        // contact report.
        if ((PairFlagsOf(scene, report.lost[i]) & PairNotifyTouchLost) != 0)
            DeliverContact(scene, a, b, PairNotifyTouchLost, 0, 0);
    }
    if (scene.receiver != nullptr && report.triggers.size() != 0)
        scene.receiver->OnTrigger(&report.triggers[0], report.triggers.size());
}

// Ends the touches of a shape that is being removed, while its pointer is still good. The count
// spares a walk over the whole map for a shape that touches nothing.
void ForgetTouches(Scene& scene, const Shape& shape)
{
    if (shape.touches == 0)
        return;
    ReportScratch& report = scene.report;
    report.lost.resize(0);
    for (const auto& [key, touch] : scene.touching) {
        if (touch.shapes[0] == &shape || touch.shapes[1] == &shape)
            report.lost.push_back(key);
    }
    for (int i = 0; i < report.lost.size(); ++i) {
        const auto entry = scene.touching.find(report.lost[i]);
        Shape* a = entry->second.shapes[0];
        Shape* b = entry->second.shapes[1];
        --a->touches;
        --b->touches;
        scene.touching.erase(entry);
        // A contact report about a removed shape would carry nothing its receiver uses.
        if (!IsTriggerPair(*a, *b))
            continue;
        // Kept for the next ReportEvents rather than sent now. The flags mark which place of the
        // pair, trigger or other, held the removed shape.
        TriggerPair lost = MakeTriggerPair(a, b, TriggerTouchLost);
        lost.flags = (lost.triggerShape == &shape ? PairRemovedShape0 : 0) |
                     (lost.otherShape == &shape ? PairRemovedShape1 : 0);
        scene.removedTriggerTouches.push_back(lost);
    }
}

void ForgetActorTouches(Scene& scene, const Actor& actor)
{
    for (int i = 0; i < actor.shapes.size(); ++i)
        ForgetTouches(scene, *actor.shapes[i]);
}

// Copies as many points as both the pair and the buffer allow and answers how many. The next
// ReportEvents rewrites the points, so a pair has to be read before then.
int32_t ExtractContacts(const Scene* scene, const ContactPair& pair, ContactPoint* out, int32_t capacity)
{
    int32_t written = 0;
    for (; written < pair.pointCount && written < capacity; ++written) {
        const int index = pair.firstPoint + written;
        if (index < 0 || index >= scene->reportPoints.size())
            break;
        out[written] = scene->reportPoints[index];
    }
    return written;
}

int32_t GetTouchingPairCount(const Scene* scene)
{
    return static_cast<int32_t>(scene->touching.size());
}

}  // namespace PhysicsSdk
