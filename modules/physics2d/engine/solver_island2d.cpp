/*
 * Solves one group of connected bodies, contacts and joints. The constructor takes five arrays
 * from the scratch stack and the destructor returns them in reverse, so blocks taken after the
 * island must be freed before it goes. The Add calls come first and give each body the slot that
 * matches its place in the positions and velocities arrays. Solve copies the bodies' state into
 * those arrays, lets joints and contacts work on them in turns, and writes the result back.
 * SolveImpact corrects positions before velocities and leaves out gravity, joints and sleeping.
 */
#include "modules/physics2d/engine/solver_island2d.h"

#include <cfloat>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/contact2d.h"
#include "modules/physics2d/engine/joint_constraint2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"
#include "modules/physics2d/engine/scratch_stack2d.h"

namespace {

// The byte count is an int32_t, so the capacity times the element size must stay within that
// range.
template <class T>
T* TakeArray(ScratchStack2D& stack, int32_t capacity)
{
    return static_cast<T*>(stack.Allocate(capacity * static_cast<int32_t>(sizeof(T))));
}

}  // namespace

// Each array is requested only when the one before it was had, so a non-null positions proves that
// all five exist. A capacity of 0 is no failure in itself: the stack answers it with a non-null
// pointer into its buffer, and an island without joints stays usable.
SolverIsland2D::SolverIsland2D(int32_t bodyCapacityValue, int32_t contactCapacityValue, int32_t jointCapacityValue,
                               ScratchStack2D* stack, ContactObserver2D* contactObserver)
    : allocator(stack),
      observer(contactObserver),
      bodyCapacity(bodyCapacityValue),
      contactCapacity(contactCapacityValue),
      jointCapacity(jointCapacityValue)
{
    bodies = TakeArray<Body2D*>(*allocator, bodyCapacity);
    if (bodies != nullptr)
        contacts = TakeArray<Contact2D*>(*allocator, contactCapacity);
    if (contacts != nullptr)
        joints = TakeArray<JointConstraint2D*>(*allocator, jointCapacity);
    if (joints != nullptr)
        velocities = TakeArray<BodyVelocity2D>(*allocator, bodyCapacity);
    if (velocities != nullptr)
        positions = TakeArray<BodyPosition2D>(*allocator, bodyCapacity);
    if (positions != nullptr)
        return;
    // Without the last array, give back what was taken, newest first; the island stays
    // empty and unusable.
    if (velocities != nullptr)
        allocator->Free(velocities);
    if (joints != nullptr)
        allocator->Free(joints);
    if (contacts != nullptr)
        allocator->Free(contacts);
    if (bodies != nullptr)
        allocator->Free(bodies);
    bodies = nullptr;
    contacts = nullptr;
    joints = nullptr;
    velocities = nullptr;
    bodyCapacity = 0;
    contactCapacity = 0;
    jointCapacity = 0;
}

SolverIsland2D::~SolverIsland2D()
{
    // An unusable island already gave its blocks back in the constructor; freeing again would
    // break the stack's order.
    if (!Usable())
        return;
    allocator->Free(positions);
    allocator->Free(velocities);
    allocator->Free(joints);
    allocator->Free(contacts);
    allocator->Free(bodies);
}

// The caller must stay within bodyCapacity, which BodiesFull reports.
void SolverIsland2D::Add(Body2D* body)
{
    body->islandSlot = bodyCount;
    bodies[bodyCount++] = body;
}

void SolverIsland2D::Add(Contact2D* contact)
{
    contacts[contactCount++] = contact;
}

void SolverIsland2D::Add(JointConstraint2D* joint)
{
    joints[jointCount++] = joint;
}

