/*
 * Implements the rigid body: its pose, its list of parts, its mass data and the ways to push it.
 * The pose is held twice, as a transform of the body origin and as a sweep of the mass centre with
 * a start and an end, and methods that change one bring the other into line. Calls that move the
 * body at once or add and remove parts or proxies return without effect while the world is locked,
 * because they touch the broad phase and contacts that a step walks. Changes of parts, kind or
 * rotation lock lead to ResetMassData, which derives the mass, centre and inertia used by the
 * impulse calls.
 */
#include "modules/physics2d/engine/body2d.h"

#include <cmath>
#include <new>

#include "modules/physics2d/engine/body_owner2d.h"
#include "modules/physics2d/engine/joint_constraint2d.h"
#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/engine/world2d.h"

// AttachPart and DetachPart take and return part memory by sizeof from the world's block
// allocator, so a type that outgrows the largest class is stopped at compile time.
static_assert(sizeof(Body2D) <= SmallBlockAllocator::MaxBlockSize, "a body fits the largest block class");
static_assert(sizeof(BodyPart2D) <= SmallBlockAllocator::MaxBlockSize, "a part fits the largest block class");

// The body starts without parts, so both ends of the sweep sit on the body origin and no motion is
// pending.
Body2D::Body2D(const BodyDefinition2D& setup, World2D* owningWorld)
    : type(setup.type),
      transform(setup.position, setup.angle),
      linearVelocity(setup.linearVelocity),
      angularVelocity(setup.angularVelocity),
      world(owningWorld),
      linearDrag(setup.linearDrag),
      angularDrag(setup.angularDrag),
      gravityFactor(setup.gravityFactor),
      owner(setup.owner)
{
    if (setup.continuous)
        flags |= BodyFlagContinuous;
    if (setup.rotationLocked)
        flags |= BodyFlagRotationLocked;
    if (setup.mayRest)
        flags |= BodyFlagMayRest;
    if (setup.awake)
        flags |= BodyFlagAwake;
    if (setup.active)
        flags |= BodyFlagActive;
    sweep.c0 = setup.position;
    sweep.c = setup.position;
    sweep.a0 = setup.angle;
    sweep.a = setup.angle;
    // A dynamic body has mass 1 until ResetMassData runs, so impulses work even before a part is
    // attached. Other kinds do not get this inverse mass.
    if (type == BodyKind2D::Dynamic) {
        mass = 1.0f;
        inverseMass = 1.0f;
    }
}

bool Body2D::WorldLocked() const
{
    return world->IsLocked();
}

// A static body always takes the sleeping path, even when asked to wake. Waking a body that is
// already awake leaves restTime running, while falling asleep also drops velocity and any gathered
// force.
void Body2D::SetAwakeState(bool awakeFlag)
{
    if (awakeFlag && type != BodyKind2D::Static) {
        if (!IsAwake()) {
            flags |= BodyFlagAwake;
            restTime = 0.0f;
        }
        return;
    }
    flags &= static_cast<uint16_t>(~BodyFlagAwake);
    restTime = 0.0f;
    linearVelocity = {};
    angularVelocity = 0.0f;
    force = {};
    torque = 0.0f;
}

void Body2D::DestroyContacts(const BodyPart2D* part)
{
    // Only reached while the world is unlocked, so no step is walking these contacts.
    CollisionManager2D& manager = world->collisionManager;
    // The next link is read before the contact is destroyed, since the link belongs to that
    // contact and must not be used afterwards. A null part matches every contact of the body.
    ContactLink2D* link = firstContact;
    while (link != nullptr) {
        ContactLink2D* next = link->next;
        const Contact2D* contact = link->contact;
        if (part == nullptr || contact->partA == part || contact->partB == part)
            manager.DestroyContactUnchecked(link->contact);
        link = next;
    }
}

bool Body2D::MayCollideWith(const Body2D& other) const
{
    if (type == BodyKind2D::Static && other.type == BodyKind2D::Static)
        return false;
    // One joint that forbids contact is enough: if two joints link the same pair and one has
    // bodiesCollide false, the pair does not collide.
    for (const JointLink2D* link = firstJoint; link != nullptr; link = link->next) {
        if (link->other == &other && !link->joint->bodiesCollide)
            return false;
    }
    return true;
}

