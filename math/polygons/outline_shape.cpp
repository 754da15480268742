/*
 * Shrinks a closed outline to a vertex budget, either by deleting the cheapest vertex again and
 * again or by adding points to a starting pair. Simplify restores path from basePath, works out
 * the budget and picks one of the two ways. The removal loop stores a normal, a kind and a cost in
 * the path points; a deletion lists the disturbed neighbours in dirtyIndices, and those are
 * refreshed in the next round. Clipping uses the stored bounds, which Simplify doesn't recompute,
 * so they have to be set beforehand.
 */
#include "math/polygons/outline_shape.h"

#include <cmath>

#include "math/float_functions.h"
#include "math/polygons/outline.h"

namespace {

using OutlineConstants::NoValue;

struct Point2 {
    double x;
    double y;
};

// The second remainder is for negative indices, as % keeps the sign of its left operand: with 5
// points, -1 stays -1, then becomes 4. The path must not be empty, or this divides by zero.
Point2 At(const OutlinePath& path, int64_t index)
{
    const int64_t count = path.Size();
    const OutlinePoint& point = path[uint32_t(((index % count) + count) % count)];
    return {point.x, point.y};
}

// (B - A) x (D - A).
double X(const Point2& a, const Point2& b, const Point2& d) { return (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x); }

bool NearlyZero(double value) { return AlmostEqualUlps(float(value), 0.0f); }

// Roots of a t^2 + b t + c; a missing root is NoValue. False when there is none.
bool SolveQuadratic(double a, double b, double c, double& t1, double& t2)
{
    t2 = NoValue;
    if (std::fabs(a) < OutlineConstants::QuadraticEpsilon) {
        if (std::fabs(b) <= OutlineConstants::QuadraticEpsilon)
            return false;
        t1 = -c / b;
        return true;
    }
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0)
        return false;
    const double root = std::sqrt(disc);
    // The larger root when a > 0, the smaller when a < 0, so callers can't rely on the order. t^2
    // - 3t + 2 gives t1 = (1 + 3) * 0.5 = 2 and t2 = (-1 + 3) * 0.5 = 1.
    t1 = (root - b) * (0.5 / a);
    t2 = (-root - b) * (0.5 / a);
    return true;
}

// Both positive: the smaller; otherwise the larger (equal or unordered: t2).
double PickRoot(double t1, double t2)
{
    if (t1 > 0.0 && t2 > 0.0)
        return t1 < t2 ? t1 : t2;
    return t1 > t2 ? t1 : t2;
}

