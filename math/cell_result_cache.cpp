#include "math/cell_result_cache.h"

#include <cmath>

#include "core/hash/hash_functions.h"

namespace {

// Direction components above this count as positive.
constexpr float DirectionThreshold = 0.0f;

// The reserved keys are those of these values taken as point and as direction in all three
// coordinates, with ReservedCellSize: finite, so that their keys are computable.
constexpr float ReservedEmptyValue = -1.0e7f;
constexpr float ReservedDeletedValue = -2.0e7f;
constexpr float ReservedCellSize = 1.0f;

// floor(coordinate / size) as a signed 32-bit cell; false when that is undefined.
bool CellOf(float coordinate, float size, int32_t& cell)
{
    const double quotient = std::floor(double(coordinate) / double(size));
    if (!(quotient >= -2147483648.0 && quotient <= 2147483647.0))
        return false;  // NaN, infinite or out of range
    cell = int32_t(quotient);
    return true;
}

uint64_t ReservedKey(float value)
{
    uint64_t key = 0;
    const Vector3f point(value, value, value);
    CellResultCache::ComputeKey(point, point, ReservedCellSize, key);
    return key;
}

}  // namespace

CellResultCache::CellResultCache() : emptyKey(ReservedKey(ReservedEmptyValue)), deletedKey(ReservedKey(ReservedDeletedValue))
{
    CellResult reserved{};
    reserved.key = emptyKey;
    table.set_empty_key(reserved);
    reserved.key = deletedKey;
    table.set_deleted_key(reserved);
}

uint32_t CellResultCache::DirectionClass(const Vector3f& direction)
{
    const float ax = std::fabs(direction.x);
    const float ay = std::fabs(direction.y);
    const float az = std::fabs(direction.z);
    if (ax >= ay && ax >= az)
        return direction.x > DirectionThreshold ? 0u : 1u;
    if (ay >= az)
        return direction.y > DirectionThreshold ? 2u : 3u;
    return direction.z > DirectionThreshold ? 4u : 5u;
}

bool CellResultCache::ComputeKey(const Vector3f& point, const Vector3f& direction, float cellSize, uint64_t& key)
{
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        return false;
    int32_t cell[3];
    if (!CellOf(point.x, cellSize, cell[0]) || !CellOf(point.y, cellSize * VerticalFactor, cell[1]) ||
        !CellOf(point.z, cellSize, cell[2]))
        return false;
    key = MurmurHash64A(cell, sizeof cell, KeySeed) ^ uint64_t(DirectionClass(direction));
    return true;
}

bool CellResultCache::UsableKey(const Vector3f& point, const Vector3f& direction, float cellSize,
                                uint64_t& key) const
{
    return ComputeKey(point, direction, cellSize, key) && key != emptyKey && key != deletedKey;
}

bool CellResultCache::Insert(const Vector3f& point, const Vector3f& direction, const Vector3f& vectorA,
                             const Vector3f& vectorB, uint32_t wordA, uint32_t wordB, float cellSize)
{
    CellResult record{0, vectorA, vectorB, wordA, wordB};
    if (!UsableKey(point, direction, cellSize, record.key))
        return false;
    auto [position, inserted] = table.insert(record);
    if (!inserted)
        const_cast<CellResult&>(*position) = record;  // same key: the payload is not part of the hash
    return true;
}

bool CellResultCache::Lookup(const Vector3f& point, const Vector3f& direction, float cellSize, Vector3f& vectorA,
                             Vector3f& vectorB, uint32_t& wordA, uint32_t& wordB) const
{
    CellResult probe{};
    if (!UsableKey(point, direction, cellSize, probe.key))
        return false;
    const auto position = table.find(probe);
    if (position == table.end())
        return false;
    vectorA = position->vectorA;
    vectorB = position->vectorB;
    wordA = position->wordA;
    wordB = position->wordB;
    return true;
}
