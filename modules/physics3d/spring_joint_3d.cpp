/*
 * Holds the spring joint's five values and mirrors them into an SDK distance joint. Each setter
 * clamps and stores its value first, then pushes it only while the joint is live, so values set
 * earlier wait in the fields until Create sends them all. Loading clamps the stored fields before
 * the base class goes on, since they bypass the setters.
 */
#include "modules/physics3d/spring_joint_3d.h"

#include <algorithm>

#include "modules/physics3d/physics3d_module.h"
#include "objects/native_class_registration.h"

void SpringJoint3D::RegisterClass()
{
    RegisterNativeClass<SpringJoint3D, Joint3D>("SpringJoint", {.flags = 256});
}

void SpringJoint3D::Reset()
{
    Joint3D::Reset();
    minDistance = 0.0f;
    maxDistance = 0.0f;
    spring = DefaultSpring;
    damper = JointConstants::MinContactDistance;
    tolerance = DefaultTolerance;
}

void SpringJoint3D::CheckConsistency()
{
    // Each distance is clamped by itself and their order is not enforced here; a minimum above the
    // maximum is sorted out when they are pushed.
    Joint3D::CheckConsistency();
    spring = JointClamp(spring, 0.0f, JointConstants::HighestValue);
    damper = JointClamp(damper, 0.0f, JointConstants::HighestValue);
    minDistance = JointClamp(minDistance, 0.0f, JointConstants::HighestValue);
    maxDistance = JointClamp(maxDistance, 0.0f, JointConstants::HighestValue);
    tolerance = JointClamp(tolerance, MinTolerance, JointConstants::HighestValue);
}

void SpringJoint3D::OnLoaded(LoadMode mode)
{
    CheckConsistency();
    Joint3D::OnLoaded(mode);
}

void SpringJoint3D::SetSpring(float value)
{
    spring = JointClamp(value, 0.0f, JointConstants::HighestValue);
    if (!IsLive())
        return;
    // The settings are one block in the SDK, so it is read, changed in one field and written back;
    // a fresh block would reset the distances, damping and flags.
    PhysicsSdk::DistanceSettings settings = PhysicsSdk::GetDistanceSettings(sdkJoint);
    settings.stiffness = spring;
    PhysicsSdk::SetDistanceSettings(sdkJoint, settings);
}

void SpringJoint3D::SetDamper(float value)
{
    damper = JointClamp(value, 0.0f, JointConstants::HighestValue);
    if (!IsLive())
        return;
    PhysicsSdk::DistanceSettings settings = PhysicsSdk::GetDistanceSettings(sdkJoint);
    settings.damping = damper;
    PhysicsSdk::SetDistanceSettings(sdkJoint, settings);
}

void SpringJoint3D::SetMinDistance(float value)
{
    minDistance = JointClamp(value, 0.0f, JointConstants::HighestValue);
    PushDistances();
}

void SpringJoint3D::SetMaxDistance(float value)
{
    maxDistance = JointClamp(value, 0.0f, JointConstants::HighestValue);
    PushDistances();
}

void SpringJoint3D::SetTolerance(float value)
{
    tolerance = JointClamp(value, MinTolerance, JointConstants::HighestValue);
    if (!IsLive())
        return;
    PhysicsSdk::DistanceSettings settings = PhysicsSdk::GetDistanceSettings(sdkJoint);
    settings.tolerance = tolerance;
    PhysicsSdk::SetDistanceSettings(sdkJoint, settings);
}

void SpringJoint3D::PushDistances()
{
    if (!IsLive())
        return;
    PhysicsSdk::DistanceSettings settings = PhysicsSdk::GetDistanceSettings(sdkJoint);
    // Both distances go together because either setter can change which one is smaller. A minimum
    // of 5 with a maximum of 2 reaches the SDK as 2 and 5, while the fields keep 5 and 2.
    settings.minDistance = std::min(minDistance, maxDistance);
    settings.maxDistance = std::max(minDistance, maxDistance);
    PhysicsSdk::SetDistanceSettings(sdkJoint, settings);
}

void SpringJoint3D::Create()
{
    // A joint that exists but is no longer live is dropped and rebuilt; a live one is kept and
    // merely gets the settings again.
    if (sdkJoint != nullptr && !IsLive())
        ReleaseSdkJoint();
    if (sdkJoint == nullptr) {
        PhysicsSdk::Actor* own = OwnActorForCreation();
        if (own == nullptr)
            return;
        sdkJoint = PhysicsSdk::CreateJoint(Physics3D::GetSdk(), PhysicsSdk::JointKind::Distance, own,
                                           PhysicsSdk::Pose{}, ConnectedActor(), PhysicsSdk::Pose{});
        if (sdkJoint == nullptr)
            return;
    }
    PhysicsSdk::DistanceSettings settings = PhysicsSdk::GetDistanceSettings(sdkJoint);
    settings.stiffness = spring;
    settings.damping = damper;
    settings.tolerance = tolerance;
    settings.minDistance = std::min(minDistance, maxDistance);
    settings.maxDistance = std::max(minDistance, maxDistance);
    // The flags are added to those already set, so other flags on the joint survive.
    settings.flags |= PhysicsSdk::DistanceMaxEnabled | PhysicsSdk::DistanceMinEnabled | PhysicsSdk::DistanceSpringEnabled;
    PhysicsSdk::SetDistanceSettings(sdkJoint, settings);
    FinishSetup(false);
}
