#pragma once
// ContactSolver2D: the sequential-impulse solver of one island's touching, enabled contacts.
// Per contact it keeps one velocity and one position constraint in flat arrays from the
// world's scratch stack, indexed by the bodies' island slots, so the iterations touch only the
// island's position and velocity arrays. Friction is solved before the normal rows; a
// two-point manifold's normal rows are solved together as a block unless the block is
// ill-conditioned. Lives for one island solve, inside the island's stack memory.

#include <cstdint>

#include "modules/physics2d/engine/physics2d_types.h"
#include "modules/physics2d/engine/solver_matrix2d.h"

class Contact2D;
class ScratchStack2D;

struct BodyPosition2D {
    Vector2f c;
    float a = 0.0f;
};

struct BodyVelocity2D {
    Vector2f v;
    float w = 0.0f;
};

struct VelocityConstraintPoint2D {
    Vector2f rA;
    Vector2f rB;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    float normalMass = 0.0f;
    float tangentMass = 0.0f;
    float velocityBias = 0.0f;
};

struct VelocityConstraint2D {
    VelocityConstraintPoint2D points[2];
    Vector2f normal;
    SolverMatrix2x2 normalMass;
    SolverMatrix2x2 K;
    int32_t indexA = 0;
    int32_t indexB = 0;
    float invMassA = 0.0f;
    float invMassB = 0.0f;
    float invIA = 0.0f;
    float invIB = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;
    float tangentSpeed = 0.0f;
    int32_t pointCount = 0;
    int32_t contactIndex = 0;
};

struct PositionConstraint2D {
    Vector2f localPoints[2];
    Vector2f localNormal;
    Vector2f localPoint;
    int32_t indexA = 0;
    int32_t indexB = 0;
    float invMassA = 0.0f;
    float invMassB = 0.0f;
    Vector2f localCenterA;
    Vector2f localCenterB;
    float invIA = 0.0f;
    float invIB = 0.0f;
    int32_t type = 0;
    float radiusA = 0.0f;
    float radiusB = 0.0f;
    int32_t pointCount = 0;
};

struct ContactSolverInput2D {
    TimeStep2D step;
    Contact2D** contacts = nullptr;
    int32_t count = 0;
    BodyPosition2D* positions = nullptr;
    BodyVelocity2D* velocities = nullptr;
    ScratchStack2D* allocator = nullptr;
};

class ContactSolver2D {
public:
    explicit ContactSolver2D(const ContactSolverInput2D& input);
    ~ContactSolver2D();
    ContactSolver2D(const ContactSolver2D&) = delete;
    ContactSolver2D& operator=(const ContactSolver2D&) = delete;

    void PrepareVelocityConstraints();
    void ApplyWarmStart();
    void SolveVelocities();
    void StoreImpulses();
    // True once the deepest point is no deeper than the converged separation.
    bool SolvePositions();
    // The same, but only the two bodies of the impact move; the others act as static.
    bool SolvePositionsForImpact(int32_t toiIndexA, int32_t toiIndexB);

    int32_t Count() const { return count; }
    const VelocityConstraint2D* VelocityConstraints() const { return velocityConstraints; }

private:
    bool SolvePositionPass(float rate, float solvedSeparation, int32_t onlyA, int32_t onlyB, bool onlyThePair);

    TimeStep2D step;
    BodyPosition2D* positions;
    BodyVelocity2D* velocities;
    ScratchStack2D* allocator;
    PositionConstraint2D* positionConstraints = nullptr;
    VelocityConstraint2D* velocityConstraints = nullptr;
    Contact2D** contacts;
    int32_t count;
};