// Teleports the body: both ends of the sweep get the new pose, so nothing is swept between the old
// place and the new one. Velocities and the sleep state stay as they are.
void Body2D::SetTransform(const Vector2f& position, float angle)
{
    if (WorldLocked())
        return;
    transform = Transform2D(position, angle);
    sweep.c = transform.Apply(sweep.localCenter);
    sweep.a = angle;
    sweep.c0 = sweep.c;
    sweep.a0 = angle;
    BroadPhase2D& broadPhase = world->collisionManager.broadPhase;
    for (BodyPart2D* part = partList; part != nullptr; part = part->next)
        part->MoveProxies(broadPhase, transform, transform);
}

void Body2D::UpdateProxies()
{
    // The sweep stores the mass centre, so the origin at the start of the step has to be worked
    // back. With c0 (5, 5), localCenter (1, 0) and a half turn, the rotated offset is (-1, 0) and
    // the origin is (6, 5). Proxies then get both the start and the current pose.
    Transform2D start;
    start.rotation.Set(sweep.a0);
    start.position = sweep.c0 - start.rotation.Apply(sweep.localCenter);
    BroadPhase2D& broadPhase = world->collisionManager.broadPhase;
    for (BodyPart2D* part = partList; part != nullptr; part = part->next)
        part->MoveProxies(broadPhase, start, transform);
}

// Must follow any direct change of sweep.c or sweep.a, or the parts would be placed by an outdated
// transform.
void Body2D::UpdateTransform()
{
    transform.rotation.Set(sweep.a);
    transform.position = sweep.c - transform.rotation.Apply(sweep.localCenter);
}

void Body2D::AdvanceTo(float alpha)
{
    // The end of the sweep is pulled back to the advanced start, so the rest of the motion is
    // dropped and the transform matches the pose reached.
    sweep.Advance(alpha);
    sweep.c = sweep.c0;
    sweep.a = sweep.a0;
    UpdateTransform();
}

void Body2D::SetEnabled(bool flag)
{
    // Refused while locked, as every other call that adds or removes proxies.
    if (WorldLocked() || flag == IsActive())
        return;
    BroadPhase2D& broadPhase = world->collisionManager.broadPhase;
    if (flag) {
        flags |= BodyFlagActive;
        for (BodyPart2D* part = partList; part != nullptr; part = part->next)
            part->InsertProxies(broadPhase, transform);
        return;
    }
    // Disabling keeps the parts and mass data; just the proxies and contacts go, and enabling
    // inserts the proxies again at the current transform.
    flags &= static_cast<uint16_t>(~BodyFlagActive);
    for (BodyPart2D* part = partList; part != nullptr; part = part->next)
        part->RemoveProxies(broadPhase);
    DestroyContacts(nullptr);
}

void Body2D::ChangeKind(BodyKind2D kind)
{
    if (WorldLocked() || kind == type)
        return;
    type = kind;
    // The kind has to be set first, because ResetMassData branches on it: anything but dynamic
    // ends with zero mass and inverse mass.
    ResetMassData();
    BroadPhase2D& broadPhase = world->collisionManager.broadPhase;
    if (type == BodyKind2D::Static) {
        linearVelocity = {};
        angularVelocity = 0.0f;
        sweep.a0 = sweep.a;
        sweep.c0 = sweep.c;
        for (BodyPart2D* part = partList; part != nullptr; part = part->next)
            part->MoveProxies(broadPhase, transform, transform);
    }
    // For a body that has just become static this call puts it to sleep instead, as SetAwakeState
    // never wakes that kind.
    SetAwakeState(true);
    force = {};
    torque = 0.0f;
    DestroyContacts(nullptr);
    // The old contacts were made under the previous kind and are gone by now. Marking the proxies
    // as moved makes the broad phase consider them again although the body stayed in place.
    for (BodyPart2D* part = partList; part != nullptr; part = part->next) {
        for (int32_t i = 0; i < part->proxyCount; ++i)
            broadPhase.MarkMoved(part->proxies[i].proxyHandle);
    }
}

