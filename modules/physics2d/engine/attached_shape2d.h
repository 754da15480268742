#pragma once
// BodyPart2D: one shape attached to a body with its density, friction, restitution, sensor
// flag and collision filter. The part owns a clone of the shape and one broad-phase proxy per
// shape child, all blocks of the world's SmallBlockAllocator; its proxies exist exactly while
// its body is active. The owner pointer (the collider) is not owned.

#include <cstdint>

#include "modules/physics2d/engine/physics2d_types.h"

class Body2D;
class BroadPhase2D;
class Shape2D;
class SmallBlockAllocator;
struct BodyPart2D;

struct CollisionFilter2D {
    uint16_t categories = 0x0001;
    uint16_t collidesWith = 0xFFFF;
    int16_t collisionGroup = 0;
};

struct PartProxy2D {
    AABB2D bounds;              // the child's box when last inserted or moved
    BodyPart2D* part = nullptr;
    int32_t childNumber = 0;
    int32_t proxyHandle = -1;   // the broad-phase id; −1 when none
};

// Filled by the 2D components; the shape is copied.
struct PartDefinition2D {
    const Shape2D* shape = nullptr;
    void* owner = nullptr;
    float friction = 0.0f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    CollisionFilter2D filter;
};

struct BodyPart2D {
    // Mass record of the body's last mass reset; unchanged for sensors and density 0.
    MassProperties2D massProperties;
    float density = 0.0f;
    BodyPart2D* next = nullptr;
    // The body's list is linked both ways: a body of thousands of parts (a level's ground)
    // detaches each in constant time.
    BodyPart2D* prev = nullptr;
    Body2D* body = nullptr;
    Shape2D* shape = nullptr;
    float friction = 0.0f;
    float restitution = 0.0f;
    PartProxy2D* proxies = nullptr;
    int32_t proxyCount = 0;     // in the broad phase
    CollisionFilter2D filter;
    bool sensor = false;
    void* owner = nullptr;
    // The owner's own word, kept beside the part so that the owner's per-hit reads of a query
    // stay in the memory the engine has just touched. The engine neither sets nor reads it.
    uint32_t ownerWord = 0;

    // Copies the PartDefinition2D fields, clones its shape and takes the proxy array. False (nothing
    // kept) when memory for the clone or the array could not be had.
    bool Init(SmallBlockAllocator& allocator, Body2D* owningBody, const PartDefinition2D& setup);
    // Frees the proxy array and the shape by its kind's size. A shape of an unknown kind is
    // dropped without being destroyed or freed.
    void Release(SmallBlockAllocator& allocator);
    // One proxy per shape child at the transform. False (no proxies kept) when the tree had
    // no node for one of them.
    bool InsertProxies(BroadPhase2D& broadPhase, const Transform2D& xf);
    void RemoveProxies(BroadPhase2D& broadPhase);
    // Each proxy gets the union of its child's boxes at both transforms, moved by the
    // displacement of the two positions.
    void MoveProxies(BroadPhase2D& broadPhase, const Transform2D& start, const Transform2D& end);
    // Re-filters after the owner wrote a new filter: marks every proxy moved so the next pair
    // search looks again.
    void ApplyFilterChange();
};
