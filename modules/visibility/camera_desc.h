#pragma once
// The camera description a query view is built from, and the unique index set of result
// lists. Both are filled by the caller's thread and read by one query at a time.

#include <cstdint>

#include "core/services/visibility_records.h"

namespace Visibility {

constexpr int32_t MaxExtraPlanes = 16;
// Depth mode 1 takes clip depth from [-w, w] to [0, w]: row 2 becomes (row 2 + row 3) x this.
constexpr double DepthRangeScale = 0.5;

struct CameraDesc {
    float matrix[16];                       // world to clip, row-major
    float extraPlanes[MaxExtraPlanes][4];   // normal, offset
    float position[3];
    int32_t extraPlaneCount;
    int32_t depthMode;
    float secondMatrix[16];

    // Identity matrices, everything else 0.
    void Construct();
    // Constructs at memory's 4-byte aligned address.
    static CameraDesc* Init(void* memory);
    // alreadyInOrder 0: the matrix arrives transposed and is put in row order.
    void SetMatrix(const float source[16], const float cameraPosition[3], int32_t mode, int32_t alreadyInOrder);
    // Keeps at most MaxExtraPlanes planes; a negative count keeps none. Dropping a clip plane
    // only widens what is visible.
    void SetExtraPlanes(const float (*planes)[4], int32_t count);
};

// A set of distinct indices below a capacity, appended to an output array in first-seen order.
// The marks live in capacity bits taken under LabelTempThread; indices outside [0, capacity)
// are skipped, and the array is never written past capacity entries.
class UniqueIndexSet {
public:
    UniqueIndexSet() = default;
    UniqueIndexSet(const UniqueIndexSet&) = delete;
    UniqueIndexSet& operator=(const UniqueIndexSet&) = delete;
    ~UniqueIndexSet();

    // output must hold capacity entries; its first count entries are marked. False when the
    // bits cannot be allocated (the set then takes nothing).
    bool Init(int32_t capacity, int32_t* output, int32_t count);
    void AddRange(const int32_t* indices, int32_t count);

    int32_t Count() const { return count; }
    const int32_t* Data() const { return output; }

private:
    BitSetView bits;
    int32_t capacity = 0;
    int32_t* output = nullptr;
    int32_t count = 0;
};

}  // namespace Visibility
