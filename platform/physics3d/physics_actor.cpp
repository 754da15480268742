// Actors: one Bullet rigid body each, its simulation shapes in one compound shifted by the
// actor's centre-of-mass frame; static actors are bodies of mass 0.

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// Turns an energy per unit of mass into the speed Bullet compares with, from e = v²/2: a threshold
// of 0.005 gives a speed of 0.1. A negative threshold counts as 0, which keeps the root real.
float LinearSleepSpeed(float energyThreshold)
{
    return std::sqrt(2.0f * std::max(energyThreshold, 0.0f));
}

Actor* CreateActor(Physics* physics, const Pose& pose, bool dynamic)
{
    if (physics == nullptr)
        return nullptr;
    Actor* actor = NewLabelled<Actor>(LabelPhysics3D);
    actor->physics = physics;
    actor->dynamic = dynamic;
    // The body is built on this still empty compound and keeps pointing to it, so the compound
    // must outlive the body.
    actor->compound = new btCompoundShape(false, 0);
    // Mass 0 is what makes Bullet treat the body as static. No motion state is given, so the
    // body's own transform is the one record of where the actor is.
    btRigidBody::btRigidBodyConstructionInfo info(dynamic ? actor->mass : 0.0f, nullptr, actor->compound,
                                                  dynamic ? ToBullet(actor->inertia) : btVector3(0, 0, 0));
    info.m_startWorldTransform = ToBullet(pose);
    actor->body = new btRigidBody(info);
    // The index and pointer lead from a Bullet collision object back to its actor.
    actor->body->setUserIndex(ObjectIsActorBody);
    actor->body->setUserPointer(actor);
    // Without this flag Bullet does not call the contact-added callback for the body's contacts.
    actor->body->setCollisionFlags(actor->body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    actor->body->setDamping(0.0f, 0.05f);
    const float sleepSpeed = LinearSleepSpeed(actor->sleepThreshold);
    // The same number serves as linear and as angular threshold.
    actor->body->setSleepingThresholds(sleepSpeed, sleepSpeed);
    return actor;
}

btVector3 WorldCenterOfMass(const Actor& actor)
{
    return actor.body->getCenterOfMassPosition();
}

// The inertia tensor in world axes, from the principal values and the body's rotation.
btMatrix3x3 WorldInertia(const Actor& actor)
{
    const btMatrix3x3 rotation = actor.body->getWorldTransform().getBasis();
    const btVector3 inertia = ToBullet(actor.inertia);
    // Computes R · diag(I) · Rᵀ. With principal values (1, 2, 3) and a quarter turn about z, the
    // world axes see (2, 1, 3).
    return rotation.scaled(inertia) * rotation.transpose();
}

}  // namespace

btTransform ActorToBody(const Actor& actor, const btTransform& actorPose)
{
    // Bullet puts a body's origin at its centre of mass, so the actor's pose and the body's differ
    // by centerOfMass. An unrotated actor at (5, 0, 0) with its centre at (0, 1, 0) has its body
    // at (5, 1, 0); GetGlobalPose applies the inverse.
    return actorPose * ToBullet(actor.centerOfMass);
}

void ApplyMassProperties(Actor& actor)
{
    // Pushes the actor's stored mass, inertia and kinematic state into the body. The stored values
    // are left alone while the actor is kinematic, so leaving that state brings them back.
    if (!actor.dynamic)
        return;
    btRigidBody& body = *actor.body;
    if (actor.kinematic) {
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        // Mass 0 marks a body static; a kinematic one must stay among the moving bodies.
        body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                               btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // A zero principal inertia is an infinite one: Bullet inverts only non-zero values.
        body.setMassProps(actor.mass, ToBullet(actor.inertia));
    }
    // The world-space inverse inertia is derived data; it has to be made again from the values
    // just set.
    body.updateInertiaTensor();
}

Actor* CreateDynamicActor(Physics* physics, const Pose& pose)
{
    return CreateActor(physics, pose, true);
}

Actor* CreateStaticActor(Physics* physics, const Pose& pose)
{
    return CreateActor(physics, pose, false);
}

void ReleaseActor(Actor* actor)
{
    if (actor == nullptr)
        return;
    // The order matters: leaving the scene still needs the body and the shapes, and the body must
    // go before the compound it points to.
    if (actor->scene != nullptr)
        RemoveActor(actor, false);
    ForgetActorJoints(*actor);
    // Works from the end of the list and relies on DetachShape to shorten it; otherwise the loop
    // would not finish.
    while (actor->shapes.size() > 0)
        DetachShape(actor->shapes[actor->shapes.size() - 1], false);
    delete actor->body;
    delete actor->compound;
    DeleteLabelled(actor, LabelPhysics3D);
}

