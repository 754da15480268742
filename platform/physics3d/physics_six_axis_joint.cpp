// Six-axis joints over Bullet's generic 6DOF spring constraint: motions and limits per degree of
// freedom, and the drives as Bullet's springs and motors.

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

constexpr float Pi = 3.14159265f;
// Bullet's order x, y, z measures the y angle only within a quarter turn.
constexpr float LargestYAngle = 0.5f * Pi - 0.01f;
// Lengths, forces and speeds beyond this would overflow Bullet's impulse arithmetic.
constexpr float LargestValue = 1e30f;

// NaN becomes the lower bound.
float Clamp(float value, float low, float high)
{
    // Any comparison with NaN is false, so the first test sends it to low: a NaN stiffness becomes
    // 0 and switches no spring on.
    return value >= low ? (value <= high ? value : high) : low;
}

// Indices 0 to 2 are the linear axes and 3 to 5 the angular ones, in the order x, y, z.
void SetAxisLimit(btGeneric6DofSpring2Constraint& c, int index, SixAxisMotion motion, float lower, float upper)
{
    switch (motion) {
    case SixAxisMotion::Locked: c.setLimit(index, 0.0f, 0.0f); return;
    case SixAxisMotion::Limited: c.setLimit(index, lower, upper); return;
    case SixAxisMotion::Free: break;
    }
    // Bullet leaves an axis free whose lower limit lies above its upper one.
    c.setLimit(index, 1.0f, -1.0f);
}

// Stiffness and damping become a spring towards target, and a wanted velocity becomes a motor. A
// part that is switched off keeps its former numbers in the constraint, where they have no effect
// until it is enabled again.
void ApplyDrive(btGeneric6DofSpring2Constraint& c, int index, const DriveSettings& drive, float target, float velocity)
{
    const float stiffness = Clamp(drive.stiffness, 0.0f, LargestValue);
    const float damping = Clamp(drive.damping, 0.0f, LargestValue);
    // Damping alone is enough for a spring, which then resists motion without pulling towards the
    // target.
    const bool spring = stiffness > 0.0f || damping > 0.0f;
    c.enableSpring(index, spring);
    if (spring) {
        c.setStiffness(index, stiffness);
        c.setDamping(index, damping);
        c.setEquilibriumPoint(index, Clamp(target, -LargestValue, LargestValue));
    }
    const float speed = Clamp(velocity, -LargestValue, LargestValue);
    // The motor needs both damping and a speed: damping 5 with speed 0 gives just the damped
    // spring, with speed 2 the motor runs as well.
    const bool motor = damping > 0.0f && speed != 0.0f;
    c.enableMotor(index, motor);
    if (motor) {
        c.setTargetVelocity(index, speed);
        c.setMaxMotorForce(index, Clamp(drive.forceLimit, 0.0f, LargestValue));
    }
}

// The same test that ApplyDrive makes after clamping, so a drive counts here exactly when it would
// switch a spring on.
bool Drives(const DriveSettings& drive) { return drive.stiffness > 0.0f || drive.damping > 0.0f; }

// The target rotation as angles about x, y and z in Bullet's order.
btVector3 TargetAngles(const Quat& q)
{
    btQuaternion rotation(q.x, q.y, q.z, q.w);
    const btScalar length = rotation.length();
    // Written as a negation so that a NaN length is caught too. A zero or broken quaternion means
    // no rotation, which also avoids dividing by a length near zero.
    if (!(length > 1e-6f) || !std::isfinite(length))
        return btVector3(0, 0, 0);
    rotation /= length;
    btVector3 angles;
    // The angle order must match the RO_XYZ given to the constraint, otherwise the spring targets
    // would describe another rotation.
    btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(rotation), angles);
    return angles;
}

float Component(const Vec3& v, int index) { return index == 0 ? v.x : index == 1 ? v.y : v.z; }

}  // namespace

// The caller owns the new constraint. ApplySixAxis casts to this very type, so the two must change
// together.
btTypedConstraint* MakeSixAxisConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                         const btTransform& frameB)
{
    return new btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ);
}

