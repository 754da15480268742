#include "runtime/input_sensor_records.h"

#include "math/sensor_reference_vector.h"
#include "runtime/input_axis.h"

namespace InputSensorRecords {

const SensorReading& Reading()
{
    static const SensorReading reading{{0.0f, 0.0f, 0.0f}, SensorReferenceVector::Get(), 0.0};
    return reading;
}

const Vector3f& ZeroVector()
{
    static const Vector3f zero;
    return zero;
}

const Quaternionf& Rotation()
{
    static const Quaternionf rotation(0.0f, 0.0f, 0.0f, InputAxis::AxisValueMax);
    return rotation;
}

const SensorZeroWords& ZeroWords()
{
    static const SensorZeroWords words{};
    return words;
}

}  // namespace InputSensorRecords
