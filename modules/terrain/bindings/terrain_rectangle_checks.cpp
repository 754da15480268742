/*
 * Turns bad rectangles, array sizes and indices from a script into exceptions before native code
 * computes an address from them. The bindings check the rectangle first, then the array measured
 * against it.
 */
#include "modules/terrain/bindings/terrain_rectangle_checks.h"

#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace TerrainRectangleChecks {

bool Inside(const Rectangle& rectangle, int32_t columns, int32_t rows)
{
    if (rectangle.x < 0 || rectangle.y < 0 || rectangle.width < 0 || rectangle.height < 0)
        return false;
    // For x 2147483647 and width 1 the sum is 2147483648, which is more than any column count; in
    // 32 bits it would overflow.
    return int64_t(rectangle.x) + rectangle.width <= columns && int64_t(rectangle.y) + rectangle.height <= rows;
}

void RaiseUnlessInside(const Rectangle& rectangle, int32_t columns, int32_t rows, const char* what)
{
    if (!Inside(rectangle, columns, rows))
        ScriptException::ThrowC("%s requested out of range: x %d, y %d, width %d, height %d in a grid of %d x %d", what,
                                int(rectangle.x), int(rectangle.y), int(rectangle.width), int(rectangle.height),
                                int(columns), int(rows));
}

void RaiseUnlessSized(ScriptArrayPtr array, const Rectangle& rectangle, uint64_t layers, const char* what)
{
    if (array == nullptr)
        ScriptException::ThrowArgumentNull(what);
    // Total values over all dimensions: 4 x 2 with 3 layers expects 24, and an empty rectangle
    // expects 0.
    const uint64_t expected = rectangle.Area() * layers;
    const uint64_t length = ScriptArray::Length(array);
    if (length != expected)
        ScriptException::ThrowC("The %s array holds %llu values where the rectangle of %d x %d (x %llu) takes %llu",
                                what, static_cast<unsigned long long>(length), int(rectangle.width),
                                int(rectangle.height), static_cast<unsigned long long>(layers),
                                static_cast<unsigned long long>(expected));
}

void RaiseUnlessIndex(int32_t index, uint32_t count, const char* what)
{
    // The sign is tested first, as the cast would make a negative index a large positive one.
    if (index < 0 || uint32_t(index) >= count)
        ScriptException::ThrowC("The %s index %d is out of range: %u held", what, int(index), unsigned(count));
}

}  // namespace TerrainRectangleChecks
