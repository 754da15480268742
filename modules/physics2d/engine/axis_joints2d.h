/*
 * Declares four joints, each as a spec struct filled in first and a final class built from it. All
 * four classes override the same three solver steps, PrepareSolve, SolveVelocities and
 * SolvePositions, which take a shared SolverState2D. Between calls a joint keeps its accumulated
 * impulses, and the reaction and drive getters turn these into forces and torques by multiplying
 * with the inverse of the time step. The layout of those impulses differs from joint to joint, so
 * code that reads them must know which class it has.
 */
#pragma once
// The joints that combine a point or line constraint with angular behaviour: pivot (shared
// anchor, optional angle range and drive), track (B slides along an axis of A without
// turning, optional range and drive), suspension (B's anchor stays on an axis of A, with a
// spring along it and a rotational drive; also the axis lock of the components) and glue
// (locks relative position and angle, optionally soft in rotation).

#include "modules/physics2d/engine/joint_constraint2d.h"
#include "modules/physics2d/engine/solver_matrix2d.h"

// Range and drive start switched off with their numbers at zero, so a caller who wants either one
// sets the switch as well as the values.
struct PivotSpec2D : JointSpec2D {
    PivotSpec2D() : JointSpec2D(JointKind2D::Pivot) {}
    Vector2f anchorA;
    Vector2f anchorB;
    float restAngle = 0.0f;
    bool limitOn = false;
    float minAngle = 0.0f;
    float maxAngle = 0.0f;
    bool driveOn = false;
    float driveSpeed = 0.0f;
    float driveTorqueLimit = 0.0f;
};

class PivotJoint2D final : public JointConstraint2D {
public:
    explicit PivotJoint2D(const PivotSpec2D& setup);
    // Impulse divided by the step length gives the average force: with an inverseDt of 60, an
    // impulse.x of 0.5 reads as a force of 30.
    Vector2f ReactionForce(float inverseDt) const override { return {inverseDt * impulse.x, inverseDt * impulse.y}; }
    // Leaves out the drive, whose share is kept in driveImpulse and read through DriveTorque; the
    // total torque is the sum of the two.
    float ReactionTorque(float inverseDt) const override { return inverseDt * impulse.z; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    bool SolvePositions(const SolverState2D& state) override;

    void SetDriveOn(bool flag);
    void SetDriveSpeed(float speed);
    void SetDriveTorqueLimit(float torque);
    float DriveTorque(float inverseDt) const { return inverseDt * driveImpulse; }
    // Each does nothing when unchanged; a change clears the range impulse.
    void SetLimitOn(bool flag);
    void SetRange(float lower, float upper);
    float CurrentAngle() const;
    float CurrentSpeed() const;

    Vector2f anchorA;
    Vector2f anchorB;
    // x and y hold the linear part at the anchor and z the angular part, as the reaction getters
    // read them.
    Vector3f impulse;
    float driveImpulse = 0.0f;
    // Members without an initializer here, such as this one, rely on the constructor to copy them
    // from the spec; a new one needs either an initializer or a line there.
    bool driveOn;
    float driveTorqueLimit;
    float driveSpeed;
    bool limitOn;
    float restAngle;
    float minAngle;
    float maxAngle;
    JointBodyValues2D a;
    JointBodyValues2D b;
    Vector2f rA;
    Vector2f rB;
    SolverMatrix3x3 mass;
    float driveMass = 0.0f;
    LimitState2D limitState = LimitState2D::Inactive;
};

struct TrackSpec2D : JointSpec2D {
    TrackSpec2D() : JointSpec2D(JointKind2D::Track) {}
    Vector2f anchorA;
    Vector2f anchorB;
    Vector2f axisA{1.0f, 0.0f};
    float restAngle = 0.0f;
    bool limitOn = false;
    float minPosition = 0.0f;
    float maxPosition = 0.0f;
    bool driveOn = false;
    float driveForceLimit = 0.0f;
    float driveSpeed = 0.0f;
};

class TrackJoint2D final : public JointConstraint2D {
public:
    explicit TrackJoint2D(const TrackSpec2D& setup);
    Vector2f ReactionForce(float inverseDt) const override
    {
        // The range part (z) and the drive act along the same axis, so they are added before
        // scaling. With axis (1, 0), perp (0, 1), impulse.x 0.5, impulse.z 0.25, driveImpulse 0.25
        // and inverseDt 60 the force is (30, 30).
        return inverseDt * (impulse.x * perp + (driveImpulse + impulse.z) * axis);
    }
    float ReactionTorque(float inverseDt) const override { return inverseDt * impulse.y; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    bool SolvePositions(const SolverState2D& state) override;

    void SetLimitOn(bool flag);
    void SetRange(float lower, float upper);
    void SetDriveOn(bool flag);
    void SetDriveSpeed(float speed);
    void SetDriveForceLimit(float force);
    float DriveForce(float inverseDt) const { return inverseDt * driveImpulse; }
    float CurrentSpeed() const;

    Vector2f anchorA;
    Vector2f anchorB;
    Vector2f axisA;
    Vector2f perpA;
    float restAngle;
    // Not the layout of the pivot: x acts along perp, y is the angular part and z acts along axis.
    Vector3f impulse;
    float driveImpulse = 0.0f;
    float minPosition;
    float maxPosition;
    float driveForceLimit;
    float driveSpeed;
    bool limitOn;
    bool driveOn;
    LimitState2D limitState = LimitState2D::Inactive;
    JointBodyValues2D a;
    JointBodyValues2D b;
    // ReactionForce is built on axis and perp, not on axisA and perpA, so its result means
    // something only once these two are filled.
    Vector2f axis;
    Vector2f perp;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    SolverMatrix3x3 K;
    float driveMass = 0.0f;
};

struct SuspensionSpec2D : JointSpec2D {
    SuspensionSpec2D() : JointSpec2D(JointKind2D::Suspension) {}
    // The two bodies, the world anchor in each body's frame and the world axis in A's frame
    // (rotation only). The other fields keep their values.
    void FromAnchorAndAxis(Body2D* a, Body2D* b, const Vector2f& anchor, const Vector2f& axis);

