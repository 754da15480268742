/*
 * Keeps one process-wide vector; Set changes later reads, not values Get already returned.
 */
#include "math/sensor_reference_vector.h"

namespace {

Vector3f referenceVector;

}  // namespace

namespace SensorReferenceVector {

Vector3f Get() { return referenceVector; }

void Set(const Vector3f& value) { referenceVector = value; }

}  // namespace SensorReferenceVector
