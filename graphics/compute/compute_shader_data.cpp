#include "graphics/compute/compute_shader_data.h"

#include <algorithm>

int64_t ComputeConstantParam::ByteSize() const
{
    if (rowCount <= 1)
        return arraySize > 0 ? int64_t(arraySize) * 16 : int64_t(columnCount) * 4;
    // Two stored 32-bit factors can pass what 64 bits hold once multiplied by 16; sizes past any
    // byte count a caller passes are all the same to the copy, so the count is bounded first.
    constexpr int64_t Bound = int64_t(1) << 40;
    const int64_t columns = arraySize > 0 ? int64_t(arraySize) * columnCount : int64_t(columnCount);
    return std::clamp(columns, -Bound, Bound) * 16;
}

bool ComputeKernelCode::Assign(const void* bytes, uint32_t count)
{
    if (!Resize(count))
        return false;
    if (count != 0)
        std::memcpy(Data(), bytes, count);
    return true;
}
