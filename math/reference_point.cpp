/*
 * Keeps one process-wide point, which reads as the off-screen default until Set replaces it.
 */
#include "math/reference_point.h"

namespace {

Vector2f referencePoint = ReferencePoint::Default;

}  // namespace

namespace ReferencePoint {

Vector2f Get() { return referencePoint; }

void Set(const Vector2f& value) { referencePoint = value; }

}  // namespace ReferencePoint
