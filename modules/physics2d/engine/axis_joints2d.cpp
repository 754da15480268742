/*
 * Solves four joints between two bodies with accumulated impulses: a shared point with an optional
 * angle range, a slide along an axis, a sprung axis with a turning drive, and a fixed pose whose
 * angle may be springy. PrepareSolve must come first in a step: it takes the body values, caches
 * levers and masses, picks the range state and applies the warm-start impulse. SolveVelocities
 * then adds corrections to the kept impulses, and SolvePositions works out the geometry again to
 * remove drift and answers whether the error is within the slop. Bodies are read and written
 * through the solver state's arrays, so joints solved one after another see each other's results.
 */
#include "modules/physics2d/engine/axis_joints2d.h"

#include <algorithm>
#include <cmath>

#include "modules/physics2d/engine/joint_math2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"

namespace {

Vector2f Xy(const Vector3f& v)
{
    return {v.x, v.y};
}

// Applies a linear impulse P and the angular impulses LA (taken from A) and LB (given to B).
void ApplyAxisImpulse(BodyVelocity2D& va, BodyVelocity2D& vb, const JointBodyValues2D& a, const JointBodyValues2D& b,
                      const Vector2f& P, float LA, float LB)
{
    // A body whose inverse mass and inertia are zero is left as it was, so the joints need no
    // separate case for one that cannot move.
    va.v -= a.invMass * P;
    va.w -= a.invI * LA;
    vb.v += b.invMass * P;
    vb.w += b.invI * LB;
}

void ApplyAxisCorrection(BodyPosition2D& pa, BodyPosition2D& pb, const JointBodyValues2D& a,
                         const JointBodyValues2D& b, const Vector2f& P, float LA, float LB)
{
    // The signs match ApplyAxisImpulse, but the positions are shifted directly, so removing drift
    // adds no speed to the bodies.
    pa.c -= a.invMass * P;
    pa.a -= a.invI * LA;
    pb.c += b.invMass * P;
    pb.a += b.invI * LB;
}

// A quarter turn counter-clockwise that keeps the length: (1, 0) becomes (0, 1).
Vector2f PerpendicularOf(const Vector2f& v)
{
    return {-v.y, v.x};
}

}  // namespace

// ---- Pivot -----------------------------------------------------------------------------------

PivotJoint2D::PivotJoint2D(const PivotSpec2D& setup)
    : JointConstraint2D(setup),
      anchorA(setup.anchorA),
      anchorB(setup.anchorB),
      driveOn(setup.driveOn),
      driveTorqueLimit(setup.driveTorqueLimit),
      driveSpeed(setup.driveSpeed),
      limitOn(setup.limitOn),
      restAngle(setup.restAngle),
      minAngle(setup.minAngle),
      maxAngle(setup.maxAngle)
{
}

void PivotJoint2D::SetDriveOn(bool flag)
{
    WakeAndSet(driveOn, flag);
}

void PivotJoint2D::SetDriveSpeed(float speed)
{
    WakeAndSet(driveSpeed, speed);
}

void PivotJoint2D::SetDriveTorqueLimit(float torque)
{
    WakeAndSet(driveTorqueLimit, torque);
}

void PivotJoint2D::SetLimitOn(bool flag)
{
    // An unchanged value returns early, which keeps the impulse gathered so far and does not
    // disturb resting bodies.
    if (flag == limitOn)
        return;
    WakeBodies();
    limitOn = flag;
    // impulse.z is the range's share of the impulse. PrepareSolve leaves it alone while the range
    // is off, so a value left here would be applied again by each warm start.
    impulse.z = 0.0f;
}

void PivotJoint2D::SetRange(float lower, float upper)
{
    if (lower == minAngle && upper == maxAngle)
        return;
    WakeBodies();
    // The old impulse belonged to a stop at another angle, so the new range has to build up its
    // own.
    impulse.z = 0.0f;
    minAngle = lower;
    maxAngle = upper;
}

float PivotJoint2D::CurrentAngle() const
{
    // The difference is not wrapped to one turn, so a range may span several turns. With B at 2.0,
    // A at 0.5 and a rest angle of 0.25 the answer is 1.25.
    return bodyB->sweep.a - bodyA->sweep.a - restAngle;
}

float PivotJoint2D::CurrentSpeed() const
{
    return bodyB->angularVelocity - bodyA->angularVelocity;
}

