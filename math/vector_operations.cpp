/*
 * Normalises vectors, builds perpendicular axes and steps a point towards a target, with a defined
 * answer where a length is too short to divide by. The two OrthoNormalize forms share
 * NormalizeFirstAxis and fall back on OrthoNormalVector when the second axis has no usable part of
 * its own.
 */
#include "math/vector_operations.h"

#include <cmath>

#include "math/math_constants.h"

Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength)
{
    float components[3] = {v.x, v.y, v.z};
    // Tiny components become exact zeros, so a vector made only of them reaches the zero test
    // below and answers +y with inverse length 0.
    for (float& component : components)
        if (std::fabs(component) <= Maths::VectorEpsilon)
            component = 0.0f;

    const float ax = std::fabs(components[0]);
    const float ay = std::fabs(components[1]);
    const float az = std::fabs(components[2]);
    int dominant = 2;
    if (ay > ax && ay >= az)
        dominant = 1;
    else if (ax >= ay && ax >= az)
        dominant = 0;

    const float dominantValue = components[dominant];
    if (dominantValue == 0.0f) {
        inverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    const int other1 = (dominant + 1) % 3;
    const int other2 = (dominant + 2) % 3;
    // Dividing by the largest component keeps the ratios within -1 to 1, so their squares cannot
    // overflow. For (3, 0, -4): m = 4, ratios 0.75 and 0, s = 0.8, giving (0.6, 0, -0.8) and
    // inverse length 0.2.
    const float m = std::fabs(dominantValue);
    const float r1 = components[other1] / m;
    const float r2 = components[other2] / m;
    const float s = 1.0f / std::sqrt(r1 * r1 + r2 * r2 + 1.0f);

    float result[3];
    result[other1] = s * r1;
    result[other2] = s * r2;
    result[dominant] = dominantValue < 0.0f ? -s : s;
    inverseLength = s / m;
    return Vector3f(result[0], result[1], result[2]);
}

// Expects a unit n. Two components are swapped with one negated, which makes the dot product with
// n zero; testing z picks a pair that is not close to zero. (1, 0, 0) gives (0, 1, 0).
Vector3f OrthoNormalVector(const Vector3f& n)
{
    if (std::fabs(n.z) > Maths::OrthoNormalAxisThreshold) {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

namespace {

// Step 1 of both Gram-Schmidt forms.
void NormalizeFirstAxis(Vector3f& a)
{
    const float length = Magnitude(a);
    if (length > Maths::VectorEpsilon)
        a /= length;
    else
        a = Vector3f(1.0f, 0.0f, 0.0f);
}

}  // namespace

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    NormalizeFirstAxis(a);
    // Removes the part of b along a, which is correct only because a already has unit length. a =
    // (2, 0, 0), b = (1, 1, 0) end as (1, 0, 0) and (0, 1, 0).
    b -= a * Dot(a, b);
    const float length = Magnitude(b);
    if (length >= Maths::VectorEpsilon)
        b /= length;
    else
        b = OrthoNormalVector(a);
}

void OrthoNormalize(Vector3f& a, Vector3f& b, Vector3f& c)
{
    NormalizeFirstAxis(a);
    b -= a * Dot(a, b);
    const float lengthB = Magnitude(b);
    if (lengthB > Maths::VectorEpsilon)
        b /= lengthB;
    else
        b = OrthoNormalVector(a);

    // Both projections are taken from c as it came in.
    const float alongA = Dot(c, a);
    const float alongB = Dot(c, b);
    c -= a * alongA + b * alongB;
    // A c with enough left keeps its own side, so the axes may be left- or right-handed; only the
    // fallback is always a x b.
    const float lengthC = Magnitude(c);
    if (lengthC > Maths::VectorEpsilon)
        c /= lengthC;
    else
        c = Cross(a, b);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta)
{
    const Vector3f delta = target - current;
    const float sqrDistance = SqrMagnitude(delta);
    // Answers target itself when it is within reach, so repeated steps arrive exactly and do not
    // overshoot.
    if (sqrDistance <= maxDelta * maxDelta)
        return target;
    const float distance = std::sqrt(sqrDistance);
    if (distance > Maths::VectorEpsilon)
        return current + delta / distance * maxDelta;
    return current;
}