bool IsDynamic(const Actor* actor) { return actor->dynamic; }

// A separate shape made since the actor entered the world is not in it yet; objects leave and
// enter only once.
void AddToWorld(Actor& actor)
{
    // Comes first because Bullet takes the body's broadphase box from the compound as the body is
    // added.
    RefreshBounds(actor);
    btDiscreteDynamicsWorld* world = actor.scene->world;
    if (actor.body->getBroadphaseHandle() == nullptr)
        world->addRigidBody(actor.body);
    // Adding a moving body can hand it the world's gravity, so an actor without gravity has it
    // cleared afterwards.
    if (actor.gravityDisabled)
        actor.body->setGravity(btVector3(0, 0, 0));
    for (int i = 0; i < actor.shapes.size(); ++i) {
        btCollisionObject* separate = actor.shapes[i]->separate;
        if (separate != nullptr && separate->getBroadphaseHandle() == nullptr)
            world->addCollisionObject(separate);
    }
}

void RemoveFromWorld(Actor& actor)
{
    // Needs actor.scene to be still set. The handle checks mirror those in AddToWorld, so objects
    // that never entered are passed over.
    btDiscreteDynamicsWorld* world = actor.scene->world;
    for (int i = 0; i < actor.shapes.size(); ++i) {
        btCollisionObject* separate = actor.shapes[i]->separate;
        if (separate != nullptr && separate->getBroadphaseHandle() != nullptr)
            world->removeCollisionObject(separate);
    }
    if (actor.body->getBroadphaseHandle() != nullptr)
        world->removeRigidBody(actor.body);
}

void AddActor(Scene* scene, Actor* actor)
{
    // An actor belongs to one scene at a time: adding one that already has a scene does nothing,
    // even for a different scene.
    if (scene == nullptr || actor == nullptr || actor->scene != nullptr)
        return;
    NoteSceneChange();
    // Set before AddToWorld, which finds the world through it. The separate shapes are placed
    // before that call too, so that they enter where the actor is.
    actor->scene = scene;
    scene->actors.push_back(actor);
    PlaceSeparateShapes(*actor);
    AddToWorld(*actor);
    ActorEnteredScene(*actor);
}

// Bullet wakes nothing when a body leaves; the touching bodies wake at their next contact
// change instead.
void RemoveActor(Actor* actor, bool)
{
    if (actor == nullptr || actor->scene == nullptr)
        return;
    NoteSceneChange();
    Scene& scene = *actor->scene;
    CancelPendingChanges(*actor);
    ForgetActorTouches(scene, *actor);
    RemoveFromWorld(*actor);
    ForgetActorPairs(scene, *actor);
    scene.actors.remove(actor);
    // Cleared only now, since RemoveFromWorld reads it, and before ActorLeftScene, which therefore
    // sees an actor without a scene.
    actor->scene = nullptr;
    ActorLeftScene(*actor);
}

Scene* GetScene(const Actor* actor) { return actor->scene; }
void SetActorUserData(Actor* actor, void* user)
{
    NoteSceneChange();
    actor->user = user;
}
void* GetActorUserData(const Actor* actor) { return actor->user; }

Pose GetGlobalPose(const Actor* actor)
{
    // Undoes ActorToBody: the body's transform times the inverse of the centre-of-mass frame.
    return FromBullet(actor->body->getWorldTransform() * ToBullet(actor->centerOfMass).inverse());
}

void SetGlobalPose(Actor* actor, const Pose& pose, bool wake)
{
    NoteSceneChange();
    const btTransform body = ActorToBody(*actor, ToBullet(pose));
    actor->body->setCenterOfMassTransform(body);
    // For a kinematic body setCenterOfMassTransform leaves the old pose in the interpolation
    // transform, and Bullet derives such a body's velocity from the two. Without this line a
    // teleport would count as a very fast move.
    actor->body->setInterpolationWorldTransform(body);
    PlaceSeparateShapes(*actor);
    if (actor->scene != nullptr) {
        RefreshBounds(*actor);
        // Brings the broadphase box along at once, so that queries made before the next step find
        // the body in its new place.
        actor->scene->world->updateSingleAabb(actor->body);
        if (wake && actor->dynamic && !actor->kinematic)
            actor->body->activate(true);
    }
}