void PivotJoint2D::PrepareSolve(const SolverState2D& state)
{
    a.Take(*bodyA);
    b.Take(*bodyB);
    const BodyPosition2D& pa = state.positions[a.index];
    const BodyPosition2D& pb = state.positions[b.index];
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    rA = JointLever2D(pa.a, anchorA, a.localCenter);
    rB = JointLever2D(pb.a, anchorB, b.localCenter);
    // When neither body can turn, the drive and the range have nothing to act on, and the joint is
    // reduced to its point rows.
    const bool fixedRotation = a.invI + b.invI == 0.0f;
    mass = PointAngleMatrix2D(a, b, rA, rB);
    // Serves the drive and also the range correction in SolvePositions, so it is computed even
    // when the drive is off.
    driveMass = InverseIfPositive2D(a.invI + b.invI);
    if (!driveOn || fixedRotation)
        driveImpulse = 0.0f;

    if (limitOn && !fixedRotation) {
        const float angle = pb.a - pa.a - restAngle;
        // A range narrower than twice the slop is held as one angle, with impulses allowed both
        // ways. Two separate stops that close would keep handing the joint back and forth.
        if (std::fabs(maxAngle - minAngle) < 2.0f * Physics2DAngularSlop) {
            limitState = LimitState2D::EqualEnds;
        } else if (angle <= minAngle) {
            // An impulse from another state may have the wrong sign for this stop, so it is kept
            // just when the joint was already resting here in the last step.
            if (limitState != LimitState2D::AtLower)
                impulse.z = 0.0f;
            limitState = LimitState2D::AtLower;
        } else if (angle >= maxAngle) {
            if (limitState != LimitState2D::AtUpper)
                impulse.z = 0.0f;
            limitState = LimitState2D::AtUpper;
        } else {
            limitState = LimitState2D::Inactive;
            impulse.z = 0.0f;
        }
    } else {
        limitState = LimitState2D::Inactive;
    }

    if (state.step.warmStart) {
        // Last step's impulses are a first guess, scaled for a changed step length: with a ratio
        // of 0.5 an impulse of 4 starts again at 2. They are applied at once, so the kept totals
        // match what the velocities have received.
        impulse *= state.step.stepRatio;
        driveImpulse *= state.step.stepRatio;
        const Vector2f P = Xy(impulse);
        const float angular = driveImpulse + impulse.z;
        ApplyAxisImpulse(va, vb, a, b, P, Cross2D(rA, P) + angular, Cross2D(rB, P) + angular);
    } else {
        impulse = {};
        driveImpulse = 0.0f;
    }
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

void PivotJoint2D::SolveVelocities(const SolverState2D& state)
{
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    const bool fixedRotation = a.invI + b.invI == 0.0f;
    const float h = state.step.dt;

    // With equal ends the range holds the angle fixed, and a drive would just work against it.
    if (driveOn && limitState != LimitState2D::EqualEnds && !fixedRotation) {
        const float lambda = -driveMass * (vb.w - va.w - driveSpeed);
        const float bound = ImpulseBound2D(driveTorqueLimit, h);
        const float previous = driveImpulse;
        // The running total is clamped, not the single change, so later passes can take back too
        // large a push. With a total of 4, a lambda of 3 and a bound of 5, the total becomes 5 and
        // just 1 is applied.
        driveImpulse = std::clamp(driveImpulse + lambda, -bound, bound);
        const float change = driveImpulse - previous;
        va.w -= a.invI * change;
        vb.w += b.invI * change;
    }

    // Taken after the drive has changed the spins, so that the point rows, solved last, also
    // cancel the anchor motion the drive caused.
    const Vector2f pointRate = vb.v + Cross2D(vb.w, rB) - va.v - Cross2D(va.w, rA);
    if (limitOn && limitState != LimitState2D::Inactive && !fixedRotation) {
        const Vector3f err{pointRate.x, pointRate.y, vb.w - va.w};
        Vector3f lambda = -mass.Solve3(err);
        if (limitState == LimitState2D::EqualEnds) {
            impulse += lambda;
        } else {
            // A stop may push but not pull: the total has to stay at or above zero at the lower
            // end and at or below zero at the upper end.
            const bool pushesOut = limitState == LimitState2D::AtLower ? impulse.z + lambda.z < 0.0f
                                                                       : impulse.z + lambda.z > 0.0f;
            if (pushesOut) {
                // The range would pull: solve the point rows alone with the range impulse removed.
                const Vector2f rhs = -Xy(err) + impulse.z * Vector2f(mass.col3.x, mass.col3.y);
                const Vector2f reduced = mass.Solve2(rhs);
                // Takes back exactly what the range had given. With a held impulse.z of 2 and a
                // solved change of -3 the total would be -1, so the change becomes -2 and the
                // total 0.
                lambda = {reduced.x, reduced.y, -impulse.z};
                impulse.x += reduced.x;
                impulse.y += reduced.y;
                impulse.z = 0.0f;
            } else {
                impulse += lambda;
            }
        }
        const Vector2f P = Xy(lambda);
        ApplyAxisImpulse(va, vb, a, b, P, Cross2D(rA, P) + lambda.z, Cross2D(rB, P) + lambda.z);
    } else {
        const Vector2f lambda = mass.Solve2(-pointRate);
        impulse.x += lambda.x;
        impulse.y += lambda.y;
        ApplyPointImpulse2D(va, vb, a, b, rA, rB, lambda);
    }
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

bool PivotJoint2D::SolvePositions(const SolverState2D& state)
{
    BodyPosition2D pa = state.positions[a.index];
    BodyPosition2D pb = state.positions[b.index];
    const bool fixedRotation = a.invI + b.invI == 0.0f;
    float angularError = 0.0f;
    const float limit = Physics2DTuning::angularCorrectionLimit;

    if (limitOn && limitState != LimitState2D::Inactive && !fixedRotation) {
        const float angle = pb.a - pa.a - restAngle;
        float e = 0.0f;
        if (limitState == LimitState2D::EqualEnds) {
            e = std::clamp(angle - minAngle, -limit, limit);
            angularError = std::fabs(e);
        } else if (limitState == LimitState2D::AtLower) {
            angularError = -(angle - minAngle);
            // The slop is left uncorrected, so a joint at its stop stays slightly past it and does
            // not flip between touching and free in each step. The error reported above is the
            // full overshoot, and the clamp bounds how far one pass may turn the bodies.
            e = std::clamp(angle - minAngle + Physics2DAngularSlop, -limit, 0.0f);
        } else {
            angularError = angle - maxAngle;
            e = std::clamp(angle - maxAngle - Physics2DAngularSlop, 0.0f, limit);
        }
        const float lambda = -driveMass * e;
        pa.a -= a.invI * lambda;
        pb.a += b.invI * lambda;
    }

    // The levers are taken after the range correction, which may have just turned both bodies; the
    // ones from PrepareSolve would be out of date.
    const Vector2f ra = JointLever2D(pa.a, anchorA, a.localCenter);
    const Vector2f rb = JointLever2D(pb.a, anchorB, b.localCenter);
    const Vector2f e2 = pb.c + rb - pa.c - ra;
    const float positionError = Length2D(e2);
    const Vector2f lambda = PointMatrix2D(a, b, ra, rb).Solve(-e2);
    ApplyPointCorrection2D(pa, pb, a, b, ra, rb, lambda);
    state.positions[a.index] = pa;
    state.positions[b.index] = pb;
    return positionError <= Physics2DLinearSlop && angularError <= Physics2DAngularSlop;
}

// ---- Track -----------------------------------------------------------------------------------

TrackJoint2D::TrackJoint2D(const TrackSpec2D& setup)
    : JointConstraint2D(setup),
      anchorA(setup.anchorA),
      anchorB(setup.anchorB),
      axisA(Normalized2D(setup.axisA)),
      perpA(PerpendicularOf(axisA)),
      restAngle(setup.restAngle),
      minPosition(setup.minPosition),
      maxPosition(setup.maxPosition),
      driveForceLimit(setup.driveForceLimit),
      driveSpeed(setup.driveSpeed),
      limitOn(setup.limitOn),
      driveOn(setup.driveOn)
{
}

void TrackJoint2D::SetLimitOn(bool flag)
{
    if (flag == limitOn)
        return;
    WakeBodies();
    limitOn = flag;
    impulse.z = 0.0f;
}

void TrackJoint2D::SetRange(float lower, float upper)
{
    if (lower == minPosition && upper == maxPosition)
        return;
    WakeBodies();
    // As with the pivot, a moved stop starts without the impulse of the old one.
    impulse.z = 0.0f;
    minPosition = lower;
    maxPosition = upper;
}

void TrackJoint2D::SetDriveOn(bool flag)
{
    WakeAndSet(driveOn, flag);
}

void TrackJoint2D::SetDriveSpeed(float speed)
{
    WakeAndSet(driveSpeed, speed);
}

void TrackJoint2D::SetDriveForceLimit(float force)
{
    WakeAndSet(driveForceLimit, force);
}

float TrackJoint2D::CurrentSpeed() const
{
    const Vector2f ra = bodyA->transform.rotation.Apply(anchorA - bodyA->sweep.localCenter);
    const Vector2f rb = bodyB->transform.rotation.Apply(anchorB - bodyB->sweep.localCenter);
    const Vector2f d = (bodyB->sweep.c + rb) - (bodyA->sweep.c + ra);
    const Vector2f worldAxis = bodyA->transform.rotation.Apply(axisA);
    const float wA = bodyA->angularVelocity;
    const float wB = bodyB->angularVelocity;
    // The rate of change of the offset along the axis has two parts: the axis itself turning with
    // A, and the anchors moving relative to each other. Leaving out the first would give a wrong
    // speed when A spins while the anchors are apart.
    return Dot2D(d, Cross2D(wA, worldAxis)) +
           Dot2D(worldAxis, bodyB->linearVelocity + Cross2D(wB, rb) - bodyA->linearVelocity - Cross2D(wA, ra));
}

namespace {

// The anchor offset d, the slide axis and its perpendicular in world space, and the levers of both
// bodies about them: a1 and a2 for the axis, s1 and s2 for the perpendicular.
struct TrackGeometry {
    Vector2f d;
    Vector2f axis;
    Vector2f perp;
    float a1;
    float a2;
    float s1;
    float s2;
};

TrackGeometry TrackGeometryAt(const BodyPosition2D& pa, const BodyPosition2D& pb, const Vector2f& ra,
                              const Vector2f& rb, const Vector2f& axisA, const Vector2f& perpA)
{
    TrackGeometry g;
    const Rotation2D rotA(pa.a);
    g.d = (pb.c - pa.c) + rb - ra;
    g.axis = rotA.Apply(axisA);
    // A's lever reaches to B's anchor (d + ra), since that is where the joint force acts on both
    // bodies. With d = (2, 0), ra = (0, 1) and a perpendicular of (0, 1), s1 is 2.
    g.a1 = Cross2D(g.d + ra, g.axis);
    g.a2 = Cross2D(rb, g.axis);
    g.perp = rotA.Apply(perpA);
    g.s1 = Cross2D(g.d + ra, g.perp);
    g.s2 = Cross2D(rb, g.perp);
    return g;
}

SolverMatrix3x3 TrackMatrix(const JointBodyValues2D& a, const JointBodyValues2D& b, const TrackGeometry& g)
{
    const float mA = a.invMass;
    const float mB = b.invMass;
    const float iA = a.invI;
    const float iB = b.invI;
    // The rows are the perpendicular offset, the relative angle and the travel along the axis,
    // matching impulse.x, y and z. The axis row is last so that the first two can be solved alone
    // when no stop is touched.
    const float k11 = mA + mB + iA * g.s1 * g.s1 + iB * g.s2 * g.s2;
    const float k12 = iA * g.s1 + iB * g.s2;
    const float k13 = iA * g.s1 * g.a1 + iB * g.s2 * g.a2;
    float k22 = iA + iB;
    // Without inertia on either side the angle row would be all zeros and the matrix could not be
    // inverted. A 1 makes it solvable, and the resulting angular impulse still turns nothing
    // because both inverse inertias are 0.
    if (k22 == 0.0f)
        k22 = 1.0f;
    const float k23 = iA * g.a1 + iB * g.a2;
    const float k33 = mA + mB + iA * g.a1 * g.a1 + iB * g.a2 * g.a2;
    SolverMatrix3x3 k;
    k.col1 = {k11, k12, k13};
    k.col2 = {k12, k22, k23};
    k.col3 = {k13, k23, k33};
    return k;
}

}  // namespace

void TrackJoint2D::PrepareSolve(const SolverState2D& state)
{
    a.Take(*bodyA);
    b.Take(*bodyB);
    const BodyPosition2D& pa = state.positions[a.index];
    const BodyPosition2D& pb = state.positions[b.index];
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    const Vector2f ra = JointLever2D(pa.a, anchorA, a.localCenter);
    const Vector2f rb = JointLever2D(pb.a, anchorB, b.localCenter);
    const TrackGeometry g = TrackGeometryAt(pa, pb, ra, rb, axisA, perpA);
    axis = g.axis;
    perp = g.perp;
    a1 = g.a1;
    a2 = g.a2;
    s1 = g.s1;
    s2 = g.s2;
    // The mass the drive feels along the axis, including the turning it causes through the levers
    // a1 and a2.
    driveMass = InverseIfPositive2D(a.invMass + b.invMass + a.invI * a1 * a1 + b.invI * a2 * a2);
    K = TrackMatrix(a, b, g);

    if (limitOn) {
        // The signed distance of B's anchor from A's anchor along the axis, in the same measure as
        // the range.
        const float translation = Dot2D(axis, g.d);
        if (std::fabs(maxPosition - minPosition) < 2.0f * Physics2DLinearSlop) {
            limitState = LimitState2D::EqualEnds;
        } else if (translation <= minPosition) {
            // The same rule as in the pivot: just a joint that stays at the same stop keeps its
            // range impulse for the warm start.
            if (limitState != LimitState2D::AtLower)
                impulse.z = 0.0f;
            limitState = LimitState2D::AtLower;
        } else if (translation >= maxPosition) {
            if (limitState != LimitState2D::AtUpper)
                impulse.z = 0.0f;
            limitState = LimitState2D::AtUpper;
        } else {
            limitState = LimitState2D::Inactive;
            impulse.z = 0.0f;
        }
    } else {
        limitState = LimitState2D::Inactive;
        impulse.z = 0.0f;
    }
    if (!driveOn)
        driveImpulse = 0.0f;

    if (state.step.warmStart) {
        impulse *= state.step.stepRatio;
        driveImpulse *= state.step.stepRatio;
        // The drive and the range both act along the axis, so they share one force and one pair of
        // levers.
        const float along = driveImpulse + impulse.z;
        const Vector2f P = impulse.x * perp + along * axis;
        const float LA = impulse.x * s1 + impulse.y + along * a1;
        const float LB = impulse.x * s2 + impulse.y + along * a2;
        ApplyAxisImpulse(va, vb, a, b, P, LA, LB);
    } else {
        impulse = {};
        driveImpulse = 0.0f;
    }
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

void TrackJoint2D::SolveVelocities(const SolverState2D& state)
{
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];

    if (driveOn && limitState != LimitState2D::EqualEnds) {
        const float err = Dot2D(axis, vb.v - va.v) + a2 * vb.w - a1 * va.w;
        // Aims at the wanted speed: with a drive speed of 3, a current speed of 1 and a drive mass
        // of 2 the change is 4, before the total is clamped to the bound.
        const float lambda = driveMass * (driveSpeed - err);
        const float bound = ImpulseBound2D(driveForceLimit, state.step.dt);
        const float previous = driveImpulse;
        driveImpulse = std::clamp(driveImpulse + lambda, -bound, bound);
        const float change = driveImpulse - previous;
        ApplyAxisImpulse(va, vb, a, b, change * axis, change * a1, change * a2);
    }

    const Vector2f err1{Dot2D(perp, vb.v - va.v) + s2 * vb.w - s1 * va.w, vb.w - va.w};
    Vector3f df;
    if (limitOn && limitState != LimitState2D::Inactive) {
        const float err2 = Dot2D(axis, vb.v - va.v) + a2 * vb.w - a1 * va.w;
        // Kept so that, after the clamp, the part really added in this pass can be told from the
        // total.
        const Vector3f f1 = impulse;
        impulse += K.Solve3(-Vector3f(err1.x, err1.y, err2));
        if (limitState == LimitState2D::AtLower)
            impulse.z = std::max(impulse.z, 0.0f);
        else if (limitState == LimitState2D::AtUpper)
            impulse.z = std::min(impulse.z, 0.0f);
        // Clamping the axis impulse makes the jointly solved x and y wrong, so both are solved
        // again for the change that was really allowed. If z was 1 and the solve gives -2 at the
        // lower stop, it is clamped to 0 and the change used here is -1.
        const Vector2f bvec = -err1 - (impulse.z - f1.z) * Vector2f(K.col3.x, K.col3.y);
        const Vector2f reduced = K.Solve2(bvec) + Xy(f1);
        impulse.x = reduced.x;
        impulse.y = reduced.y;
        df = impulse - f1;
    } else {
        const Vector2f change = K.Solve2(-err1);
        impulse.x += change.x;
        impulse.y += change.y;
        df = {change.x, change.y, 0.0f};
    }
    const Vector2f P = df.x * perp + df.z * axis;
    ApplyAxisImpulse(va, vb, a, b, P, df.x * s1 + df.y + df.z * a1, df.x * s2 + df.y + df.z * a2);
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

bool TrackJoint2D::SolvePositions(const SolverState2D& state)
{
    BodyPosition2D pa = state.positions[a.index];
    BodyPosition2D pb = state.positions[b.index];
    const Vector2f ra = JointLever2D(pa.a, anchorA, a.localCenter);
    const Vector2f rb = JointLever2D(pb.a, anchorB, b.localCenter);
    const TrackGeometry g = TrackGeometryAt(pa, pb, ra, rb, axisA, perpA);
    // Two errors are removed in every pass: the offset of B's anchor from the slide line, and the
    // deviation of the relative angle from the rest angle.
    const Vector2f e1{Dot2D(g.perp, g.d), pb.a - pa.a - restAngle};
    float linearError = std::fabs(e1.x);
    const float angularError = std::fabs(e1.y);
    const float limit = Physics2DTuning::linearCorrectionLimit;
    const float slop = Physics2DLinearSlop;

    bool active = false;
    float e2 = 0.0f;
    // The stops are judged from the positions as they are now, not from limitState, because
    // earlier corrections may have moved the joint onto a stop or off it.
    if (limitOn) {
        const float translation = Dot2D(g.axis, g.d);
        if (std::fabs(maxPosition - minPosition) < 2.0f * slop) {
            e2 = std::clamp(translation, -limit, limit);
            linearError = std::max(linearError, std::fabs(translation));
            active = true;
        } else if (translation <= minPosition) {
            // Corrects toward a point one slop short of the stop, so the contact with it persists;
            // the result is zero or negative, and one pass moves by at most the limit.
            e2 = std::clamp(translation - minPosition + slop, -limit, 0.0f);
            linearError = std::max(linearError, minPosition - translation);
            active = true;
        } else if (translation >= maxPosition) {
            e2 = std::clamp(translation - maxPosition - slop, 0.0f, limit);
            linearError = std::max(linearError, translation - maxPosition);
            active = true;
        }
    }

    // Built again from the current pose; K belongs to the pose at the start of the step.
    const SolverMatrix3x3 k = TrackMatrix(a, b, g);
    Vector3f lambda;
    if (active) {
        lambda = k.Solve3(-Vector3f(e1.x, e1.y, e2));
    } else {
        const Vector2f reduced = k.Solve2(-e1);
        lambda = {reduced.x, reduced.y, 0.0f};
    }
    const Vector2f P = lambda.x * g.perp + lambda.z * g.axis;
    ApplyAxisCorrection(pa, pb, a, b, P, lambda.x * g.s1 + lambda.y + lambda.z * g.a1,
                        lambda.x * g.s2 + lambda.y + lambda.z * g.a2);
    state.positions[a.index] = pa;
    state.positions[b.index] = pb;
    return linearError <= slop && angularError <= Physics2DAngularSlop;
}

// ---- Suspension ------------------------------------------------------------------------------

void SuspensionSpec2D::FromAnchorAndAxis(Body2D* a, Body2D* b, const Vector2f& anchor, const Vector2f& axis)
{
    bodyA = a;
    bodyB = b;
    // Both anchors come from one world point, so the joint starts with no travel. The axis is a
    // direction and is therefore just rotated into A's frame, and it turns with A from then on.
    anchorA = a->transform.ApplyInverse(anchor);
    anchorB = b->transform.ApplyInverse(anchor);
    axisA = a->transform.rotation.ApplyInverse(axis);
}

SuspensionJoint2D::SuspensionJoint2D(const SuspensionSpec2D& setup)
    : JointConstraint2D(setup),
      frequency(setup.frequency),
      springDamping(setup.springDamping),
      anchorA(setup.anchorA),
      anchorB(setup.anchorB),
      axisA(setup.axisA),
      perpA(PerpendicularOf(setup.axisA)),
      driveTorqueLimit(setup.driveTorqueLimit),
      driveSpeed(setup.driveSpeed),
      driveOn(setup.driveOn)
{
}

void SuspensionJoint2D::SetDriveOn(bool flag)
{
    WakeAndSet(driveOn, flag);
}

void SuspensionJoint2D::SetDriveSpeed(float speed)
{
    WakeAndSet(driveSpeed, speed);
}

void SuspensionJoint2D::SetDriveTorqueLimit(float torque)
{
    WakeAndSet(driveTorqueLimit, torque);
}

float SuspensionJoint2D::CurrentTranslation() const
{
    const Vector2f pA = bodyA->transform.Apply(anchorA);
    const Vector2f pB = bodyB->transform.Apply(anchorB);
    return Dot2D(pB - pA, bodyA->transform.rotation.Apply(axisA));
}

float SuspensionJoint2D::CurrentSpeed() const
{
    // The relative spin, which is what the drive acts on, not the speed along the sprung axis.
    return bodyB->angularVelocity - bodyA->angularVelocity;
}

void SuspensionJoint2D::PrepareSolve(const SolverState2D& state)
{
    a.Take(*bodyA);
    b.Take(*bodyB);
    const BodyPosition2D& pa = state.positions[a.index];
    const BodyPosition2D& pb = state.positions[b.index];
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    const float mA = a.invMass;
    const float mB = b.invMass;
    const float iA = a.invI;
    const float iB = b.invI;
    const Rotation2D rotA(pa.a);
    const Vector2f ra = JointLever2D(pa.a, anchorA, a.localCenter);
    const Vector2f rb = JointLever2D(pb.a, anchorB, b.localCenter);
    const Vector2f d = pb.c + rb - pa.c - ra;

    ay = rotA.Apply(perpA);
    // As in the track joint, A's lever runs to B's anchor, because the force acts there on both
    // bodies.
    leverAy = Cross2D(d + ra, ay);
    leverBy = Cross2D(rb, ay);
    mass = InverseIfPositive2D(mA + mB + iA * leverAy * leverAy + iB * leverBy * leverBy);

    // Cleared first, so a frequency of 0 leaves no spring terms from an earlier step, and travel
    // along the axis is then unrestrained.
    springMass = 0.0f;
    bias = 0.0f;
    gamma = 0.0f;
    ax = rotA.Apply(axisA);
    leverAx = Cross2D(d + ra, ax);
    leverBx = Cross2D(rb, ax);
    if (frequency > 0.0f) {
        const float inverseMass = mA + mB + iA * leverAx * leverAx + iB * leverBx * leverBx;
        if (inverseMass > 0.0f) {
            const float h = state.step.dt;
            const float m = 1.0f / inverseMass;
            const float omega = Physics2DFullTurn * frequency;
            const float damping = 2.0f * m * springDamping * omega;
            const float k = m * omega * omega;
            // Turns the spring into a softened velocity row, which stays stable for stiff springs.
            // With m = 1, no damping, omega = 10 and h = 0.01, k is 100 and gamma becomes 1 / 0.01
            // = 100. An offset of 0.1 then gives a bias of 10 and a springMass of 1 / 101, so a
            // first push of about -0.099.
            gamma = h * (damping + h * k);
            if (gamma > 0.0f)
                gamma = 1.0f / gamma;
            bias = Dot2D(d, ax) * h * k * gamma;
            springMass = InverseIfPositive2D(inverseMass + gamma);
        }
    } else {
        springImpulse = 0.0f;
    }

    if (driveOn) {
        driveMass = InverseIfPositive2D(iA + iB);
    } else {
        // A drive that is switched off must not leave an impulse behind for the warm start.
        driveMass = 0.0f;
        driveImpulse = 0.0f;
    }

    // The axis lock (no spring, no drive) starts every step from zero impulse.
    if (state.step.warmStart && (frequency > 0.0f || driveOn)) {
        impulse *= state.step.stepRatio;
        springImpulse *= state.step.stepRatio;
        driveImpulse *= state.step.stepRatio;
        const Vector2f P = impulse * ay + springImpulse * ax;
        const float LA = impulse * leverAy + springImpulse * leverAx + driveImpulse;
        const float LB = impulse * leverBy + springImpulse * leverBx + driveImpulse;
        ApplyAxisImpulse(va, vb, a, b, P, LA, LB);
    } else {
        impulse = 0.0f;
        springImpulse = 0.0f;
        driveImpulse = 0.0f;
    }
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

void SuspensionJoint2D::SolveVelocities(const SolverState2D& state)
{
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];

    if (frequency > 0.0f) {
        const float err = Dot2D(ax, vb.v - va.v) + leverBx * vb.w - leverAx * va.w;
        // The bias pulls the offset back to zero, and the gamma term gives way in proportion to
        // the impulse already gathered, which keeps repeated passes from making the spring rigid.
        const float lambda = -springMass * (err + bias + gamma * springImpulse);
        springImpulse += lambda;
        ApplyAxisImpulse(va, vb, a, b, lambda * ax, lambda * leverAx, lambda * leverBx);
    }
    if (driveOn) {
        const float lambda = -driveMass * (vb.w - va.w - driveSpeed);
        const float bound = ImpulseBound2D(driveTorqueLimit, state.step.dt);
        const float previous = driveImpulse;
        driveImpulse = std::clamp(driveImpulse + lambda, -bound, bound);
        const float change = driveImpulse - previous;
        va.w -= a.invI * change;
        vb.w += b.invI * change;
    }
    // The sideways row comes last, after the spring and the drive have changed the velocities, so
    // the pass ends with the wheel's anchor on its axis line as far as speed goes.
    const float err = Dot2D(ay, vb.v - va.v) + leverBy * vb.w - leverAy * va.w;
    const float lambda = -mass * err;
    impulse += lambda;
    ApplyAxisImpulse(va, vb, a, b, lambda * ay, lambda * leverAy, lambda * leverBy);
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

// Just the sideways drift is corrected. Travel along the axis belongs to the spring, and the
// relative angle is free, so neither counts as an error.
bool SuspensionJoint2D::SolvePositions(const SolverState2D& state)
{
    BodyPosition2D pa = state.positions[a.index];
    BodyPosition2D pb = state.positions[b.index];
    const Vector2f ra = JointLever2D(pa.a, anchorA, a.localCenter);
    const Vector2f rb = JointLever2D(pb.a, anchorB, b.localCenter);
    const Vector2f d = (pb.c - pa.c) + rb - ra;
    const Vector2f freshAy = Rotation2D(pa.a).Apply(perpA);
    const float freshLeverAy = Cross2D(d + ra, freshAy);
    const float freshLeverBy = Cross2D(rb, freshAy);
    const float e = Dot2D(d, freshAy);
    // The effective mass uses the lever arms stored by the prepare step, as designed.
    const float k = a.invMass + b.invMass + a.invI * leverAy * leverAy + b.invI * leverBy * leverBy;
    const float lambda = k != 0.0f ? -e / k : 0.0f;
    ApplyAxisCorrection(pa, pb, a, b, lambda * freshAy, lambda * freshLeverAy, lambda * freshLeverBy);
    state.positions[a.index] = pa;
    state.positions[b.index] = pb;
    return std::fabs(e) <= Physics2DLinearSlop;
}

// ---- Glue ------------------------------------------------------------------------------------

GlueJoint2D::GlueJoint2D(const GlueSpec2D& setup)
    : JointConstraint2D(setup),
      frequency(setup.frequency),
      springDamping(setup.springDamping),
      anchorA(setup.anchorA),
      anchorB(setup.anchorB),
      restAngle(setup.restAngle)
{
}

void GlueJoint2D::PrepareSolve(const SolverState2D& state)
{
    a.Take(*bodyA);
    b.Take(*bodyB);
    const BodyPosition2D& pa = state.positions[a.index];
    const BodyPosition2D& pb = state.positions[b.index];
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    rA = JointLever2D(pa.a, anchorA, a.localCenter);
    rB = JointLever2D(pb.a, anchorB, b.localCenter);
    const SolverMatrix3x3 K = PointAngleMatrix2D(a, b, rA, rB);

    if (frequency > 0.0f) {
        // With a spring the angle is solved apart from the point: the 2x2 inverse serves the point
        // rows, and col3.z is filled in below as the softened mass of the angle row.
        K.Inverse2(mass);
        float invM = a.invI + b.invI;
        const float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        // The angle's deviation from rest enters as a bias on the velocity row, so the spring
        // works through SolveVelocities and SolvePositions leaves the angle alone.
        const SoftRow2D row = SoftRow2D::Compute(m, frequency, springDamping, pb.a - pa.a - restAngle, state.step.dt);
        gamma = row.gamma;
        bias = row.bias;
        invM += gamma;
        mass.col3.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    } else if (K.col3.z == 0.0f) {
        K.Inverse2(mass);
        gamma = 0.0f;
        bias = 0.0f;
    } else {
        K.SymmetricInverse3(mass);
        gamma = 0.0f;
        bias = 0.0f;
    }

    if (state.step.warmStart) {
        impulse *= state.step.stepRatio;
        const Vector2f P = Xy(impulse);
        ApplyAxisImpulse(va, vb, a, b, P, Cross2D(rA, P) + impulse.z, Cross2D(rB, P) + impulse.z);
    } else {
        impulse = {};
    }
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

void GlueJoint2D::SolveVelocities(const SolverState2D& state)
{
    BodyVelocity2D va = state.velocities[a.index];
    BodyVelocity2D vb = state.velocities[b.index];
    if (frequency > 0.0f) {
        // The soft angle goes first and the rigid point second, so that the point has the last
        // word; its rate below is read after this change of spin.
        const float lambda2 = -mass.col3.z * (vb.w - va.w + bias + gamma * impulse.z);
        impulse.z += lambda2;
        va.w -= a.invI * lambda2;
        vb.w += b.invI * lambda2;

        const Vector2f rate = vb.v + Cross2D(vb.w, rB) - va.v - Cross2D(va.w, rA);
        const Vector2f lambda1{-(mass.col1.x * rate.x + mass.col2.x * rate.y),
                               -(mass.col1.y * rate.x + mass.col2.y * rate.y)};
        impulse.x += lambda1.x;
        impulse.y += lambda1.y;
        ApplyPointImpulse2D(va, vb, a, b, rA, rB, lambda1);
    } else {
        const Vector2f rate = vb.v + Cross2D(vb.w, rB) - va.v - Cross2D(va.w, rA);
        const Vector3f err{rate.x, rate.y, vb.w - va.w};
        // The three rows are coupled and solved in one product with the stored inverse. No clamp
        // is needed, since a rigid joint may push and pull both ways.
        const Vector3f lambda{-(mass.col1.x * err.x + mass.col2.x * err.y + mass.col3.x * err.z),
                              -(mass.col1.y * err.x + mass.col2.y * err.y + mass.col3.y * err.z),
                              -(mass.col1.z * err.x + mass.col2.z * err.y + mass.col3.z * err.z)};
        impulse += lambda;
        const Vector2f P = Xy(lambda);
        ApplyAxisImpulse(va, vb, a, b, P, Cross2D(rA, P) + lambda.z, Cross2D(rB, P) + lambda.z);
    }
    state.velocities[a.index] = va;
    state.velocities[b.index] = vb;
}

bool GlueJoint2D::SolvePositions(const SolverState2D& state)
{
    BodyPosition2D pa = state.positions[a.index];
    BodyPosition2D pb = state.positions[b.index];
    const Vector2f ra = JointLever2D(pa.a, anchorA, a.localCenter);
    const Vector2f rb = JointLever2D(pb.a, anchorB, b.localCenter);
    const SolverMatrix3x3 K = PointAngleMatrix2D(a, b, ra, rb);
    const Vector2f e1 = pb.c + rb - pa.c - ra;
    const float positionError = Length2D(e1);
    float angularError = 0.0f;
    Vector3f lambda;
    // A springy angle is meant to deviate, so it is neither corrected nor reported: angularError
    // stays 0 and the answer depends on the point alone.
    if (frequency > 0.0f) {
        const Vector2f P = -K.Solve2(e1);
        lambda = {P.x, P.y, 0.0f};
    } else {
        const Vector3f e{e1.x, e1.y, pb.a - pa.a - restAngle};
        angularError = std::fabs(e.z);
        // If neither body can turn, an angle error cannot be removed. The point is then corrected
        // alone, but the angle error still counts in the answer.
        if (K.col3.z > 0.0f) {
            lambda = -K.Solve3(e);
        } else {
            const Vector2f P = -K.Solve2(e1);
            lambda = {P.x, P.y, 0.0f};
        }
    }
    const Vector2f P = Xy(lambda);
    ApplyAxisCorrection(pa, pb, a, b, P, Cross2D(ra, P) + lambda.z, Cross2D(rb, P) + lambda.z);
    state.positions[a.index] = pa;
    state.positions[b.index] = pb;
    return positionError <= Physics2DLinearSlop && angularError <= Physics2DAngularSlop;
}
