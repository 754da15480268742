#pragma once
// JointConstraint2D: the base of the nine joint kinds. A joint constrains the relative motion
// of two bodies; it is created from a set-up record that starts with JointSpec2D and goes on
// with the kind's own fields, lives in a block of the world's SmallBlockAllocator of its
// kind's size, and takes part in the island solver through three virtual operations that
// read and write only the island's position and velocity arrays. Single-threaded.

#include <cstdint>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/contact_solver2d.h"

class SmallBlockAllocator;

// 4 and 6 are reserved; no kind answers to them.
enum class JointKind2D : int32_t {
    Pivot = 1,
    Track = 2,
    Length = 3,
    Drag = 5,
    Suspension = 7,
    Glue = 8,
    Brake = 9,
    Tether = 10,
    Offset = 11,
};

// The first fields of every kind's set-up record; the caller passes the kind's own record.
struct JointSpec2D {
    JointKind2D type = JointKind2D::Pivot;
    void* owner = nullptr;
    Body2D* bodyA = nullptr;
    Body2D* bodyB = nullptr;
    bool bodiesCollide = false;

protected:
    explicit JointSpec2D(JointKind2D kind) : type(kind) {}
};

// Handed to every joint operation: the step and the island's arrays.
struct SolverState2D {
    TimeStep2D step;
    BodyPosition2D* positions = nullptr;
    BodyVelocity2D* velocities = nullptr;
};

// Limit states of the kinds with a range; the tether uses Inactive (slack) and AtUpper (taut).
enum class LimitState2D : int32_t {
    Inactive = 0,
    AtLower = 1,
    AtUpper = 2,
    EqualEnds = 3,
};

// What every kind keeps of each body for one step.
struct JointBodyValues2D {
    int32_t index = 0;
    Vector2f localCenter;
    float invMass = 0.0f;
    float invI = 0.0f;

    void Take(const Body2D& body)
    {
        index = body.islandSlot;
        localCenter = body.sweep.localCenter;
        invMass = body.inverseMass;
        invI = body.inverseInertia;
    }
};

class JointConstraint2D {
public:
    // Null for a value that is not a joint kind (taking no block) or when no block could be
    // had. The set-up record must be the kind's own record.
    static JointConstraint2D* CreateOfKind(const JointSpec2D& setup, SmallBlockAllocator& allocator);
    // Runs the destructor and returns the block by the kind's size.
    static void Dispose(JointConstraint2D* joint, SmallBlockAllocator& allocator);

    virtual Vector2f ReactionForce(float inverseDt) const = 0;
    virtual float ReactionTorque(float inverseDt) const = 0;
    virtual ~JointConstraint2D() = default;
    virtual void PrepareSolve(const SolverState2D& state) = 0;
    virtual void SolveVelocities(const SolverState2D& state) = 0;
    // True when the kind's position error is within its tolerance.
    virtual bool SolvePositions(const SolverState2D& state) = 0;

    JointConstraint2D(const JointConstraint2D&) = delete;
    JointConstraint2D& operator=(const JointConstraint2D&) = delete;

    JointKind2D type;
    JointConstraint2D* prev = nullptr;
    JointConstraint2D* next = nullptr;
    JointLink2D linkA;
    JointLink2D linkB;
    Body2D* bodyA;
    Body2D* bodyB;
    bool inIsland = false;
    bool bodiesCollide;
    void* owner;

protected:
    explicit JointConstraint2D(const JointSpec2D& setup);
    // Wakes both bodies (a static one is put to rest instead).
    void WakeBodies();
    // The setters' common form: a changed setting wakes both bodies.
    template <class T>
    void WakeAndSet(T& field, T value)
    {
        WakeBodies();
        field = value;
    }
};

// The soft-constraint coefficients of a spring row of effective mass m, frequency f (hertz),
// damping ratio zeta and position error, for step h. gamma is inverted when not zero.
struct SoftRow2D {
    float gamma = 0.0f;
    float bias = 0.0f;

    static SoftRow2D Compute(float m, float frequency, float zeta, float error, float h);
};

// A negative force or torque limit acts as no force at all, never as an inverted range.
inline float ImpulseBound2D(float limit, float h)
{
    return limit > 0.0f ? h * limit : 0.0f;
}