bool SamePosition(const OutlinePoint& a, const OutlinePoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

OutlineShape::OutlineShape()
    : path(OutlineConstants::Label), basePath(OutlineConstants::Label), dirtyIndices(OutlineConstants::Label)
{
}

void OutlineShape::SetImageSize(int32_t width, int32_t height)
{
    imageWidth = width;
    imageHeight = height;
    ComputeBounds();
}

void OutlineShape::ComputeBounds()
{
    auto clamp = [](float value, int32_t limit) {
        return value < 0.0f ? 0.0f : (value > float(limit) ? float(limit) : value);
    };
    minX = minY = maxX = maxY = 0.0f;
    for (uint32_t i = 0; i < path.Size(); ++i) {
        const OutlinePoint& p = path[i];
        if (i == 0 || p.x < minX)
            minX = p.x;
        if (i == 0 || p.x > maxX)
            maxX = p.x;
        if (i == 0 || p.y < minY)
            minY = p.y;
        if (i == 0 || p.y > maxY)
            maxY = p.y;
    }
    minX = clamp(minX, imageWidth);
    maxX = clamp(maxX, imageWidth);
    minY = clamp(minY, imageHeight);
    maxY = clamp(maxY, imageHeight);
}

// Twice the signed area of the triangle prev, cur, next, negative where a positive-area outline
// bulges: on (0, 0), (2, 0), (2, 2) the corner (2, 0) gives 2 * 0 - 2 * 2 = -4.
double OutlineShape::Cross(uint32_t index) const
{
    const Point2 prev = At(path, int64_t(index) - 1);
    const Point2 cur = At(path, index);
    const Point2 next = At(path, int64_t(index) + 1);
    return (next.x - prev.x) * (cur.y - prev.y) - (next.y - prev.y) * (cur.x - prev.x);
}

int32_t OutlineShape::ClassifyVertex(uint32_t index) const
{
    const double cross = Cross(index);
    if (cross > 0.0)
        return 1;
    // A straight vertex has no turn, so the direction from prev to next decides: growing y, or
    // falling x on a level line, gives 1. Neighbours in one place give -1.
    if (cross == 0.0) {
        const Point2 prev = At(path, int64_t(index) - 1);
        const Point2 next = At(path, int64_t(index) + 1);
        if (prev.y != next.y ? next.y > prev.y : next.x < prev.x)
            return 1;
    }
    return -1;
}

// Dropping a notch fills the triangle it forms with its neighbours, so the cost is twice that
// area. The neighbours stay where they are, hence the shift of 0.
void OutlineShape::NotchRemovalCost(uint32_t index)
{
    OutlinePoint& point = path[index];
    const double cross = Cross(index);
    point.removalCost = (cross > 0.0 || NearlyZero(cross)) ? float(cross) : NoValue;
    point.shift = 0.0f;
}

// Prices the removal of a corner Q: its neighbours P and N slide along their normals by one common
// distance t until the line between them runs through Q, which can then be dropped. The
// neighbours' normals must be current. NoValue is stored first, so an early return leaves the
// corner marked as not removable.
void OutlineShape::CornerRemovalCost(uint32_t index)
{
    OutlinePoint& point = path[index];
    point.removalCost = NoValue;
    point.shift = 0.0f;
    // The cost reads the vertices k - 2 to k + 2, which are five different ones from this size on.
    if (path.Size() < 5)
        return;
    const int64_t k = index;
    const OutlinePoint& previous = path[uint32_t((k + path.Size() - 1) % path.Size())];
    const OutlinePoint& following = path[uint32_t((k + 1) % path.Size())];
    const Point2 p = {previous.normalX, previous.normalY};
    const Point2 n = {following.normalX, following.normalY};
    const double dot = p.x * n.x + p.y * n.y;
    if (dot < 0.0 || NearlyZero(dot) || AlmostEqualUlps(float(dot), 1.0f))
        return;

    const Point2 P = At(path, k - 1);
    const Point2 Q = At(path, k);
    const Point2 N = At(path, k + 1);
    // The quadratic is the negated cross product of P + t p - Q and N + t n - Q, zero when Q lies
    // on the line between the moved points. P = (-1, 0), Q = (0, -1), N = (1, 0), p = (-0.6,
    // -0.8), n = (0.6, -0.8) give a = -0.96, b = -0.4, c = 2 and t = 1.25, which moves P to
    // (-1.75, -1) and N to (1.75, -1).
    const double a = p.y * n.x - p.x * n.y;
    const double b = -((n.y - p.y) * (P.x - Q.x) + (n.x - p.x) * (Q.y - P.y) - p.x * (P.y - N.y) + p.y * (P.x - N.x));
    const double c = (P.y - N.y) * (P.x - Q.x) + (P.x - N.x) * (Q.y - P.y);
    double t1 = 0.0;
    double t2 = 0.0;
    if (!SolveQuadratic(a, b, c, t1, t2))
        return;
    const double t = PickRoot(t1, t2);
    if (!(t > 0.0 || NearlyZero(t)))
        return;

    const Point2 movedP = {P.x + t * p.x, P.y + t * p.y};
    const Point2 movedN = {N.x + t * n.x, N.y + t * n.y};
    const Point2 PP = At(path, k - 2);
    const Point2 NN = At(path, k + 2);
    // Twice the signed area of the four triangles between the old and the new outline, two beside
    // P and two beside N.
    point.removalCost = float(X(PP, movedP, P) + X(movedP, Q, P) + X(Q, movedN, N) + X(movedN, NN, N));
    point.shift = float(t);
}

void OutlineShape::MarkDirty(int64_t index)
{
    const int64_t count = path.Size();
    dirtyIndices.PushBack(int32_t(((index % count) + count) % count));
}

// Deletes the cheapest vertex whose replacement edges cross nothing; false when no candidate is
// left. A rejected vertex loses its cost and comes back into play once a removal nearby marks it
// dirty. The neighbours inherit the cost, so further removals in the same place grow dearer.
bool OutlineShape::RemoveCheapestVertex()
{
    const uint32_t count = path.Size();
    if (count < 5)
        return false;
    // Each failed attempt strikes out one vertex, so after count failures the last round finds
    // none.
    for (uint32_t attempt = 0; attempt <= count; ++attempt) {
        int64_t cheapest = -1;
        float cheapestCost = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const OutlinePoint& point = path[i];
            // Written as a negated comparison so that NaN is skipped along with negative costs.
            if (!(point.removalCost >= 0.0f))
                continue;
            const float cost = point.removalCost + point.accumulatedError;
            if (cheapest < 0 || cost < cheapestCost) {
                cheapest = i;
                cheapestCost = cost;
            }
        }
        if (cheapest < 0)
            return false;

        const int64_t k = cheapest;
        OutlinePoint& point = path[uint32_t(k)];
        OutlinePoint& previous = path[uint32_t((k + count - 1) % count)];
        OutlinePoint& following = path[uint32_t((k + 1) % count)];
        // Taken without accumulatedError: the sum steers the choice, but the neighbours inherit
        // just this removal's cost.
        const float cost = point.removalCost;
        if (point.vertexKind == -1) {
            const double t = point.shift;
            OutlinePoint movedP = MakeOutlinePoint(float(previous.x + t * previous.normalX),
                                                   float(previous.y + t * previous.normalY));
            OutlinePoint movedN = MakeOutlinePoint(float(following.x + t * following.normalX),
                                                   float(following.y + t * following.normalY));
            const OutlinePoint& beforePrevious = path[uint32_t((k + count - 2) % count)];
            const OutlinePoint& afterFollowing = path[uint32_t((k + 2) % count)];
            // Tested while path still holds the old positions, so a rejection has nothing to undo.
            if (SegmentCrossesOutline(beforePrevious, movedP) || SegmentCrossesOutline(movedP, movedN) ||
                SegmentCrossesOutline(movedN, afterFollowing)) {
                point.removalCost = NoValue;
                continue;
            }
            previous.x = movedP.x;
            previous.y = movedP.y;
            following.x = movedN.x;
            following.y = movedN.y;
            previous.accumulatedError += cost;
            following.accumulatedError += cost;
            // Moving the two neighbours also changes the turn at k - 2 and k + 2, so these are
            // marked as well.
            MarkDirty(k - 2);
            MarkDirty(k - 1);
            MarkDirty(k + 1);
            MarkDirty(k + 2);
        } else {
            if (SegmentCrossesOutline(previous, following)) {
                point.removalCost = NoValue;
                continue;
            }
            previous.accumulatedError += cost;
            following.accumulatedError += cost;
            MarkDirty(k - 1);
            MarkDirty(k + 1);
        }
        for (uint32_t i = uint32_t(k); i + 1 < count; ++i)
            path[i] = path[i + 1];
        path.Resize(count - 1);
        // The marks were stored before the points moved down. With 6 points and k = 0, 4, 5, 1, 2
        // become 3, 4, 0, 1; k itself is not among them.
        for (int32_t& dirty : dirtyIndices)
            if (dirty > k)
                --dirty;
        return true;
    }
    return false;
}