void Body2D::SetRotationLocked(bool flag)
{
    if (flag == ((flags & BodyFlagRotationLocked) != 0))
        return;
    if (flag)
        flags |= BodyFlagRotationLocked;
    else
        flags &= static_cast<uint16_t>(~BodyFlagRotationLocked);
    // Spin is cleared on unlocking too, so the body does not resume an old rotation; the mass
    // reset then gives or removes the inverse inertia.
    angularVelocity = 0.0f;
    ResetMassData();
}

BodyPart2D* Body2D::AttachPart(const PartDefinition2D& setup, bool resetMass)
{
    if (WorldLocked() || setup.shape == nullptr)
        return nullptr;
    SmallBlockAllocator& allocator = world->blockAllocator;
    void* block = allocator.Allocate(static_cast<int32_t>(sizeof(BodyPart2D)));
    if (block == nullptr)
        return nullptr;
    auto* part = new (block) BodyPart2D();
    // A part joins the list only after Init and, on an active body, the proxies have succeeded.
    // Until then a failure can be undone by destroying the part and freeing its block, with the
    // list and count untouched.
    bool ready = part->Init(allocator, this, setup);
    if (ready && IsActive()) {
        ready = part->InsertProxies(world->collisionManager.broadPhase, transform);
        if (!ready)
            part->Release(allocator);
    }
    if (!ready) {
        part->~BodyPart2D();
        allocator.Free(block, static_cast<int32_t>(sizeof(BodyPart2D)));
        return nullptr;
    }
    // New parts go to the front, so the list runs from newest to oldest.
    part->next = partList;
    part->prev = nullptr;
    if (partList != nullptr)
        partList->prev = part;
    partList = part;
    ++partCount;
    part->body = this;
    if (resetMass && part->density > 0.0f)
        ResetMassData();
    world->flags |= WorldFlagNewParts;
    return part;
}

void Body2D::DetachPart(BodyPart2D* part, bool resetMass)
{
    if (WorldLocked() || part == nullptr || part->body != this)
        return;
    if (part->prev != nullptr)
        part->prev->next = part->next;
    else
        partList = part->next;
    if (part->next != nullptr)
        part->next->prev = part->prev;

    // Contacts go while the part is still alive, since they are found by its pointer; its proxies,
    // its own storage and finally its block follow.
    DestroyContacts(part);
    SmallBlockAllocator& allocator = world->blockAllocator;
    if (IsActive())
        part->RemoveProxies(world->collisionManager.broadPhase);
    part->Release(allocator);
    part->body = nullptr;
    part->next = nullptr;
    part->prev = nullptr;
    part->~BodyPart2D();
    allocator.Free(part, static_cast<int32_t>(sizeof(BodyPart2D)));
    --partCount;
    if (resetMass)
        ResetMassData();
}

