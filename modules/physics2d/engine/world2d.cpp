/*
 * Keeps the lists of bodies and joints and moves them forward one step at a time. A step makes the
 * contacts still owed to new parts, sets the lock and refreshes the contacts. It then solves
 * groups of connected bodies as islands, and afterwards goes back over continuous bodies to stop
 * them at their earliest impacts. Both passes share the in-island flags on bodies and contacts, so
 * each resets them before use. Adding and removing bodies or joints is refused under the lock,
 * because the step walks those same lists. Box and ray queries go through the broad-phase tree.
 */
#include "modules/physics2d/engine/world2d.h"

#include <new>

#include "modules/physics2d/engine/attached_shape2d.h"
#include "modules/physics2d/engine/joint_constraint2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"
#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/engine/solver_island2d.h"
#include "modules/physics2d/engine/time_of_impact2d.h"

bool PairFilter2D::Accepts(const BodyPart2D& partA, const BodyPart2D& partB) const
{
    const CollisionFilter2D& a = partA.filter;
    const CollisionFilter2D& b = partB.filter;
    // A shared non-zero group overrides the masks: 3 and 3 collide, -2 and -2 do not. Different
    // groups, or group 0 on both, fall through to the masks.
    if (a.collisionGroup == b.collisionGroup && a.collisionGroup != 0)
        return a.collisionGroup > 0;
    // Both sides must agree. If a has categories 0x1 and collidesWith 0x2, and b has categories
    // 0x2 and collidesWith 0x4, a accepts b but 0x4 & 0x1 is 0, so the pair is refused.
    return (a.collidesWith & b.categories) != 0 && (b.collidesWith & a.categories) != 0;
}

// Members are built in declaration order, so blockAllocator already exists when the collision
// manager receives its address. Moving it below collisionManager in the class would break that.
World2D::World2D(const Vector2f& gravityValue) : collisionManager(this, &blockAllocator), gravity(gravityValue) {}

World2D::~World2D()
{
    for (Body2D* body = firstBody; body != nullptr; body = body->next) {
        for (BodyPart2D* part = body->partList; part != nullptr; part = part->next) {
            // The proxies are not taken out of the broad phase one by one as in RemoveBody, since
            // the tree goes away with the world; the count is simply zeroed before the release.
            part->proxyCount = 0;
            part->Release(blockAllocator);
        }
    }
}

Body2D* World2D::AddBody(const BodyDefinition2D& setup)
{
    if (IsLocked())
        return nullptr;
    // The size given here must match the one RemoveBody passes to Free, as the block does not come
    // from the global heap.
    void* block = blockAllocator.Allocate(static_cast<int32_t>(sizeof(Body2D)));
    if (block == nullptr)
        return nullptr;
    auto* body = new (block) Body2D(setup, this);
    body->next = firstBody;
    if (firstBody != nullptr)
        firstBody->prev = body;
    firstBody = body;
    ++bodyCount;
    return body;
}

void World2D::RemoveBody(Body2D* body)
{
    // A body of another world would be unlinked from the wrong list and freed to the wrong
    // allocator.
    if (IsLocked() || body == nullptr || body->world != this)
        return;

    // DestroyJoint unlinks and frees the joint, and the link is a member of that joint, so next
    // must be read first. Joints go before contacts because destroying one may still walk a body's
    // contact list to flag entries.
    JointLink2D* jointLink = body->firstJoint;
    while (jointLink != nullptr) {
        JointLink2D* next = jointLink->next;
        DestroyJoint(jointLink->joint);
        jointLink = next;
    }

    ContactLink2D* link = body->firstContact;
    // The link's successor is saved here too, before its contact is destroyed.
    while (link != nullptr) {
        ContactLink2D* next = link->next;
        collisionManager.DestroyContactUnchecked(link->contact);
        link = next;
    }
    body->firstContact = nullptr;

    BodyPart2D* part = body->partList;
    while (part != nullptr) {
        BodyPart2D* next = part->next;
        // Broad-phase leaves carry pointers to the part's proxies, so they are removed before
        // Release frees the proxy array. The part's own block is freed last, after its destructor
        // has run.
        part->RemoveProxies(collisionManager.broadPhase);
        part->Release(blockAllocator);
        part->~BodyPart2D();
        blockAllocator.Free(part, static_cast<int32_t>(sizeof(BodyPart2D)));
        --body->partCount;
        part = next;
    }
    body->partList = nullptr;

    if (body->prev != nullptr)
        body->prev->next = body->next;
    if (body->next != nullptr)
        body->next->prev = body->prev;
    if (body == firstBody)
        firstBody = body->next;
    --bodyCount;
    // The body was made with placement new, so its destructor is called by hand before the block
    // goes back.
    body->~Body2D();
    blockAllocator.Free(body, static_cast<int32_t>(sizeof(Body2D)));
}

