#pragma once
// Free vector operations that involve no rotation. None of them reports anything:
// degenerate input (zero vectors) takes the fixed fallback stated with each, and NaN is
// not checked for. Rotations of vectors are in math/vector_rotation.h.

#include "math/vector3.h"

// The unit vector of v, computed without overflow or underflow: components at most
// Maths::VectorEpsilon count as 0, the dominant axis (by absolute value; ties go to x, then
// y) is divided out first. inverseLength receives 1 / |v|. A vector with every component
// within the epsilon gives (0, 1, 0) and an inverse length of 0.
Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength);

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVector(const Vector3f& n);

// Gram-Schmidt: a normalised (a zero a becomes (1, 0, 0)), then b made perpendicular to a
// and normalised (a b parallel to a becomes OrthoNormalVector of a).
void OrthoNormalize(Vector3f& a, Vector3f& b);

// As above (b is normalised only when longer than the epsilon), then c made perpendicular
// to both and normalised (a c in their plane becomes a x b).
void OrthoNormalize(Vector3f& a, Vector3f& b, Vector3f& c);

// current moved towards target by at most maxDelta; the target itself, exactly, when it is
// within maxDelta.
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta);
