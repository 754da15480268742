#pragma once
// The small solvers of the probe search's outer cells, which other code shares: the real roots
// of a monic cubic and of a quadratic, and a triangle's barycentric coordinates. The walk
// itself is LightProbeMesh::FindTetrahedron (light_probe_mesh.h).

#include <cstdint>

#include "math/vector3.h"

// Below it a leading coefficient counts as zero (both solvers and the quadratic outer cells).
inline constexpr float ProbeSolverEpsilon = 1e-6f;

// The real roots of x^3 + a x^2 + b x + c = 0 by Cardano's method: 1 (only r0 written) or 3.
int32_t SolveCubic(double a, double b, double c, double& r0, double& r1, double& r2);
// The roots of a x^2 + b x + c = 0: 0 (nothing written), 1 (x0) or 2.
int32_t SolveQuadratic(float a, float b, float c, float& x0, float& x1);

struct TriangleWeights {
    float w0 = 0.0f;
    float w1 = 0.0f;
    float w2 = 0.0f;
};
// The weights of point against the triangle, projected on the coordinate plane where the
// triangle is largest. A degenerate triangle gives non-finite weights.
TriangleWeights TriangleBarycentric(const Vector3f& q0, const Vector3f& q1, const Vector3f& q2, const Vector3f& point);
