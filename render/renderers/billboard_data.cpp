#include "render/renderers/billboard_data.h"

#include <cstring>

namespace {

// An exact copy: room for exactly the source's elements.
template <class T>
void CopyExactly(const DynamicArray<T>& from, DynamicArray<T>& to)
{
    if (from.Size() == 0 || !to.Reserve(from.Size()) || !to.Resize(from.Size()))
        return;
    std::memcpy(static_cast<void*>(to.Data()), from.Data(), size_t(from.Size()) * sizeof(T));
}

}  // namespace

BillboardData::BillboardData(const BillboardData& other)
    : RefCountedObject(other),
      width(other.width),
      height(other.height),
      bottom(other.bottom),
      imageTexCoords(other.imageTexCoords.Label()),
      vertices(other.vertices.Label()),
      indices(other.indices.Label()),
      indicesValid(other.indicesValid)
{
    CopyExactly(other.imageTexCoords, imageTexCoords);
    CopyExactly(other.vertices, vertices);
    CopyExactly(other.indices, indices);
    // A copy that lost an array to memory checks again what it holds.
    RecheckIndices();
}

void BillboardData::RecheckIndices()
{
    const uint32_t vertexCount = vertices.Size();
    indicesValid = 1;
    for (const uint16_t index : indices)
        if (index >= vertexCount) {
            indicesValid = 0;
            return;
        }
}