    Vector2f anchorA;
    Vector2f anchorB;
    Vector2f axisA{1.0f, 0.0f};  // used as given
    bool driveOn = false;
    float driveTorqueLimit = 0.0f;
    float driveSpeed = 0.0f;
    float frequency = 0.0f;
    float springDamping = 0.0f;
};

class SuspensionJoint2D final : public JointConstraint2D {
public:
    explicit SuspensionJoint2D(const SuspensionSpec2D& setup);
    // The constraint acts along ay and the spring along ax. With ax (1, 0), ay (0, 1), impulse 2,
    // springImpulse 0.5 and inverseDt 60 the force is (30, 120).
    Vector2f ReactionForce(float inverseDt) const override { return inverseDt * (impulse * ay + springImpulse * ax); }
    // The drive is the sole source of torque here, so this equals DriveTorque, unlike in the
    // pivot, where the two are separate.
    float ReactionTorque(float inverseDt) const override { return inverseDt * driveImpulse; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    bool SolvePositions(const SolverState2D& state) override;

    void SetDriveOn(bool flag);
    void SetDriveSpeed(float speed);
    void SetDriveTorqueLimit(float torque);
    float DriveTorque(float inverseDt) const { return inverseDt * driveImpulse; }
    float CurrentTranslation() const;
    float CurrentSpeed() const;

    float frequency;
    float springDamping;
    Vector2f anchorA;
    Vector2f anchorB;
    Vector2f axisA;
    Vector2f perpA;
    // Each row has its own scalar impulse and scalar mass, where the other three joints hold a 3x3
    // matrix for coupled rows.
    float impulse = 0.0f;
    float driveImpulse = 0.0f;
    float springImpulse = 0.0f;
    float driveTorqueLimit;
    float driveSpeed;
    bool driveOn;
    JointBodyValues2D a;
    JointBodyValues2D b;
    Vector2f ax;
    Vector2f ay;
    float leverAx = 0.0f;
    float leverBx = 0.0f;
    float leverAy = 0.0f;
    float leverBy = 0.0f;
    float mass = 0.0f;
    float driveMass = 0.0f;
    float springMass = 0.0f;
    float bias = 0.0f;
    float gamma = 0.0f;
};

struct GlueSpec2D : JointSpec2D {
    GlueSpec2D() : JointSpec2D(JointKind2D::Glue) {}
    Vector2f anchorA;
    Vector2f anchorB;
    float restAngle = 0.0f;
    float frequency = 0.0f;  // 0: rigid
    float springDamping = 0.0f;
};

// Uses the same impulse layout as the pivot, but with no range or drive, so z is the whole torque
// between the bodies.
class GlueJoint2D final : public JointConstraint2D {
public:
    explicit GlueJoint2D(const GlueSpec2D& setup);
    Vector2f ReactionForce(float inverseDt) const override { return {inverseDt * impulse.x, inverseDt * impulse.y}; }
    float ReactionTorque(float inverseDt) const override { return inverseDt * impulse.z; }
    void PrepareSolve(const SolverState2D& state) override;
    void SolveVelocities(const SolverState2D& state) override;
    bool SolvePositions(const SolverState2D& state) override;

    float frequency;
    float springDamping;
    float bias = 0.0f;
    Vector2f anchorA;
    Vector2f anchorB;
    float restAngle;
    float gamma = 0.0f;
    Vector3f impulse;
    JointBodyValues2D a;
    JointBodyValues2D b;
    Vector2f rA;
    Vector2f rB;
    SolverMatrix3x3 mass;
};
