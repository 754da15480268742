/*
 * Finds the regions of a work grid one by one, walks round the edge of each and wipes it from the
 * grid. NextContour looks for a start corner, lets NextPoint lead it from corner to corner until
 * it is back there, and then calls EraseContour. The work grid and scanFrom carry the progress
 * from one call to the next, so the caller must pass both on unchanged.
 */
#include "math/polygons/outline_tracer.h"

#include <algorithm>
#include <cmath>

namespace {

// Corner offsets per direction number.
constexpr int32_t StepX[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr int32_t StepY[8] = {1, 0, -1, -1, -1, 0, 1, 1};

int32_t Sign(float value) { return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0); }

bool SamePosition(const OutlinePoint& a, const OutlinePoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

int32_t OutlineTracer::DirectionNumber(float dx, float dy)
{
    // Indexed by 3 * sx - sy + 4: the step (0, -1) gives 0 + 1 + 4 = 5 and so direction 3. It has
    // to agree with StepX and StepY, which turn the number back into a step.
    static constexpr int32_t Table[9] = {0, 1, 2, 7, -1, 3, 6, 5, 4};
    return Table[3 * Sign(dx) - Sign(dy) + 4];
}

bool OutlineTracer::NextPoint(const CornerGrid& work, const OutlinePoint& prev, const OutlinePoint& cur,
                              OutlinePoint& next)
{
    const int32_t back = DirectionNumber(prev.x - cur.x, prev.y - cur.y);
    const int32_t cx = int32_t(cur.x);
    const int32_t cy = int32_t(cur.y);
    // The search begins just past the way back and reaches that way itself at i = 8, so a dead end
    // turns round. Coming from the left, back is 1 and the order is 2, 3, 4, 5, 6, 7, 0, 1.
    for (int32_t i = 1; i <= 8; ++i) {
        const int32_t d = (back + i + 8) % 8;
        if (work.Get(cx + StepX[d], cy + StepY[d])) {
            next = MakeOutlinePoint(float(cx + StepX[d]), float(cy + StepY[d]));
            return true;
        }
    }
    next = MakeOutlinePoint(OutlineConstants::NoValue, OutlineConstants::NoValue);
    return false;
}

// In the rows the contour passes, flips the corners between its column and w0. Enclosed corners
// are flipped an odd number of times, outer ones an even number, so gaps inside become set
// corners.
void OutlineTracer::EraseContour(CornerGrid& work, const OutlinePath& points)
{
    const uint32_t count = points.Size();
    if (count == 0)
        return;
    const int32_t w0 = int32_t(points[0].x);
    int32_t prevY = int32_t(points[count - 1].y);
    uint32_t i = 0;
    while (i < count) {
        int32_t x = int32_t(points[i].x);
        const int32_t y = int32_t(points[i].y);
        // A horizontal run: the point it ends on depends on the direction it came from.
        while (i + 1 < count && int32_t(points[i + 1].y) == y) {
            const int32_t nextX = int32_t(points[i + 1].x);
            if ((nextX > x && y > prevY) || (nextX < x && prevY > y))
                x = nextX;
            ++i;
        }
        work.ToggleRange(y, std::min(x, w0), std::max(x, w0));
        // The second toggle undoes the first, as such a tip does not pass through the row.
        if (i + 1 < count && prevY != y && int32_t(points[i + 1].y) == prevY)
            work.ToggleRange(y, std::min(x, w0), std::max(x, w0));  // touches row y and turns back
        prevY = y;
        ++i;
    }
    for (const OutlinePoint& point : points)
        work.Set(int32_t(point.x), int32_t(point.y), false);
}

bool OutlineTracer::NextContour(const CornerGrid& solid, CornerGrid& work, uint32_t& scanFrom, OutlinePath& pointsOut,
                                int32_t& signOut, float& areaOut)
{
    // A walk revisiting one (corner, incoming direction) state would loop for ever; there are
    // at most eight per corner.
    const uint64_t stepLimit = uint64_t(work.Width()) * uint64_t(work.Height()) * 8 + 8;
    for (;;) {
        pointsOut.Resize(0);
        int32_t startX = 0;
        int32_t startY = 0;
        if (!work.FindFirstSet(scanFrom, startX, startY))
            return false;
        // Nothing before the start corner is ever set again: erasing only touches the rows
        // of the contour, at columns from its first point on.
        scanFrom = uint32_t(startY) * uint32_t(work.Width()) + uint32_t(startX);

        const OutlinePoint start = MakeOutlinePoint(float(startX), float(startY));
        const int32_t sign = solid.Get(startX, startY) ? OutlineConstants::SolidSign : OutlineConstants::HoleSign;
        double area = 0.0;
        // The start is the first set corner in row order, so its left neighbour is clear and can
        // stand for the corner the walk came from.
        OutlinePoint prev = MakeOutlinePoint(start.x - 1.0f, start.y);
        OutlinePoint cur = start;
        for (uint64_t step = 0; step < stepLimit; ++step) {
            if (!pointsOut.PushBack(cur))
                return false;
            OutlinePoint next;
            if (!NextPoint(work, prev, cur, next))
                break;
            area += 0.5 * (double(cur.x) * double(next.y) - double(next.x) * double(cur.y));
            prev = cur;
            cur = next;
            if (SamePosition(cur, start))
                break;
        }
        // Comes before the area test: a skipped contour left in the grid would be found again at
        // once.
        EraseContour(work, pointsOut);
        if (std::fabs(area) < OutlineConstants::MinContourArea)
            continue;
        if ((sign == OutlineConstants::SolidSign && area < 0.0) || (sign == OutlineConstants::HoleSign && area > 0.0))
            std::reverse(pointsOut.begin(), pointsOut.end());
        signOut = sign;
        areaOut = float(std::fabs(area));
        return true;
    }
}
