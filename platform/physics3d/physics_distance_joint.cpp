// Distance joints: one constraint row along the line between the two anchors, acting only while
// the distance lies outside the allowed range (beyond the tolerance).

#include <algorithm>
#include <cmath>

#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// Anchors closer than this give no direction of their own: the first frame's x axis serves.
constexpr float ShortestLine = 1e-6f;
constexpr float LargestImpulse = 1e30f;

// NaN becomes the lower bound.
float Clamp(float value, float low, float high)
{
    return value >= low ? (value <= high ? value : high) : low;
}

class DistanceConstraint final : public btTypedConstraint {
public:
    DistanceConstraint(const Joint& owner, btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                       const btTransform& frameB)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), joint(owner), frameInA(frameA), frameInB(frameB)
    {
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = side != 0 ? 1 : 0;
        info->nub = side != 0 ? 5 : 6;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        if (side == 0)
            return;
        const btVector3 ra = pivotA - m_rbA.getCenterOfMassPosition();
        const btVector3 rb = pivotB - m_rbB.getCenterOfMassPosition();
        const btVector3 angularA = ra.cross(direction);
        const btVector3 angularB = rb.cross(direction);
        for (int k = 0; k < 3; ++k) {
            info->m_J1linearAxis[k] = direction[k];
            info->m_J1angularAxis[k] = angularA[k];
            info->m_J2linearAxis[k] = -direction[k];
            info->m_J2angularAxis[k] = -angularB[k];
        }
        // A positive impulse pulls the anchors together: a joint stretched too far may only
        // pull, one pressed too short only push.
        const DistanceSettings& settings = joint.distance;
        if ((settings.flags & DistanceSpringEnabled) != 0) {
            const btVector3 velocityA = m_rbA.getVelocityInLocalPoint(ra);
            const btVector3 velocityB = m_rbB.getVelocityInLocalPoint(rb);
            const float stretchRate = direction.dot(velocityB - velocityA);
            const float stiffness = Clamp(settings.stiffness, 0.0f, LargestImpulse);
            const float damping = Clamp(settings.damping, 0.0f, LargestImpulse);
            float impulse = Clamp((stiffness * error + damping * stretchRate) / info->fps, -LargestImpulse,
                                  LargestImpulse);
            impulse = side > 0 ? std::max(impulse, 0.0f) : std::min(impulse, 0.0f);
            info->m_lowerLimit[0] = impulse;
            info->m_upperLimit[0] = impulse;
            info->m_constraintError[0] = 0.0f;
            return;
        }
        info->m_constraintError[0] = info->fps * info->erp * error;
        info->m_lowerLimit[0] = side > 0 ? 0.0f : -SIMD_INFINITY;
        info->m_upperLimit[0] = side > 0 ? SIMD_INFINITY : 0.0f;
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

private:
    // Where the anchors are now, and which side of the range the distance lies on.
    void Measure()
    {
        const btTransform worldA = m_rbA.getCenterOfMassTransform() * frameInA;
        const btTransform worldB = m_rbB.getCenterOfMassTransform() * frameInB;
        pivotA = worldA.getOrigin();
        pivotB = worldB.getOrigin();
        const btVector3 line = pivotB - pivotA;
        const float length = line.length();
        direction = length > ShortestLine ? line / length : worldA.getBasis().getColumn(0);
        const DistanceSettings& settings = joint.distance;
        const float tolerance = Clamp(settings.tolerance, 0.0f, LargestImpulse);
        side = 0;
        error = 0.0f;
        if ((settings.flags & DistanceMaxEnabled) != 0 && length > settings.maxDistance + tolerance) {
            side = 1;
            error = length - settings.maxDistance;
        } else if ((settings.flags & DistanceMinEnabled) != 0 && length < settings.minDistance - tolerance) {
            side = -1;
            error = length - settings.minDistance;
        }
        if (!std::isfinite(error)) {
            side = 0;
            error = 0.0f;
        }
    }

    const Joint& joint;
    btTransform frameInA;
    btTransform frameInB;
    btVector3 pivotA{0, 0, 0};
    btVector3 pivotB{0, 0, 0};
    btVector3 direction{1, 0, 0};
    float error = 0.0f;
    int side = 0;
};

}  // namespace

btTypedConstraint* MakeDistanceConstraint(Joint& joint, btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                          const btTransform& frameB)
{
    return new DistanceConstraint(joint, a, b, frameA, frameB);
}

void SetDistanceSettings(Joint* joint, const DistanceSettings& settings)
{
    // The constraint reads the settings at every step.
    joint->distance = settings;
}

DistanceSettings GetDistanceSettings(const Joint* joint) { return joint->distance; }

}  // namespace PhysicsSdk
