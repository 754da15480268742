/*
 * Scores candidate velocities for one agent against nearby circles, edges and walls, and returns
 * the one with the lowest penalty. Reset must come first, because the add methods build the
 * agent's own position, radius and height into what they store. Capsules and boxes are cut to the
 * agent's height range and become circles and edges. SampleVelocityAdaptive then calls Prepare
 * once, which derives the edge geometry and scale factors, and ProcessSample for each candidate.
 * The obstacle lists stay as they are until the next Reset or Clear.
 */
#include "modules/navigation/obstacle_avoidance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "math/math_constants.h"
#include "modules/navigation/crowd_tuning.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_geometry.h"
#include "modules/navigation/obstacle_shapes.h"

using namespace CrowdTuning;

// The object is built in place in a NavAlloc block, so it has to be released through Destroy,
// which runs the destructor and hands the block to NavFree; a plain delete would not match.
ObstacleAvoidanceQuery* ObstacleAvoidanceQuery::Create()
{
    void* block = NavAlloc(sizeof(ObstacleAvoidanceQuery));
    return block != nullptr ? new (block) ObstacleAvoidanceQuery() : nullptr;
}

void ObstacleAvoidanceQuery::Destroy(ObstacleAvoidanceQuery* query)
{
    if (query == nullptr)
        return;
    query->~ObstacleAvoidanceQuery();
    NavFree(query);
}

void ObstacleAvoidanceQuery::Clear()
{
    // Zero counts are enough to empty the lists; old entries stay in the arrays but are not read
    // before being overwritten.
    circleCount = segmentCount = edgeCount = 0;
    ownPosition = Vector3f();
    ownRadius = 0.0f;
    ownHeight = 0.0f;
}

void ObstacleAvoidanceQuery::Reset(const Vector3f& position, float radius, float height)
{
    ownPosition = position;
    ownRadius = radius;
    ownHeight = height;
    circleCount = segmentCount = edgeCount = 0;
}

void ObstacleAvoidanceQuery::AddCircle(const Vector3f& position, float radius, float weight,
                                       const Vector3f& velocity)
{
    if (circleCount >= MaxCircles)
        return;
    // The stored radius is the sum of both radii, so the agent can be swept as a point: an agent
    // of 0.5 and an obstacle of 0.6 give a circle of 1.1.
    circles[circleCount++] = {position.x, position.z, velocity.x, velocity.z, ownRadius + radius, weight};
}

void ObstacleAvoidanceQuery::AddEdge(float px, float pz, float qx, float qz, const Vector3f& velocity,
                                     float thickness, float weight)
{
    if (edgeCount >= MaxEdges)
        return;
    AvoidanceEdge& edge = edges[edgeCount++];
    // The midpoint, direction and half length stay 0 until Prepare fills them.
    edge = AvoidanceEdge{};
    edge.px = px;
    edge.pz = pz;
    edge.qx = qx;
    edge.qz = qz;
    edge.vx = velocity.x;
    edge.vz = velocity.z;
    edge.thickness = thickness;
    edge.weight = weight;
}

void ObstacleAvoidanceQuery::AddBoundarySegment(const Vector3f& s, const Vector3f& e)
{
    if (segmentCount >= MaxSegments)
        return;
    const Vector3f& o = ownPosition;
    const float dx = e.x - s.x, dz = e.z - s.z;
    const float lengthSqr = dx * dx + dz * dz;
    // Finds the point of the wall nearest to the agent; a wall of zero length uses its start
    // point.
    float t = lengthSqr > 0.0f ? ((o.x - s.x) * dx + (o.z - s.z) * dz) / lengthSqr : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float cx = s.x + dx * t - o.x, cz = s.z + dz * t - o.z;
    const bool touch = cx * cx + cz * cz < TouchThresholdSqr;
    // Walls are one-sided. For a wall from (0,0) to (1,0) an agent at z = 1 gives -1 and the wall
    // is dropped, while one at z = -1 keeps it. A wall the agent touches is kept from either side.
    if (!touch && (o.x - s.x) * dz - dx * (o.z - s.z) < 0.0f)
        return;
    segments[segmentCount++] = {s.x, s.z, e.x, e.z, EqualPriorityWeight, uint8_t(touch ? 1 : 0)};
}