namespace {

// Flags every contact between the two bodies to be filtered again.
void FlagContactsBetween(Body2D& bodyB, const Body2D& bodyA)
{
    // Two bodies can share several contacts, one for each pair of touching pieces, so the walk
    // goes on after a match. Only a flag is set here; RefreshContacts does the filtering during
    // the next step.
    for (ContactLink2D* link = bodyB.firstContact; link != nullptr; link = link->next) {
        if (link->other == &bodyA)
            link->contact->flags |= ContactFlagRefilter;
    }
}

}  // namespace

JointConstraint2D* World2D::AddJoint(const JointSpec2D& setup)
{
    // All refusals come before the allocation, so there is nothing to undo. With one body given
    // twice, both links would end up in the same list.
    if (IsLocked() || setup.bodyA == nullptr || setup.bodyB == nullptr || setup.bodyA == setup.bodyB)
        return nullptr;
    JointConstraint2D* joint = JointConstraint2D::CreateOfKind(setup, blockAllocator);
    if (joint == nullptr)
        return nullptr;

    joint->prev = nullptr;
    joint->next = firstJoint;
    if (firstJoint != nullptr)
        firstJoint->prev = joint;
    firstJoint = joint;
    ++jointCount;

    Body2D* bodyA = joint->bodyA;
    Body2D* bodyB = joint->bodyB;
    // The links cross over: linkA sits in bodyA's list but names bodyB, and linkB the reverse.
    // SolveIslands relies on this to get from a body to its neighbour through link->other.
    joint->linkA.joint = joint;
    joint->linkA.other = bodyB;
    LinkAtHead2D(joint->linkA, bodyA->firstJoint);
    joint->linkB.joint = joint;
    joint->linkB.other = bodyA;
    LinkAtHead2D(joint->linkB, bodyB->firstJoint);

    if (!setup.bodiesCollide)
        FlagContactsBetween(*bodyB, *bodyA);
    return joint;
}

void World2D::DestroyJoint(JointConstraint2D* joint)
{
    if (IsLocked() || joint == nullptr)
        return;
    // Copied now because the joint is gone by the time the flag is needed at the end; the body
    // pointers below are saved for the same reason.
    const bool collide = joint->bodiesCollide;

    if (joint->prev != nullptr)
        joint->prev->next = joint->next;
    if (joint->next != nullptr)
        joint->next->prev = joint->prev;
    if (joint == firstJoint)
        firstJoint = joint->next;

    Body2D* bodyA = joint->bodyA;
    Body2D* bodyB = joint->bodyB;
    // A sleeping body that the joint held in place would otherwise stay where it is, since
    // SolveIslands starts no island from a sleeping body.
    bodyA->SetAwakeState(true);
    bodyB->SetAwakeState(true);
    UnlinkFrom2D(joint->linkA, bodyA->firstJoint);
    UnlinkFrom2D(joint->linkB, bodyB->firstJoint);
    JointConstraint2D::Dispose(joint, blockAllocator);
    --jointCount;

    if (!collide)
        FlagContactsBetween(*bodyB, *bodyA);
}