void SetKinematic(Actor* actor, bool kinematic)
{
    if (!actor->dynamic || actor->kinematic == kinematic)
        return;
    NoteSceneChange();
    Scene* scene = actor->scene;
    // Bullet picks a body's collision group and gravity while adding it, depending on whether it
    // is static or kinematic. The body therefore leaves the world and enters again around the
    // change, while the actor stays in the scene's list.
    if (scene != nullptr)
        RemoveFromWorld(*actor);
    actor->kinematic = kinematic;
    // A target belongs to the kinematic state it was set in, so it does not survive a switch.
    actor->hasTarget = false;
    ApplyMassProperties(*actor);
    if (kinematic) {
        actor->body->setLinearVelocity(btVector3(0, 0, 0));
        actor->body->setAngularVelocity(btVector3(0, 0, 0));
        actor->body->setActivationState(DISABLE_DEACTIVATION);
    } else {
        // Has to be the forcing call: setActivationState ignores requests while the state is
        // DISABLE_DEACTIVATION, which the kinematic branch sets.
        actor->body->forceActivationState(ACTIVE_TAG);
    }
    if (scene != nullptr)
        AddToWorld(*actor);
}

bool IsKinematic(const Actor* actor) { return actor->kinematic; }

void SetKinematicTarget(Actor* actor, const Pose& target)
{
    // Targets for actors that are not kinematic, or not in a scene, are dropped silently. A later
    // target replaces an earlier one.
    if (!actor->kinematic || actor->scene == nullptr)
        return;
    actor->target = target;
    actor->hasTarget = true;
}

bool GetKinematicTarget(const Actor* actor, Pose& target)
{
    // On false the caller's pose is left as it was.
    if (!actor->hasTarget)
        return false;
    target = actor->target;
    return true;
}

// The swept sphere follows the compound's size, so it is set again whenever the bounds are.
void ApplyContinuousCollision(Actor& actor)
{
    btVector3 low, high;
    actor.compound->getAabb(btTransform::getIdentity(), low, high);
    const bool on = actor.continuous && actor.compound->getNumChildShapes() > 0;
    // A quarter of the box diagonal is the sphere's radius and half of that the motion threshold:
    // a 2 × 2 × 1 box has diagonal 3, so 0.75 and 0.375. A threshold of 0 turns Bullet's
    // continuous test off, which also covers an actor with no shapes in the compound.
    const btScalar size = on ? (high - low).length() * 0.25f : 0.0f;
    actor.body->setCcdMotionThreshold(size * 0.5f);
    actor.body->setCcdSweptSphereRadius(size);
}

void SetContinuousCollision(Actor* actor, bool on)
{
    actor->continuous = on;
    // With stale bounds the size measured now would be wrong, so the work is left to the refresh.
    if (actor->boundsStale)
        RequestRefresh(*actor, false);
    else
        ApplyContinuousCollision(*actor);
}

bool GetContinuousCollision(const Actor* actor) { return actor->continuous; }

void SetGravityDisabled(Actor* actor, bool disabled)
{
    actor->gravityDisabled = disabled;
    if (!actor->dynamic)
        return;
    int flags = actor->body->getFlags();
    // The flag keeps the world from handing its gravity to the body again, for example when the
    // body is next added.
    flags = disabled ? (flags | BT_DISABLE_WORLD_GRAVITY) : (flags & ~BT_DISABLE_WORLD_GRAVITY);
    actor->body->setFlags(flags);
    // Outside a scene there is no gravity to take; the body receives the world's when AddToWorld
    // adds it.
    const btVector3 gravity =
        disabled || actor->scene == nullptr ? btVector3(0, 0, 0) : ToBullet(actor->scene->description.gravity);
    actor->body->setGravity(gravity);
}

bool IsGravityDisabled(const Actor* actor) { return actor->gravityDisabled; }

void SetMass(Actor* actor, float mass)
{
    if (!actor->dynamic)
        return;
    // The inertia is not scaled along with the mass; it keeps the value last given to
    // SetMassSpaceInertia.
    actor->mass = mass;
    ApplyMassProperties(*actor);
}

// A kinematic actor reports its stored mass, although its body has mass 0 meanwhile.
float GetMass(const Actor* actor) { return actor->dynamic ? actor->mass : 0.0f; }

