#include "modules/physics2d/joint_component2d.h"

#include <cmath>
#include <limits>

#include "modules/physics2d/engine/joint_constraint2d.h"
#include "modules/physics2d/physics2d_world.h"

namespace {

constexpr float Never = std::numeric_limits<float>::infinity();
// Steps shorter than this give no reaction rather than one over a vanishing time.
constexpr float SmallestStep = 0.000001f;

float AtLeastZero(float value) { return value >= 0.0f ? value : 0.0f; }

}  // namespace

JointComponent2D::JointComponent2D(MemoryLabel label, CreateMode mode)
    : EnabledComponent(label, mode), breakForce(Never), breakTorque(Never)
{
    breakableLink.owner = this;
}

JointComponent2D::~JointComponent2D() { ListNode::Unlink(breakableLink.node); }

void JointComponent2D::Reset()
{
    EnabledComponent::Reset();
    breakForce = Never;
    breakTorque = Never;
    UpdateBreakableMembership();
}

void JointComponent2D::SetBreakForce(float value)
{
    breakForce = AtLeastZero(value);
    UpdateBreakableMembership();
}

void JointComponent2D::SetBreakTorque(float value)
{
    breakTorque = AtLeastZero(value);
    UpdateBreakableMembership();
}

void JointComponent2D::UpdateBreakableMembership()
{
    Physics2DWorld* world = Physics2DWorld::Get();
    if (world == nullptr)
        return;
    if (std::isfinite(breakForce) || std::isfinite(breakTorque))
        world->AddBreakableJoint(*this);
    else
        world->RemoveBreakableJoint(*this);
}

Vector2f JointComponent2D::GetReactionForce(float timeStep) const
{
    if (joint == nullptr || !(timeStep >= SmallestStep))
        return Vector2f();
    return joint->ReactionForce(1.0f / timeStep);
}

float JointComponent2D::GetReactionTorque(float timeStep) const
{
    if (joint == nullptr || !(timeStep >= SmallestStep))
        return 0.0f;
    return joint->ReactionTorque(1.0f / timeStep);
}