// Solves for s along a-b and u along the edge; both in [0, 1] means a crossing, so a mere touch
// counts. With a = (0, 0), b = (2, 0) and the edge (1, -1) to (1, 1), den = 4 and s = u = 0.5.
bool OutlineShape::SegmentCrossesOutline(const OutlinePoint& a, const OutlinePoint& b) const
{
    const uint32_t count = path.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const OutlinePoint& e0 = path[i];
        const OutlinePoint& e1 = path[(i + 1) % count];
        // An edge that shares an end with the segment would otherwise report that end as a
        // crossing.
        if (SamePosition(e0, a) || SamePosition(e0, b) || SamePosition(e1, a) || SamePosition(e1, b))
            continue;
        const double den = (double(b.x) - a.x) * (double(e1.y) - e0.y) - (double(b.y) - a.y) * (double(e1.x) - e0.x);
        if (std::fabs(den) < OutlineConstants::WeldEpsilon)
            continue;  // parallel segments never cross
        const double s = ((double(a.y) - e0.y) * (double(e1.x) - e0.x) - (double(a.x) - e0.x) * (double(e1.y) - e0.y)) / den;
        const double u = ((double(a.y) - e0.y) * (double(b.x) - a.x) - (double(a.x) - e0.x) * (double(b.y) - a.y)) / den;
        if (s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0)
            return true;
    }
    return false;
}

