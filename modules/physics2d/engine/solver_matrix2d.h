#pragma once
// The small matrices of the joint and contact solvers, stored by columns. Every solve and
// inverse replaces a zero determinant by 0, so a singular matrix yields zeros, never a
// division by zero.

#include "modules/physics2d/engine/physics2d_types.h"

struct SolverMatrix2x2 {
    Vector2f col1;
    Vector2f col2;

    SolverMatrix2x2 Inverse() const;
    Vector2f Solve(const Vector2f& b) const;
};

struct SolverMatrix3x3 {
    Vector3f col1;
    Vector3f col2;
    Vector3f col3;

    Vector3f Solve3(const Vector3f& b) const;
    // Reads only the upper-left 2×2 block.
    Vector2f Solve2(const Vector2f& b) const;
    // The inverse of the upper-left 2×2 block in out's upper-left; out's other five are 0.
    void Inverse2(SolverMatrix3x3& out) const;
    // For a symmetric matrix: its inverse. Cofactors come from the upper triangle only, the
    // determinant from all nine entries.
    void SymmetricInverse3(SolverMatrix3x3& out) const;
};
