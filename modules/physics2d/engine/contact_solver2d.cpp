/*
 * Solves one island's contacts by applying impulses one contact at a time, each seeing the
 * velocities or positions left by the previous one. The constructor copies masses, local geometry
 * and old impulses out of each contact; PrepareVelocityConstraints then derives world normals,
 * lever arms and effective masses, which ApplyWarmStart and SolveVelocities read, so it has to run
 * before them. StoreImpulses writes the totals back to the manifolds for a later warm start. The
 * position passes work apart from the velocities and rebuild the geometry from the local data as
 * the bodies move. The position and velocity arrays belong to the caller and are updated in place.
 */
#include "modules/physics2d/engine/contact_solver2d.h"

#include <algorithm>
#include <new>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/contact2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"
#include "modules/physics2d/engine/scratch_stack2d.h"

namespace {

// The solver moves centres of mass, while shapes are placed by body origin, so the rotated local
// centre is subtracted. With c = (5, 0), angle 0 and local centre (1, 0) the origin is (4, 0).
Transform2D SolverTransform(const BodyPosition2D& position, const Vector2f& localCenter)
{
    Transform2D xf;
    xf.rotation.Set(position.a);
    xf.position = position.c - xf.rotation.Apply(localCenter);
    return xf;
}

// The normal turned clockwise by a quarter: (0, 1) gives (1, 0). Preparation, warm start and
// friction must share this one direction, or stored tangent impulses would act with the wrong
// sign.
Vector2f TangentOf(const Vector2f& normal)
{
    return {normal.y, -normal.x};
}

// The current position of point j of a constraint in world space, the normal from A to B and
// the separation of the two skins there.
struct PositionManifold2D {
    Vector2f normal;
    Vector2f point;
    float separation = 0.0f;

    // Works from the transforms passed in, so a caller that moves a body must build new transforms
    // before asking for the next point.
    void Initialize(const PositionConstraint2D& pc, const Transform2D& xfA, const Transform2D& xfB, int32_t j)
    {
        switch (static_cast<ManifoldType2D>(pc.type)) {
        // Circles have one point, so j is ignored. The contact point is the midpoint of the two
        // centres, and both radii are taken off the distance between them.
        case ManifoldType2D::Circles: {
            const Vector2f pA = xfA.Apply(pc.localPoint);
            const Vector2f pB = xfB.Apply(pc.localPoints[0]);
            normal = pB - pA;
            NormalizeInPlace2D(normal);
            point = 0.5f * (pA + pB);
            separation = Dot2D(pB - pA, normal) - pc.radiusA - pc.radiusB;
            break;
        }
        // A owns the reference face and B the clipped points. With the face at height 1, the point
        // at 0.98, an upward normal and radii of 0.01 each, the separation is -0.02 - 0.02 =
        // -0.04.
        case ManifoldType2D::FaceA: {
            normal = xfA.rotation.Apply(pc.localNormal);
            const Vector2f plane = xfA.Apply(pc.localPoint);
            point = xfB.Apply(pc.localPoints[j]);
            separation = Dot2D(point - plane, normal) - pc.radiusA - pc.radiusB;
            break;
        }
        case ManifoldType2D::FaceB: {
            normal = xfB.rotation.Apply(pc.localNormal);
            const Vector2f plane = xfB.Apply(pc.localPoint);
            point = xfA.Apply(pc.localPoints[j]);
            separation = Dot2D(point - plane, normal) - pc.radiusA - pc.radiusB;
            // The separation has to be measured along B's outward normal first; only then is the
            // normal flipped, so that callers get A to B in every case.
            normal = -normal;
            break;
        }
        }
    }
};

}  // namespace