void OutlineShape::SimplifyByRemoval(uint32_t target)
{
    dirtyIndices.Resize(0);
    for (uint32_t i = 0; i < path.Size(); ++i)
        dirtyIndices.PushBack(int32_t(i));
    for (;;) {
        const uint32_t count = path.Size();
        for (int32_t dirty : dirtyIndices) {
            OutlinePoint& point = path[uint32_t(dirty) % count];
            Outline::ComputeNormal(path, uint32_t(dirty) % count, point.normalX, point.normalY);
            point.vertexKind = ClassifyVertex(uint32_t(dirty) % count);
        }
        // A separate loop, because a corner's cost reads its neighbours' normals, which the loop
        // above must have refreshed first.
        for (int32_t dirty : dirtyIndices) {
            const uint32_t index = uint32_t(dirty) % count;
            if (path[index].vertexKind == 1)
                NotchRemovalCost(index);
            else
                CornerRemovalCost(index);
        }
        dirtyIndices.Resize(0);
        if (!RemoveCheapestVertex() || count <= target)
            break;
    }
}

// Grows the outline from two points f and g that lie far apart. Each step takes the span with the
// most points, not the one that deviates most, and keeps its point farthest from the chord. An
// early return leaves path as the full copy made by Simplify.
void OutlineShape::SimplifyByRefinement(uint32_t target)
{
    const uint32_t count = basePath.Size();
    auto distance = [this](uint32_t i, uint32_t j) {
        return std::hypot(double(basePath[i].x) - basePath[j].x, double(basePath[i].y) - basePath[j].y);
    };
    uint32_t f = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (distance(0, i) >= distance(0, f))
            f = i;
    uint32_t g = f;
    for (uint32_t i = 0; i < count; ++i)
        if (distance(f, i) >= distance(f, g))
            g = i;
    if (f == g)
        return;  // every point in one place: nothing to choose between

    struct Span {
        uint32_t i;
        uint32_t j;
        uint32_t split;
        uint32_t weight;
    };
    // The point of span (i, j) farthest from the chord (later points win ties); false when
    // the span holds no point between i and j.
    auto makeSpan = [&](uint32_t i, uint32_t j, Span& span) {
        // Steps forward from i to j round the outline: with 8 points, i = 6 and j = 2 give (2 + 8
        // - 6) % 8 = 4, with 7, 0 and 1 between them.
        const uint32_t weight = (j + count - i) % count;
        if (weight < 2)
            return false;
        const OutlinePoint& a = basePath[i];
        const OutlinePoint& b = basePath[j];
        double farthest = -1.0;
        uint32_t split = i;
        for (uint32_t offset = 1; offset < weight; ++offset) {
            const uint32_t k = (i + offset) % count;
            const double d = Outline::DistanceToSegment(basePath[k].x, basePath[k].y, a.x, a.y, b.x, b.y);
            if (d >= farthest) {
                farthest = d;
                split = k;
            }
        }
        span = {i, j, split, weight};
        return true;
    };

    // A binary max-heap by weight; equal weights keep no further order.
    DynamicArray<Span> heap(LabelTempArray);
    auto push = [&heap](const Span& span) {
        if (!heap.PushBack(span))
            return;
        uint32_t child = heap.Size() - 1;
        while (child > 0) {
            const uint32_t parent = (child - 1) / 2;
            if (!(heap[parent].weight < heap[child].weight))
                break;
            const Span swap = heap[parent];
            heap[parent] = heap[child];
            heap[child] = swap;
            child = parent;
        }
    };
    auto pop = [&heap]() {
        const Span top = heap[0];
        heap[0] = heap[heap.Size() - 1];
        heap.Resize(heap.Size() - 1);
        uint32_t parent = 0;
        for (;;) {
            const uint32_t left = parent * 2 + 1;
            const uint32_t right = left + 1;
            uint32_t largest = parent;
            if (left < heap.Size() && heap[largest].weight < heap[left].weight)
                largest = left;
            if (right < heap.Size() && heap[largest].weight < heap[right].weight)
                largest = right;
            if (largest == parent)
                break;
            const Span swap = heap[parent];
            heap[parent] = heap[largest];
            heap[largest] = swap;
            parent = largest;
        }
        return top;
    };

    DynamicArray<uint8_t> keep(LabelTempArray);
    if (!keep.ResizeZeroFilled(count, LabelTempArray))
        return;
    Span span;
    if (makeSpan(f, g, span))
        push(span);
    if (makeSpan(g, f, span))
        push(span);
    keep[f] = keep[g] = 1;
    uint32_t kept = 2;
    while (heap.Size() != 0 && kept < target) {
        const Span top = pop();
        // The split lies strictly inside its span and spans share nothing but their ends, so no
        // point is counted twice in kept.
        keep[top.split] = 1;
        if (++kept == target)
            break;
        if (makeSpan(top.i, top.split, span))
            push(span);
        if (makeSpan(top.split, top.j, span))
            push(span);
    }

    // Points were chosen out of order; walking basePath puts them back in outline order.
    path.Resize(0);
    for (uint32_t i = 0; i < count; ++i)
        if (keep[i] != 0)
            path.PushBack(basePath[i]);
}