void ObstacleAvoidanceQuery::AddCapsuleObstacle(const Vector3f& position, const Vector3f& size, const Vector3f& axis,
                                                const Vector3f& velocity)
{
    float segment[4] = {};
    float radius = 0.0f;
    // The slice is 0, 1 or 2 points: nothing within the agent's height, one circle, or two end
    // circles joined by an edge.
    const int n = SliceCapsule(segment, radius, position, size, axis, ownPosition.y, ownPosition.y + ownHeight);
    for (int i = 0; i < n; ++i)
        AddCircle(Vector3f(segment[2 * i], 0.0f, segment[2 * i + 1]), radius, 1.0f, velocity);
    // AddEdge stores the thickness as given, so the agent's radius is added here, whereas
    // AddCircle adds it itself.
    if (n == 2)
        AddEdge(segment[0], segment[1], segment[2], segment[3], velocity, ownRadius + radius, 1.0f);
}

void ObstacleAvoidanceQuery::AddBoxObstacle(const Vector3f& position, const Vector3f& size, const Vector3f& axisX,
                                            const Vector3f& axisY, const Vector3f& axisZ, const Vector3f& velocity)
{
    using ObstacleShapeTuning::MaxSlicePoints;
    Vector3f corners[8];
    const float half[3] = {size.x, size.y, size.z};
    OrientedBoxCorners(corners, position, half, axisX, axisY, axisZ);
    float pushed[4 * MaxSlicePoints];
    Vector2f v[MaxSlicePoints];
    // The points in v are the outline's corners, with world z in y; pushed holds the same edges
    // moved outwards by the agent's radius.
    const int n = BoxSliceSegments(pushed, v, corners, ownPosition.y, ownPosition.y + ownHeight, ownRadius);
    if (n == 0)
        return;
    const Vector3f& o = ownPosition;
    bool used[MaxSlicePoints];
    for (int k = 0; k < n; ++k) {
        const Vector2f& a = v[k];
        const Vector2f& b = v[k + 1 == n ? 0 : k + 1];
        // The outline runs so that its outer side is on the left with x to the right and z
        // upwards. For an edge from (0,0) to (1,0), an agent with z of 0 or more is on the outer
        // side and faces it.
        const bool facing = (b.y - a.y) * (o.x - a.x) - (o.z - a.y) * (b.x - a.x) <= 0.0f;
        float t = 0.0f;
        const float touchSqr =
            DistancePtSegSqr2D(o, Vector3f(pushed[4 * k], 0.0f, pushed[4 * k + 1]),
                               Vector3f(pushed[4 * k + 2], 0.0f, pushed[4 * k + 3]), t);
        // An edge facing away still counts when the agent practically touches its pushed-out line.
        used[k] = facing || touchSqr < TouchThresholdSqr;
    }
    for (int i = 0; i < n; ++i) {
        const int p = i == 0 ? n - 1 : i - 1;
        // Edge p runs from corner p to corner i, so corner i lies between edges p and i. It gets
        // one circle when either is used, which rounds the gap between the two thickened edges;
        // radius 0 becomes the agent's own radius in AddCircle.
        if (used[p])
            AddEdge(v[p].x, v[p].y, v[i].x, v[i].y, velocity, ownRadius, 1.0f);
        if (used[i] || used[p])
            AddCircle(Vector3f(v[i].x, 0.0f, v[i].y), 0.0f, 1.0f, velocity);
    }
}