ContactSolver2D::ContactSolver2D(const ContactSolverInput2D& input)
    : step(input.step),
      positions(input.positions),
      velocities(input.velocities),
      allocator(input.allocator),
      contacts(input.contacts),
      count(input.count)
{
    if (count > 0) {
        // Position block first, velocity block second; the destructor relies on this order. If the
        // first allocation fails the second is not tried, and the null velocity pointer then
        // clears the count.
        positionConstraints = static_cast<PositionConstraint2D*>(
            allocator->Allocate(count * static_cast<int32_t>(sizeof(PositionConstraint2D))));
        if (positionConstraints != nullptr)
            velocityConstraints = static_cast<VelocityConstraint2D*>(
                allocator->Allocate(count * static_cast<int32_t>(sizeof(VelocityConstraint2D))));
        // Without memory the island is solved without its contacts this step.
        if (velocityConstraints == nullptr)
            count = 0;
    }

    for (int32_t i = 0; i < count; ++i) {
        const Contact2D& contact = *contacts[i];
        const Body2D& bodyA = *contact.BodyA();
        const Body2D& bodyB = *contact.BodyB();
        const Manifold2D& manifold = contact.manifold;

        // The scratch memory is raw, so each constraint is constructed in place. That also sets
        // the default zeros which the impulses keep when warm starting is off.
        VelocityConstraint2D& vc = *new (&velocityConstraints[i]) VelocityConstraint2D();
        vc.friction = contact.friction;
        vc.restitution = contact.restitution;
        vc.tangentSpeed = contact.tangentSpeed;
        // The island slots index the position and velocity arrays, so they must be assigned to
        // both bodies before the solver is built.
        vc.indexA = bodyA.islandSlot;
        vc.indexB = bodyB.islandSlot;
        vc.invMassA = bodyA.inverseMass;
        vc.invMassB = bodyB.inverseMass;
        vc.invIA = bodyA.inverseInertia;
        vc.invIB = bodyB.inverseInertia;
        vc.contactIndex = i;
        vc.pointCount = manifold.pointCount;

        PositionConstraint2D& pc = *new (&positionConstraints[i]) PositionConstraint2D();
        pc.indexA = bodyA.islandSlot;
        pc.indexB = bodyB.islandSlot;
        pc.invMassA = bodyA.inverseMass;
        pc.invMassB = bodyB.inverseMass;
        pc.localCenterA = bodyA.sweep.localCenter;
        pc.localCenterB = bodyB.sweep.localCenter;
        pc.invIA = bodyA.inverseInertia;
        pc.invIB = bodyB.inverseInertia;
        pc.localNormal = manifold.localNormal;
        pc.localPoint = manifold.localPoint;
        pc.pointCount = manifold.pointCount;
        pc.radiusA = manifold.radiusA;
        pc.radiusB = manifold.radiusB;
        pc.type = static_cast<int32_t>(manifold.type);

        for (int32_t j = 0; j < manifold.pointCount; ++j) {
            const ManifoldPoint2D& mp = manifold.points[j];
            VelocityConstraintPoint2D& vcp = vc.points[j];
            if (step.warmStart) {
                // The previous totals are scaled by the step ratio: a stored impulse of 4 with a
                // ratio of 0.5 starts at 2.
                vcp.normalImpulse = step.stepRatio * mp.normalImpulse;
                vcp.tangentImpulse = step.stepRatio * mp.tangentImpulse;
            }
            pc.localPoints[j] = mp.localPoint;
        }
    }
}

ContactSolver2D::~ContactSolver2D()
{
    // Blocks go back in the reverse of the order they were taken, last in, first out. The position
    // block may exist alone when the second allocation failed, hence the separate tests.
    if (velocityConstraints != nullptr)
        allocator->Free(velocityConstraints);
    if (positionConstraints != nullptr)
        allocator->Free(positionConstraints);
}

