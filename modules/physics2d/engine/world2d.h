#pragma once
// World2D: the root of the 2D engine. It owns every body, part, shape and proxy array through
// its SmallBlockAllocator, keeps the per-step scratch stack and the collision manager with the
// broad phase. The record embeds the 102400-byte scratch buffer and needs 16-byte alignment,
// so it is made on the heap (NewLabelled with LabelPhysics2D). This form does not step yet:
// the contact and joint lists stay empty until contacts and joints exist. Single-threaded: all
// calls, queries included, run on the thread that steps the world; no locks.

#include <cstdint>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/broad_phase2d.h"
#include "modules/physics2d/engine/scratch_stack2d.h"
#include "modules/physics2d/engine/small_block_allocator.h"

class Contact2D;
class JointConstraint2D;

constexpr int32_t WorldFlagNewParts = 0x0001;
constexpr int32_t WorldFlagLocked = 0x0002;

// Decides whether two parts may collide. The 2D components install their own; the world
// starts with the default rule.
class PairFilter2D {
public:
    virtual ~PairFilter2D() = default;
    virtual bool Accepts(const BodyPart2D& partA, const BodyPart2D& partB) const;
};

struct CollisionManager2D {
    explicit CollisionManager2D(SmallBlockAllocator* blockAllocator) : allocator(blockAllocator) {}

    BroadPhase2D broadPhase;
    Contact2D* firstContact = nullptr;
    int32_t contactCount = 0;
    PairFilter2D* pairFilter = &defaultFilter;
    SmallBlockAllocator* allocator;
    bool suppressNewContacts = false;
    PairFilter2D defaultFilter;
};

class World2D {
public:
    explicit World2D(const Vector2f& gravityValue);
    // Releases every part's proxy array and shape; the allocators then free the blocks. No
    // observer is called.
    ~World2D();
    World2D(const World2D&) = delete;
    World2D& operator=(const World2D&) = delete;

    // Null while locked or when no memory could be had.
    Body2D* AddBody(const BodySpec2D& spec);
    // Nothing while locked. Frees the body's parts, their shapes and proxy arrays.
    void RemoveBody(Body2D* body);

    bool IsLocked() const { return (flags & WorldFlagLocked) != 0; }

    SmallBlockAllocator blockAllocator;
    ScratchStack2D stackAllocator;
    int32_t flags = 0;
    CollisionManager2D collisionManager;
    Body2D* firstBody = nullptr;
    JointConstraint2D* firstJoint = nullptr;
    int32_t bodyCount = 0;
    int32_t jointCount = 0;
    Vector2f gravity;
    float previousInverseDt = 0.0f;
};
