#pragma once
// Body2D: a rigid body of the 2D engine, a block of its world's SmallBlockAllocator. It holds
// a transform, a sweep for continuous collision, velocities, accumulated force and torque,
// mass properties and the lists of its parts, joints and contacts. A static body is never
// awake; sensor parts give no mass; a dynamic body's final mass, inertia and centre come from
// (or are scaled to) its owner's values, and the owner is called back after every mass reset.
// Calls that add or remove parts, proxies or contacts do nothing while the world is locked.
// Single-threaded, on the thread that steps the world.

#include <cstdint>

#include "modules/physics2d/engine/attached_shape2d.h"
#include "modules/physics2d/engine/physics2d_types.h"

class BodyOwner2D;
class World2D;
class Contact2D;
class JointConstraint2D;

enum class BodyKind2D : int32_t {
    Static = 0,
    Kinematic = 1,
    Dynamic = 2,
};

constexpr uint16_t BodyFlagInIsland = 0x0001;
constexpr uint16_t BodyFlagAwake = 0x0002;
constexpr uint16_t BodyFlagMayRest = 0x0004;
constexpr uint16_t BodyFlagContinuous = 0x0008;
constexpr uint16_t BodyFlagRotationLocked = 0x0010;
constexpr uint16_t BodyFlagActive = 0x0020;

struct JointLink2D {
    Body2D* other = nullptr;
    JointConstraint2D* joint = nullptr;
    JointLink2D* prev = nullptr;
    JointLink2D* next = nullptr;
};

struct ContactLink2D {
    Body2D* other = nullptr;
    Contact2D* contact = nullptr;
    ContactLink2D* prev = nullptr;
    ContactLink2D* next = nullptr;
};

// The per-body link lists of contacts and joints, newest first.
template <class Link>
void LinkAtHead2D(Link& link, Link*& head)
{
    link.prev = nullptr;
    link.next = head;
    if (head != nullptr)
        head->prev = &link;
    head = &link;
}

template <class Link>
void UnlinkFrom2D(Link& link, Link*& head)
{
    if (link.prev != nullptr)
        link.prev->next = link.next;
    if (link.next != nullptr)
        link.next->prev = link.prev;
    if (&link == head)
        head = link.next;
    link.prev = nullptr;
    link.next = nullptr;
}

// Filled by the 2D components.
struct BodyDefinition2D {
    BodyKind2D type = BodyKind2D::Static;
    Vector2f position;
    float angle = 0.0f;
    Vector2f linearVelocity;
    float angularVelocity = 0.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
    bool mayRest = true;
    bool awake = true;
    bool rotationLocked = false;
    bool continuous = false;
    bool active = true;
    BodyOwner2D* owner = nullptr;
    float gravityFactor = 1.0f;
};

class Body2D {
public:
    Body2D(const BodyDefinition2D& setup, World2D* owningWorld);
    Body2D(const Body2D&) = delete;
    Body2D& operator=(const Body2D&) = delete;

    // True on a non-static body wakes it; false, or any static body, puts it to rest with
    // zero velocities, force and torque.
    void SetAwakeState(bool awakeFlag);
    void SetTransform(const Vector2f& position, float angle);
    // Moves the proxies over the union of the sweep's start and current bounds.
    void UpdateProxies();
    void UpdateTransform();
    void AdvanceTo(float alpha);
    // Inserts (true) or removes (false) every part's proxies. Refused while the world is
    // locked: inside a step it would destroy contacts of the list being walked.
    void SetEnabled(bool flag);
    void ChangeKind(BodyKind2D kind);
    void SetRotationLocked(bool flag);

    // Null while the world is locked or when no memory could be had.
    BodyPart2D* AttachPart(const PartDefinition2D& setup, bool resetMass);
    // Nothing while locked or for a part that is not on this body.
    void DetachPart(BodyPart2D* part, bool resetMass);
    void ResetMassData();

    // Dynamic bodies only; each wakes the body first when asked and accumulates only if the
    // body is then awake.
    void AddForceAt(const Vector2f& f, const Vector2f& point, bool wake);
    void AddForce(const Vector2f& f, bool wake);
    void AddTorque(float t, bool wake);
    void AddImpulseAt(const Vector2f& impulse, const Vector2f& point, bool wake);
    void AddAngularImpulse(float impulse, bool wake);

    // False when both bodies are static or a joint between them forbids collision.
    bool MayCollideWith(const Body2D& other) const;

    bool IsAwake() const { return (flags & BodyFlagAwake) != 0; }
    bool IsActive() const { return (flags & BodyFlagActive) != 0; }
    // The centre of mass in world space.
    const Vector2f& WorldCenter() const { return sweep.c; }

    BodyKind2D type;
    uint16_t flags = 0;
    int32_t islandSlot = 0;
    Transform2D transform;
    Sweep2D sweep;
    Vector2f linearVelocity;
    float angularVelocity = 0.0f;
    Vector2f force;
    float torque = 0.0f;
    World2D* world;
    Body2D* prev = nullptr;
    Body2D* next = nullptr;
    BodyPart2D* partList = nullptr;
    int32_t partCount = 0;
    JointLink2D* firstJoint = nullptr;
    ContactLink2D* firstContact = nullptr;
    float mass = 0.0f;
    float inverseMass = 0.0f;
    float inertia = 0.0f;
    float inverseInertia = 0.0f;
    float linearDrag = 0.0f;
    float angularDrag = 0.0f;
    float gravityFactor = 1.0f;
    float restTime = 0.0f;
    BodyOwner2D* owner;

private:
    bool WorldLocked() const;
    bool WakeFor(bool wake);
    // Every contact of the body, or only those involving part when it is not null.
    void DestroyContacts(const BodyPart2D* part);
};
