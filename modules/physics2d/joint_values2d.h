#pragma once
// The value records the 2D joint kinds store as nodes of their own (motor, angle and
// translation ranges, suspension) and the bounds and defaults the kinds clamp to. One value per
// meaning across the family, so that every setter and consistency check clamps alike.

#include <cstdint>

#include "modules/physics2d/physics2d_limits.h"

// Every joint value is kept within [-JointValueBound2D, JointValueBound2D].
constexpr float JointValueBound2D = MaximumValue2D;
// The shortest distance of the distance and spring kinds.
constexpr float JointMinimumDistance2D = 0.005f;
// The default motor torque, motor force and maximum force.
constexpr float JointDefaultForce2D = 10000.0f;
// The hinge's default upper angle limit (degrees).
constexpr float HingeDefaultUpperLimit2D = 359.0f;
// The relative kind's default correction scale and the target kind's default frequency.
constexpr float RelativeDefaultCorrection2D = 0.3f;
constexpr float TargetDefaultFrequency2D = 5.0f;
// The wheel's default suspension: damping ratio, frequency (hertz) and angle (degrees).
constexpr float WheelDefaultDamping2D = 0.7f;
constexpr float WheelDefaultFrequency2D = 2.0f;
constexpr float WheelDefaultAngle2D = 90.0f;
// Slider data stored at version 1 measured its angle this many degrees further round.
constexpr float SliderFormerAngleOffset2D = 90.0f;

// NaN becomes low.
inline float ClampJointValue2D(float value, float low, float high)
{
    return !(value >= low) ? low : (value > high ? high : value);
}
inline float ClampSigned2D(float value) { return ClampJointValue2D(value, -JointValueBound2D, JointValueBound2D); }
inline float ClampPositive2D(float value) { return ClampJointValue2D(value, 0.0f, JointValueBound2D); }
inline float ClampUnit2D(float value) { return ClampJointValue2D(value, 0.0f, 1.0f); }

// Motor speed (degrees per second for the turning kinds, units per second for the slider) and
// the largest torque (force for the slider) the motor may apply.
struct MotorSettings2D {
    static constexpr const char* TypeName = "MotorSettings2D";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 8;
    float motorSpeed = 0.0f;
    float maxMotorTorque = JointDefaultForce2D;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("motorSpeed", motorSpeed);
        visitor.Float("maxMotorTorque", maxMotorTorque);
    }
    void Clamp()
    {
        motorSpeed = ClampSigned2D(motorSpeed);
        maxMotorTorque = ClampPositive2D(maxMotorTorque);
    }
};

// Degrees; the order is kept as given and sorted only for the engine.
struct AngleLimits2D {
    static constexpr const char* TypeName = "AngleLimits2D";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 8;
    float min = 0.0f;
    float max = HingeDefaultUpperLimit2D;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("min", min);
        visitor.Float("max", max);
    }
};

// The max is raised to the min when the two come reversed.
struct TranslationLimits2D {
    static constexpr const char* TypeName = "TranslationLimits2D";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 8;
    float min = 0.0f;
    float max = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("min", min);
        visitor.Float("max", max);
    }
    void Clamp()
    {
        min = ClampSigned2D(min);
        max = ClampSigned2D(max);
        if (min > max)
            max = min;
    }
};

struct SuspensionSettings2D {
    static constexpr const char* TypeName = "SuspensionSettings2D";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 12;
    float dampingRatio = WheelDefaultDamping2D;
    float frequency = WheelDefaultFrequency2D;
    float angle = WheelDefaultAngle2D;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("dampingRatio", dampingRatio);
        visitor.Float("frequency", frequency);
        visitor.Float("angle", angle);
    }
    void Clamp()
    {
        dampingRatio = ClampUnit2D(dampingRatio);
        frequency = ClampPositive2D(frequency);
        angle = ClampSigned2D(angle);
    }
};