void World2D::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    // Called from a notification the step would run inside itself.
    if (IsLocked())
        return;
    // Parts added since the last step get their contacts now, so that this step can already
    // collide them.
    if ((flags & WorldFlagNewParts) != 0) {
        collisionManager.CreatePendingContacts();
        flags &= ~WorldFlagNewParts;
    }
    // Locked before RefreshContacts, because updating contacts can already call the observer.
    flags |= WorldFlagLocked;

    TimeStep2D step;
    step.dt = dt;
    // The comparison is false for zero, negative and NaN, so none of them reaches the division.
    step.inverseDt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // The ratio of this dt to the last one solved: after a step of 1/60, a dt of 1/30 gives 60 *
    // 1/30 = 2. It is 0 on the first step, as previousInverseDt starts at 0.
    step.stepRatio = previousInverseDt * dt;
    step.velocityIterationCount = velocityIterations;
    step.positionIterationCount = positionIterations;
    step.warmStart = true;

    collisionManager.RefreshContacts();
    if (dt > 0.0f) {
        SolveIslands(step);
        SolveImpacts(step);
        previousInverseDt = step.inverseDt;
    }

    // Forces last for one call of Step, even one whose dt moved nothing, so callers must apply a
    // lasting force again before each step.
    for (Body2D* body = firstBody; body != nullptr; body = body->next) {
        body->force = {};
        body->torque = 0.0f;
    }

    // Sensor contacts see the positions at the end of the step.
    for (Contact2D* contact = collisionManager.firstContact; contact != nullptr; contact = contact->next) {
        if (!contact->IsEnabled() || !contact->HasSensor())
            continue;
        const Body2D* bodyA = contact->BodyA();
        const Body2D* bodyB = contact->BodyB();
        const bool movingA = bodyA->IsAwake() && bodyA->type != BodyKind2D::Static;
        const bool movingB = bodyB->IsAwake() && bodyB->type != BodyKind2D::Static;
        // If neither body is awake and non-static, the update is skipped.
        if (movingA || movingB)
            contact->Update(collisionManager.observer);
    }

    flags &= ~WorldFlagLocked;
}

void World2D::SolveIslands(const TimeStep2D& step)
{
    // Sized for the whole world, since a single island may take in every body, contact and joint.
    SolverIsland2D island(bodyCount, collisionManager.contactCount, jointCount, &stackAllocator,
                          collisionManager.observer);
    if (!island.Usable())
        return;

    for (Body2D* body = firstBody; body != nullptr; body = body->next)
        body->flags &= static_cast<uint16_t>(~BodyFlagInIsland);
    for (Contact2D* contact = collisionManager.firstContact; contact != nullptr; contact = contact->next)
        contact->flags &= ~ContactFlagInIsland;
    for (JointConstraint2D* joint = firstJoint; joint != nullptr; joint = joint->next)
        joint->inIsland = false;

    // One slot per body is enough: a body is flagged when it is pushed, so it enters the stack at
    // most once per island, and the stack is empty between islands. If the allocation fails no
    // flag is set, and the proxy loop below does nothing.
    auto** stack = static_cast<Body2D**>(stackAllocator.Allocate(bodyCount * static_cast<int32_t>(sizeof(Body2D*))));
    if (stack != nullptr) {
        for (Body2D* seed = firstBody; seed != nullptr; seed = seed->next) {
            // Only awake, active, non-static bodies start an island. A body already solved in an
            // earlier island still has its flag and is passed over.
            if ((seed->flags & BodyFlagInIsland) != 0 || !seed->IsAwake() || !seed->IsActive() ||
                seed->type == BodyKind2D::Static)
                continue;
            island.Clear();
            int32_t stackCount = 0;
            stack[stackCount++] = seed;
            seed->flags |= BodyFlagInIsland;
            while (stackCount > 0) {
                Body2D* body = stack[--stackCount];
                island.Add(body);
                // Sleeping bodies reached through a contact or joint are woken, so an island is
                // solved as a whole.
                body->SetAwakeState(true);
                // A static body joins the island but the search does not go on through it.
                // Otherwise two separate piles on the same ground would merge into one island.
                if (body->type == BodyKind2D::Static)
                    continue;
                for (ContactLink2D* link = body->firstContact; link != nullptr; link = link->next) {
                    Contact2D* contact = link->contact;
                    if ((contact->flags & ContactFlagInIsland) != 0)
                        continue;
                    if (!contact->IsEnabled() || !contact->IsTouching() || contact->HasSensor())
                        continue;
                    if (contact->BodyA()->type != BodyKind2D::Dynamic && contact->BodyB()->type != BodyKind2D::Dynamic)
                        continue;
                    island.Add(contact);
                    contact->flags |= ContactFlagInIsland;
                    Body2D* other = link->other;
                    if ((other->flags & BodyFlagInIsland) != 0)
                        continue;
                    stack[stackCount++] = other;
                    other->flags |= BodyFlagInIsland;
                }
                for (JointLink2D* link = body->firstJoint; link != nullptr; link = link->next) {
                    JointConstraint2D* joint = link->joint;
                    Body2D* other = link->other;
                    // A joint to an inactive body is left out of the solve altogether.
                    if (joint->inIsland || !other->IsActive())
                        continue;
                    island.Add(joint);
                    joint->inIsland = true;
                    if ((other->flags & BodyFlagInIsland) != 0)
                        continue;
                    stack[stackCount++] = other;
                    other->flags |= BodyFlagInIsland;
                }
            }
            island.Solve(step, gravity);
            // Static bodies lose the flag so that the next island resting on them can add them
            // again. The others keep it, which prevents a second solve and marks them for the
            // proxy update below.
            for (int32_t i = 0; i < island.bodyCount; ++i) {
                Body2D* body = island.bodies[i];
                if (body->type == BodyKind2D::Static)
                    body->flags &= static_cast<uint16_t>(~BodyFlagInIsland);
            }
        }
        // Given back before the island, which took its scratch memory first, goes out of scope.
        stackAllocator.Free(stack);
    }

    for (Body2D* body = firstBody; body != nullptr; body = body->next) {
        if ((body->flags & BodyFlagInIsland) != 0 && body->type != BodyKind2D::Static)
            body->UpdateProxies();
    }
    // The proxies have moved, so new pairs may have formed; SolveImpacts then sees their contacts
    // within the same step.
    collisionManager.CreatePendingContacts();
}

