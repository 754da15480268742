/*
 * Solves point and distance joints by impulses, working on the positions and velocities arrays of
 * the solver state rather than on the bodies themselves. PrepareSolve has to run first in a step:
 * it caches body values, levers, effective masses and error terms, then applies the impulse kept
 * from before. SolveVelocities reads those cached values and may be repeated, adding to the
 * accumulated impulse and applying only the change. The length and tether joints can also move
 * positions directly, while the drag and offset joints feed their position error into the velocity
 * solve as a bias.
 */
#include "modules/physics2d/engine/point_joints2d.h"

#include <algorithm>
#include <cmath>

#include "modules/physics2d/engine/joint_math2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"

namespace {

// The warm start of one row along an axis: the accumulated impulse scaled by the step ratio
// and applied to both bodies, or cleared when the step does not warm-start.
void WarmStartAlongAxis(const SolverState2D& state, const JointBodyValues2D& a, const JointBodyValues2D& b,
                        const Vector2f& rA, const Vector2f& rB, const Vector2f& axis, float& impulse)
{
    if (!state.step.warmStart) {
        impulse = 0.0f;
        return;
    }
    // The scaled value is stored back, so the accumulated impulse matches what the bodies have
    // received before the velocity solve adds to it.
    impulse *= state.step.stepRatio;
    ApplyPointImpulse2D(state.velocities[a.index], state.velocities[b.index], a, b, rA, rB, impulse * axis);
}

}  // namespace

// ---- Length ----------------------------------------------------------------------------------

LengthJoint2D::LengthJoint2D(const LengthSpec2D& setup)
    : JointConstraint2D(setup),
      frequency(setup.frequency),
      springDamping(setup.springDamping),
      anchorA(setup.anchorA),
      anchorB(setup.anchorB),
      length(setup.length)
{
}

// Reduces the joint to one row along the line from anchor A to anchor B. The rigid and the spring
// form share SolveVelocities; only mass, gamma and bias tell them apart.
void LengthJoint2D::PrepareSolve(const SolverState2D& state)
{
    a.Take(*bodyA);
    b.Take(*bodyB);
    const BodyPosition2D& pa = state.positions[a.index];
    const BodyPosition2D& pb = state.positions[b.index];
    rA = JointLever2D(pa.a, anchorA, a.localCenter);
    rB = JointLever2D(pb.a, anchorB, b.localCenter);
    axis = (pb.c + rB) - (pa.c + rA);
    const float current = Length2D(axis);
    // For nearly coincident anchors the direction is unreliable and the reciprocal could become
    // huge. A zero axis makes impulses along it vanish for this step.
    if (current > Physics2DLinearSlop)
        axis *= 1.0f / current;
    else
        axis = {};

    const float crA = Cross2D(rA, axis);
    const float crB = Cross2D(rB, axis);
    // The inverse mass the row sees along the axis. With two bodies of inverse mass 1 and levers
    // parallel to the axis, both cross products are 0, the sum is 2 and mass becomes 0.5.
    float inverseMass = a.invMass + a.invI * crA * crA + b.invMass + b.invI * crB * crB;
    mass = InverseIfPositive2D(inverseMass);
    if (frequency > 0.0f) {
        // The spring row is computed from the rigid mass, so mass must be set before this call.
        // Afterwards gamma joins the sum and mass is inverted again, which lets the row give way.
        const SoftRow2D row = SoftRow2D::Compute(mass, frequency, springDamping, current - length, state.step.dt);
        gamma = row.gamma;
        bias = row.bias;
        inverseMass += gamma;
        mass = inverseMass != 0.0f ? 1.0f / inverseMass : 0.0f;
    } else {
        // Cleared because frequency is a public field: spring values left from an earlier step
        // would otherwise soften a joint that is now rigid.
        gamma = 0.0f;
        bias = 0.0f;
    }

    WarmStartAlongAxis(state, a, b, rA, rB, axis, impulse);
}

