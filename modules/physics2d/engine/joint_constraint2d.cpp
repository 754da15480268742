/*
 * Creates and destroys joints in allocator blocks and holds the code that the kinds share.
 * CreateOfKind picks the class from the record's type and takes a block of that class's size;
 * Dispose has only the stored type from which to find the size again. The two switches must
 * therefore agree, and a new kind needs a case in both.
 */
#include "modules/physics2d/engine/joint_constraint2d.h"

#include <new>

#include "modules/physics2d/engine/axis_joints2d.h"
#include "modules/physics2d/engine/point_joints2d.h"
#include "modules/physics2d/engine/small_block_allocator.h"

namespace {

// The cast to Setup is unchecked: a record whose type does not match its real class would be read
// past its own fields.
template <class Joint, class Setup>
JointConstraint2D* Construct(const JointSpec2D& setup, SmallBlockAllocator& allocator)
{
    static_assert(sizeof(Joint) <= SmallBlockAllocator::MaxBlockSize, "a joint fits the largest block class");
    void* block = allocator.Allocate(static_cast<int32_t>(sizeof(Joint)));
    if (block == nullptr)
        return nullptr;
    return new (block) Joint(static_cast<const Setup&>(setup));
}

// The block size of a kind; 0 for a value that is not a joint kind.
int32_t JointBlockSize(JointKind2D kind)
{
    switch (kind) {
    case JointKind2D::Pivot: return static_cast<int32_t>(sizeof(PivotJoint2D));
    case JointKind2D::Track: return static_cast<int32_t>(sizeof(TrackJoint2D));
    case JointKind2D::Length: return static_cast<int32_t>(sizeof(LengthJoint2D));
    case JointKind2D::Drag: return static_cast<int32_t>(sizeof(DragJoint2D));
    case JointKind2D::Suspension: return static_cast<int32_t>(sizeof(SuspensionJoint2D));
    case JointKind2D::Glue: return static_cast<int32_t>(sizeof(GlueJoint2D));
    case JointKind2D::Brake: return static_cast<int32_t>(sizeof(BrakeJoint2D));
    case JointKind2D::Tether: return static_cast<int32_t>(sizeof(TetherJoint2D));
    case JointKind2D::Offset: return static_cast<int32_t>(sizeof(OffsetJoint2D));
    }
    return 0;
}

}  // namespace

JointConstraint2D* JointConstraint2D::CreateOfKind(const JointSpec2D& setup, SmallBlockAllocator& allocator)
{
    switch (setup.type) {
    case JointKind2D::Pivot: return Construct<PivotJoint2D, PivotSpec2D>(setup, allocator);
    case JointKind2D::Track: return Construct<TrackJoint2D, TrackSpec2D>(setup, allocator);
    case JointKind2D::Length: return Construct<LengthJoint2D, LengthSpec2D>(setup, allocator);
    case JointKind2D::Drag: return Construct<DragJoint2D, DragSpec2D>(setup, allocator);
    case JointKind2D::Suspension: return Construct<SuspensionJoint2D, SuspensionSpec2D>(setup, allocator);
    case JointKind2D::Glue: return Construct<GlueJoint2D, GlueSpec2D>(setup, allocator);
    case JointKind2D::Brake: return Construct<BrakeJoint2D, BrakeSpec2D>(setup, allocator);
    case JointKind2D::Tether: return Construct<TetherJoint2D, TetherSpec2D>(setup, allocator);
    case JointKind2D::Offset: return Construct<OffsetJoint2D, OffsetSpec2D>(setup, allocator);
    }
    return nullptr;
}

void JointConstraint2D::Dispose(JointConstraint2D* joint, SmallBlockAllocator& allocator)
{
    // The size is read while the joint still exists, because type is gone once the destructor has
    // run. The joint must not be null. Its base pointer is returned as the block, so the base has
    // to sit at the start of each joint class.
    const int32_t size = JointBlockSize(joint->type);
    joint->~JointConstraint2D();
    if (size > 0)
        allocator.Free(joint, size);
}

JointConstraint2D::JointConstraint2D(const JointSpec2D& setup)
    : type(setup.type), bodyA(setup.bodyA), bodyB(setup.bodyB), bodiesCollide(setup.bodiesCollide), owner(setup.owner)
{
}

void JointConstraint2D::WakeBodies()
{
    bodyA->SetAwakeState(true);
    bodyB->SetAwakeState(true);
}

SoftRow2D SoftRow2D::Compute(float m, float frequency, float zeta, float error, float h)
{
    const float omega = Physics2DFullTurn * frequency;
    const float d = 2.0f * m * zeta * omega;
    const float k = m * omega * omega;
    SoftRow2D row;
    row.gamma = h * (d + h * k);
    // A zero frequency or step makes the sum zero; gamma and bias then both stay zero instead of
    // dividing by zero.
    if (row.gamma != 0.0f)
        row.gamma = 1.0f / row.gamma;
    row.bias = error * h * k * row.gamma;
    return row;
}
