#pragma once
// SensorReferenceVector: a process-wide three-float value that the platform layer sets once
// at start-up (the resting reading of a motion sensor on platforms that have one; zero here).
// The input manager's fixed sensor record copies it on first use. Set before the first
// frame, read on the main thread afterwards; not locked.

#include "math/vector3.h"

namespace SensorReferenceVector {

Vector3f Get();
void Set(const Vector3f& value);

}  // namespace SensorReferenceVector
