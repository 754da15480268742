/*
 * Converts a joint's rotation into three limit-scaled angles and back. RotationToDof strips the
 * joint's pre and post rotations, extracts an angle per axis and divides it by its limit;
 * DofToRotation undoes those steps in reverse order. The type branches, the signs and the divide
 * flag of ByLimit mirror each other in the two functions, so a change to one side alone breaks the
 * round trip.
 */
#pragma once
// JointAxes::RotationToDof and DofToRotation in plain scalar code with the library's
// trigonometry (std::atan and std::tan for the half-angle types; std::atan2, std::asin,
// std::sin and std::cos for the Euler type), written independently of the four-lane kernels:
// the reference of their accuracy test and the baseline of their benchmark.

#include <algorithm>
#include <cmath>

#include "modules/animation/runtime/joint_axes.h"
#include "tests/modules/animation/runtime/rotation_test_support.h"

namespace ScalarJointAxes {

using BlobFields::Float4Slot;
using RotationTest::Conj;
using RotationTest::Product;

inline Float4Slot Normalised(const Float4Slot& q) { return RotationTest::Unit(q.x, q.y, q.z, q.w); }

inline float ByLimit(float v, float low, float high, bool divide)
{
    if (v < 0.0f)
        return low < 0.0f ? (divide ? v / -low : v * -low) : (low > 0.0f ? v : 0.0f);
    return high > 0.0f ? (divide ? v / high : v * high) : (high < 0.0f ? v : 0.0f);
}

inline Float4Slot RotationToDof(const Float4Slot& rotation, const JointAxes& axes)
{
    const Float4Slot qa = Normalised(Product(Product(Conj(axes.preRotation), rotation), axes.postRotation));
    const float lows[3] = {axes.limit.limitMin.x, axes.limit.limitMin.y, axes.limit.limitMin.z};
    const float highs[3] = {axes.limit.limitMax.x, axes.limit.limitMax.y, axes.limit.limitMax.z};
    float angles[3];
    if (axes.type == 3) {
        angles[0] = std::atan2(2.0f * (qa.w * qa.x + qa.y * qa.z), 1.0f - 2.0f * (qa.x * qa.x + qa.y * qa.y));
        // Rounding can push the sine just past 1, where std::asin would return NaN.
        angles[1] = std::asin(std::clamp(2.0f * (qa.w * qa.y - qa.x * qa.z), -1.0f, 1.0f));
        angles[2] = std::atan2(2.0f * (qa.w * qa.z + qa.x * qa.y), 1.0f - 2.0f * (qa.y * qa.y + qa.z * qa.z));
    } else {
        // Dividing by w gives q and -q the same t; the epsilon keeps the quotient finite near a
        // half turn.
        const float w = std::fabs(qa.w) < JointAxesConstants::DofWEpsilon ? JointAxesConstants::DofWEpsilon : qa.w;
        float t[3] = {qa.x / w, qa.y / w, qa.z / w};
        const float d = 1.0f + t[0] * t[0];
        if (axes.type == 1) {
            // Undoes the x coupling that DofToRotation adds for type 1. There t = (1, 0.5, 0.25)
            // becomes (1, 0.75, -0.25); here d = 2, so y = (0.75 + 0.25) / 2 = 0.5 and z = (-0.25
            // + 0.75) / 2 = 0.25. Both are computed before t changes, because each reads the old
            // t[1] and t[2].
            const float y = (t[1] - t[0] * t[2]) / d, z = (t[2] + t[0] * t[1]) / d;
            t[1] = y;
            t[2] = z;
        } else if (axes.type == 2) {
            const float y = (t[1] + t[0] * t[2]) / d, z = (t[2] - t[0] * t[1]) / d;
            t[1] = y;
            t[2] = z;
        }
        const float signs[3] = {axes.sign.x, axes.sign.y, axes.sign.z};
        for (int i = 0; i < 3; ++i)
            angles[i] = 2.0f * std::atan(signs[i] < 0.0f ? -t[i] : t[i]);
    }
    return Float4Slot{ByLimit(angles[0], lows[0], highs[0], true), ByLimit(angles[1], lows[1], highs[1], true),
                      ByLimit(angles[2], lows[2], highs[2], true), 0.0f};
}

inline Float4Slot DofToRotation(const Float4Slot& dof, const JointAxes& axes)
{
    const float values[3] = {dof.x, dof.y, dof.z};
    const float signs[3] = {axes.sign.x, axes.sign.y, axes.sign.z};
    const float lows[3] = {axes.limit.limitMin.x, axes.limit.limitMin.y, axes.limit.limitMin.z};
    const float highs[3] = {axes.limit.limitMax.x, axes.limit.limitMax.y, axes.limit.limitMax.z};
    Float4Slot q;
    if (axes.type == 3) {
        float s[3], c[3];
        for (int i = 0; i < 3; ++i) {
            const float h = 0.5f * ByLimit(values[i], lows[i], highs[i], false);
            s[i] = std::sin(h);
            c[i] = std::cos(h);
        }
        // The x turn applies first, then y, then z, which is the order the type 3 formulas in
        // RotationToDof take apart.
        q = Product(Product(Float4Slot{0, 0, s[2], c[2]}, Float4Slot{0, s[1], 0, c[1]}), Float4Slot{s[0], 0, 0, c[0]});
    } else {
        float t[3];
        for (int i = 0; i < 3; ++i) {
            const float h = std::tan(0.5f * ByLimit(values[i], lows[i], highs[i], false));
            t[i] = signs[i] < 0.0f ? -h : h;
        }
        q = Float4Slot{t[0], t[1], t[2], 1.0f};
        if (axes.type == 1)
            q = Float4Slot{t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f};
        else if (axes.type == 2)
            q = Float4Slot{t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0f};
        q = Normalised(q);
    }
    return Normalised(Product(Product(axes.preRotation, q), Conj(axes.postRotation)));
}

}  // namespace ScalarJointAxes
