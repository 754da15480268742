#pragma once
// The limit, limit-spring and drive records of the six-axis and twist-swing joints, their
// clamps, and the reading of the older stored form that kept one record per limit.

#include <algorithm>
#include <cstdint>

#include "modules/physics3d/joint_3d.h"

struct JointLimitSpring {
    static constexpr const char* TypeName = "SoftJointLimitSpring";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 8;
    float spring = 0.0f;
    float damper = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("spring", spring);
        visitor.Float("damper", damper);
    }
};

// A distance for the linear limit, degrees for the angular ones.
struct JointLimit {
    static constexpr const char* TypeName = "SoftJointLimit";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 12;
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("limit", limit);
        visitor.Float("bounciness", bounciness);
        visitor.Float("contactDistance", contactDistance);
    }
};

// The form older data kept each limit in: its softness inside it.
struct OlderJointLimit {
    static constexpr const char* TypeName = "SoftJointLimit";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 16;
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("limit", limit);
        visitor.Float("bounciness", bounciness);
        visitor.Float("spring", spring);
        visitor.Float("damper", damper);
    }
};

struct AxisDrive3D {
    static constexpr const char* TypeName = "JointDrive";
    static constexpr int32_t Version = 3;
    static constexpr uint32_t MinimumStreamSize = 12;
    float spring = 0.0f;
    float damper = 0.0f;
    float maxForce = JointConstants::MaxBreakValue;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("positionSpring", spring);
        visitor.Float("positionDamper", damper);
        visitor.Float("maximumForce", maxForce);
    }
    // Version 1 had no force limit worth keeping.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(1))
            maxForce = JointConstants::MaxBreakValue;
    }
};

namespace JointLimits {

inline void ClampSpring(JointLimitSpring& spring)
{
    spring.spring = JointClamp(spring.spring, 0.0f, JointConstants::HighestValue);
    spring.damper = JointClamp(spring.damper, 0.0f, JointConstants::HighestValue);
}

inline void ClampBounceAndContact(JointLimit& limit)
{
    limit.bounciness = JointClamp(limit.bounciness, 0.0f, 1.0f);
    limit.contactDistance = JointClamp(limit.contactDistance, 0.0f, JointConstants::HighestValue);
}

inline float ClampTwistAngle(float degrees)
{
    return JointClamp(degrees, JointConstants::TwistLimitMin, JointConstants::AngleMax);
}

// The low twist limit never lies above the (equally clamped) high one.
inline void ClampTwistLow(JointLimit& low, const JointLimit& high)
{
    ClampBounceAndContact(low);
    low.limit = std::min(ClampTwistAngle(low.limit), ClampTwistAngle(high.limit));
}

inline void ClampTwistHigh(JointLimit& high, const JointLimit& low)
{
    ClampBounceAndContact(high);
    high.limit = std::max(ClampTwistAngle(high.limit), ClampTwistAngle(low.limit));
}

// A zero limit stays zero (it locks or takes the zero-swing angle); any other value lies within
// [smallest, AngleMax].
inline void ClampSwing(JointLimit& limit, float smallest)
{
    ClampBounceAndContact(limit);
    if (limit.limit != 0.0f)
        limit.limit = JointClamp(limit.limit, smallest, JointConstants::AngleMax);
}

inline void ClampDrive(AxisDrive3D& drive)
{
    drive.spring = JointClamp(drive.spring, 0.0f, JointConstants::HighestValue);
    drive.damper = JointClamp(drive.damper, 0.0f, JointConstants::HighestValue);
    drive.maxForce = JointClamp(drive.maxForce, 0.0f, JointConstants::HighestValue);
}

// Older data held a pair of limits as two records with their softness inside: the pair's
// softness is the larger spring and the larger damper, each limit its value and bounciness
// with contact distance 0.
template <class Upgrade>
void UpgradePair(Upgrade& visitor, const char* firstName, const char* secondName, JointLimitSpring& softness,
                 JointLimit& first, JointLimit& second)
{
    OlderJointLimit a{first.limit, first.bounciness, softness.spring, softness.damper};
    OlderJointLimit b{second.limit, second.bounciness, softness.spring, softness.damper};
    visitor.Record(firstName, a);
    visitor.Record(secondName, b);
    softness.spring = std::max(a.spring, b.spring);
    softness.damper = std::max(a.damper, b.damper);
    first = JointLimit{a.limit, a.bounciness, 0.0f};
    second = JointLimit{b.limit, b.bounciness, 0.0f};
}

template <class Upgrade>
void UpgradeSingle(Upgrade& visitor, const char* name, JointLimitSpring& softness, JointLimit& limit)
{
    OlderJointLimit a{limit.limit, limit.bounciness, softness.spring, softness.damper};
    visitor.Record(name, a);
    softness = JointLimitSpring{a.spring, a.damper};
    limit = JointLimit{a.limit, a.bounciness, 0.0f};
}

}  // namespace JointLimits