void ObstacleAvoidanceQuery::Prepare(float sampleHorizon, float maxSpeed, const AvoidanceParams& sampleParams)
{
    for (int i = 0; i < edgeCount; ++i) {
        AvoidanceEdge& edge = edges[i];
        edge.midX = (edge.px + edge.qx) * 0.5f;
        edge.midZ = (edge.pz + edge.qz) * 0.5f;
        const float dx = edge.qx - edge.px, dz = edge.qz - edge.pz;
        const float length = std::sqrt(dx * dx + dz * dz);
        // A half length of 0 tells ProcessSample to treat the edge as a circle, and the division
        // by a tiny length is avoided.
        if (length < EpsilonLength) {
            edge.dirX = edge.dirZ = 0.0f;
            edge.halfLength = 0.0f;
        } else {
            edge.dirX = dx / length;
            edge.dirZ = dz / length;
            edge.halfLength = length * 0.5f;
        }
    }
    params = sampleParams;
    horizon = sampleHorizon;
    // Both divisors must be above zero. The sampler returns early for tiny values; a direct caller
    // has to see to it.
    inverseHorizon = 1.0f / sampleHorizon;
    inverseMaxSpeed = 1.0f / maxSpeed;
}

namespace {

// The earliest time in [0, tmin) at which a point from the origin moving by (vx, vz) enters
// the circle at (cx, cz) of radius r; an overlap already under way is shortened the deeper
// it runs.
void SweepCircle(float vx, float vz, float cx, float cz, float r, float& tmin)
{
    // Solves a*t*t - 2*b*t + k = 0 for the times on the circle. Speed (1,0) towards a circle at
    // (5,0) of radius 1 gives a = 1, b = 5, k = 24 and the times 4 and 6. The caller must rule out
    // a zero velocity, since a is a divisor.
    const float a = vx * vx + vz * vz;
    const float b = cx * vx + cz * vz;
    const float k = cx * cx + cz * cz - r * r;
    const float disc = b * b - a * k;
    if (disc < 0.0f)
        return;
    const float root = std::sqrt(disc);
    float t0 = (b - root) / a;
    const float t1 = (b + root) / a;
    // Inside a circle of radius 2 at unit speed, a centre 1 ahead gives roots -1 and 3 and a time
    // of DoublingFactor / 3; a centre 1 behind gives -3 and 1 and a time of 3 * DoublingFactor.
    // Moving out thus scores later than moving further in.
    if (t0 < 0.0f && t1 > 0.0f)
        t0 = -t0 * DoublingFactor / t1;
    if (t0 >= 0.0f && t0 < tmin)
        tmin = t0;
}

}  // namespace

