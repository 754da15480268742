/*
 * Reduces a traced closed contour to few vertices, gives them normals and offsets them, and later
 * drops points that add nothing to the shape. The first pass cuts the contour into runs using few
 * step directions, splits each run where it strays from its chord, then computes normals and moves
 * the points. Indices wrap around throughout, since the last point joins the first. Chord and
 * distance arithmetic is done in double, and results are stored back as float.
 */
#include "math/polygons/outline.h"

#include <cmath>
#include <cstring>

#include "math/polygons/outline_tracer.h"

namespace {

// Steps forward from one index to another around the path. Adding count first keeps the unsigned
// subtraction from wrapping: from 8 to 2 in 10 points is 4 steps, and equal indices give 0.
uint32_t Forward(uint32_t from, uint32_t to, uint32_t count) { return (to + count - from) % count; }

// Returns false and leaves the vector unscaled when it is too short to have a direction.
bool NormaliseOrFallback(double& x, double& y)
{
    const double length = std::sqrt(x * x + y * y);
    if (length <= double(OutlineConstants::WeldEpsilon))
        return false;
    x /= length;
    y /= length;
    return true;
}

}  // namespace

bool Outline::CopyPath(const OutlinePath& from, OutlinePath& to)
{
    if (!to.Resize(from.Size()))
        return false;
    if (from.Size() != 0)
        std::memcpy(to.Data(), from.Data(), size_t(from.Size()) * sizeof(OutlinePoint));
    return true;
}

double Outline::DistanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    // A segment of no length takes t = 0, giving the distance to a. For a = (0,0), b = (4,0) and
    // the point (6,0), t is 1.5, clamped to 1, and the distance is 2.
    double t = lengthSquared > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / lengthSquared : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double cx = ax + t * dx - px;
    const double cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

// Appends t but never s, so that consecutive runs sharing an end point keep it once. The part
// before the split point is handled by recursion, which appends that point last; the loop then
// goes on with the rest, keeping the indices in path order.
void Outline::SubdivideRun(const OutlinePath& path, uint32_t s, uint32_t t, DynamicArray<uint32_t>& keptOut)
{
    const uint32_t count = path.Size();
    for (;;) {
        uint32_t span = Forward(s, t, count);
        if (span == 0)
            span = count;  // the run goes all the way round
        if (span < 2)
            break;  // no point between s and t
        // The chord as the line a * x + b * y + c = 0, left unnormalised: the value at a point is
        // its distance from the line times the chord length.
        const double a = double(path[s].y) - double(path[t].y);
        const double b = double(path[t].x) - double(path[s].x);
        const double c = -double(path[s].x) * a - double(path[s].y) * b;
        uint32_t farthest = s;
        double farthestValue = -1.0;
        for (uint32_t offset = 0; offset <= span; ++offset) {
            const uint32_t k = (s + offset) % count;
            const double value = std::fabs(a * double(path[k].x) + b * double(path[k].y) + c);
            if (value > farthestValue) {
                farthestValue = value;
                farthest = k;
            }
        }
        // Dividing by the larger of |a| and |b| would give the offset along one axis; scaling the
        // limit avoids the division. For the chord (0,0) to (4,1), the point (2,0) has value 2
        // against a limit of 2 and is dropped.
        if (farthestValue <= 0.5 * std::fmax(std::fabs(a), std::fabs(b)))
            break;
        SubdivideRun(path, s, farthest, keptOut);
        s = farthest;
    }
    keptOut.PushBack(t);
}

void Outline::ComputeNormal(const OutlinePath& path, uint32_t index, float& normalX, float& normalY)
{
    const uint32_t count = path.Size();
    const OutlinePoint& prev = path[(index + count - 1) % count];
    const OutlinePoint& cur = path[index % count];
    const OutlinePoint& next = path[(index + 1) % count];
    double inX = double(cur.y) - double(prev.y);
    double inY = -(double(cur.x) - double(prev.x));
    double outX = double(next.y) - double(cur.y);
    double outY = -(double(next.x) - double(cur.x));
    double sumX = 0.0;
    double sumY = 0.0;
    // Both edge normals are made unit length before summing, so a long edge does not outweigh a
    // short one. For (0,0), (4,0), (4,4) the middle normal is (0,-1) + (1,0), scaled to about
    // (0.71, -0.71). Edges that double back cancel out and take the fallback.
    bool valid = NormaliseOrFallback(inX, inY) && NormaliseOrFallback(outX, outY);
    if (valid) {
        sumX = inX + outX;
        sumY = inY + outY;
        valid = NormaliseOrFallback(sumX, sumY);
    }
    normalX = valid ? float(sumX) : OutlineConstants::FallbackNormalX;
    normalY = valid ? float(sumY) : OutlineConstants::FallbackNormalY;
}

