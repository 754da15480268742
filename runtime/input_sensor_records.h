#pragma once
// The fixed sensor records the core script bindings hand to scripts for the motion sensors
// this platform does not have. All are constant after first use; main thread.

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector3.h"

struct SensorReading {
    float values[3];
    Vector3f reference;  // SensorReferenceVector when the record was first built
    double timestamp;
};

struct SensorZeroWords {
    uint32_t words[8];
};

namespace InputSensorRecords {

// Built once, on first use: three zeros, the reference vector, a zero timestamp.
const SensorReading& Reading();
const Vector3f& ZeroVector();
// The rotation (0, 0, 0, InputAxis::AxisValueMax).
const Quaternionf& Rotation();
const SensorZeroWords& ZeroWords();

}  // namespace InputSensorRecords
