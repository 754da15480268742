/*
 * Both functions separate direction from length: a matrix turns the first vector's unit direction,
 * and the result is scaled by a length worked out on its own. The cosine between the inputs
 * selects the case: nearly parallel goes to a linear form, nearly opposite takes a substitute
 * axis, and the rest turn about the normalised cross product.
 */
#include "math/vector_rotation.h"

#include <cmath>

#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "math/vector_operations.h"

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta,
                       float maxMagnitudeDelta)
{
    const float currentLength = Magnitude(current);
    const float targetLength = Magnitude(target);
    if (currentLength <= Maths::VectorEpsilon || targetLength <= Maths::VectorEpsilon)
        return MoveTowards(current, target, maxMagnitudeDelta);

    const Vector3f currentDirection = current / currentLength;
    const Vector3f targetDirection = target / targetLength;
    const float d = Dot(currentDirection, targetDirection);
    // Nearly parallel directions have a cross product close to zero and so no usable axis. Leaving
    // here also keeps a cosine rounded slightly above 1 away from acos, which would give NaN.
    if (d > Maths::RotateTowardsParallelThreshold)
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f direction;
    if (d < Maths::RotateTowardsOppositeThreshold) {
        const Vector3f axis = OrthoNormalVector(currentDirection);
        direction = Matrix3x3::FromAxisAngle(axis, maxRadiansDelta).MultiplyVector(currentDirection);
    } else {
        const Vector3f axis = Normalize(Cross(currentDirection, targetDirection));
        // The cap stops the turn at the target: for directions pi/2 apart, a limit of 0.5 turns by
        // 0.5 and a limit of 2 turns by pi/2.
        const float angle = std::fmin(maxRadiansDelta, std::acos(d));
        direction = Matrix3x3::FromAxisAngle(axis, angle).MultiplyVector(currentDirection);
    }

    const float lengthDelta = targetLength - currentLength;
    const float newLength = lengthDelta > 0.0f ? currentLength + std::fmin(lengthDelta, maxMagnitudeDelta)
                                               : currentLength - std::fmin(-lengthDelta, maxMagnitudeDelta);
    return direction * newLength;
}

Vector3f SlerpVector(const Vector3f& a, const Vector3f& b, float t)
{
    const Vector3f linear = a * (1.0f - t) + b * t;
    const float lengthA = Magnitude(a);
    const float lengthB = Magnitude(b);
    if (lengthA < Maths::VectorEpsilon || lengthB < Maths::VectorEpsilon)
        return linear;

    // Lengths 2 and 4 with t = 0.25 give 4 * 0.25 + 2 * 0.75 = 2.5.
    const float resultLength = lengthB * t + lengthA * (1.0f - t);
    const float d = Dot(a, b) / (lengthA * lengthB);
    if (d > Maths::RotateTowardsParallelThreshold)
        return linear;

    const Vector3f directionA = a / lengthA;
    Vector3f direction;
    if (d < Maths::RotateTowardsOppositeThreshold) {
        direction = Matrix3x3::FromAxisAngle(OrthoNormalVector(directionA), t * Maths::Pi).MultiplyVector(directionA);
    } else {
        const Vector3f axis = Normalize(Cross(a, b));
        direction = Matrix3x3::FromAxisAngle(axis, t * std::acos(d)).MultiplyVector(directionA);
    }
    return direction * resultLength;
}
