#pragma once
// Small helpers shared by the joint kinds' solver code.

#include "modules/physics2d/engine/joint_constraint2d.h"
#include "modules/physics2d/engine/solver_matrix2d.h"

inline Vector2f JointLever2D(float angle, const Vector2f& anchor, const Vector2f& localCenter)
{
    return Rotation2D(angle).Apply(anchor - localCenter);
}

inline Vector2f Multiply2D(const SolverMatrix2x2& m, const Vector2f& v)
{
    return {m.col1.x * v.x + m.col2.x * v.y, m.col1.y * v.x + m.col2.y * v.y};
}

// The point matrix of two lever arms: [[mA + mB + iA·rA.y² + iB·rB.y², −iA·rA.x·rA.y − iB·rB.x·rB.y], ...].
inline SolverMatrix2x2 PointMatrix2D(const JointBodyValues2D& a, const JointBodyValues2D& b, const Vector2f& rA,
                                     const Vector2f& rB)
{
    const float mA = a.invMass;
    const float mB = b.invMass;
    const float iA = a.invI;
    const float iB = b.invI;
    SolverMatrix2x2 k;
    k.col1.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    k.col2.x = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    k.col1.y = k.col2.x;
    k.col2.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    return k;
}

// The point matrix with the angle row and column.
inline SolverMatrix3x3 PointAngleMatrix2D(const JointBodyValues2D& a, const JointBodyValues2D& b, const Vector2f& rA,
                                          const Vector2f& rB)
{
    const SolverMatrix2x2 point = PointMatrix2D(a, b, rA, rB);
    const float iA = a.invI;
    const float iB = b.invI;
    SolverMatrix3x3 k;
    k.col1 = {point.col1.x, point.col1.y, -iA * rA.y - iB * rB.y};
    k.col2 = {point.col2.x, point.col2.y, iA * rA.x + iB * rB.x};
    k.col3 = {k.col1.z, k.col2.z, iA + iB};
    return k;
}

inline Vector2f UpperSolve2D(const SolverMatrix3x3& k, const Vector2f& rhs)
{
    return k.Solve2(rhs);
}

// Applies P at the lever arms: A gets −P, B gets +P.
inline void ApplyPointImpulse2D(BodyVelocity2D& va, BodyVelocity2D& vb, const JointBodyValues2D& a,
                                const JointBodyValues2D& b, const Vector2f& rA, const Vector2f& rB, const Vector2f& P)
{
    va.v -= a.invMass * P;
    va.w -= a.invI * Cross2D(rA, P);
    vb.v += b.invMass * P;
    vb.w += b.invI * Cross2D(rB, P);
}

inline void ApplyPointCorrection2D(BodyPosition2D& pa, BodyPosition2D& pb, const JointBodyValues2D& a,
                                   const JointBodyValues2D& b, const Vector2f& rA, const Vector2f& rB,
                                   const Vector2f& P)
{
    pa.c -= a.invMass * P;
    pa.a -= a.invI * Cross2D(rA, P);
    pb.c += b.invMass * P;
    pb.a += b.invI * Cross2D(rB, P);
}

inline float InverseIfPositive2D(float value)
{
    return value > 0.0f ? 1.0f / value : 0.0f;
}

// Scales v to at most maxLength; a vector shorter than the epsilon is left as it is.
inline void ClampLength2D(Vector2f& v, float maxLength)
{
    if (LengthSquared2D(v) > maxLength * maxLength) {
        NormalizeInPlace2D(v);
        v *= maxLength;
    }
}
