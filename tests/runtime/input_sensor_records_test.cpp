// The fixed sensor records: built once, on first use, from the reference vector of that time.

#include "runtime/input_sensor_records.h"

#include <gtest/gtest.h>

#include "math/sensor_reference_vector.h"
#include "runtime/input_axis.h"

TEST(InputSensorRecords, TheReadingCopiesTheReferenceVectorOnFirstUseOnly)
{
    SensorReferenceVector::Set(Vector3f(0.0f, -1.0f, 0.5f));
    const SensorReading& reading = InputSensorRecords::Reading();
    SensorReferenceVector::Set(Vector3f(7.0f, 7.0f, 7.0f));
    EXPECT_EQ(InputSensorRecords::Reading().reference, Vector3f(0.0f, -1.0f, 0.5f));
    EXPECT_EQ(&InputSensorRecords::Reading(), &reading);
    for (const float value : reading.values)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(reading.timestamp, 0.0);

    EXPECT_EQ(InputSensorRecords::ZeroVector(), Vector3f());
    const Quaternionf& rotation = InputSensorRecords::Rotation();
    EXPECT_EQ(rotation.x + rotation.y + rotation.z, 0.0f);
    EXPECT_EQ(rotation.w, InputAxis::AxisValueMax);
    for (const uint32_t word : InputSensorRecords::ZeroWords().words)
        EXPECT_EQ(word, 0u);
}
