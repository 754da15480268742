#include "graphics/compute/compute_shader_data.h"

int64_t ComputeConstantParam::ByteSize() const
{
    if (rowCount <= 1)
        return arraySize > 0 ? int64_t(arraySize) * 16 : int64_t(columnCount) * 4;
    return (arraySize > 0 ? int64_t(arraySize) * columnCount : int64_t(columnCount)) * 16;
}

bool ComputeKernelCode::Assign(const void* bytes, uint32_t count)
{
    if (!Resize(count))
        return false;
    if (count != 0)
        std::memcpy(Data(), bytes, count);
    return true;
}