float ObstacleAvoidanceQuery::ProcessSample(float vx, float vz, const Vector3f& vel, const Vector3f& dvel) const
{
    const float ox = ownPosition.x, oz = ownPosition.z;
    // With no impact inside the horizon the time stays at the horizon; each test below can only
    // lower it.
    float tmin = horizon;

    for (int i = 0; i < circleCount; ++i) {
        const AvoidanceCircle& c = circles[i];
        const float w = c.weight;
        // The weight sets how much of the obstacle's velocity is subtracted: 1 gives the velocity
        // relative to the obstacle, 0.5 subtracts the mean of the obstacle's and the agent's
        // current velocity.
        const float ax = vx - (w * c.vx + (1.0f - w) * vel.x);
        const float az = vz - (w * c.vz + (1.0f - w) * vel.z);
        if (ax * ax + az * az < EpsilonDistanceSqr)
            continue;
        SweepCircle(ax, az, c.px - ox, c.pz - oz, c.radius, tmin);
    }

    for (int i = 0; i < edgeCount; ++i) {
        const AvoidanceEdge& e = edges[i];
        const float w = e.weight;
        const float ax = vx - (w * e.vx + (1.0f - w) * vel.x);
        const float az = vz - (w * e.vz + (1.0f - w) * vel.z);
        if (e.halfLength < EpsilonLength) {
            if (ax * ax + az * az >= EpsilonDistanceSqr)
                SweepCircle(ax, az, e.midX - ox, e.midZ - oz, e.thickness, tmin);
            continue;
        }
        // The thickened edge is a rectangle, tested in its own axes. With half length 2, thickness
        // 0.5, the agent at (-3,-2) from the midpoint and velocity (1,1), the spans are 1 to 5
        // along and 1.5 to 2.5 across, so it enters at 1.5 and leaves at 2.5.
        const float relX = ox - e.midX, relZ = oz - e.midZ;
        const float axes[2][2] = {{e.dirX, e.dirZ}, {-e.dirZ, e.dirX}};
        const float halves[2] = {e.halfLength, e.thickness};
        float enter = -FLT_MAX, exit = FLT_MAX;
        bool constrained = false;
        for (int k = 0; k < 2; ++k) {
            const float speed = ax * axes[k][0] + az * axes[k][1];
            if (!(std::fabs(speed) > EpsilonLength))
                continue;
            const float p = relX * axes[k][0] + relZ * axes[k][1];
            const float ta = (-halves[k] - p) / speed;
            const float tb = (halves[k] - p) / speed;
            enter = std::max(enter, std::min(ta, tb));
            exit = std::min(exit, std::max(ta, tb));
            constrained = true;
        }
        if (!constrained || enter > exit)
            continue;
        // The agent is already within the rectangle: the same shortening as in SweepCircle.
        if (enter < 0.0f && exit > 0.0f)
            enter = -enter * DoublingFactor / exit;
        const float hx = ox + ax * enter - e.px, hz = oz + az * enter - e.pz;
        const float ex = e.qx - e.px, ez = e.qz - e.pz;
        const float lengthSqr = ex * ex + ez * ez;
        const float s = lengthSqr > 0.0f ? std::clamp((hx * ex + hz * ez) / lengthSqr, 0.0f, 1.0f) : 0.0f;
        const float centred = 1.0f - DoublingFactor * s;
        // The factor depends on where along the edge the impact falls. It is 1 at the start, where
        // s is 0, and never below 0.5, so some impacts count as earlier than they are.
        const float time = enter * (0.5f * centred * centred + 0.5f);
        if (time >= 0.0f && time < tmin)
            tmin = time;
    }

    for (int i = 0; i < segmentCount; ++i) {
        const AvoidanceSegment& sg = segments[i];
        const float sx = sg.qx - sg.px, sz = sg.qz - sg.pz;
        if (sg.touch != 0) {
            // For a touched wall from (0,0) to (1,0) only a velocity with negative z gets past
            // this test. Any other, standing still included, is an impact at time 0, and no later
            // wall can lower that.
            if (vx * sz - vz * sx > 0.0f)
                continue;
            tmin = 0.0f;
            break;
        }
        // Walls do not move, so the candidate itself is intersected with the wall line. From
        // (1,-2) with velocity (1,1) against a wall from (0,0) to (4,0), d is 4, t is 2 and s is
        // 0.75, a hit at x = 3.
        const float d = vz * sx - vx * sz;
        if (std::fabs(d) < EpsilonLength)
            continue;
        const float wx = ox - sg.px, wz = oz - sg.pz;
        const float t = (sz * wx - wz * sx) / d;
        const float s = (vz * wx - wz * vx) / d;
        if (t < 0.0f || s < 0.0f || s > 1.0f)
            continue;
        const float weighted = t / EqualPriorityWeight;
        if (weighted <= tmin)
            tmin = weighted;
    }

    // The time term grows as the impact comes nearer. The time is scaled to a fraction of the
    // horizon, and at time 0 the offset alone is the divisor.
    const float toDesired = std::hypot(vx - dvel.x, vz - dvel.z);
    const float toCurrent = std::hypot(vx - vel.x, vz - vel.z);
    return params.desiredVelocityWeight * toDesired * inverseMaxSpeed +
           params.currentVelocityWeight * toCurrent * inverseMaxSpeed +
           params.timeOfImpactWeight / (tmin * inverseHorizon + TimeOfImpactOffset);
}