void LengthJoint2D::SolveVelocities(const SolverState2D& state)
{
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    const Vector2f vpA = va.v + Cross2D(va.w, rA);
    const Vector2f vpB = vb.v + Cross2D(vb.w, rB);
    const float err = Dot2D(axis, vpB - vpA);
    // gamma * impulse feeds the accumulated impulse back, so a spring resists less the harder it
    // already pushes. Rigid example: mass 0.5 and an anchor separation speed of 2 give lambda -1;
    // with inverse masses of 1 and no rotation each body changes speed by 1 and the separation
    // stops. No clamp follows, because this joint may both push and pull.
    const float lambda = -mass * (err + bias + gamma * impulse);
    impulse += lambda;
    ApplyPointImpulse2D(va, vb, a, b, rA, rB, lambda * axis);
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

bool LengthJoint2D::SolvePositions(const SolverState2D& state)
{
    // A spring's length error already acts through bias; correcting positions too would make it
    // behave as rigid.
    if (frequency > 0.0f)
        return true;
    BodyPosition2D pa = state.positions[a.index];
    BodyPosition2D pb = state.positions[b.index];
    // Levers are rebuilt from the current angles, since earlier position passes may have turned
    // the bodies. The effective mass is still the one from PrepareSolve.
    const Vector2f ra = JointLever2D(pa.a, anchorA, a.localCenter);
    const Vector2f rb = JointLever2D(pb.a, anchorB, b.localCenter);
    Vector2f u = (pb.c + rb) - (pa.c + ra);
    const float current = NormalizeInPlace2D(u);
    const float limit = Physics2DTuning::linearCorrectionLimit;
    // The clamp bounds the error one pass works on, so a large error is removed over several
    // passes instead of in one jump.
    const float e = std::clamp(current - length, -limit, limit);
    const float lambda = -mass * e;
    ApplyPointCorrection2D(pa, pb, a, b, ra, rb, lambda * u);
    state.positions[a.index] = pa;
    state.positions[b.index] = pb;
    // Judges the error measured before this pass moved the bodies, so a joint that needed a large
    // correction reports success only on a later call.
    return std::fabs(e) < Physics2DLinearSlop;
}

// ---- Tether ----------------------------------------------------------------------------------

TetherJoint2D::TetherJoint2D(const TetherSpec2D& setup)
    : JointConstraint2D(setup), anchorA(setup.anchorA), anchorB(setup.anchorB), tetherLength(setup.tetherLength)
{
}

// Measures the distance and builds the row even when the tether is slack, because SolveVelocities
// may still have to stop the anchors from overshooting within the step.
void TetherJoint2D::PrepareSolve(const SolverState2D& solver)
{
    a.Take(*bodyA);
    b.Take(*bodyB);
    const BodyPosition2D& pa = solver.positions[a.index];
    const BodyPosition2D& pb = solver.positions[b.index];
    rA = JointLever2D(pa.a, anchorA, a.localCenter);
    rB = JointLever2D(pb.a, anchorB, b.localCenter);
    axis = (pb.c + rB) - (pa.c + rA);
    length = Length2D(axis);
    state = length - tetherLength > 0.0f ? LimitState2D::AtUpper : LimitState2D::Inactive;
    // Written as a negated comparison so that a NaN length also lands here. Mass 0 turns the later
    // velocity and position solves into no-ops, and the old impulse is dropped because its
    // direction is lost.
    if (!(length > Physics2DLinearSlop)) {
        axis = {};
        mass = 0.0f;
        impulse = 0.0f;
        return;
    }
    axis *= 1.0f / length;
    const float crA = Cross2D(rA, axis);
    const float crB = Cross2D(rB, axis);
    mass = InverseIfPositive2D(a.invMass + a.invI * crA * crA + b.invMass + b.invI * crB * crB);
    WarmStartAlongAxis(solver, a, b, rA, rB, axis, impulse);
}

void TetherJoint2D::SolveVelocities(const SolverState2D& solver)
{
    BodyVelocity2D va = solver.velocities[a.index];
    BodyVelocity2D vb = solver.velocities[b.index];
    const Vector2f vpA = va.v + Cross2D(va.w, rA);
    const Vector2f vpB = vb.v + Cross2D(vb.w, rB);
    // Uses the length measured in PrepareSolve, which stays fixed through the velocity iterations.
    const float e = length - tetherLength;
    float err = Dot2D(axis, vpB - vpA);
    // Slack: act only as far as the gap would close within this step.
    if (e < 0.0f)
        err += solver.step.inverseDt * e;
    const float lambda = -mass * err;
    const float previous = impulse;
    // The axis points from A to B, so a negative impulse pulls the anchors together; capping the
    // total at 0 keeps the tether from pushing. The total is clamped, not lambda, so a later
    // iteration can give back an earlier pull: from -3, a lambda of 5 ends at 0 and applies 3.
    impulse = std::min(0.0f, impulse + lambda);
    ApplyPointImpulse2D(va, vb, a, b, rA, rB, (impulse - previous) * axis);
    solver.velocities[a.index] = va;
    solver.velocities[b.index] = vb;
}

bool TetherJoint2D::SolvePositions(const SolverState2D& solver)
{
    BodyPosition2D pa = solver.positions[a.index];
    BodyPosition2D pb = solver.positions[b.index];
    const Vector2f ra = JointLever2D(pa.a, anchorA, a.localCenter);
    const Vector2f rb = JointLever2D(pb.a, anchorB, b.localCenter);
    Vector2f u = (pb.c + rb) - (pa.c + ra);
    const float current = NormalizeInPlace2D(u);
    // The lower bound of 0 leaves a slack tether alone, so only excess length is corrected.
    const float e = std::clamp(current - tetherLength, 0.0f, Physics2DTuning::linearCorrectionLimit);
    const float lambda = -mass * e;
    ApplyPointCorrection2D(pa, pb, a, b, ra, rb, lambda * u);
    solver.positions[a.index] = pa;
    solver.positions[b.index] = pb;
    return current - tetherLength < Physics2DLinearSlop;
}

// ---- Drag ------------------------------------------------------------------------------------

DragJoint2D::DragJoint2D(const DragSpec2D& setup)
    : JointConstraint2D(setup),
      anchorB(setup.anchorB),
      targetPoint(setup.targetPoint),
      frequency(setup.frequency),
      springDamping(setup.springDamping),
      forceLimit(setup.forceLimit)
{
}

void DragJoint2D::SetTargetPoint(const Vector2f& point)
{
    if (!bodyB->IsAwake())
        bodyB->SetAwakeState(true);
    targetPoint = point;
}

// Turns the frequency and damping ratio into a soft two-axis constraint on body B. The spring
// terms are rebuilt from the current settings on each call, so changed settings take effect at the
// next one.
void DragJoint2D::PrepareSolve(const SolverState2D& state)
{
    indexA = bodyA->islandSlot;
    b.Take(*bodyB);
    const BodyPosition2D& pb = state.positions[b.index];
    BodyVelocity2D vb = state.velocities[b.index];
    const float h = state.step.dt;

    const float m = bodyB->mass;
    // The floor keeps omega from reaching zero, where both the stiffness and the damping would
    // vanish.
    const float f = frequency > DragMinimumFrequency ? frequency : DragMinimumFrequency;
    const float omega = Physics2DFullTurn * f;
    const float d = 2.0f * m * springDamping * omega;
    float k = m * omega * omega;
    if (!(d + h * k > DragDegenerateSpringThreshold))
        k = DragFallbackStiffness;
    // gamma softens the constraint and beta is the share of position error turned into velocity.
    // With m 1, omega 30, damping 0.7 and h 0.02, k is 900, d is 42 and d + h * k is 60, so gamma
    // is 1 / 1.2 = 0.833 and beta is 18 * 0.833 = 15.
    gamma = h * (d + h * k);
    if (gamma != 0.0f)
        gamma = 1.0f / gamma;
    beta = h * k * gamma;

    rB = JointLever2D(pb.a, anchorB, b.localCenter);
    const float mB = b.invMass;
    const float iB = b.invI;
    SolverMatrix2x2 K;
    // gamma is added on the diagonal only, softening both world axes equally. The off-diagonal
    // terms couple the axes through the lever's rotation.
    K.col1 = {mB + iB * rB.y * rB.y + gamma, -iB * rB.x * rB.y};
    K.col2 = {-iB * rB.x * rB.y, mB + iB * rB.x * rB.x + gamma};
    mass = K.Inverse();
    error = beta * (pb.c + rB - targetPoint);
    // Damps B's spin directly at each preparation, apart from the spring, which acts only on the
    // anchor point.
    vb.w *= DragAngularDampingFactor;

    if (state.step.warmStart) {
        impulse *= state.step.stepRatio;
        vb.v += mB * impulse;
        vb.w += iB * Cross2D(rB, impulse);
    } else {
        impulse = {};
    }
    state.velocities[b.index] = vb;
}

void DragJoint2D::SolveVelocities(const SolverState2D& state)
{
    BodyVelocity2D vb = state.velocities[b.index];
    const Vector2f err = vb.v + Cross2D(vb.w, rB);
    const Vector2f lambda = Multiply2D(mass, -(err + error + gamma * impulse));
    const Vector2f previous = impulse;
    impulse += lambda;
    // The total is clamped by length, which keeps its direction, and the bodies then get only the
    // difference from the previous total.
    ClampLength2D(impulse, ImpulseBound2D(forceLimit, state.step.dt));
    const Vector2f change = impulse - previous;
    vb.v += b.invMass * change;
    vb.w += b.invI * Cross2D(rB, change);
    state.velocities[b.index] = vb;
}

// ---- Brake and offset ------------------------------------------------------------------------

namespace {

// The shared velocity rows of the brake and offset joints: the angular row first, then the
// linear one, each with its accumulated impulse bounded by the step's share of its limit.
void SolveRelativeMotion(const SolverState2D& state, const JointBodyValues2D& a, const JointBodyValues2D& b,
                         const Vector2f& rA, const Vector2f& rB, const SolverMatrix2x2& linearMass, float angularMass,
                         float forceLimit, float torqueLimit, float angularBias, const Vector2f& linearBias,
                         Vector2f& linearImpulse, float& angularImpulse)
{
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    const float h = state.step.dt;

    const float angularBound = ImpulseBound2D(torqueLimit, h);
    const float lambda = -angularMass * (vb.w - va.w + angularBias);
    const float previousAngular = angularImpulse;
    angularImpulse = std::clamp(angularImpulse + lambda, -angularBound, angularBound);
    const float angularChange = angularImpulse - previousAngular;
    va.w -= a.invI * angularChange;
    vb.w += b.invI * angularChange;

    // Reads the angular velocities just changed by the angular row, so the linear row also cancels
    // the anchor motion which that row caused. Swapping the two would leave that motion for the
    // next iteration.
    const Vector2f err = vb.v + Cross2D(vb.w, rB) - va.v - Cross2D(va.w, rA) + linearBias;
    const Vector2f linearLambda = Multiply2D(linearMass, -err);
    const Vector2f previousLinear = linearImpulse;
    linearImpulse += linearLambda;
    ClampLength2D(linearImpulse, ImpulseBound2D(forceLimit, h));
    ApplyPointImpulse2D(va, vb, a, b, rA, rB, linearImpulse - previousLinear);

    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

// Applies both stored impulses together, with opposite signs on A and B; a step without warm
// starting resets them so that accumulation begins at zero.
void WarmStartRelativeMotion(const SolverState2D& state, const JointBodyValues2D& a, const JointBodyValues2D& b,
                             const Vector2f& rA, const Vector2f& rB, Vector2f& linearImpulse, float& angularImpulse)
{
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    if (state.step.warmStart) {
        linearImpulse *= state.step.stepRatio;
        angularImpulse *= state.step.stepRatio;
        const Vector2f P = linearImpulse;
        va.v -= a.invMass * P;
        va.w -= a.invI * (Cross2D(rA, P) + angularImpulse);
        vb.v += b.invMass * P;
        vb.w += b.invI * (Cross2D(rB, P) + angularImpulse);
    } else {
        linearImpulse = {};
        angularImpulse = 0.0f;
    }
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

}  // namespace

BrakeJoint2D::BrakeJoint2D(const BrakeSpec2D& setup)
    : JointConstraint2D(setup),
      anchorA(setup.anchorA),
      anchorB(setup.anchorB),
      forceLimit(setup.forceLimit),
      torqueLimit(setup.torqueLimit)
{
}

void BrakeJoint2D::PrepareSolve(const SolverState2D& state)
{
    a.Take(*bodyA);
    b.Take(*bodyB);
    rA = JointLever2D(state.positions[a.index].a, anchorA, a.localCenter);
    rB = JointLever2D(state.positions[b.index].a, anchorB, b.localCenter);
    linearMass = PointMatrix2D(a, b, rA, rB).Inverse();
    angularMass = InverseIfPositive2D(a.invI + b.invI);
    WarmStartRelativeMotion(state, a, b, rA, rB, linearImpulse, angularImpulse);
}

void BrakeJoint2D::SolveVelocities(const SolverState2D& state)
{
    // Zero biases mean that only relative velocity is resisted; drift that has already happened is
    // not pulled back.
    SolveRelativeMotion(state, a, b, rA, rB, linearMass, angularMass, forceLimit, torqueLimit, 0.0f, {}, linearImpulse,
                        angularImpulse);
}

OffsetJoint2D::OffsetJoint2D(const OffsetSpec2D& setup)
    : JointConstraint2D(setup),
      targetOffset(setup.targetOffset),
      targetAngle(setup.targetAngle),
      forceLimit(setup.forceLimit),
      torqueLimit(setup.torqueLimit),
      correction(setup.correction)
{
}

void OffsetJoint2D::SetTargetOffset(const Vector2f& offset)
{
    // Waking on a real change only lets callers set the same target repeatedly without keeping the
    // bodies awake.
    if (offset.x != targetOffset.x || offset.y != targetOffset.y)
        WakeBodies();
    targetOffset = offset;
}

void OffsetJoint2D::SetTargetAngle(float angle)
{
    if (angle != targetAngle)
        WakeBodies();
    targetAngle = angle;
}

void OffsetJoint2D::PrepareSolve(const SolverState2D& state)
{
    a.Take(*bodyA);
    b.Take(*bodyB);
    const BodyPosition2D& pa = state.positions[a.index];
    const BodyPosition2D& pb = state.positions[b.index];
    const Rotation2D rotA(pa.a);
    // Using the negated local centre as the lever puts the joint point at each body's origin, so
    // pa.c + rA is the origin of A.
    rA = rotA.Apply(-a.localCenter);
    rB = Rotation2D(pb.a).Apply(-b.localCenter);
    linearMass = PointMatrix2D(a, b, rA, rB).Inverse();
    angularMass = InverseIfPositive2D(a.invI + b.invI);
    linearError = pb.c + rB - pa.c - rA - rotA.Apply(targetOffset);
    // The difference is not wrapped, so a body a full turn away from the target angle is driven
    // back through that whole turn.
    angularError = pb.a - pa.a - targetAngle;
    WarmStartRelativeMotion(state, a, b, rA, rB, linearImpulse, angularImpulse);
}

void OffsetJoint2D::SolveVelocities(const SolverState2D& state)
{
    // Turns a position error into the speed that removes the chosen fraction in one step. With
    // correction 0.3 and inverseDt 60 the rate is 18; an error of 0.1 asks for speed 1.8, which
    // covers 0.03 in a step, as far as the limits allow.
    const float rate = state.step.inverseDt * correction;
    SolveRelativeMotion(state, a, b, rA, rB, linearMass, angularMass, forceLimit, torqueLimit, rate * angularError,
                        rate * linearError, linearImpulse, angularImpulse);
}
