#pragma once
// EffectorContact2D: an effector's record of one side of one engine contact of its colliders,
// from the contact's begin to its end. It holds engine pointers, which stay valid because the
// engine ends (and reports the end of) every touching contact before it frees a part or a
// body. Never stored.
//
// XorShift128State: the random stream of the effectors that vary their push (Marsaglia's
// xorshift128). Every instance starts from the expansion of seed 0, so two instances that drew
// alike draw alike.

#include <cstdint>

class Body2D;
class Collider2D;
class Contact2D;
struct BodyPart2D;

struct EffectorContact2D {
    Body2D* ownBody = nullptr;
    Collider2D* ownCollider = nullptr;
    BodyPart2D* ownFixture = nullptr;
    int32_t ownChild = 0;
    Body2D* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    BodyPart2D* otherFixture = nullptr;
    int32_t otherChild = 0;
    Contact2D* contact = nullptr;
    uint8_t ownIsFirst = 0;  // the own fixture is the contact's first
};

struct XorShift128State {
    // 23 bits onto [0, 1].
    static constexpr float UnitScale = 1.0f / 8388607.0f;

    uint32_t x = 0;
    uint32_t y = 1;
    uint32_t z = 1812433254u;
    uint32_t w = 1900727103u;

    uint32_t NextBits()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float NextUnit() { return static_cast<float>(NextBits() & 8388607u) * UnitScale; }
};
