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

bool IntersectAABBPlanesSoA(const AABB& box, const PlaneBlock* blocks, int planeCount)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 cx = _mm_set1_ps(box.center.x);
    const __m128 cy = _mm_set1_ps(box.center.y);
    const __m128 cz = _mm_set1_ps(box.center.z);
    const __m128 ex = _mm_set1_ps(box.extents.x);
    const __m128 ey = _mm_set1_ps(box.extents.y);
    const __m128 ez = _mm_set1_ps(box.extents.z);
    const int blockCount = (planeCount + 3) / 4;
    for (int block = 0; block < blockCount; ++block) {
        const PlaneBlock& planes = blocks[block];
        const __m128 nx = _mm_load_ps(planes.normalX);
        const __m128 ny = _mm_load_ps(planes.normalY);
        const __m128 nz = _mm_load_ps(planes.normalZ);
        // n . centre + d, then |n| . extents: one dot and one absolute dot per plane, summed
        // in the order of the scalar test so that both round alike.
        __m128 distance = _mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy));
        distance = _mm_add_ps(distance, _mm_mul_ps(nz, cz));
        distance = _mm_add_ps(distance, _mm_load_ps(planes.distance));
        __m128 radius = _mm_mul_ps(_mm_and_ps(nx, absMask), ex);
        radius = _mm_add_ps(radius, _mm_mul_ps(_mm_and_ps(ny, absMask), ey));
        radius = _mm_add_ps(radius, _mm_mul_ps(_mm_and_ps(nz, absMask), ez));
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(radius, distance), _mm_setzero_ps())) != 0)
            return false;
    }
    return true;
}

bool IntersectSpherePlanesSoA(const Sphere& sphere, const PlaneBlock* blocks, int planeCount)
{
    const __m128 cx = _mm_set1_ps(sphere.center.x);
    const __m128 cy = _mm_set1_ps(sphere.center.y);
    const __m128 cz = _mm_set1_ps(sphere.center.z);
    const __m128 negativeRadius = _mm_set1_ps(-sphere.radius);
    const int blockCount = (planeCount + 3) / 4;
    for (int block = 0; block < blockCount; ++block) {
        const PlaneBlock& planes = blocks[block];
        __m128 distance = _mm_add_ps(_mm_mul_ps(_mm_load_ps(planes.normalX), cx),
                                     _mm_mul_ps(_mm_load_ps(planes.normalY), cy));
        distance = _mm_add_ps(distance, _mm_mul_ps(_mm_load_ps(planes.normalZ), cz));
        distance = _mm_add_ps(distance, _mm_load_ps(planes.distance));
        if (_mm_movemask_ps(_mm_cmplt_ps(distance, negativeRadius)) != 0)
            return false;
    }
    return true;
}
