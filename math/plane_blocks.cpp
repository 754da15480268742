#include "math/plane_blocks.h"

#include <emmintrin.h>

int PlanesToSoA(const Plane* planes, int count, PlaneBlock* outBlocks)
{
    if (count <= 0)
        return 0;
    const int blockCount = (count + 3) / 4;
    for (int block = 0; block < blockCount; ++block)
        for (int lane = 0; lane < 4; ++lane) {
            const int index = block * 4 + lane < count ? block * 4 + lane : count - 1;
            outBlocks[block].normalX[lane] = planes[index].normal.x;
            outBlocks[block].normalY[lane] = planes[index].normal.y;
            outBlocks[block].normalZ[lane] = planes[index].normal.z;
            outBlocks[block].distance[lane] = planes[index].distance;
        }
    return blockCount * 4;
}

namespace {

// The four planes of a block against the box broadcast into lanes: a lane is all ones
// where the box lies entirely behind that plane. One dot and one absolute dot per plane,
// summed in the order of the scalar test so that both round alike.
struct BroadcastBox {
    __m128 cx, cy, cz, ex, ey, ez;

    // Two unaligned loads cover the six floats of the box: (cx, cy, cz, ex) and
    // (cz, ex, ey, ez); each lane is then spread with one shuffle.
    explicit BroadcastBox(const AABB& box)
    {
        const __m128 low = _mm_loadu_ps(&box.center.x);
        const __m128 high = _mm_loadu_ps(&box.center.z);
        cx = _mm_shuffle_ps(low, low, _MM_SHUFFLE(0, 0, 0, 0));
        cy = _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 1, 1));
        cz = _mm_shuffle_ps(low, low, _MM_SHUFFLE(2, 2, 2, 2));
        ex = _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 3, 3, 3));
        ey = _mm_shuffle_ps(high, high, _MM_SHUFFLE(2, 2, 2, 2));
        ez = _mm_shuffle_ps(high, high, _MM_SHUFFLE(3, 3, 3, 3));
    }

    __m128 Behind(const PlaneBlock& planes) const
    {
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 nx = _mm_load_ps(planes.normalX);
        const __m128 ny = _mm_load_ps(planes.normalY);
        const __m128 nz = _mm_load_ps(planes.normalZ);
        __m128 distance = _mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy));
        distance = _mm_add_ps(distance, _mm_mul_ps(nz, cz));
        distance = _mm_add_ps(distance, _mm_load_ps(planes.distance));
        __m128 radius = _mm_mul_ps(_mm_and_ps(nx, absMask), ex);
        radius = _mm_add_ps(radius, _mm_mul_ps(_mm_and_ps(ny, absMask), ey));
        radius = _mm_add_ps(radius, _mm_mul_ps(_mm_and_ps(nz, absMask), ez));
        return _mm_cmplt_ps(_mm_add_ps(radius, distance), _mm_setzero_ps());
    }
};

// The lanes that reject are gathered and the answer is taken from them without a branch.
// The test stops early only after every second block, and only when more blocks follow: a
// data-dependent branch costs a misprediction for about every third box of a scene, dearer
// than a second block's arithmetic, so the six planes of a frustum (two blocks) are tested
// with none.
template <class Rejects>
bool PassesAllBlocks(const PlaneBlock* blocks, int planeCount, const Rejects& rejects)
{
    const int blockCount = (planeCount + 3) / 4;
    __m128 rejected = _mm_setzero_ps();
    for (int block = 0; block < blockCount; ++block) {
        rejected = _mm_or_ps(rejected, rejects(blocks[block]));
        if ((block & 1) != 0 && block + 1 < blockCount && _mm_movemask_ps(rejected) != 0)
            return false;
    }
    return _mm_movemask_ps(rejected) == 0;
}

}  // namespace

bool IntersectAABBPlanesSoA(const AABB& box, const PlaneBlock* blocks, int planeCount)
{
    const BroadcastBox lanes(box);
    return PassesAllBlocks(blocks, planeCount, [&lanes](const PlaneBlock& planes) { return lanes.Behind(planes); });
}

bool IntersectSpherePlanesSoA(const Sphere& sphere, const PlaneBlock* blocks, int planeCount)
{
    const __m128 cx = _mm_set1_ps(sphere.center.x);
    const __m128 cy = _mm_set1_ps(sphere.center.y);
    const __m128 cz = _mm_set1_ps(sphere.center.z);
    const __m128 negativeRadius = _mm_set1_ps(-sphere.radius);
    return PassesAllBlocks(blocks, planeCount, [&](const PlaneBlock& planes) {
        __m128 distance = _mm_add_ps(_mm_mul_ps(_mm_load_ps(planes.normalX), cx),
                                     _mm_mul_ps(_mm_load_ps(planes.normalY), cy));
        distance = _mm_add_ps(distance, _mm_mul_ps(_mm_load_ps(planes.normalZ), cz));
        distance = _mm_add_ps(distance, _mm_load_ps(planes.distance));
        return _mm_cmplt_ps(distance, negativeRadius);
    });
}