// Removing a corner can push its neighbours past the bounds, and this cuts the outline back. Each
// pass clips the result of the one before.
void OutlineShape::ClipToBounds()
{
    // Sutherland-Hodgman against x >= minX, x <= maxX, y >= minY, y <= maxY; on the boundary
    // is inside.
    struct Boundary {
        bool onX;
        bool keepAbove;
        float value;
    };
    const Boundary boundaries[4] = {{true, true, minX}, {true, false, maxX}, {false, true, minY}, {false, false, maxY}};
    OutlinePath clipped(path.Label());
    for (const Boundary& boundary : boundaries) {
        const uint32_t count = path.Size();
        if (count == 0)
            return;
        auto inside = [&boundary](const OutlinePoint& p) {
            const float v = boundary.onX ? p.x : p.y;
            return boundary.keepAbove ? v >= boundary.value : v <= boundary.value;
        };
        // The boundary value is stored as it is, not computed, so the new point passes the
        // inclusive test. With minX = 0, s = (-2, 0) and e = (2, 4), the slope is 1 and y = 0 + 2
        // * 1 = 2.
        auto crossing = [&boundary](const OutlinePoint& s, const OutlinePoint& e) {
            if (boundary.onX) {
                const double slope = (double(e.y) - s.y) / (double(e.x) - s.x);
                const double y = std::isfinite(slope) ? s.y + (boundary.value - double(s.x)) * slope : double(s.y);
                return MakeOutlinePoint(boundary.value, float(y));
            }
            const double slope = (double(e.x) - s.x) / (double(e.y) - s.y);
            const double x = std::isfinite(slope) ? s.x + (boundary.value - double(s.y)) * slope : double(s.x);
            return MakeOutlinePoint(float(x), boundary.value);
        };
        clipped.Resize(0);
        for (uint32_t i = 0; i < count; ++i) {
            const OutlinePoint& start = path[(i + count - 1) % count];
            const OutlinePoint& end = path[i];
            if (inside(end)) {
                if (!inside(start))
                    clipped.PushBack(crossing(start, end));
                clipped.PushBack(end);
            } else if (inside(start)) {
                clipped.PushBack(crossing(start, end));
            }
        }
        OutlinePath swap = static_cast<OutlinePath&&>(path);
        path = static_cast<OutlinePath&&>(clipped);
        clipped = static_cast<OutlinePath&&>(swap);
    }
}

void OutlineShape::Simplify(float tolerance, OutlineSimplifyMode mode)
{
    if (!Outline::CopyPath(basePath, path))
        path.Resize(0);
    // NaN counts as 0: keep every point.
    const float clamped = tolerance > 1.0f ? 1.0f : (tolerance >= 0.0f ? tolerance : 0.0f);
    // The cast truncates: tolerance 0.25 with 21 points gives 15.75, so 15.
    uint32_t target = uint32_t((1.0f - clamped) * float(path.Size()));
    // Smaller outlines skip the reduction, as does a path emptied by a failed copy. Tolerance 1
    // gives a target of 0, hence the floors below.
    if (path.Size() >= 5) {
        if (mode == OutlineSimplifyMode::AreaPreservingRemoval)
            SimplifyByRemoval(target < 5 ? 5 : target);
        else
            SimplifyByRefinement(target < 4 ? 4 : target);
    }
    if (sign == OutlineConstants::SolidSign && mode == OutlineSimplifyMode::AreaPreservingRemoval)
        ClipToBounds();
}