namespace {

bool MovingBody(const Body2D& body)
{
    return body.IsAwake() && body.type != BodyKind2D::Static;
}

// The contact's impact fraction within the whole step, from the two sweeps brought to a
// common start. 1 when the pieces do not meet before the step's end.
float ImpactFraction(Contact2D& contact)
{
    Body2D& bodyA = *contact.BodyA();
    Body2D& bodyB = *contact.BodyB();
    // An earlier impact may have left one body further along. With A at 0 and B at 0.4, A's sweep
    // is advanced to 0.4, so this call can change a body's sweep and not just read it.
    float start = bodyA.sweep.startFraction;
    if (bodyA.sweep.startFraction < bodyB.sweep.startFraction) {
        start = bodyB.sweep.startFraction;
        bodyA.sweep.Advance(start);
    } else if (bodyB.sweep.startFraction < bodyA.sweep.startFraction) {
        bodyB.sweep.Advance(start);
    }

    TimeOfImpactQuery2D query;
    query.proxyA.Set(*contact.partA->shape, contact.indexA);
    query.proxyB.Set(*contact.partB->shape, contact.indexB);
    // Set after the proxies are filled, so that the query works with the manifold's radii.
    query.proxyA.radius = contact.manifold.radiusA;
    query.proxyB.radius = contact.manifold.radiusB;
    query.sweepA = bodyA.sweep;
    query.sweepB = bodyB.sweep;
    query.tMax = 1.0f;
    TimeOfImpactResult2D result;
    ComputeTimeOfImpact2D(result, query);
    // Overlapped, separated and failed searches all count as no impact, and the caller never picks
    // a fraction of 1.
    if (result.state != ImpactState2D::Touching)
        return 1.0f;
    // The result is relative to the shared start: with start 0.4 and t 0.5 the impact lies at 0.4
    // + 0.6 * 0.5 = 0.7 of the whole step.
    const float alpha = start + (1.0f - start) * result.t;
    return alpha < 1.0f ? alpha : 1.0f;
}

void RestoreSweep(Body2D& body, const Sweep2D& sweep)
{
    // The transform follows from the sweep, so restoring the sweep alone would leave the body's
    // shapes at the impact pose.
    body.sweep = sweep;
    body.UpdateTransform();
}

}  // namespace

