/*
 * Appends vertices to the caller's list and finds near ones through hash chains. heads holds the
 * newest vertex index of each bucket, and next links each vertex to the one added before it in
 * that bucket, with -1 as the end. FindOrAdd scans the buckets of the cells that the tolerance box
 * around a point touches and falls back to Add. Both lists must therefore grow and shrink
 * together, with next[i] belonging to vertex i.
 */
#include "modules/navigation/carving/weld_grid.h"

#include <cmath>

#include "modules/navigation/carving/carve_tuning.h"

template <int32_t Buckets, int32_t HashX, int32_t HashY, int32_t HashZ>
WeldGrid<Buckets, HashX, HashY, HashZ>::WeldGrid(DynamicArray<Vector3f>& vertexList, float weldTolerance)
    : tolerance(weldTolerance), cellSize(weldTolerance * CarveTuning::WeldCellFactor), vertices(&vertexList)
{
    for (int32_t& head : heads)
        head = -1;
}

template <int32_t Buckets, int32_t HashX, int32_t HashY, int32_t HashZ>
void WeldGrid<Buckets, HashX, HashY, HashZ>::Reset(float weldTolerance)
{
    tolerance = weldTolerance;
    cellSize = weldTolerance * CarveTuning::WeldCellFactor;
    vertices->Resize(0);
    next.Resize(0);
    for (int32_t& head : heads)
        head = -1;
}

template <int32_t Buckets, int32_t HashX, int32_t HashY, int32_t HashZ>
int32_t WeldGrid<Buckets, HashX, HashY, HashZ>::Cell(float coordinate) const
{
    // A zero tolerance puts everything into one cell; far or non-finite coordinates clamp, so
    // the conversion stays defined (the distance test decides anyway).
    const float cell = cellSize > 0.0f ? std::floor(coordinate / cellSize) : 0.0f;
    // Written negated so that NaN, for which every comparison is false, also lands here.
    if (!(cell > -1.0e9f))
        return -1000000000;
    if (cell > 1.0e9f)
        return 1000000000;
    return static_cast<int32_t>(cell);
}

template <int32_t Buckets, int32_t HashX, int32_t HashY, int32_t HashZ>
uint32_t WeldGrid<Buckets, HashX, HashY, HashZ>::Bucket(int32_t cx, int32_t cy, int32_t cz)
{
    // Unsigned arithmetic wraps, so negative cells are well defined: cell (-1, 0, 0) in the
    // 64-bucket grid gives -3 & 63 = 61.
    const uint32_t hash = static_cast<uint32_t>(cx) * uint32_t(HashX) + static_cast<uint32_t>(cy) * uint32_t(HashY) +
                          static_cast<uint32_t>(cz) * uint32_t(HashZ);
    return hash & uint32_t(Buckets - 1);
}

template <int32_t Buckets, int32_t HashX, int32_t HashY, int32_t HashZ>
int32_t WeldGrid<Buckets, HashX, HashY, HashZ>::Add(const Vector3f& vertex)
{
    const int32_t index = static_cast<int32_t>(vertices->Size());
    if (!vertices->PushBack(vertex))
        return -1;
    const uint32_t bucket = Bucket(Cell(vertex.x), Cell(vertex.y), Cell(vertex.z));
    if (!next.PushBack(heads[bucket])) {
        // Takes the vertex back, or the vertex list would be one longer than the chain links.
        vertices->Resize(static_cast<uint32_t>(index));
        return -1;
    }
    heads[bucket] = index;
    return index;
}

template <int32_t Buckets, int32_t HashX, int32_t HashY, int32_t HashZ>
int32_t WeldGrid<Buckets, HashX, HashY, HashZ>::FindOrAdd(const Vector3f& vertex)
{
    const float limit = tolerance * tolerance;
    const int32_t x0 = Cell(vertex.x - tolerance), x1 = Cell(vertex.x + tolerance);
    const int32_t y0 = Cell(vertex.y - tolerance), y1 = Cell(vertex.y + tolerance);
    const int32_t z0 = Cell(vertex.z - tolerance), z1 = Cell(vertex.z + tolerance);
    int32_t best = -1;
    // Starting at the limit with no best keeps out a vertex exactly at the tolerance; a zero
    // tolerance thus merges nothing.
    float bestDistance = limit;
    for (int32_t cz = z0; cz <= z1; ++cz) {
        for (int32_t cy = y0; cy <= y1; ++cy) {
            for (int32_t cx = x0; cx <= x1; ++cx) {
                // Two cells may share a bucket, so a chain can be walked twice; the second walk
                // changes nothing.
                for (int32_t i = heads[Bucket(cx, cy, cz)]; i != -1; i = next[static_cast<uint32_t>(i)]) {
                    const float d = SqrMagnitude((*vertices)[static_cast<uint32_t>(i)] - vertex);
                    // Chains run newest first: an equally near vertex found later was added
                    // earlier, and the first added wins.
                    if (d < bestDistance || (d == bestDistance && best != -1 && i < best)) {
                        bestDistance = d;
                        best = i;
                    }
                }
            }
        }
    }
    return best != -1 ? best : Add(vertex);
}

// The member bodies are only visible here, so another set of template arguments needs its own
// line.
template class WeldGrid<64, 3, 1, 31>;
template class WeldGrid<2048, 835, 65, 799>;
