#pragma once
// World2D: the root of the 2D engine. It owns every body, part, shape and proxy array through
// its SmallBlockAllocator, keeps the per-step scratch stack and the collision manager with the
// broad phase. The record embeds the 102400-byte scratch buffer and needs 16-byte alignment,
// so it is made on the heap (NewLabelled with LabelPhysics2D). The world is locked while a step
// runs: the observer's notifications come then, and every change they try is refused (null or
// no effect, no message). Single-threaded: all calls, queries included, run on the thread that
// steps the world; no locks.

#include <cstdint>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/broad_phase2d.h"
#include "modules/physics2d/engine/contact2d.h"
#include "modules/physics2d/engine/scratch_stack2d.h"
#include "modules/physics2d/engine/small_block_allocator.h"

class JointConstraint2D;
class World2D;
struct JointSpec2D;

constexpr int32_t WorldFlagNewParts = 0x0001;
constexpr int32_t WorldFlagLocked = 0x0002;

// Decides whether two parts may collide. The 2D components install their own; the world
// starts with the default rule.
class PairFilter2D {
public:
    virtual ~PairFilter2D() = default;
    virtual bool Accepts(const BodyPart2D& partA, const BodyPart2D& partB) const;
};

// The world's observer until the 2D components install theirs: it ignores every call.
class QuietContactObserver2D final : public ContactObserver2D {
public:
    void OnTouchBegin(Contact2D&) override {}
    void OnTouchEnd(Contact2D&) override {}
    void BeforeSolve(Contact2D&, const Manifold2D&) override {}
    void AfterSolve(Contact2D&, const SolvedImpulses2D&) override {}
};

// Visitors of the world's queries; each answer steers the walk.
class BoxQueryVisitor2D {
public:
    virtual ~BoxQueryVisitor2D() = default;
    // False stops the query.
    virtual bool VisitPart(BodyPart2D& part) = 0;
};

class ProxyQueryVisitor2D {
public:
    virtual ~ProxyQueryVisitor2D() = default;
    // False stops the query.
    virtual bool VisitProxy(PartProxy2D& proxy) = 0;
};

class RayVisitor2D {
public:
    virtual ~RayVisitor2D() = default;
    // 0 ends the cast, a positive fraction clips the segment there, a negative answer leaves
    // it unchanged.
    virtual float VisitHit(BodyPart2D& part, const Vector2f& point, const Vector2f& normal, float fraction) = 0;
};

class CollisionManager2D {
public:
    CollisionManager2D(World2D* owningWorld, SmallBlockAllocator* blockAllocator)
        : allocator(blockAllocator), world(owningWorld)
    {
    }
    CollisionManager2D(const CollisionManager2D&) = delete;
    CollisionManager2D& operator=(const CollisionManager2D&) = delete;

    // The pair search over the proxies that moved, creating a contact for each new pair.
    void CreatePendingContacts();
    // The same search, creating nothing: the moves before the call are forgotten.
    void DiscardPendingPairs();
    void OnNewPair(PartProxy2D* proxyA, PartProxy2D* proxyB);
    // Re-filters flagged contacts, destroys those whose fat boxes parted and updates the rest.
    void RefreshContacts();
    // The public destruction: refused while the world is locked, since a notification would
    // otherwise free a contact that the step is still walking or holding.
    void DestroyContact(Contact2D* contact);
    // The step's and the world's own destructions, which know the contact is not in use.
    void DestroyContactUnchecked(Contact2D* contact);

    BroadPhase2D broadPhase;
    Contact2D* firstContact = nullptr;
    int32_t contactCount = 0;
    PairFilter2D* pairFilter = &defaultFilter;
    ContactObserver2D* observer = &defaultObserver;
    SmallBlockAllocator* allocator;
    bool suppressNewContacts = false;
    PairFilter2D defaultFilter;
    QuietContactObserver2D defaultObserver;

private:
    bool Accepted(const BodyPart2D& partA, const BodyPart2D& partB) const;

    World2D* world;
};

class World2D {
public:
    explicit World2D(const Vector2f& gravityValue);
    // Releases every part's proxy array and shape; the allocators then free the blocks. No
    // observer is called.
    ~World2D();
    World2D(const World2D&) = delete;
    World2D& operator=(const World2D&) = delete;

    void InstallFilter(PairFilter2D* filter) { collisionManager.pairFilter = filter; }
    void InstallObserver(ContactObserver2D* observer) { collisionManager.observer = observer; }

    // Null while locked or when no memory could be had.
    Body2D* AddBody(const BodyDefinition2D& setup);
    // Nothing while locked or for a body of another world. Destroys the body's contacts
    // (touching ones report their end) and frees its parts, their shapes and proxy arrays.
    void RemoveBody(Body2D* body);

    // Null while locked, for a type that is no joint kind, a null body or the same body twice,
    // or when no block could be had; nothing is linked then. When the bodies may not collide,
    // their contacts are flagged to be filtered again at the next step.
    JointConstraint2D* AddJoint(const JointSpec2D& setup);
    // Nothing while locked. Wakes both bodies.
    void DestroyJoint(JointConstraint2D* joint);

    // One step of dt. A dt that is not positive (NaN included) collides contacts and moves
    // nothing. Does nothing while a step runs, that is from inside a notification.
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);

    // Every broad-phase leaf whose fat box overlaps box, once per part child.
    void QueryBox(BoxQueryVisitor2D& visitor, const AABB2D& box) const;
    void QueryProxies(ProxyQueryVisitor2D& visitor, const AABB2D& box) const;
    void CastRay(RayVisitor2D& visitor, const Vector2f& p1, const Vector2f& p2) const;

    bool IsLocked() const { return (flags & WorldFlagLocked) != 0; }

private:
    void SolveIslands(const TimeStep2D& step);
    void SolveImpacts(const TimeStep2D& step);

public:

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
