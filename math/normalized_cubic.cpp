/*
 * Solves a monic cubic by shifting away its square term, then picking a closed form by the sign of
 * the discriminant: cube roots for one real root, cosines for three.
 */
#include "math/normalized_cubic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

int32_t SolveNormalizedCubic(float p, float q, float r, float& root0, float& root1, float& root2)
{
    // Depressed form y^3 + P y + Q = 0 with x = y - p / 3.
    const double a = p;
    const double shift = a / 3.0;
    const double depressedP = double(q) - a * a / 3.0;
    const double depressedQ = 2.0 * a * a * a / 27.0 - a * double(q) / 3.0 + double(r);
    const double halfQ = depressedQ / 2.0;
    const double thirdP = depressedP / 3.0;
    const double discriminant = halfQ * halfQ + thirdP * thirdP * thirdP;

    // Only root0 is written here; root1 and root2 keep the caller's values.
    if (discriminant > 0.0) {
        const double s = std::sqrt(discriminant);
        root0 = float(std::cbrt(-halfQ + s) + std::cbrt(-halfQ - s) - shift);
        return 1;
    }
    // With the discriminant not positive, a zero P forces Q to zero too, a triple root. Leaving
    // here also keeps m, a divisor below, from being zero.
    if (depressedP == 0.0) {
        const float triple = float(std::cbrt(-depressedQ) - shift);
        root0 = root1 = root2 = triple;
        return 3;
    }
    const double m = 2.0 * std::sqrt(-thirdP);
    // Rounding near a repeated root can push the quotient just past 1, where acos would give NaN.
    const double cosine = std::clamp(3.0 * depressedQ / (depressedP * m), -1.0, 1.0);
    const double theta = std::acos(cosine) / 3.0;
    constexpr double third = 2.0 * std::numbers::pi / 3.0;
    // For x^3 - 6x^2 + 11x - 6, shift is -2, P is -1 and Q is 0, so theta is pi / 6 and the roots
    // are 3, 2, 1.
    double roots[3] = {m * std::cos(theta) - shift, m * std::cos(theta - third) - shift,
                       m * std::cos(theta - 2.0 * third) - shift};
    std::sort(roots, roots + 3, [](double x, double y) { return x > y; });
    root0 = float(roots[0]);
    root1 = float(roots[1]);
    root2 = float(roots[2]);
    return 3;
}