int ObstacleAvoidanceQuery::SampleVelocityAdaptive(const Vector3f& vel, const Vector3f& dvel, float, float,
                                                   float vmax, Vector3f& nvel, float sampleHorizon,
                                                   const AvoidanceParams& sampleParams)
{
    // Edges need no test of their own: the capsule and box methods add circles whenever they add
    // an edge.
    if (sampleHorizon < EpsilonTime || (segmentCount == 0 && circleCount == 0)) {
        nvel = dvel;
        return 0;
    }
    nvel = Vector3f();
    if (vmax < EpsilonTime)
        return 0;
    Prepare(sampleHorizon, vmax, sampleParams);
    // The clamps keep the pattern within its array of 1 + 7 * 3 = 22 points.
    const int divisions = std::clamp(int(sampleParams.divisions), 1, MaxDivisions);
    const int rings = std::clamp(int(sampleParams.rings), 1, MaxRings);
    const int depth = sampleParams.depth;
    patternDivisions = divisions;
    patternRings = rings;

    float pattern[MaxPatternPoints][2];
    int points = 0;
    pattern[points][0] = 0.0f;
    pattern[points][1] = 0.0f;
    ++points;
    const float a0 = std::atan2(dvel.z, dvel.x);
    const float da = 2.0f * Maths::Pi / float(divisions);
    for (int j = 0; j < rings; ++j) {
        const float r = float(rings - j) / float(rings);
        // Odd rings are turned by half a step so their points fall between those of the ring
        // before. With 2 rings and 4 directions the radii are 1 and 0.5, the second turned by 45
        // degrees.
        float a = a0 + ((j & 1) != 0 ? da * 0.5f : 0.0f);
        for (int k = 0; k < divisions; ++k) {
            pattern[points][0] = std::cos(a) * r;
            pattern[points][1] = std::sin(a) * r;
            ++points;
            a += da;
        }
    }

    // A larger bias moves the centre towards the desired velocity and narrows the search. With
    // vmax 4, bias 0.5 and desired velocity (4,0), the centre is x = 2 with radius 2, shifted in z
    // by -4 * SidewaysBias. With depth 0 this centre is the answer.
    float cr = vmax * (1.0f - params.velocityBias);
    float cx = params.velocityBias * dvel.x + SidewaysBias * dvel.z;
    float cz = params.velocityBias * dvel.z - SidewaysBias * dvel.x;
    const float limit = (vmax + EpsilonVelocity) * (vmax + EpsilonVelocity);
    int scored = 0;
    for (int iteration = 0; iteration < depth; ++iteration) {
        float bestPenalty = FLT_MAX;
        float bestX = 0.0f, bestZ = 0.0f;
        for (int i = 0; i < points; ++i) {
            float x, z;
            // The first round tries the exact desired velocity in place of its centre. In later
            // rounds point 0 is the best of the round before, so a round cannot end with a higher
            // penalty.
            if (i == 0 && iteration == 0) {
                x = dvel.x;
                z = dvel.z;
            } else {
                x = cx + pattern[i][0] * cr;
                z = cz + pattern[i][1] * cr;
            }
            if (x * x + z * z > limit)
                continue;
            const float penalty = ProcessSample(x, z, vel, dvel);
            ++scored;
            if (penalty < bestPenalty) {
                bestPenalty = penalty;
                bestX = x;
                bestZ = z;
            }
        }
        // The next round searches half the radius around the best candidate; if the speed limit
        // rejected them all, around zero velocity.
        cx = bestX;
        cz = bestZ;
        cr *= 0.5f;
    }
    nvel = Vector3f(cx, 0.0f, cz);
    return scored;
}
