/*
 * Pairs each joint's setup struct with the class that solves it; the constructor copies the
 * settings, so later changes to the struct have no effect on the joint. The fields of a joint fall
 * into three groups: settings, impulses that persist between steps for warm starting, and values
 * that PrepareSolve recomputes for the step. SolveVelocities and SolvePositions depend on that
 * last group, so PrepareSolve must come before them. Reaction forces and torques are derived from
 * the stored impulses, and so describe the latest solve.
 */
#pragma once
// The joints that act on points and distances: length (rigid or spring), tether (a maximum
// distance), drag (pulls an anchor of B towards a world target with a limited soft force),
// brake (removes relative motion up to a force and a torque) and offset (drives B to a target
// pose relative to A within limits).

#include "modules/physics2d/engine/joint_constraint2d.h"
#include "modules/physics2d/engine/solver_matrix2d.h"

struct LengthSpec2D : JointSpec2D {
    LengthSpec2D() : JointSpec2D(JointKind2D::Length) {}
    Vector2f anchorA;
    Vector2f anchorB;
    float length = 1.0f;
    float frequency = 0.0f;  // 0: rigid
    float springDamping = 0.0f;
};

class LengthJoint2D final : public JointConstraint2D {
public:
    explicit LengthJoint2D(const LengthSpec2D& setup);
    // The impulse is a signed scalar along the axis, so it needs the axis of the same step to
    // become a force. An impulse of 0.5 with inverseDt 60 reports a force of 30.
    Vector2f ReactionForce(float inverseDt) const override { return (inverseDt * impulse) * axis; }
    float ReactionTorque(float) const override { return 0.0f; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    bool SolvePositions(const SolverState2D& state) override;

    float frequency;
    float springDamping;
    // The velocity term that drives a spring towards its length; 0 for a rigid joint.
    float bias = 0.0f;
    Vector2f anchorA;
    Vector2f anchorB;
    // Softness of the spring row, 0 when rigid. It multiplies the accumulated impulse in the
    // velocity solve.
    float gamma = 0.0f;
    // Total along the axis, kept from step to step; either sign is possible.
    float impulse = 0.0f;
    float length;
    JointBodyValues2D a;
    JointBodyValues2D b;
    Vector2f axis;
    Vector2f rA;
    Vector2f rB;
    // Effective mass along the axis, not the mass of a body. SolvePositions reuses it.
    float mass = 0.0f;
};

struct TetherSpec2D : JointSpec2D {
    TetherSpec2D() : JointSpec2D(JointKind2D::Tether) {}
    Vector2f anchorA;
    Vector2f anchorB;
    float tetherLength = 1.0f;
};

class TetherJoint2D final : public JointConstraint2D {
public:
    explicit TetherJoint2D(const TetherSpec2D& setup);
    Vector2f ReactionForce(float inverseDt) const override { return (inverseDt * impulse) * axis; }
    float ReactionTorque(float) const override { return 0.0f; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    bool SolvePositions(const SolverState2D& state) override;

    Vector2f anchorA;
    Vector2f anchorB;
    float tetherLength;
    // The anchor distance measured by PrepareSolve, as opposed to tetherLength, which is the
    // permitted maximum.
    float length = 0.0f;
    // Never above 0 after a velocity solve, since a tether can pull but not push.
    float impulse = 0.0f;
    JointBodyValues2D a;
    JointBodyValues2D b;
    Vector2f axis;
    Vector2f rA;
    Vector2f rB;
    float mass = 0.0f;
    // Records whether the distance exceeded the maximum at preparation. The velocity solve does
    // not read it and works from the lengths instead.
    LimitState2D state = LimitState2D::Inactive;
};

struct DragSpec2D : JointSpec2D {
    DragSpec2D() : JointSpec2D(JointKind2D::Drag) {}
    Vector2f targetPoint;  // world
    Vector2f anchorB;
    float forceLimit = 0.0f;
    float frequency = 5.0f;
    float springDamping = 0.7f;
};

// Body A takes no part: only body B is pulled.
class DragJoint2D final : public JointConstraint2D {
public:
    explicit DragJoint2D(const DragSpec2D& setup);
    Vector2f ReactionForce(float inverseDt) const override { return inverseDt * impulse; }
    float ReactionTorque(float) const override { return 0.0f; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    // The position error is handled in the velocity solve through the error field, so there is
    // nothing to correct here.
    bool SolvePositions(const SolverState2D&) override { return true; }

    // Wakes body B first.
    void SetTargetPoint(const Vector2f& point);
    // Unlike SetTargetPoint, this setter and the two below only store the value and do not wake
    // body B.
    void SetForceLimit(float value) { forceLimit = value; }
    void SetSpringFrequency(float value) { frequency = value; }
    void SetSpringDamping(float value) { springDamping = value; }

    Vector2f anchorB;
    Vector2f targetPoint;
    float frequency;
    float springDamping;
    // Share of the anchor's distance from the target that is turned into a velocity; used only
    // while preparing.
    float beta = 0.0f;
    Vector2f impulse;
    float forceLimit;
    float gamma = 0.0f;
    JointBodyValues2D b;
    int32_t indexA = 0;
    Vector2f rB;
    SolverMatrix2x2 mass;
    // Already multiplied by beta, so it is a velocity term and not a distance.
    Vector2f error;
};

struct BrakeSpec2D : JointSpec2D {
    BrakeSpec2D() : JointSpec2D(JointKind2D::Brake) {}
    Vector2f anchorA;
    Vector2f anchorB;
    float forceLimit = 0.0f;
    float torqueLimit = 0.0f;
};

class BrakeJoint2D final : public JointConstraint2D {
public:
    explicit BrakeJoint2D(const BrakeSpec2D& setup);
    Vector2f ReactionForce(float inverseDt) const override { return inverseDt * linearImpulse; }
    float ReactionTorque(float inverseDt) const override { return inverseDt * angularImpulse; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    // Reports success at once because a brake has no target pose; it acts on velocities alone.
    bool SolvePositions(const SolverState2D&) override { return true; }

    void SetForceLimit(float value) { forceLimit = value; }
    void SetTorqueLimit(float value) { torqueLimit = value; }

    Vector2f anchorA;
    Vector2f anchorB;
    // Kept between steps and limited by length, separately from the angular impulse, so one limit
    // can be reached while the other is not.
    Vector2f linearImpulse;
    float angularImpulse = 0.0f;
    float forceLimit;
    float torqueLimit;
    JointBodyValues2D a;
    JointBodyValues2D b;
    Vector2f rA;
    Vector2f rB;
    SolverMatrix2x2 linearMass;
    float angularMass = 0.0f;
};

struct OffsetSpec2D : JointSpec2D {
    OffsetSpec2D() : JointSpec2D(JointKind2D::Offset) {}
    Vector2f targetOffset;  // in A's frame
    float targetAngle = 0.0f;
    float forceLimit = 1.0f;
    float torqueLimit = 1.0f;
    float correction = 0.3f;  // the fraction of the error removed per step
};

class OffsetJoint2D final : public JointConstraint2D {
public:
    explicit OffsetJoint2D(const OffsetSpec2D& setup);
    Vector2f ReactionForce(float inverseDt) const override { return inverseDt * linearImpulse; }
    float ReactionTorque(float inverseDt) const override { return inverseDt * angularImpulse; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    // The pose error is removed through velocity biases, within the force and torque limits; a
    // direct position correction would bypass those limits.
    bool SolvePositions(const SolverState2D&) override { return true; }

    // Each wakes both bodies only when the value changes.
    void SetTargetOffset(const Vector2f& offset);
    void SetTargetAngle(float angle);
    const Vector2f& TargetOffset() const { return targetOffset; }
    float TargetAngle() const { return targetAngle; }
    // This setter and the next two do not wake the bodies, unlike the target setters.
    void SetForceLimit(float value) { forceLimit = value; }
    void SetTorqueLimit(float value) { torqueLimit = value; }
    void SetCorrection(float value) { correction = value; }

    Vector2f targetOffset;
    float targetAngle;
    Vector2f linearImpulse;
    float angularImpulse = 0.0f;
    float forceLimit;
    float torqueLimit;
    float correction;
    JointBodyValues2D a;
    JointBodyValues2D b;
    Vector2f rA;
    Vector2f rB;
    // The raw pose error from PrepareSolve. SolveVelocities scales it by correction and inverseDt,
    // so it stays constant over the iterations of a step.
    Vector2f linearError;
    float angularError = 0.0f;
    SolverMatrix2x2 linearMass;
    float angularMass = 0.0f;
};
