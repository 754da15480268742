/*
 * Welds two bodies through one SDK joint: a live joint is reused, a broken one released and
 * rebuilt, and FinishSetup then refreshes the result.
 */
#include "modules/physics3d/fixed_joint_3d.h"

#include "modules/physics3d/physics3d_module.h"
#include "objects/native_class_registration.h"

void FixedJoint3D::RegisterClass()
{
    RegisterNativeClass<FixedJoint3D, Joint3D>("FixedJoint", {.flags = 256});
}

void FixedJoint3D::Reset()
{
    Joint3D::Reset();
    // Must follow the base call, which may have put the anchor at the top of the renderer bounds.
    anchor = Vector3f{0.0f, 0.0f, 0.0f};
}

void FixedJoint3D::Create()
{
    if (sdkJoint != nullptr && !IsLive())
        ReleaseSdkJoint();
    if (sdkJoint == nullptr) {
        PhysicsSdk::Actor* own = OwnActorForCreation();
        if (own == nullptr)
            return;
        sdkJoint = PhysicsSdk::CreateJoint(Physics3D::GetSdk(), PhysicsSdk::JointKind::Fixed, own, PhysicsSdk::Pose{},
                                           ConnectedActor(), PhysicsSdk::Pose{});
    }
    FinishSetup(false);
}
