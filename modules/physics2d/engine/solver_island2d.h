#pragma once
// SolverIsland2D: the bodies and contacts that the step found connected, solved together:
// integrate velocities, solve the contact constraints, integrate positions within the step
// limits, correct positions, write back, report the impulses and put the island to sleep as a
// whole. The same record solves the small island of an impact event. Its arrays are the
// newest blocks of the world's scratch stack while it lives; every array is sized at
// construction and never grows.

#include <cstdint>

#include "modules/physics2d/engine/contact_solver2d.h"

class Body2D;
class Contact2D;
class ContactObserver2D;
class JointConstraint2D;
class ScratchStack2D;

class SolverIsland2D {
public:
    SolverIsland2D(int32_t bodyCapacityValue, int32_t contactCapacityValue, int32_t jointCapacityValue,
                   ScratchStack2D* stack, ContactObserver2D* contactObserver);
    ~SolverIsland2D();
    SolverIsland2D(const SolverIsland2D&) = delete;
    SolverIsland2D& operator=(const SolverIsland2D&) = delete;

    void Clear()
    {
        bodyCount = 0;
        contactCount = 0;
        jointCount = 0;
    }
    // The body's island slot becomes its index here.
    void Add(Body2D* body);
    void Add(Contact2D* contact);
    void Add(JointConstraint2D* joint);

    void Solve(const TimeStep2D& step, const Vector2f& gravity);
    // Solves the impact of the bodies at island slots indexA and indexB: only they are moved
    // by the position pass, then every body's velocities are solved without warm start.
    void SolveImpact(const TimeStep2D& subStep, int32_t indexA, int32_t indexB);
    void ReportImpulses(const VelocityConstraint2D* constraints);

    bool BodiesFull() const { return bodyCount >= bodyCapacity; }
    bool ContactsFull() const { return contactCount >= contactCapacity; }
    // False when the scratch stack could not give the arrays; such an island solves nothing.
    bool Usable() const { return bodies != nullptr; }

    ScratchStack2D* allocator;
    ContactObserver2D* observer;
    Body2D** bodies = nullptr;
    Contact2D** contacts = nullptr;
    JointConstraint2D** joints = nullptr;
    BodyPosition2D* positions = nullptr;
    BodyVelocity2D* velocities = nullptr;
    int32_t bodyCount = 0;
    int32_t contactCount = 0;
    int32_t jointCount = 0;
    int32_t bodyCapacity;
    int32_t contactCapacity;
    int32_t jointCapacity;

private:
    void IntegratePositions(float h);
};
