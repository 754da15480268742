#pragma once
// ObstacleAvoidanceQuery: picks, for one agent and one update, the velocity to drive with:
// near the desired velocity, near the current one, and with the latest time of impact
// against the circles (agents, obstacle corners), moving edges (capsule and box outlines) and
// wall segments it was given. It works in the horizontal (x, z) plane with an adaptive
// sample: a pattern of rings and directions around a biased centre, refined depth times.
//
// Fixed capacity: 104 circles, 104 segments and 104 edges; additions beyond are dropped.
// Sampling allocates nothing. Each crowd job owns one query as scratch.

#include <cstdint>

#include "math/vector3.h"

struct AvoidanceParams {
    float velocityBias = 0.0f;
    float desiredVelocityWeight = 0.0f;
    float currentVelocityWeight = 0.0f;
    float timeOfImpactWeight = 0.0f;
    uint8_t divisions = 0;
    uint8_t rings = 0;
    uint8_t depth = 0;
};

struct AvoidanceCircle {
    float px, pz, vx, vz, radius, weight;
};
struct AvoidanceSegment {
    float px, pz, qx, qz, weight;
    uint8_t touch;
};
struct AvoidanceEdge {
    float px, pz, qx, qz, vx, vz, midX, midZ, dirX, dirZ, halfLength, thickness, weight;
};

class ObstacleAvoidanceQuery {
public:
    static constexpr int MaxCircles = 104;
    static constexpr int MaxSegments = 104;
    static constexpr int MaxEdges = 104;
    static constexpr int MaxDivisions = 7;
    static constexpr int MaxRings = 3;
    static constexpr int MaxPatternPoints = 1 + MaxDivisions * MaxRings;

    // NavAlloc; null when memory runs out. Destroy ignores null.
    static ObstacleAvoidanceQuery* Create();
    static void Destroy(ObstacleAvoidanceQuery* query);

    void Clear();
    void Reset(const Vector3f& position, float radius, float height);
    void AddCircle(const Vector3f& position, float radius, float weight, const Vector3f& velocity);
    void AddBoundarySegment(const Vector3f& start, const Vector3f& end);
    void AddCapsuleObstacle(const Vector3f& position, const Vector3f& size, const Vector3f& axis,
                            const Vector3f& velocity);
    void AddBoxObstacle(const Vector3f& position, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ, const Vector3f& velocity);
    // Answers the number of candidates scored.
    int SampleVelocityAdaptive(const Vector3f& velocity, const Vector3f& desiredVelocity, float radius, float height,
                               float maxSpeed, Vector3f& outVelocity, float horizon, const AvoidanceParams& params);
    // The penalty of candidate (vx, vz) after a sampler's preparation; public for tests.
    float ProcessSample(float vx, float vz, const Vector3f& velocity, const Vector3f& desiredVelocity) const;
    // The sampler's preparation of edges and parameters without sampling (tests).
    void Prepare(float horizon, float maxSpeed, const AvoidanceParams& params);

    int CircleCount() const { return circleCount; }
    int SegmentCount() const { return segmentCount; }
    int EdgeCount() const { return edgeCount; }
    const AvoidanceCircle& GetCircle(int i) const { return circles[i]; }
    const AvoidanceSegment& GetSegment(int i) const { return segments[i]; }
    const AvoidanceEdge& GetEdge(int i) const { return edges[i]; }
    // The last pattern the sampler built (tests): ring and division counts actually used.
    int PatternDivisions() const { return patternDivisions; }
    int PatternRings() const { return patternRings; }

private:
    void AddEdge(float px, float pz, float qx, float qz, const Vector3f& velocity, float thickness, float weight);

    AvoidanceCircle circles[MaxCircles];
    AvoidanceSegment segments[MaxSegments];
    AvoidanceEdge edges[MaxEdges];
    AvoidanceParams params;
    Vector3f ownPosition;
    float ownRadius = 0.0f;
    float ownHeight = 0.0f;
    float horizon = 0.0f;
    float inverseHorizon = 0.0f;
    float inverseMaxSpeed = 0.0f;
    int circleCount = 0;
    int segmentCount = 0;
    int edgeCount = 0;
    int patternDivisions = 0;
    int patternRings = 0;
};
