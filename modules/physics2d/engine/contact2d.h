#pragma once
// Contact2D: two children of body parts whose fattened boxes overlap, with the manifold and
// the state that lasts from step to step (touching, the points' accumulated impulses, mixed
// friction and restitution, the impact bookkeeping). One class per pairing of shape kinds;
// a constant 5 × 5 table picks the class and the order of the two parts. Every class has the
// size of the base, so one destroy routine frees them all. Blocks of the world's
// SmallBlockAllocator; single-threaded.

#include <cstdint>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/manifold2d.h"
#include "modules/physics2d/engine/shape2d.h"

class ContactObserver2D;
class SmallBlockAllocator;

constexpr uint32_t ContactFlagInIsland = 0x01;
constexpr uint32_t ContactFlagTouching = 0x02;
constexpr uint32_t ContactFlagEnabled = 0x04;
constexpr uint32_t ContactFlagRefilter = 0x08;
constexpr uint32_t ContactFlagImpactValid = 0x20;
// Set and cleared by the 2D components (one-way platforms, event bookkeeping): while it is
// set an update never enables the contact again.
constexpr uint32_t ContactFlagStaysDisabled = 0x40;
constexpr uint32_t ContactFlagFromPairSearch = 0x80;

// What the island solver reports after the velocity iterations, per manifold point.
struct SolvedImpulses2D {
    float pushImpulses[2] = {};
    float frictionImpulses[2] = {};
    int32_t count = 0;
};

// Notified while the world is locked; it must not change the world (every change it tries
// is refused). It may clear a contact's enabled flag in BeforeSolve for this step.
class ContactObserver2D {
public:
    virtual ~ContactObserver2D() = default;
    virtual void OnTouchBegin(Contact2D& contact) = 0;
    virtual void OnTouchEnd(Contact2D& contact) = 0;
    virtual void BeforeSolve(Contact2D& contact, const Manifold2D& previousManifold) = 0;
    virtual void AfterSolve(Contact2D& contact, const SolvedImpulses2D& impulses) = 0;
};

class Contact2D {
public:
    // Null for a pair of shape kinds without a class or when no block could be had. The
    // contact's A may be the given B: the table decides the order.
    static Contact2D* Create(BodyPart2D* partA, int32_t indexA, BodyPart2D* partB, int32_t indexB,
                             SmallBlockAllocator& allocator);
    // Wakes both bodies when the manifold has points and neither part is a sensor (a static
    // body is put to rest instead), then frees the block.
    static void Destroy(Contact2D* contact, SmallBlockAllocator& allocator);

    virtual void ComputeManifold(Manifold2D& out, const Transform2D& xfA, const Transform2D& xfB) = 0;
    virtual ~Contact2D() = default;
    Contact2D(const Contact2D&) = delete;
    Contact2D& operator=(const Contact2D&) = delete;

    // Recomputes the manifold, carries impulses over by feature key, sets the touching flag
    // and notifies the observer (null: no notifications).
    void Update(ContactObserver2D* observer);

    bool IsTouching() const { return (flags & ContactFlagTouching) != 0; }
    bool IsEnabled() const { return (flags & ContactFlagEnabled) != 0; }
    bool HasSensor() const { return partA->sensor || partB->sensor; }
    Body2D* BodyA() const { return partA->body; }
    Body2D* BodyB() const { return partB->body; }

    uint32_t flags = ContactFlagEnabled;
    Contact2D* prev = nullptr;
    Contact2D* next = nullptr;
    ContactLink2D edgeA;
    ContactLink2D edgeB;
    BodyPart2D* partA;
    BodyPart2D* partB;
    int32_t indexA;
    int32_t indexB;
    Manifold2D manifold;
    int32_t impactCount = 0;
    float impactTime = 0.0f;
    float friction;
    float restitution;
    float tangentSpeed = 0.0f;
    // The observer's own word for the contact (0 until it sets one), so that it can find its
    // record of the contact without reading the parts' owners each step. The engine neither
    // sets nor reads it.
    uint64_t observerWord = 0;

    // The classes' constructor (the class is abstract): mixes friction and restitution and
    // takes the shapes' radii.
    Contact2D(BodyPart2D* a, int32_t childA, BodyPart2D* b, int32_t childB);
};

// The registry's view of one pair of shape kinds. Primary: the class's A is the first part
// as given; otherwise the parts and child indices are passed swapped.
using ContactCreate2D = Contact2D* (*)(BodyPart2D*, int32_t, BodyPart2D*, int32_t, SmallBlockAllocator&);
struct ContactRegistryEntry2D {
    ContactCreate2D create;
    bool primary;
};

struct ContactRegistry2D {
    // The entry for part A's and part B's shape kinds; create is null when the pair never
    // gets a contact (and for kinds outside the table).
    static ContactRegistryEntry2D Entry(ShapeKind2D kindA, ShapeKind2D kindB);
};

// Every class shares it: the destructor without freeing, then the block back by its size.
void DestroyContact2D(Contact2D* contact, SmallBlockAllocator& allocator);