void World2D::SolveImpacts(const TimeStep2D& step)
{
    // Capacity is fixed and has no room for joints, so joints are not solved during impacts.
    SolverIsland2D island(ImpactIslandBodyCapacity, ImpactIslandContactCapacity, 0, &stackAllocator,
                          collisionManager.observer);
    if (!island.Usable())
        return;
    ContactObserver2D* observer = collisionManager.observer;

    for (Body2D* body = firstBody; body != nullptr; body = body->next) {
        body->flags &= static_cast<uint16_t>(~BodyFlagInIsland);
        body->sweep.startFraction = 0.0f;
    }
    for (Contact2D* contact = collisionManager.firstContact; contact != nullptr; contact = contact->next) {
        // Impact times cached in the previous step belong to other sweeps and must not be reused.
        contact->flags &= ~(ContactFlagInIsland | ContactFlagImpactValid);
        contact->impactCount = 0;
        contact->impactTime = 1.0f;
    }

    // Each round handles the earliest impact left in the step, then searches again, because
    // solving it changes the later ones.
    for (;;) {
        Contact2D* minContact = nullptr;
        float minAlpha = 1.0f;
        for (Contact2D* contact = collisionManager.firstContact; contact != nullptr; contact = contact->next) {
            // The count rises with each event of a contact, and above the limit the contact is
            // ignored; this keeps a pair that meets again and again from holding up the step.
            if (!contact->IsEnabled() || contact->impactCount > ImpactMaxEventsPerContact)
                continue;
            float alpha = 1.0f;
            if ((contact->flags & ContactFlagImpactValid) != 0) {
                alpha = contact->impactTime;
            } else {
                if (contact->HasSensor())
                    continue;
                const Body2D& bodyA = *contact->BodyA();
                const Body2D& bodyB = *contact->BodyB();
                if (!MovingBody(bodyA) && !MovingBody(bodyB))
                    continue;
                // At least one of the bodies must be flagged continuous for the costly search to
                // run.
                if ((bodyA.flags & BodyFlagContinuous) == 0 && (bodyB.flags & BodyFlagContinuous) == 0)
                    continue;
                alpha = ImpactFraction(*contact);
                contact->impactTime = alpha;
                contact->flags |= ContactFlagImpactValid;
            }
            if (alpha < minAlpha) {
                minContact = contact;
                minAlpha = alpha;
            }
        }
        if (minContact == nullptr || minAlpha > ImpactSearchEndFraction)
            break;

        Body2D& bodyA = *minContact->BodyA();
        Body2D& bodyB = *minContact->BodyB();
        // Kept because the update at the impact pose may still find no touch, and then both bodies
        // must return to where they were.
        const Sweep2D backupA = bodyA.sweep;
        const Sweep2D backupB = bodyB.sweep;
        bodyA.AdvanceTo(minAlpha);
        bodyB.AdvanceTo(minAlpha);
        minContact->Update(observer);
        minContact->flags &= ~ContactFlagImpactValid;
        ++minContact->impactCount;
        if (!minContact->IsEnabled() || !minContact->IsTouching()) {
            // Disabling the contact keeps it out of the next search; otherwise the same impact
            // could be found again.
            minContact->flags &= ~ContactFlagEnabled;
            RestoreSweep(bodyA, backupA);
            RestoreSweep(bodyB, backupB);
            continue;
        }

        bodyA.SetAwakeState(true);
        bodyB.SetAwakeState(true);
        island.Clear();
        island.Add(&bodyA);
        island.Add(&bodyB);
        island.Add(minContact);
        bodyA.flags |= BodyFlagInIsland;
        bodyB.flags |= BodyFlagInIsland;
        minContact->flags |= ContactFlagInIsland;

        Body2D* pair[2] = {&bodyA, &bodyB};
        for (Body2D* body : pair) {
            // Only dynamic bodies bring in their neighbours.
            if (body->type != BodyKind2D::Dynamic)
                continue;
            for (ContactLink2D* link = body->firstContact; link != nullptr; link = link->next) {
                // One round adds at most one contact and one body, so testing here is enough to
                // stay within the island's arrays. Contacts beyond the capacity are left out.
                if (island.BodiesFull() || island.ContactsFull())
                    break;
                Contact2D* contact = link->contact;
                if ((contact->flags & ContactFlagInIsland) != 0)
                    continue;
                Body2D* other = link->other;
                if (other->type == BodyKind2D::Dynamic && (body->flags & BodyFlagContinuous) == 0 &&
                    (other->flags & BodyFlagContinuous) == 0)
                    continue;
                if (contact->HasSensor())
                    continue;
                const Sweep2D backup = other->sweep;
                const bool otherInIsland = (other->flags & BodyFlagInIsland) != 0;
                // A body already in the island stands at minAlpha; any other is brought there so
                // that the contact is tested with both at the same moment.
                if (!otherInIsland)
                    other->AdvanceTo(minAlpha);
                contact->Update(observer);
                if (!contact->IsEnabled() || !contact->IsTouching()) {
                    RestoreSweep(*other, backup);
                    continue;
                }
                island.Add(contact);
                contact->flags |= ContactFlagInIsland;
                if (otherInIsland)
                    continue;
                other->flags |= BodyFlagInIsland;
                if (other->type != BodyKind2D::Static)
                    other->SetAwakeState(true);
                island.Add(other);
            }
        }

        TimeStep2D subStep;
        // The rest of the step after the impact: with dt 0.02 and minAlpha 0.25 it is 0.015.
        // minAlpha is below 1 here, as only smaller fractions replace its starting value.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inverseDt = 1.0f / subStep.dt;
        subStep.stepRatio = 1.0f;
        subStep.positionIterationCount = ImpactPositionIterations;
        subStep.velocityIterationCount = step.velocityIterationCount;
        subStep.warmStart = false;
        // The slots point out the two bodies that met, as opposed to the neighbours gathered
        // around them.
        island.SolveImpact(subStep, bodyA.islandSlot, bodyB.islandSlot);

        for (int32_t i = 0; i < island.bodyCount; ++i) {
            Body2D* body = island.bodies[i];
            body->flags &= static_cast<uint16_t>(~BodyFlagInIsland);
            if (body->type != BodyKind2D::Dynamic)
                continue;
            body->UpdateProxies();
            // The body's motion has changed, so the cached impact times of all its contacts are
            // dropped and computed anew in the next round.
            for (ContactLink2D* link = body->firstContact; link != nullptr; link = link->next)
                link->contact->flags &= ~(ContactFlagInIsland | ContactFlagImpactValid);
        }
        collisionManager.CreatePendingContacts();
    }
}

