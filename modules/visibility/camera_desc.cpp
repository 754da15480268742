/*
 * Prepares two inputs of a query: a camera record with its matrix in row order, and a list of
 * distinct indices backed by one mark bit per possible index. The camera is constructed first and
 * then filled by its setters, which overwrite what an earlier call left. The index set must be
 * initialised before ranges are added, since its capacity of 0 makes it skip every index until
 * then.
 */
#include "modules/visibility/camera_desc.h"

#include <cstring>
#include <new>

#include "core/base/bit_words.h"
#include "core/memory/memory_manager.h"

namespace Visibility {

namespace {

void SetIdentity(float m[16])
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

void CameraDesc::Construct()
{
    std::memset(this, 0, sizeof(*this));
    SetIdentity(matrix);
    SetIdentity(secondMatrix);
}

CameraDesc* CameraDesc::Init(void* memory)
{
    // Rounds up to a multiple of 4, so the memory needs up to 3 spare bytes.
    const uintptr_t address = (reinterpret_cast<uintptr_t>(memory) + 3u) & ~uintptr_t{3};
    CameraDesc* camera = new (reinterpret_cast<void*>(address)) CameraDesc;
    camera->Construct();
    return camera;
}

void CameraDesc::SetMatrix(const float source[16], const float cameraPosition[3], int32_t mode,
                           int32_t alreadyInOrder)
{
    std::memcpy(matrix, source, sizeof(matrix));
    if (alreadyInOrder == 0) {
        // Swapping the six mirrored pairs transposes in place; the diagonal stays put.
        static constexpr int Pairs[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
        for (const auto& pair : Pairs) {
            const float swap = matrix[pair[0]];
            matrix[pair[0]] = matrix[pair[1]];
            matrix[pair[1]] = swap;
        }
    }
    // Must follow the transpose, as it works on rows. A point with clip z = -w gets (-w + w) x 0.5
    // = 0, and one with z = w keeps w.
    if (mode == 1)
        for (int i = 8; i < 12; ++i)
            matrix[i] = static_cast<float>((double(matrix[i]) + double(matrix[i + 4])) * DepthRangeScale);
    std::memcpy(position, cameraPosition, sizeof(position));
    depthMode = mode;
}

void CameraDesc::SetExtraPlanes(const float (*planes)[4], int32_t count)
{
    if (count < 0 || planes == nullptr)
        count = 0;
    if (count > MaxExtraPlanes)
        count = MaxExtraPlanes;
    std::memcpy(extraPlanes, planes, sizeof(float) * 4 * static_cast<size_t>(count));
    extraPlaneCount = count;
}

UniqueIndexSet::~UniqueIndexSet() { MemFree(bits.words, LabelTempThread); }

bool UniqueIndexSet::Init(int32_t setCapacity, int32_t* outputArray, int32_t initialCount)
{
    MemFree(bits.words, LabelTempThread);
    // Cleared before the checks so that a failed Init leaves an empty set and no dangling pointer
    // for the destructor.
    bits.words = nullptr;
    capacity = 0;
    count = 0;
    output = outputArray;
    if (setCapacity <= 0)
        return setCapacity == 0;
    const size_t bytes = WordsForBits(static_cast<uint32_t>(setCapacity)) * sizeof(uint32_t);
    uint32_t* words = static_cast<uint32_t*>(MemAlloc(bytes, 16, LabelTempThread, AllocOptionAllowFailure));
    if (words == nullptr)
        return false;
    std::memset(words, 0, bytes);
    bits.Init(words, bytes, false);
    capacity = setCapacity;
    count = initialCount < 0 ? 0 : (initialCount > capacity ? capacity : initialCount);
    for (int32_t i = 0; i < count; ++i)
        if (output[i] >= 0 && output[i] < capacity)
            bits.Set(output[i], true);
    return true;
}

void UniqueIndexSet::AddRange(const int32_t* indices, int32_t addCount)
{
    for (int32_t i = 0; i < addCount; ++i) {
        const int32_t index = indices[i];
        // The range check comes first because the bit lookup is valid only below capacity. With
        // capacity 4, adding 2, 2, 7, 0 to an empty set appends 2 and 0.
        if (index < 0 || index >= capacity || bits.Test(index) || count >= capacity)
            continue;
        output[count++] = index;
        bits.Set(index, true);
    }
}

}  // namespace Visibility