// Limits the velocity itself, not just the move, so the stored velocity agrees with the distance
// travelled. Were the translation limit 2, a move of length 8 would scale v by 2 / 8 = 0.25 and
// then cover exactly 2. The factors are positive, so direction and sense of rotation are kept.
void SolverIsland2D::IntegratePositions(float h)
{
    const float translationLimit = Physics2DTuning::stepTranslationLimit;
    const float rotationLimit = Physics2DTuning::stepRotationLimit;
    for (int32_t i = 0; i < bodyCount; ++i) {
        Vector2f v = velocities[i].v;
        float w = velocities[i].w;
        const Vector2f translation = h * v;
        const float translationSquared = LengthSquared2D(translation);
        if (translationSquared > Physics2DTuning::stepTranslationLimitSquared)
            v *= translationLimit / std::sqrt(translationSquared);
        const float rotation = h * w;
        if (rotation * rotation > Physics2DTuning::stepRotationLimitSquared)
            w *= rotationLimit / std::fabs(rotation);
        positions[i].c += h * v;
        positions[i].a += h * w;
        velocities[i].v = v;
        velocities[i].w = w;
    }
}

void SolverIsland2D::Solve(const TimeStep2D& step, const Vector2f& gravity)
{
    const float h = step.dt;
    for (int32_t i = 0; i < bodyCount; ++i) {
        Body2D& body = *bodies[i];
        Vector2f v = body.linearVelocity;
        float w = body.angularVelocity;
        // The pose before the step becomes the sweep's start, so that after the write-back the
        // sweep spans this step's motion.
        body.sweep.c0 = body.sweep.c;
        body.sweep.a0 = body.sweep.a;
        if (body.type == BodyKind2D::Dynamic) {
            // Dividing by 1 + h * drag slows a body without turning it round, however large a
            // positive drag is: v = 10, h = 0.1 and drag 5 give 10 / 1.5, about 6.67, when no
            // force acts. Gravity enters as an acceleration, independent of mass. Kinematic and
            // static bodies skip this and keep their velocities.
            v = (1.0f / (1.0f + h * body.linearDrag)) *
                (v + h * (body.gravityFactor * gravity + body.inverseMass * body.force));
            w = (w + h * body.inverseInertia * body.torque) * (1.0f / (1.0f + h * body.angularDrag));
        }
        positions[i] = {body.sweep.c, body.sweep.a};
        velocities[i] = {v, w};
    }

    ContactSolver2D solver({step, contacts, contactCount, positions, velocities, allocator});
    solver.PrepareVelocityConstraints();
    if (step.warmStart)
        solver.ApplyWarmStart();

    // Joints get the same positions and velocities as the contact solver, so each side builds on
    // what the other just changed.
    const SolverState2D state{step, positions, velocities};
    for (int32_t i = 0; i < jointCount; ++i)
        joints[i]->PrepareSolve(state);
    // Contacts come after the joints in each iteration and so have the last word on the
    // velocities.
    for (int32_t i = 0; i < step.velocityIterationCount; ++i) {
        for (int32_t j = 0; j < jointCount; ++j)
            joints[j]->SolveVelocities(state);
        solver.SolveVelocities();
    }
    solver.StoreImpulses();

    IntegratePositions(h);

    // Stays false when the iterations run out before contacts and joints both report success,
    // which keeps the island awake below.
    bool positionsSolved = false;
    for (int32_t i = 0; i < step.positionIterationCount; ++i) {
        const bool contactsSolved = solver.SolvePositions();
        // Every joint runs even after one reports a remaining error.
        bool jointsSolved = true;
        for (int32_t j = 0; j < jointCount; ++j)
            jointsSolved = joints[j]->SolvePositions(state) && jointsSolved;
        if (contactsSolved && jointsSolved) {
            positionsSolved = true;
            break;
        }
    }

    for (int32_t i = 0; i < bodyCount; ++i) {
        Body2D& body = *bodies[i];
        if (body.type == BodyKind2D::Static)
            continue;
        body.sweep.c = positions[i].c;
        body.sweep.a = positions[i].a;
        body.linearVelocity = velocities[i].v;
        body.angularVelocity = velocities[i].w;
        body.UpdateTransform();
    }

    // Comes after the write-back and before the sleep test, so the observer meets bodies with
    // their new poses and with velocities that sleeping has not yet cleared.
    ReportImpulses(solver.VelocityConstraints());

    // The island is as rested as its most restless body: rest times of 0.6, 0.2 and 0.9 give 0.2,
    // and one body that moves too fast or may not rest gives 0. Static bodies do not count.
    float minRestTime = FLT_MAX;
    const float linearRest = Physics2DTuning::linearRestSpeed;
    const float angularRest = Physics2DTuning::angularRestSpeed;
    for (int32_t i = 0; i < bodyCount; ++i) {
        Body2D& body = *bodies[i];
        if (body.type == BodyKind2D::Static)
            continue;
        if ((body.flags & BodyFlagMayRest) == 0 || body.angularVelocity * body.angularVelocity > angularRest * angularRest ||
            LengthSquared2D(body.linearVelocity) > linearRest * linearRest) {
            body.restTime = 0.0f;
            minRestTime = 0.0f;
        } else {
            body.restTime += h;
            minRestTime = body.restTime < minRestTime ? body.restTime : minRestTime;
        }
    }
    // All bodies fall asleep in the same step, so none is left awake against a sleeping neighbour
    // of this island. Clearing force and torque keeps old loads from acting when a body wakes.
    if (minRestTime >= Physics2DTuning::restDelay && positionsSolved) {
        for (int32_t i = 0; i < bodyCount; ++i) {
            Body2D& body = *bodies[i];
            body.flags &= static_cast<uint16_t>(~BodyFlagAwake);
            body.restTime = 0.0f;
            body.linearVelocity = {};
            body.angularVelocity = 0.0f;
            body.force = {};
            body.torque = 0.0f;
        }
    }
}