// Reads the velocities before any impulse of this solve, because the bounce below has to be based
// on the true approach speed. Run after ApplyWarmStart, it would see a speed already changed by
// the old impulses.
void ContactSolver2D::PrepareVelocityConstraints()
{
    const float threshold = Physics2DTuning::bounceSpeedThreshold;
    for (int32_t i = 0; i < count; ++i) {
        VelocityConstraint2D& vc = velocityConstraints[i];
        const PositionConstraint2D& pc = positionConstraints[i];
        const Manifold2D& manifold = contacts[vc.contactIndex]->manifold;

        const float mA = vc.invMassA;
        const float mB = vc.invMassB;
        const float iA = vc.invIA;
        const float iB = vc.invIB;
        const BodyPosition2D& posA = positions[vc.indexA];
        const BodyPosition2D& posB = positions[vc.indexB];
        const BodyVelocity2D& velA = velocities[vc.indexA];
        const BodyVelocity2D& velB = velocities[vc.indexB];

        const Transform2D xfA = SolverTransform(posA, pc.localCenterA);
        const Transform2D xfB = SolverTransform(posB, pc.localCenterB);
        WorldPoints2D world;
        world.Initialize(manifold, xfA, pc.radiusA, xfB, pc.radiusB);
        vc.normal = world.normal;
        const Vector2f tangent = TangentOf(vc.normal);

        for (int32_t j = 0; j < vc.pointCount; ++j) {
            VelocityConstraintPoint2D& vcp = vc.points[j];
            vcp.rA = world.points[j] - posA.c;
            vcp.rB = world.points[j] - posB.c;

            const float rnA = Cross2D(vcp.rA, vc.normal);
            const float rnB = Cross2D(vcp.rB, vc.normal);
            const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            // The effective mass turns a velocity error into an impulse. When neither body can
            // respond, the sum is zero and so is the mass, which makes the point inert instead of
            // dividing by zero.
            vcp.normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            const float rtA = Cross2D(vcp.rA, tangent);
            const float rtB = Cross2D(vcp.rB, tangent);
            const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp.tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            vcp.velocityBias = 0.0f;
            const float vRel = Dot2D(vc.normal, velB.v + Cross2D(velB.w, vcp.rB) - velA.v - Cross2D(velA.w, vcp.rA));
            // Negative relative speed means approach. At -4 with restitution 0.5 the bias is 2,
            // the separating speed the normal row then aims for; approaches no faster than the
            // threshold get no bounce, so resting contacts stay quiet.
            if (vRel < -threshold)
                vcp.velocityBias = -vc.restitution * vRel;
        }

        if (vc.pointCount == 2) {
            const VelocityConstraintPoint2D& p1 = vc.points[0];
            const VelocityConstraintPoint2D& p2 = vc.points[1];
            const float rn1A = Cross2D(p1.rA, vc.normal);
            const float rn1B = Cross2D(p1.rB, vc.normal);
            const float rn2A = Cross2D(p2.rA, vc.normal);
            const float rn2B = Cross2D(p2.rB, vc.normal);
            const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            // Bounds the conditioning of the 2x2 matrix through its determinant. Two points with
            // equal lever arms give k11 = k22 = k12, a determinant of 0, and the test fails; k11 =
            // k22 = 2 with k12 = 1 gives 3 and passes if 4 is below the limit times 3.
            if (k11 * k11 < BlockSolverMaxCondition * (k11 * k22 - k12 * k12)) {
                vc.K.col1 = {k11, k12};
                vc.K.col2 = {k12, k22};
                vc.normalMass = vc.K.Inverse();
            } else {
                // Both points on nearly one lever arm: the block would amplify rounding.
                vc.pointCount = 1;
            }
        }
    }
}

// Applies the starting impulses to the velocities once, so that the accumulated totals and the
// velocities agree before iterating. SolveVelocities applies only changes to those totals and
// would otherwise count impulses the bodies never received.
void ContactSolver2D::ApplyWarmStart()
{
    for (int32_t i = 0; i < count; ++i) {
        const VelocityConstraint2D& vc = velocityConstraints[i];
        BodyVelocity2D velA = velocities[vc.indexA];
        BodyVelocity2D velB = velocities[vc.indexB];
        const Vector2f tangent = TangentOf(vc.normal);
        for (int32_t j = 0; j < vc.pointCount; ++j) {
            const VelocityConstraintPoint2D& vcp = vc.points[j];
            const Vector2f P = vcp.normalImpulse * vc.normal + vcp.tangentImpulse * tangent;
            velA.w -= vc.invIA * Cross2D(vcp.rA, P);
            velA.v -= vc.invMassA * P;
            velB.w += vc.invIB * Cross2D(vcp.rB, P);
            velB.v += vc.invMassB * P;
        }
        velocities[vc.indexA] = velA;
        velocities[vc.indexB] = velB;
    }
}

