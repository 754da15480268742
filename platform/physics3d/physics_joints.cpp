// Joints: their Bullet constraints, made again whenever the actors change, and breaking.

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include <algorithm>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// Bullet's hinge turns about its frames' z axis; ours turn about x. A quarter turn about y
// takes z onto x.
const btQuaternion HingeFromJointFrame(btVector3(0, 1, 0), SIMD_HALF_PI);
// Bullet's limit softness, bias and relaxation at their defaults.
constexpr float HingeSoftness = 0.9f;
constexpr float HingeBias = 0.3f;
constexpr float HingeRelaxation = 1.0f;

// An empty slot stands for the world, for which Bullet supplies one shared body without mass.
btRigidBody& BodyOf(Actor* actor)
{
    return actor != nullptr ? *actor->body : btTypedConstraint::getFixedBody();
}

// A slot's frame in Bullet's body frame (the centre of mass), or in the world for no actor.
btTransform BodyFrame(const Joint& joint, int slot)
{
    // With the centre of mass at (1, 0, 0) and no rotation, a joint frame at (3, 0, 0) becomes (2,
    // 0, 0) in Bullet's body frame.
    const btTransform frame = ToBullet(joint.frames[slot]);
    const Actor* actor = joint.actors[slot];
    return actor != nullptr ? ToBullet(actor->centerOfMass).inverse() * frame : frame;
}

// The scene of the joint's actors when every actor it names is in it.
Scene* SceneOf(const Joint& joint)
{
    // Stays null when the joint names no actor. It is also the answer when one actor is out of any
    // scene or two actors are in different ones.
    Scene* scene = nullptr;
    for (const Actor* actor : joint.actors) {
        if (actor == nullptr)
            continue;
        if (actor->scene == nullptr || (scene != nullptr && actor->scene != scene))
            return nullptr;
        scene = actor->scene;
    }
    return scene;
}

// Carries the stored limit and drive over to the live hinge. Without a constraint there is nothing
// to do, since RebuildConstraint calls this again once one is made. When the limit is off, a lower
// bound above the upper one is set, which Bullet reads as a free hinge.
void ApplyRevolute(Joint& joint)
{
    auto* hinge = static_cast<btHingeConstraint*>(joint.constraint);
    if (hinge == nullptr)
        return;
    // The frames turned onto Bullet's z measure the same angle as about our x.
    if ((joint.revoluteFlags & RevoluteLimitEnabled) != 0)
        hinge->setLimit(joint.limit.lower, joint.limit.upper, HingeSoftness, HingeBias, HingeRelaxation);
    else
        hinge->setLimit(1.0f, -1.0f);
    // Bullet's motor also brakes a hinge that runs faster than its speed: the free-spinning
    // drive acts as the plain one.
    const bool drive = (joint.revoluteFlags & RevoluteDriveEnabled) != 0;
    // Bullet's motor is limited by impulse and the joint's drive by force, hence the product with
    // the step time: a limit of 100 at a step of 0.02 allows an impulse of 2. The motor has to be
    // set again whenever the step time changes.
    hinge->enableAngularMotor(drive, joint.driveVelocity, joint.driveForceLimit * joint.stepDt);
}

// Only makes the constraint. RebuildConstraint adds it to the world, and DropConstraint deletes
// it.
btTypedConstraint* MakeConstraint(Joint& joint)
{
    btRigidBody& a = BodyOf(joint.actors[0]);
    btRigidBody& b = BodyOf(joint.actors[1]);
    const btTransform frameA = BodyFrame(joint, 0);
    const btTransform frameB = BodyFrame(joint, 1);
    switch (joint.kind) {
    case JointKind::Revolute: {
        btTransform hingeA = frameA;
        btTransform hingeB = frameB;
        // The quarter turn is multiplied on the right, so it is made about the joint frame's own y
        // axis. The frame's origin stays where it is.
        hingeA.setRotation(frameA.getRotation() * HingeFromJointFrame);
        hingeB.setRotation(frameB.getRotation() * HingeFromJointFrame);
        return new btHingeConstraint(a, b, hingeA, hingeB);
    }
    case JointKind::SixAxis: return MakeSixAxisConstraint(a, b, frameA, frameB);
    case JointKind::Distance: return MakeDistanceConstraint(joint, a, b, frameA, frameB);
    case JointKind::Fixed: break;
    }
    return new btFixedConstraint(a, b, frameA, frameB);
}