void Outline::FirstPass(OutlinePath& path, float offset)
{
    const uint32_t count = path.Size();
    if (count < 3)
        return;

    // Runs of digitally straight steps: at most two directions, neighbours of the first.
    DynamicArray<uint32_t> runStarts(Label68);
    runStarts.PushBack(0);
    int32_t reference = -1;
    uint32_t seen = 0;  // bit per direction number in the current run
    for (uint32_t i = 0; i < count; ++i) {
        const OutlinePoint& from = path[i];
        const OutlinePoint& to = path[(i + 1) % count];
        const int32_t direction = OutlineTracer::DirectionNumber(to.x - from.x, to.y - from.y);
        if (direction < 0)
            continue;
        seen |= 1u << direction;
        if (reference < 0) {
            reference = direction;
            continue;
        }
        // Directions wrap modulo 8, so the neighbours of 0 are 1 and 7. The bit count also ends a
        // run that uses both neighbours: 0, 1, 0, 7 breaks at the 7.
        const bool nearReference = direction == reference || direction == (reference + 1) % 8 ||
                                   direction == (reference + 7) % 8;
        if (!nearReference || __builtin_popcount(seen) > 2) {
            if (i != 0)
                runStarts.PushBack(i);
            seen = 0;
            reference = -1;
        }
    }

    DynamicArray<uint32_t> kept(Label68);
    // Each run ends where the next starts, and the last one ends at point 0, which therefore comes
    // last in the kept list.
    for (uint32_t r = 0; r < runStarts.Size(); ++r) {
        const uint32_t s = runStarts[r];
        const uint32_t t = r + 1 < runStarts.Size() ? runStarts[r + 1] : runStarts[0];
        SubdivideRun(path, s, t, kept);
    }

    // Built beside the original, so a failed resize leaves path as it was.
    OutlinePath simplified(path.Label());
    if (!simplified.Resize(kept.Size()))
        return;
    for (uint32_t i = 0; i < kept.Size(); ++i)
        simplified[i] = path[kept[i]];
    // All normals are computed before any point moves; otherwise a vertex would take its normal
    // from neighbours already shifted.
    for (uint32_t i = 0; i < simplified.Size(); ++i)
        ComputeNormal(simplified, i, simplified[i].normalX, simplified[i].normalY);
    for (OutlinePoint& point : simplified) {
        point.x = float(double(point.x) + double(offset) * double(point.normalX));
        point.y = float(double(point.y) + double(offset) * double(point.normalY));
    }
    path = static_cast<OutlinePath&&>(simplified);
}

void Outline::RemoveCollinear(OutlinePath& path)
{
    auto onSegment = [](const OutlinePoint& p, const OutlinePoint& a, const OutlinePoint& b) {
        return DistanceToSegment(p.x, p.y, a.x, a.y, b.x, b.y) <= double(OutlineConstants::CollinearEpsilon);
    };
    auto erase = [&path](uint32_t index) {
        for (uint32_t i = index; i + 1 < path.Size(); ++i)
            path[i] = path[i + 1];
        path.Resize(path.Size() - 1);
    };
    // After a removal i stays, so the same point is tested with its new neighbours. In (0,0),
    // (1,0), (2,0), (2,2) the second point goes, then (2,0) is tested between (0,0) and (2,2) and
    // stays.
    uint32_t i = 0;
    while (i + 2 < path.Size()) {
        if (onSegment(path[i + 1], path[i], path[i + 2]))
            erase(i + 1);
        else
            ++i;
    }
    // The loop never tests the two end points, whose neighbours lie across the seam. The size
    // checks keep these removals from leaving fewer than two points.
    if (path.Size() >= 3 && onSegment(path[0], path[path.Size() - 1], path[1]))
        erase(0);
    if (path.Size() >= 3 && onSegment(path[path.Size() - 1], path[path.Size() - 2], path[0]))
        erase(path.Size() - 1);
}