// One pass over the contacts, meant to be repeated. Both bodies' velocities are held in locals and
// written back at the end, so the next contact sharing a body starts from this one's result.
void ContactSolver2D::SolveVelocities()
{
    for (int32_t i = 0; i < count; ++i) {
        VelocityConstraint2D& vc = velocityConstraints[i];
        const float mA = vc.invMassA;
        const float mB = vc.invMassB;
        const float iA = vc.invIA;
        const float iB = vc.invIB;
        BodyVelocity2D velA = velocities[vc.indexA];
        BodyVelocity2D velB = velocities[vc.indexB];
        const Vector2f normal = vc.normal;
        const Vector2f tangent = TangentOf(normal);

        // Equal and opposite: P pushes B and its negative pushes A. The locals are captured by
        // reference, so every later relativeVelocity call sees the impulse at once.
        auto apply = [&](const VelocityConstraintPoint2D& vcp, const Vector2f& P) {
            velA.v -= mA * P;
            velA.w -= iA * Cross2D(vcp.rA, P);
            velB.v += mB * P;
            velB.w += iB * Cross2D(vcp.rB, P);
        };
        auto relativeVelocity = [&](const VelocityConstraintPoint2D& vcp) {
            return velB.v + Cross2D(velB.w, vcp.rB) - velA.v - Cross2D(velA.w, vcp.rA);
        };

        for (int32_t j = 0; j < vc.pointCount; ++j) {
            VelocityConstraintPoint2D& vcp = vc.points[j];
            const float vt = Dot2D(relativeVelocity(vcp), tangent) - vc.tangentSpeed;
            const float lambda = -vcp.tangentMass * vt;
            // The friction bound uses the normal impulse accumulated so far, from the warm start
            // or the last pass. Running the normal rows afterwards gives non-penetration the last
            // word.
            const float maxFriction = vc.friction * vcp.normalImpulse;
            // The total is clamped, not the increment. With a bound of 2, a total of 1.5 and
            // lambda 1, the total becomes 2 and just 0.5 is applied.
            const float updated = std::clamp(vcp.tangentImpulse + lambda, -maxFriction, maxFriction);
            const float applied = updated - vcp.tangentImpulse;
            vcp.tangentImpulse = updated;
            apply(vcp, applied * tangent);
        }

        if (vc.pointCount == 1) {
            VelocityConstraintPoint2D& vcp = vc.points[0];
            const float vn = Dot2D(relativeVelocity(vcp), normal);
            const float lambda = -vcp.normalMass * (vn - vcp.velocityBias);
            // Contacts push but never pull, so the total stays at or above zero, though a single
            // increment may be negative: total 3 and lambda -5 give a total of 0 and apply -3.
            const float updated = std::max(vcp.normalImpulse + lambda, 0.0f);
            const float applied = updated - vcp.normalImpulse;
            vcp.normalImpulse = updated;
            apply(vcp, applied * normal);
        } else if (vc.pointCount == 2) {
            VelocityConstraintPoint2D& p1 = vc.points[0];
            VelocityConstraintPoint2D& p2 = vc.points[1];
            const Vector2f a{p1.normalImpulse, p2.normalImpulse};
            const float vn1 = Dot2D(relativeVelocity(p1), normal);
            const float vn2 = Dot2D(relativeVelocity(p2), normal);
            const Vector2f Ka{vc.K.col1.x * a.x + vc.K.col2.x * a.y, vc.K.col1.y * a.x + vc.K.col2.y * a.y};
            // Removes the effect of the current totals, so that K * x + b is the remaining
            // velocity error for new totals x. Each point then needs x >= 0 and error >= 0, with
            // at least one of the two zero; the cases below try the four combinations.
            const Vector2f b{vn1 - p1.velocityBias - Ka.x, vn2 - p2.velocityBias - Ka.y};
            const float k12 = vc.K.col2.x;

            Vector2f x;
            bool found = false;
            const Vector2f both{-(vc.normalMass.col1.x * b.x + vc.normalMass.col2.x * b.y),
                                -(vc.normalMass.col1.y * b.x + vc.normalMass.col2.y * b.y)};
            // Both points pushing with zero error. For K = (2, 1; 1, 2) and b = (-3, -3) this
            // gives x = (1, 1).
            if (both.x >= 0.0f && both.y >= 0.0f) {
                x = both;
                found = true;
            }
            if (!found) {
                // Only the first point pushes, and the second must not be approaching. With the
                // same K and b = (-4, 1) the case above gives (3, -2) and is rejected; here x =
                // (2, 0) leaves an error of 3 at the second point and is accepted.
                const Vector2f first{-p1.normalMass * b.x, 0.0f};
                if (first.x >= 0.0f && k12 * first.x + b.y >= 0.0f) {
                    x = first;
                    found = true;
                }
            }
            if (!found) {
                const Vector2f second{0.0f, -p2.normalMass * b.y};
                if (second.y >= 0.0f && k12 * second.y + b.x >= 0.0f) {
                    x = second;
                    found = true;
                }
            }
            // Neither point needs to push: both errors are non-negative with zero impulse.
            if (!found && b.x >= 0.0f && b.y >= 0.0f) {
                x = {};
                found = true;
            }
            // If rounding makes all four cases fail, velocities and totals are both left alone and
            // stay consistent. Otherwise the difference to the old totals is applied and the new
            // totals replace them.
            if (found) {
                const Vector2f d = x - a;
                apply(p1, d.x * normal);
                apply(p2, d.y * normal);
                p1.normalImpulse = x.x;
                p2.normalImpulse = x.y;
            }
        }

        velocities[vc.indexA] = velA;
        velocities[vc.indexB] = velB;
    }
}