void SolverIsland2D::SolveImpact(const TimeStep2D& subStep, int32_t indexA, int32_t indexB)
{
    for (int32_t i = 0; i < bodyCount; ++i) {
        const Body2D& body = *bodies[i];
        positions[i] = {body.sweep.c, body.sweep.a};
        velocities[i] = {body.linearVelocity, body.angularVelocity};
    }

    // The solver holds the island's arrays, so the position pass below changes the poses that the
    // velocity constraints are then prepared from.
    ContactSolver2D solver({subStep, contacts, contactCount, positions, velocities, allocator});
    for (int32_t i = 0; i < subStep.positionIterationCount; ++i) {
        if (solver.SolvePositionsForImpact(indexA, indexB))
            break;
    }
    // Only the two impacting bodies get a new sweep start, the corrected pose; the others keep
    // their c0 and a0.
    bodies[indexA]->sweep.c0 = positions[indexA].c;
    bodies[indexA]->sweep.a0 = positions[indexA].a;
    bodies[indexB]->sweep.c0 = positions[indexB].c;
    bodies[indexB]->sweep.a0 = positions[indexB].a;

    solver.PrepareVelocityConstraints();
    // Neither ApplyWarmStart nor StoreImpulses is called here, so this sub-step does not pass its
    // impulses on through the solver.
    for (int32_t i = 0; i < subStep.velocityIterationCount; ++i)
        solver.SolveVelocities();

    IntegratePositions(subStep.dt);
    for (int32_t i = 0; i < bodyCount; ++i) {
        Body2D& body = *bodies[i];
        body.sweep.c = positions[i].c;
        body.sweep.a = positions[i].a;
        body.linearVelocity = velocities[i].v;
        body.angularVelocity = velocities[i].w;
        body.UpdateTransform();
    }

    ReportImpulses(solver.VelocityConstraints());
}

// Pairs constraints[i] with contacts[i], so the solver must keep its constraints in the order of
// the island's contacts. Without an observer nothing is copied.
void SolverIsland2D::ReportImpulses(const VelocityConstraint2D* constraints)
{
    if (observer == nullptr || constraints == nullptr)
        return;
    for (int32_t i = 0; i < contactCount; ++i) {
        const VelocityConstraint2D& vc = constraints[i];
        SolvedImpulses2D impulses;
        impulses.count = vc.pointCount;
        for (int32_t j = 0; j < vc.pointCount; ++j) {
            impulses.pushImpulses[j] = vc.points[j].normalImpulse;
            impulses.frictionImpulses[j] = vc.points[j].tangentImpulse;
        }
        observer->AfterSolve(*contacts[i], impulses);
    }
}