// Bullet's remove fills the gap with the last entry, so the order of a joint list carries no
// meaning.
void RemoveFrom(btAlignedObjectArray<Joint*>& list, Joint* joint)
{
    list.remove(joint);
}

// The scene's filter turns away the bodies a joint keeps from colliding, and Bullet pairs two
// bodies only when their bounds begin to overlap: once such a joint goes, bodies that overlap
// already are offered as a pair again, so that they collide as they would have.
void OfferBodyPair(Scene& scene, Actor* a, Actor* b)
{
    if (a == nullptr || b == nullptr)
        return;
    // A body that is not in the world has no broadphase handle, and so nothing to pair.
    btBroadphaseProxy* first = a->body->getBroadphaseHandle();
    btBroadphaseProxy* second = b->body->getBroadphaseHandle();
    if (first == nullptr || second == nullptr ||
        !TestAabbAgainstAabb2(first->m_aabbMin, first->m_aabbMax, second->m_aabbMin, second->m_aabbMax))
        return;
    btOverlappingPairCache* pairs = scene.world->getPairCache();
    // The pair may exist already, so it is looked up before it is added.
    if (pairs->findPair(first, second) == nullptr)
        pairs->addOverlappingPair(first, second);
}

}  // namespace

// May be called on a joint without a constraint, where it does nothing. Afterwards the joint has
// neither constraint nor scene, but it keeps its actors, frames and settings, from which
// RebuildConstraint can make it again.
void DropConstraint(Joint& joint)
{
    if (joint.constraint == nullptr)
        return;
    if (joint.scene != nullptr) {
        // The constraint leaves the world and the joint leaves the scene's list before the pair is
        // offered, so that neither still ties the two bodies when the pair is judged. The
        // constraint is deleted last, when the world no longer points at it.
        joint.scene->world->removeConstraint(joint.constraint);
        RemoveFrom(joint.scene->joints, &joint);
        if (joint.keptApart)
            OfferBodyPair(*joint.scene, joint.actors[0], joint.actors[1]);
    }
    joint.keptApart = false;
    delete joint.constraint;
    joint.constraint = nullptr;
    joint.scene = nullptr;
}

// A Bullet constraint is bound to its two bodies when it is constructed, so a change of actors or
// scene means a new one. A joint that cannot act now is left without a constraint until a later
// call finds its actors together in one scene.
void RebuildConstraint(Joint& joint)
{
    DropConstraint(joint);
    Scene* scene = SceneOf(joint);
    // A joint of one actor out of its scene, or of none, waits.
    if (scene == nullptr || (joint.actors[0] == nullptr && joint.actors[1] == nullptr))
        return;
    joint.constraint = MakeConstraint(joint);
    joint.constraint->setUserConstraintPtr(&joint);
    // Bullet records the applied forces only for constraints that have feedback; GetJointForce
    // reads them from here.
    joint.constraint->setJointFeedback(&joint.feedback);
    joint.constraint->enableFeedback(true);
    // A broken joint stays broken: it is made again like the others, but disabled.
    joint.constraint->setEnabled((joint.flags & ConstraintBroken) == 0);
    if (joint.kind == JointKind::Revolute)
        ApplyRevolute(joint);
    ApplySixAxis(joint);
    joint.scene = scene;
    // Remembers how the constraint was added. SetJointFlags stores the new flags before it
    // rebuilds, so DropConstraint could not learn the old choice from them.
    joint.keptApart = (joint.flags & ConstraintCollisionEnabled) == 0;
    // The second argument tells Bullet not to collide the two linked bodies with each other.
    scene->world->addConstraint(joint.constraint, joint.keptApart);
    scene->joints.push_back(&joint);
    // A sleeping body would not respond to the new constraint until something else woke it.
    for (Actor* actor : joint.actors)
        if (actor != nullptr)
            actor->body->activate(true);
}