// Rebuilds everything from the parts and the owner's settings, so it can be repeated without
// adding up. The order matters: the summed mass gives the centre, the centre shifts the inertia,
// and only then does the owner's mass replace the sum.
void Body2D::ResetMassData()
{
    mass = 0.0f;
    inverseMass = 0.0f;
    inertia = 0.0f;
    inverseInertia = 0.0f;
    sweep.localCenter = {};

    // Without a mass centre of its own the body turns about its origin, so the sweep is collapsed
    // onto the transform.
    if (type != BodyKind2D::Dynamic) {
        sweep.c0 = transform.position;
        sweep.c = transform.position;
        sweep.a0 = sweep.a;
        return;
    }

    Vector2f center;
    float accumulatedInertia = 0.0f;
    for (BodyPart2D* part = partList; part != nullptr; part = part->next) {
        if (part->density == 0.0f || part->sensor)
            continue;
        part->shape->ComputeMassProperties(part->massProperties, part->density);
        mass += part->massProperties.mass;
        // Centres are weighted by mass: parts of 2 at x = 0 and 6 at x = 4 sum to 24, and dividing
        // by 8 puts the centre at x = 3. Sensors and parts of zero density do not count.
        center += part->massProperties.mass * part->massProperties.center;
        accumulatedInertia += part->massProperties.inertia;
    }
    if (mass > 0.0f) {
        inverseMass = 1.0f / mass;
        center *= inverseMass;
    } else {
        mass = 1.0f;
        inverseMass = 1.0f;
    }

    // A dynamic body without an owner is reset as under automatic mass without overrides.
    const bool automaticMass = owner == nullptr || owner->automaticMass;
    // The clamped value is written back to the owner, so ownerMass below equals mass and the
    // inertia scale is 1.
    if (automaticMass) {
        mass = mass < Physics2DMinimumMass ? Physics2DMinimumMass : mass;
        mass = mass > Physics2DMaximumMass ? Physics2DMaximumMass : mass;
        if (owner != nullptr)
            owner->mass = mass;
    }
    // An owner mass that is not positive and finite would give an infinite or negative
    // inverse mass; it counts as the minimum.
    float ownerMass = owner != nullptr ? owner->mass : mass;
    if (!(ownerMass > 0.0f) || !std::isfinite(ownerMass))
        ownerMass = Physics2DMinimumMass;
    const bool inertiaOverride = owner != nullptr && owner->inertiaOverride;

    if ((flags & BodyFlagRotationLocked) != 0) {
        inertia = 0.0f;
        inverseInertia = 0.0f;
    } else {
        if (accumulatedInertia > 0.0f) {
            // Moves the inertia from the body origin to the mass centre: 20 with mass 2 and a
            // centre 3 away becomes 20 - 2 * 9 = 2. An owner mass then scales it, so twice the
            // summed mass gives twice the inertia.
            accumulatedInertia -= mass * LengthSquared2D(center);
            inertia = inertiaOverride ? owner->inertia : accumulatedInertia * (ownerMass / mass);
        } else {
            inertia = inertiaOverride ? owner->inertia : 1.0f;
        }
        // A final inertia that is not positive (an override of 0, or rounding in the shift)
        // leaves the body unable to turn instead of giving an infinite inverse.
        inverseInertia = inertia > 0.0f ? 1.0f / inertia : 0.0f;
    }
    mass = ownerMass;
    inverseMass = 1.0f / mass;

    if (owner != nullptr && owner->centerOverride)
        center = owner->centerOfMass;

    // Velocity is stored for the mass centre, so when the centre moves on a turning body it gains
    // the difference. At angular velocity 2, a shift of (1, 0) adds (0, 2), which keeps the motion
    // of the body's points unchanged.
    const Vector2f oldCenter = sweep.c;
    sweep.localCenter = center;
    sweep.c = transform.Apply(center);
    sweep.c0 = sweep.c;
    linearVelocity += Cross2D(angularVelocity, sweep.c - oldCenter);

    // The owner is told last, when all mass fields agree; the early return for other kinds skips
    // this call.
    if (owner != nullptr)
        owner->OnMassChanged(false);
}

// Decides whether a push takes effect. A sleeping body with wake false stays asleep and the push
// is dropped, not kept for later; bodies that are not dynamic refuse it.
bool Body2D::WakeFor(bool wake)
{
    if (type != BodyKind2D::Dynamic)
        return false;
    if (wake && !IsAwake())
        SetAwakeState(true);
    return IsAwake();
}

void Body2D::AddForceAt(const Vector2f& f, const Vector2f& point, bool wake)
{
    if (!WakeFor(wake))
        return;
    force += f;
    // The lever runs from the mass centre, not the body origin: a force (0, 3) applied 2 to the
    // right of it adds a torque of 6.
    torque += Cross2D(point - sweep.c, f);
}

void Body2D::AddForce(const Vector2f& f, bool wake)
{
    if (WakeFor(wake))
        force += f;
}

void Body2D::AddTorque(float t, bool wake)
{
    if (WakeFor(wake))
        torque += t;
}

// Changes velocity at once instead of gathering force: an impulse (4, 0) on a mass of 2 adds (2,
// 0). With rotation locked the inverse inertia is 0, so the spin stays unchanged.
void Body2D::AddImpulseAt(const Vector2f& impulse, const Vector2f& point, bool wake)
{
    if (!WakeFor(wake))
        return;
    linearVelocity += inverseMass * impulse;
    angularVelocity += inverseInertia * Cross2D(point - sweep.c, impulse);
}

void Body2D::AddAngularImpulse(float impulse, bool wake)
{
    if (WakeFor(wake))
        angularVelocity += inverseInertia * impulse;
}