// Writes the joint's whole stored state into the constraint. The setters store their value and
// call this, so they may come in any order, and before the constraint exists they just store.
void ApplySixAxis(Joint& joint)
{
    if (joint.kind != JointKind::SixAxis || joint.constraint == nullptr)
        return;
    auto& c = *static_cast<btGeneric6DofSpring2Constraint*>(joint.constraint);
    // A limit of 0.5 allows -0.5 to 0.5 on a limited axis. A negative or NaN limit becomes 0,
    // which holds the axis as a locked one.
    const float linear = Clamp(joint.linearLimit.value, 0.0f, LargestValue);
    for (int i = 0; i < 3; ++i) {
        SetAxisLimit(c, i, joint.motions[i], -linear, linear);
        c.setBounce(i, Clamp(joint.linearLimit.restitution, 0.0f, 1.0f));
    }
    const float lower = Clamp(joint.twistLimit.lower, -Pi, Pi);
    const float upper = Clamp(joint.twistLimit.upper, -Pi, Pi);
    // Limits given the wrong way round are put in order, because a lower limit above the upper one
    // would free the axis.
    SetAxisLimit(c, 3, joint.motions[int(SixAxisDof::Twist)], std::min(lower, upper), std::max(lower, upper));
    c.setBounce(3, Clamp(joint.twistLimit.restitution, 0.0f, 1.0f));
    // The swing about y stops at about 1.561 radians, so a limit of 1.6 is cut to that, while z
    // may reach a half turn.
    const float y = Clamp(joint.swingLimit.yAngle, 0.0f, LargestYAngle);
    const float z = Clamp(joint.swingLimit.zAngle, 0.0f, Pi);
    SetAxisLimit(c, 4, joint.motions[int(SixAxisDof::Swing1)], -y, y);
    SetAxisLimit(c, 5, joint.motions[int(SixAxisDof::Swing2)], -z, z);
    c.setBounce(4, Clamp(joint.swingLimit.restitution, 0.0f, 1.0f));
    c.setBounce(5, Clamp(joint.swingLimit.restitution, 0.0f, 1.0f));

    // The first three drives share their index with the linear axes x, y and z.
    for (int i = 0; i < 3; ++i)
        ApplyDrive(c, i, joint.drives[i], Component(joint.drivePose.p, i), Component(joint.driveLinearVelocity, i));
    const DriveSettings& slerp = joint.drives[int(SixAxisDrive::Slerp)];
    // An active slerp drive takes over all three angular axes, and the twist and swing drives are
    // then ignored. Otherwise twist drives x, and swing drives both y and z.
    const bool slerpDrives = Drives(slerp);
    const btVector3 angles = TargetAngles(joint.drivePose.q);
    for (int i = 0; i < 3; ++i) {
        const DriveSettings& drive = slerpDrives ? slerp
                                     : i == 0    ? joint.drives[int(SixAxisDrive::Twist)]
                                                 : joint.drives[int(SixAxisDrive::Swing)];
        // Angular axes start at index 3 in the constraint, but at 0 in the target angles and
        // velocity.
        ApplyDrive(c, 3 + i, drive, angles[i], Component(joint.driveAngularVelocity, i));
    }
}

void SetSixAxisMotion(Joint* joint, SixAxisDof dof, SixAxisMotion motion)
{
    const int index = int(dof);
    // A value outside the enumeration is ignored, which keeps the write inside the motions array.
    if (index < 0 || index >= SixAxisDofCount)
        return;
    joint->motions[index] = motion;
    ApplySixAxis(*joint);
}

SixAxisMotion GetSixAxisMotion(const Joint* joint, SixAxisDof dof)
{
    const int index = int(dof);
    // An unknown degree of freedom reads as locked.
    return index >= 0 && index < SixAxisDofCount ? joint->motions[index] : SixAxisMotion::Locked;
}

void SetSixAxisLinearLimit(Joint* joint, const LinearLimit& limit)
{
    joint->linearLimit = limit;
    ApplySixAxis(*joint);
}

LinearLimit GetSixAxisLinearLimit(const Joint* joint) { return joint->linearLimit; }

void SetSixAxisTwistLimit(Joint* joint, const AngularLimitPair& limit)
{
    joint->twistLimit = limit;
    ApplySixAxis(*joint);
}

AngularLimitPair GetSixAxisTwistLimit(const Joint* joint) { return joint->twistLimit; }

void SetSixAxisSwingLimit(Joint* joint, const LimitCone& limit)
{
    joint->swingLimit = limit;
    ApplySixAxis(*joint);
}

LimitCone GetSixAxisSwingLimit(const Joint* joint) { return joint->swingLimit; }

void SetSixAxisDrive(Joint* joint, SixAxisDrive drive, const DriveSettings& settings)
{
    const int index = int(drive);
    if (index < 0 || index >= SixAxisDofCount)
        return;
    joint->drives[index] = settings;
    ApplySixAxis(*joint);
}

DriveSettings GetSixAxisDrive(const Joint* joint, SixAxisDrive drive)
{
    const int index = int(drive);
    return index >= 0 && index < SixAxisDofCount ? joint->drives[index] : DriveSettings{};
}

void SetSixAxisDrivePose(Joint* joint, const Pose& pose)
{
    joint->drivePose = pose;
    ApplySixAxis(*joint);
}

Pose GetSixAxisDrivePose(const Joint* joint) { return joint->drivePose; }

// Both velocities are replaced together. A component moves its axis just where the drive of that
// axis has damping, since ApplyDrive runs no motor without it.
void SetSixAxisDriveVelocity(Joint* joint, const Vec3& linear, const Vec3& angular)
{
    joint->driveLinearVelocity = linear;
    joint->driveAngularVelocity = angular;
    ApplySixAxis(*joint);
}

void GetSixAxisDriveVelocity(const Joint* joint, Vec3& linear, Vec3& angular)
{
    linear = joint->driveLinearVelocity;
    angular = joint->driveAngularVelocity;
}

// Stored on the joint alone; the constraint is not rewritten.
void SetProjectionTolerances(Joint* joint, float linear, float angular)
{
    joint->projectionLinear = linear;
    joint->projectionAngular = angular;
}

void GetProjectionTolerances(const Joint* joint, float& linear, float& angular)
{
    linear = joint->projectionLinear;
    angular = joint->projectionAngular;
}

}  // namespace PhysicsSdk