// Call it after the last velocity pass; the manifolds are what the constructor reads its
// warm-start impulses from.
void ContactSolver2D::StoreImpulses()
{
    for (int32_t i = 0; i < count; ++i) {
        const VelocityConstraint2D& vc = velocityConstraints[i];
        Manifold2D& manifold = contacts[vc.contactIndex]->manifold;
        // A block that dropped to one point still stores the second point's impulses.
        for (int32_t j = 0; j < manifold.pointCount; ++j) {
            manifold.points[j].normalImpulse = vc.points[j].normalImpulse;
            manifold.points[j].tangentImpulse = vc.points[j].tangentImpulse;
        }
    }
}

// Moves bodies directly and leaves velocities alone. The result is judged on separations measured
// before each point's own correction, so a pass that just fixed the overlap can still return
// false.
bool ContactSolver2D::SolvePositionPass(float rate, float solvedSeparation, int32_t onlyA, int32_t onlyB,
                                        bool onlyThePair)
{
    const float slop = Physics2DLinearSlop;
    const float limit = Physics2DTuning::linearCorrectionLimit;
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const PositionConstraint2D& pc = positionConstraints[i];
        const int32_t indexA = pc.indexA;
        const int32_t indexB = pc.indexB;
        float mA = pc.invMassA;
        float iA = pc.invIA;
        float mB = pc.invMassB;
        float iB = pc.invIB;
        if (onlyThePair) {
            // Either body of the pair may be A or B in a contact, so each index is compared with
            // both. Zeroed inverse masses keep other bodies still without a separate code path.
            if (indexA != onlyA && indexA != onlyB) {
                mA = 0.0f;
                iA = 0.0f;
            }
            if (indexB != onlyA && indexB != onlyB) {
                mB = 0.0f;
                iB = 0.0f;
            }
        }

        BodyPosition2D posA = positions[indexA];
        BodyPosition2D posB = positions[indexB];
        for (int32_t j = 0; j < pc.pointCount; ++j) {
            // Transforms are rebuilt for each point, since correcting the first point has already
            // moved the bodies and the second must be measured from there.
            const Transform2D xfA = SolverTransform(posA, pc.localCenterA);
            const Transform2D xfB = SolverTransform(posB, pc.localCenterB);
            PositionManifold2D pm;
            pm.Initialize(pc, xfA, xfB, j);
            const Vector2f rA = pm.point - posA.c;
            const Vector2f rB = pm.point - posB.c;
            minSeparation = std::min(minSeparation, pm.separation);

            // Overlap up to the slop is left in place, which keeps the contact alive between
            // steps. With slop 0.01, rate 0.2 and separation -0.06 the correction is 0.2 * -0.05 =
            // -0.01; the limit caps deep overlaps, and the upper bound of 0 prevents pulling
            // bodies together.
            const float correction = std::clamp(rate * (pm.separation + slop), -limit, 0.0f);
            const float rnA = Cross2D(rA, pm.normal);
            const float rnB = Cross2D(rB, pm.normal);
            const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            const float impulse = K > 0.0f ? -correction / K : 0.0f;
            const Vector2f P = impulse * pm.normal;
            posA.c -= mA * P;
            posA.a -= iA * Cross2D(rA, P);
            posB.c += mB * P;
            posB.a += iB * Cross2D(rB, P);
        }
        positions[indexA] = posA;
        positions[indexB] = posB;
    }
    return minSeparation >= solvedSeparation;
}

bool ContactSolver2D::SolvePositions()
{
    // The -1 indices are placeholders; with the last argument false they are not read.
    return SolvePositionPass(Physics2DTuning::positionCorrectionRate, PositionSolvedSeparation, -1, -1, false);
}

bool ContactSolver2D::SolvePositionsForImpact(int32_t toiIndexA, int32_t toiIndexB)
{
    return SolvePositionPass(Physics2DTuning::impactCorrectionRate, ImpactPositionSolvedSeparation, toiIndexA,
                             toiIndexB, true);
}