void SetMassSpaceInertia(Actor* actor, const Vec3& inertia)
{
    if (!actor->dynamic)
        return;
    actor->inertia = inertia;
    ApplyMassProperties(*actor);
}

Vec3 GetMassSpaceInertia(const Actor* actor) { return actor->dynamic ? actor->inertia : Vec3{}; }

void SetCenterOfMassPose(Actor* actor, const Pose& pose)
{
    NoteSceneChange();
    // Must be read before centerOfMass changes, because GetGlobalPose computes with it.
    const btTransform actorPose = ToBullet(GetGlobalPose(actor));
    actor->centerOfMass = pose;
    // Children are stored relative to the centre of mass. If the centre moves from x = 0 to 1 on
    // an actor at x = 5, a shape at local 0 gets child position -1 and the body goes to 6, so the
    // shape stays at 5 in the world.
    const btTransform shift = ToBullet(pose).inverse();
    for (int i = 0; i < actor->shapes.size(); ++i) {
        const Shape& shape = *actor->shapes[i];
        // A negative index marks a shape that is not a child of the compound. The last argument
        // puts off the bounds, which are then refreshed once instead of once per child.
        if (shape.compoundIndex >= 0)
            actor->compound->updateChildTransform(shape.compoundIndex, shift * ToBullet(shape.localPose), false);
    }
    actor->boundsStale = true;
    RequestRefresh(*actor, false);
    const btTransform body = ActorToBody(*actor, actorPose);
    actor->body->setCenterOfMassTransform(body);
    actor->body->setInterpolationWorldTransform(body);
}

Pose GetCenterOfMassPose(const Actor* actor) { return actor->centerOfMass; }

void SetLinearVelocity(Actor* actor, const Vec3& velocity, bool wake)
{
    if (!actor->dynamic)
        return;
    actor->body->setLinearVelocity(ToBullet(velocity));
    if (wake && actor->scene != nullptr && !actor->kinematic)
        actor->body->activate(true);
}

Vec3 GetLinearVelocity(const Actor* actor) { return FromBullet(actor->body->getLinearVelocity()); }

void SetAngularVelocity(Actor* actor, const Vec3& velocity, bool wake)
{
    if (!actor->dynamic)
        return;
    actor->body->setAngularVelocity(ToBullet(velocity));
    if (wake && actor->scene != nullptr && !actor->kinematic)
        actor->body->activate(true);
}

Vec3 GetAngularVelocity(const Actor* actor) { return FromBullet(actor->body->getAngularVelocity()); }

void SetLinearDamping(Actor* actor, float damping)
{
    // Bullet sets both dampings in one call, so the other one is read back and passed through.
    actor->body->setDamping(damping, actor->body->getAngularDamping());
}

float GetLinearDamping(const Actor* actor) { return actor->body->getLinearDamping(); }

void SetAngularDamping(Actor* actor, float damping)
{
    actor->body->setDamping(actor->body->getLinearDamping(), damping);
}

float GetAngularDamping(const Actor* actor) { return actor->body->getAngularDamping(); }
void SetMaxAngularVelocity(Actor* actor, float velocity) { actor->maxAngularVelocity = velocity; }
float GetMaxAngularVelocity(const Actor* actor) { return actor->maxAngularVelocity; }

void SetSolverIterations(Actor* actor, int32_t positionCount, int32_t velocityCount)
{
    actor->positionIterations = positionCount;
    actor->velocityIterations = velocityCount;
}

void GetSolverIterations(const Actor* actor, int32_t& positionCount, int32_t& velocityCount)
{
    positionCount = actor->positionIterations;
    velocityCount = actor->velocityIterations;
}

void SetSleepThreshold(Actor* actor, float threshold)
{
    // Kept as given, so the getter returns it unchanged even where the speed was clamped to 0.
    actor->sleepThreshold = threshold;
    const float speed = LinearSleepSpeed(threshold);
    actor->body->setSleepingThresholds(speed, speed);
}

float GetSleepThreshold(const Actor* actor) { return actor->sleepThreshold; }
void SetContactReportThreshold(Actor* actor, float threshold) { actor->contactReportThreshold = threshold; }
float GetContactReportThreshold(const Actor* actor) { return actor->contactReportThreshold; }

bool IsSleeping(const Actor* actor)
{
    // Bullet also marks static bodies as sleeping when they are added, hence the check on dynamic.
    return actor->dynamic && actor->body->getActivationState() == ISLAND_SLEEPING;
}