void World2D::QueryBox(BoxQueryVisitor2D& visitor, const AABB2D& box) const
{
    const BroadPhase2D& broadPhase = collisionManager.broadPhase;
    broadPhase.Tree().Query(
        [&](int32_t id) {
            // The user data of each leaf is the PartProxy2D of one child, so a part with several
            // children can be visited more than once.
            auto* proxy = static_cast<PartProxy2D*>(broadPhase.UserData(id));
            return visitor.VisitPart(*proxy->part);
        },
        box);
}

void World2D::QueryProxies(ProxyQueryVisitor2D& visitor, const AABB2D& box) const
{
    const BroadPhase2D& broadPhase = collisionManager.broadPhase;
    broadPhase.Tree().Query(
        [&](int32_t id) { return visitor.VisitProxy(*static_cast<PartProxy2D*>(broadPhase.UserData(id))); }, box);
}

void World2D::CastRay(RayVisitor2D& visitor, const Vector2f& p1, const Vector2f& p2) const
{
    const BroadPhase2D& broadPhase = collisionManager.broadPhase;
    broadPhase.Tree().CastRay(
        [&](const RayQuery2D& query, int32_t id) {
            auto* proxy = static_cast<PartProxy2D*>(broadPhase.UserData(id));
            BodyPart2D& part = *proxy->part;
            RayHit2D hit;
            // The ray met the leaf's fat box but missed the shape; returning the current maximum
            // leaves the segment as it is.
            if (!part.shape->CastRay(hit, query, part.body->transform, proxy->childNumber))
                return query.maxFraction;
            const float f = hit.fraction;
            // The fraction refers to the full segment, even after clipping: from (0,0) to (10,0),
            // 0.3 gives (3,0). Hits do not arrive sorted by distance, so a visitor looking for the
            // nearest returns the fraction to clip the rest.
            const Vector2f point = (1.0f - f) * p1 + f * p2;
            return visitor.VisitHit(part, point, hit.normal, f);
        },
        RayQuery2D{p1, p2, 1.0f});
}
