#include "modules/particles/cubic_real_roots.h"

#include <cmath>

#include "math/normalized_cubic.h"

namespace {
// Below these the leading coefficient counts as zero: the cubic's in double precision, as
// its division by a is what amplifies error; the quadratic's and linear's in float.
constexpr double CubicLeadingTolerance = 1e-9;
constexpr float LowerLeadingTolerance = 1e-7f;

int32_t SolveQuadratic(float* roots, float b, float c, float d)
{
    if (std::fabs(b) < LowerLeadingTolerance) {
        if (std::fabs(c) > LowerLeadingTolerance) {
            roots[0] = -d / c;
            return 1;
        }
        return 0;
    }
    const float discriminant = c * c - 4.0f * b * d;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    roots[0] = (root - c) / (2.0f * b);
    roots[1] = (-root - c) / (2.0f * b);
    return 2;
}
}  // namespace

int32_t SolveCubicRealRoots(float roots[3], float a, float b, float c, float d)
{
    if (std::fabs(double(a)) < CubicLeadingTolerance)
        return SolveQuadratic(roots, b, c, d);
    float root0 = 0.0f;
    float root1 = 0.0f;
    float root2 = 0.0f;
    SolveNormalizedCubic(b / a, c / a, d / a, root0, root1, root2);
    const float r = root0;
    roots[0] = r;
    const float linear = r * a + b;
    return 1 + SolveQuadratic(roots + 1, a, linear, r * linear + c);
}