void PutToSleep(Actor* actor)
{
    if (!actor->dynamic || actor->kinematic)
        return;
    // Cleared so that the body does not take up its old motion when something wakes it.
    actor->body->setLinearVelocity(btVector3(0, 0, 0));
    actor->body->setAngularVelocity(btVector3(0, 0, 0));
    actor->body->setActivationState(ISLAND_SLEEPING);
}

void WakeUp(Actor* actor)
{
    if (actor->dynamic && !actor->kinematic)
        actor->body->activate(true);
}

void AddForce(Actor* actor, const Vec3& force, ForceMode mode, bool wake)
{
    if (!actor->dynamic || actor->kinematic)
        return;
    btRigidBody& body = *actor->body;
    const btVector3 f = ToBullet(force);
    switch (mode) {
    // Forces gather until the next step, while impulses and velocity changes act on the velocity
    // at once. Acceleration multiplies by the mass that Bullet later divides out: 3 on a mass of 4
    // is applied as a force of 12.
    case ForceMode::Force: body.applyCentralForce(f); break;
    case ForceMode::Impulse: body.applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: body.setLinearVelocity(body.getLinearVelocity() + f); break;
    case ForceMode::Acceleration: body.applyCentralForce(f * actor->mass); break;
    }
    if (wake)
        body.activate(true);
}

void AddTorque(Actor* actor, const Vec3& torque, ForceMode mode, bool wake)
{
    if (!actor->dynamic || actor->kinematic)
        return;
    btRigidBody& body = *actor->body;
    const btVector3 t = ToBullet(torque);
    switch (mode) {
    case ForceMode::Force: body.applyTorque(t); break;
    case ForceMode::Impulse: body.applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange: body.setAngularVelocity(body.getAngularVelocity() + t); break;
    // Multiplying by the inertia in world axes cancels the inverse inertia Bullet applies, so t
    // acts as an angular acceleration.
    case ForceMode::Acceleration: body.applyTorque(WorldInertia(*actor) * t); break;
    }
    if (wake)
        body.activate(true);
}

void AddForceAtPosition(Actor* actor, const Vec3& force, const Vec3& point, ForceMode mode, bool wake)
{
    if (!actor->dynamic || actor->kinematic)
        return;
    btRigidBody& body = *actor->body;
    const btVector3 f = ToBullet(force);
    // Bullet expects the point relative to the centre of mass, in world axes. A force (0, 10, 0)
    // applied 2 along x from there also gives a torque of (0, 0, 20).
    const btVector3 arm = ToBullet(point) - WorldCenterOfMass(*actor);
    switch (mode) {
    case ForceMode::Force: body.applyForce(f, arm); break;
    case ForceMode::Acceleration: body.applyForce(f * actor->mass, arm); break;
    case ForceMode::Impulse: body.applyImpulse(f, arm); break;
    case ForceMode::VelocityChange: body.applyImpulse(f * actor->mass, arm); break;
    }
    if (wake)
        body.activate(true);
}

void AddLocalForceAtLocalPosition(Actor* actor, const Vec3& force, const Vec3& point, ForceMode mode, bool wake)
{
    const btTransform pose = ToBullet(GetGlobalPose(actor));
    // The force is a direction and is only rotated; the point is rotated and moved. Both are in
    // the actor's frame, not the centre-of-mass frame.
    AddForceAtPosition(actor, FromBullet(pose.getBasis() * ToBullet(force)), FromBullet(pose * ToBullet(point)),
                       mode, wake);
}

Vec3 GetVelocityAtPosition(const Actor* actor, const Vec3& point)
{
    // Linear velocity plus spin × arm, with the arm taken from the centre of mass.
    return FromBullet(actor->body->getVelocityInLocalPoint(ToBullet(point) - WorldCenterOfMass(*actor)));
}

int32_t GetShapeCount(const Actor* actor) { return actor->shapes.size(); }

int32_t GetShapes(const Actor* actor, Shape** out, int32_t capacity, int32_t first)
{
    int32_t written = 0;
    // Reads one page of the list: with 5 shapes, first 3 and capacity 4, it writes 2. A negative
    // first starts at 0, and a first past the end writes none.
    for (int i = std::max(first, 0); i < actor->shapes.size() && written < capacity; ++i)
        out[written++] = actor->shapes[i];
    return written;
}

}  // namespace PhysicsSdk