// An actor cannot be joined to itself. Either slot may be null for the world; with both null the
// joint is made but has no constraint.
Joint* CreateJoint(Physics* physics, JointKind kind, Actor* actor0, const Pose& frame0, Actor* actor1,
                   const Pose& frame1)
{
    if (physics == nullptr || (actor0 != nullptr && actor0 == actor1))
        return nullptr;
    Joint* joint = NewLabelled<Joint>(LabelPhysics3D);
    joint->physics = physics;
    joint->kind = kind;
    // The frames are set before the actors, because SetJointActors builds the constraint from them
    // at once.
    joint->frames[0] = frame0;
    joint->frames[1] = frame1;
    SetJointActors(joint, actor0, actor1);
    return joint;
}

void ReleaseJoint(Joint* joint)
{
    if (joint == nullptr)
        return;
    // The constraint goes first, while both actors are still named. The actors' lists are cleaned
    // before the delete, so that no actor keeps a pointer to a dead joint.
    DropConstraint(*joint);
    for (Actor* actor : joint->actors)
        if (actor != nullptr)
            RemoveFrom(actor->joints, joint);
    DeleteLabelled(joint, LabelPhysics3D);
}

JointKind GetJointKind(const Joint* joint) { return joint->kind; }

// Naming the same actor twice leaves the joint as it was. Otherwise the joint moves from the old
// actors' lists to the new ones; these lists are how an actor entering or leaving a scene finds
// its joints.
void SetJointActors(Joint* joint, Actor* actor0, Actor* actor1)
{
    if (actor0 != nullptr && actor0 == actor1)
        return;
    // The old pair's constraint goes while its bodies are still named.
    DropConstraint(*joint);
    for (Actor* actor : joint->actors)
        if (actor != nullptr)
            RemoveFrom(actor->joints, joint);
    joint->actors[0] = actor0;
    joint->actors[1] = actor1;
    for (Actor* actor : joint->actors)
        if (actor != nullptr)
            actor->joints.push_back(joint);
    RebuildConstraint(*joint);
}

void GetJointActors(const Joint* joint, Actor*& actor0, Actor*& actor1)
{
    actor0 = joint->actors[0];
    actor1 = joint->actors[1];
}

// A slot other than 0 or 1 is ignored. A valid one remakes the constraint, since its frames were
// fixed when it was made.
void SetJointLocalPose(Joint* joint, int32_t slot, const Pose& pose)
{
    if (slot != 0 && slot != 1)
        return;
    joint->frames[slot] = pose;
    RebuildConstraint(*joint);
}

// A slot other than 0 or 1 gives a default pose.
Pose GetJointLocalPose(const Joint* joint, int32_t slot)
{
    return slot == 0 || slot == 1 ? joint->frames[slot] : Pose{};
}

// The values are only stored here; PrepareJointBreaks reads the force again before each step.
void SetJointBreakForce(Joint* joint, float force, float torque)
{
    joint->breakForce = force;
    joint->breakTorque = torque;
}

void GetJointBreakForce(const Joint* joint, float& force, float& torque)
{
    force = joint->breakForce;
    torque = joint->breakTorque;
}

void SetJointFlags(Joint* joint, uint32_t flags)
{
    // Callers can neither set nor clear the broken bit: it is kept from the present flags, and the
    // other bits come from the argument.
    const uint32_t kept = (joint->flags & ConstraintBroken) | (flags & ~ConstraintBroken);
    // Bullet takes the choice of collision only when a constraint is added, so this bit alone
    // calls for a rebuild.
    const bool collisionChanged = ((kept ^ joint->flags) & ConstraintCollisionEnabled) != 0;
    joint->flags = kept;
    if (collisionChanged)
        RebuildConstraint(*joint);
}

uint32_t GetJointFlags(const Joint* joint) { return joint->flags; }
void SetJointUserData(Joint* joint, void* user) { joint->user = user; }
void* GetJointUserData(const Joint* joint) { return joint->user; }
void SetJointPreprocessing(Joint* joint, float value) { joint->preprocessing = value; }
float GetJointPreprocessing(const Joint* joint) { return joint->preprocessing; }

void GetJointForce(const Joint* joint, Vec3& linear, Vec3& angular)
{
    // Without a constraint the feedback would still hold the forces of the one that was dropped,
    // so zeros are given instead.
    if (joint->constraint == nullptr) {
        linear = Vec3{};
        angular = Vec3{};
        return;
    }
    // These are the forces on Bullet's body A, which is the actor in slot 0.
    linear = FromBullet(joint->feedback.m_appliedForceBodyA);
    angular = FromBullet(joint->feedback.m_appliedTorqueBodyA);
}

