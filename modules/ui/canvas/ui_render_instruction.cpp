/*
 * Box and point helpers for canvas geometry: an inverted infinite box stands for "nothing yet",
 * merging skips such a box, and a box's x-y extent is laid out so that overlap can be tested with
 * less-than alone.
 */
#include "modules/ui/canvas/ui_render_instruction.h"

#include <limits>

MinMaxAABB EmptyCanvasBounds()
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity));
}

bool IsEmptyCanvasBounds(const MinMaxAABB& bounds)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    return bounds.min.x == infinity || bounds.max.x == -infinity;
}

void MergeCanvasBounds(MinMaxAABB& into, const MinMaxAABB& other)
{
    // Encapsulating the corners of an empty box would add points at both infinities and make the
    // result unbounded.
    if (IsEmptyCanvasBounds(other))
        return;
    into.Encapsulate(other.min);
    into.Encapsulate(other.max);
}

UIRectForms RectFormsOfBounds(const MinMaxAABB& bounds)
{
    UIRectForms forms;
    forms.low[0] = bounds.min.x;
    forms.low[1] = bounds.min.y;
    // The maxima are negated so that a.low < b.high in all four lanes means overlap: the first two
    // lanes test a.min < b.max, the last two -a.max < -b.min, which is b.min < a.max.
    forms.low[2] = -bounds.max.x;
    forms.low[3] = -bounds.max.y;
    forms.high[0] = bounds.max.x;
    forms.high[1] = bounds.max.y;
    forms.high[2] = -bounds.min.x;
    forms.high[3] = -bounds.min.y;
    return forms;
}

Vector3f TransformCanvasPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float* d = m.data;
    return Vector3f(d[0] * p.x + d[4] * p.y + d[8] * p.z + d[12], d[1] * p.x + d[5] * p.y + d[9] * p.z + d[13],
                    d[2] * p.x + d[6] * p.y + d[10] * p.z + d[14]);
}