// The value is stored before it is applied, so that a joint still waiting for its scene gets it
// when its constraint is made.
void SetRevoluteLimit(Joint* joint, const RevoluteLimit& limit)
{
    joint->limit = limit;
    ApplyRevolute(*joint);
}

RevoluteLimit GetRevoluteLimit(const Joint* joint) { return joint->limit; }

void SetRevoluteFlags(Joint* joint, uint32_t flags)
{
    joint->revoluteFlags = flags;
    ApplyRevolute(*joint);
}

uint32_t GetRevoluteFlags(const Joint* joint) { return joint->revoluteFlags; }

// The limit is a force. It becomes an impulse only in ApplyRevolute, where the step time is known.
void SetRevoluteDrive(Joint* joint, float velocity, float forceLimit)
{
    joint->driveVelocity = velocity;
    joint->driveForceLimit = forceLimit;
    ApplyRevolute(*joint);
}

void GetRevoluteDrive(const Joint* joint, float& velocity, float& forceLimit)
{
    velocity = joint->driveVelocity;
    forceLimit = joint->driveForceLimit;
}

// ---- Actors and steps ------------------------------------------------------------------------

void ActorLeftScene(Actor& actor)
{
    for (int i = 0; i < actor.joints.size(); ++i)
        RebuildConstraint(*actor.joints[i]);
}

// Needs actor.scene to be set already. A joint whose other actor is not yet in the same scene goes
// on waiting, and is made when that actor enters.
void ActorEnteredScene(Actor& actor)
{
    for (int i = 0; i < actor.joints.size(); ++i)
        RebuildConstraint(*actor.joints[i]);
}

// Empties the actor's list from the end and clears the slot that named it in each joint. The
// joints themselves live on. An emptied slot means the world, so a joint whose other actor is in a
// scene is tied to the world from then on. The actor's body must still exist here, because taking
// a constraint out of the world touches both its bodies.
void ForgetActorJoints(Actor& actor)
{
    while (actor.joints.size() > 0) {
        Joint* joint = actor.joints[actor.joints.size() - 1];
        actor.joints.pop_back();
        for (Actor*& slot : joint->actors)
            if (slot == &actor)
                slot = nullptr;
        RebuildConstraint(*joint);
    }
}

// Must run before the step whose length it is given: Bullet breaks on impulse, which depends on
// the step time.
void PrepareJointBreaks(Scene& scene, float dt)
{
    for (int i = 0; i < scene.joints.size(); ++i) {
        Joint& joint = *scene.joints[i];
        // A break force of 500 at a step of 0.02 gives a threshold of 10.
        const float impulse = joint.breakForce * dt;
        // An infinite break force is brought down to Bullet's largest number. A not-a-number
        // product fails the comparison and ends there too, so such a joint does not break.
        joint.constraint->setBreakingImpulseThreshold(impulse < SIMD_INFINITY ? impulse : SIMD_INFINITY);
        if (joint.stepDt != dt) {
            joint.stepDt = dt;
            ApplyRevolute(joint);
        }
    }
}

// Belongs after the step. Bullet disables a constraint whose impulse passed its threshold, and
// this turns that into the broken flag and one report for each joint.
void ReportJointBreaks(Scene& scene)
{
    btAlignedObjectArray<ConstraintInfo>& broken = scene.report.brokenJoints;
    // Empties the list but keeps its storage, so it holds only the breaks found by this call.
    broken.resize(0);
    for (int i = 0; i < scene.joints.size(); ++i) {
        Joint& joint = *scene.joints[i];
        // A broken joint that is made again is disabled too, and breakReported keeps it from being
        // reported a second time.
        if (joint.constraint->isEnabled() || joint.breakReported)
            continue;
        joint.flags |= ConstraintBroken;
        joint.breakReported = true;
        ConstraintInfo info;
        info.joint = &joint;
        info.user = joint.user;
        broken.push_back(info);
    }
    // The receiver is called once, after the walk, so joints it releases cannot disturb the loop.
    // The size is checked because an empty list has no first element to point at.
    if (scene.receiver != nullptr && broken.size() != 0)
        scene.receiver->OnJointBreak(&broken[0], broken.size());
}

}  // namespace PhysicsSdk
