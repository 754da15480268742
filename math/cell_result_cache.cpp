#include "math/cell_result_cache.h"

#include <cmath>
#include <cstring>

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

// The landed key hash of one cell, MurmurHash64A of its twelve bytes with KeySeed, written out
// for that length: one eight-byte block (x in its low half) and a four-byte tail (z).
uint64_t HashCell(int32_t x, int32_t y, int32_t z)
{
    constexpr uint64_t m = 0xC6A4A7935BD1E995ull;
    constexpr int r = 47;
    uint64_t h = CellResultCache::KeySeed ^ (uint64_t(3 * sizeof(int32_t)) * m);
    uint64_t k = uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
    h ^= uint64_t(uint32_t(z));
    h *= m;
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

// Two lanes of CellOf: the cells into `cells`, answering the lanes (bits 0 and 1) whose
// quotient lies in the signed 32-bit range.
uint32_t CellsOf2(__m128 coordinates, __m128d size, int32_t* cells)
{
    const __m128d quotient = _mm_div_pd(_mm_cvtps_pd(coordinates), size);
    // floor(q) fits in 32 bits exactly when -2^31 <= q < 2^31; NaN fails both tests.
    const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(quotient, _mm_set1_pd(-2147483648.0)),
                                       _mm_cmplt_pd(quotient, _mm_set1_pd(2147483648.0)));
    // Truncation, less one where it rounded up (negative quotients with a fraction).
    const __m128i truncated = _mm_cvttpd_epi32(quotient);
    const __m128d roundedUp = _mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), quotient);
    const __m128i floored =
        _mm_add_epi32(truncated, _mm_shuffle_epi32(_mm_castpd_si128(roundedUp), _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cells), floored);
    return uint32_t(_mm_movemask_pd(inRange));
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

uint32_t CellResultCache::ComputeKeys4(const __m128 (&points)[3], const __m128 (&directions)[3], float cellSize,
                                       uint64_t (&keys)[4])
{
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        return 0;
    const float sizes[3] = {cellSize, cellSize * VerticalFactor, cellSize};
    alignas(16) int32_t cells[3][4];
    uint32_t usable = 0xFu;
    for (int axis = 0; axis < 3; ++axis) {
        const __m128d size = _mm_set1_pd(double(sizes[axis]));
        usable &= CellsOf2(points[axis], size, cells[axis]) |
                  (CellsOf2(_mm_movehl_ps(points[axis], points[axis]), size, cells[axis] + 2) << 2);
    }
    // DirectionClass lane by lane from the comparisons of all four; NaN compares false there too.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 ax = _mm_and_ps(directions[0], magnitude);
    const __m128 ay = _mm_and_ps(directions[1], magnitude);
    const __m128 az = _mm_and_ps(directions[2], magnitude);
    const __m128 threshold = _mm_set1_ps(DirectionThreshold);
    const uint32_t xLeads = uint32_t(_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(ax, ay), _mm_cmpge_ps(ax, az))));
    const uint32_t yLeads = uint32_t(_mm_movemask_ps(_mm_cmpge_ps(ay, az)));
    const uint32_t positive[3] = {uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(directions[0], threshold))),
                                  uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(directions[1], threshold))),
                                  uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(directions[2], threshold)))};
    for (int lane = 0; lane < 4; ++lane) {
        if ((usable & (1u << lane)) == 0)
            continue;
        const int axis = (xLeads >> lane) & 1u ? 0 : (yLeads >> lane) & 1u ? 1 : 2;
        const uint32_t directionClass = 2u * uint32_t(axis) + ((positive[axis] >> lane) & 1u ? 0u : 1u);
        keys[lane] = HashCell(cells[0][lane], cells[1][lane], cells[2][lane]) ^ uint64_t(directionClass);
    }
    return usable;
}

bool CellResultCache::WideKeysSupported()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

uint32_t CellResultCache::CellFilterBit(const int32_t (&cell)[3], uint32_t directionClass)
{
    const uint32_t sum = uint32_t(cell[0]) * CellFactors[0] + uint32_t(cell[1]) * CellFactors[1] +
                         uint32_t(cell[2]) * CellFactors[2] + directionClass * CellFactors[3];
    return sum >> CellFilterShift;
}

namespace {

// floor(coordinates / size) of four lanes as CellOf gives it, with the lanes (bits 0 to 3) in
// range. A size that is a power of two divides exactly as its reciprocal multiplies, so it
// multiplies: the same quotients, bit for bit.
__attribute__((target("avx2"))) __m128i CellsOf4(__m128 coordinates, double size, bool exactReciprocal,
                                                 uint32_t& inRange)
{
    const __m256d wide = _mm256_cvtps_pd(coordinates);
    const __m256d quotient = exactReciprocal ? _mm256_mul_pd(wide, _mm256_set1_pd(1.0 / size))
                                             : _mm256_div_pd(wide, _mm256_set1_pd(size));
    // In range when -2^31 <= q < 2^31; NaN fails both tests.
    const __m256d within = _mm256_and_pd(_mm256_cmp_pd(quotient, _mm256_set1_pd(-2147483648.0), _CMP_GE_OQ),
                                         _mm256_cmp_pd(quotient, _mm256_set1_pd(2147483648.0), _CMP_LT_OQ));
    inRange = uint32_t(_mm256_movemask_pd(within));
    return _mm256_cvttpd_epi32(_mm256_floor_pd(quotient));
}

// Whether the float is a normal power of two (its reciprocal is then exact in double).
bool IsPowerOfTwo(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    return (bits & 0x807FFFFFu) == 0 && exponent != 0 && exponent != 0xFFu;
}

}  // namespace

__attribute__((target("avx2"))) uint32_t CellResultCache::FindEight(const __m256 (&points)[3],
                                                                    const __m256 (&directions)[3], float cellSize,
                                                                    const CellResult* (&found)[8]) const
{
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        return 0;
    const float sizes[3] = {cellSize, cellSize * VerticalFactor, cellSize};
    alignas(32) int32_t cells[3][8];
    __m128i low[3];
    __m128i high[3];
    uint32_t usable = 0xFFu;
    for (int axis = 0; axis < 3; ++axis) {
        const bool exact = IsPowerOfTwo(sizes[axis]);
        uint32_t lowInRange = 0, highInRange = 0;
        low[axis] = CellsOf4(_mm256_castps256_ps128(points[axis]), double(sizes[axis]), exact, lowInRange);
        high[axis] = CellsOf4(_mm256_extractf128_ps(points[axis], 1), double(sizes[axis]), exact, highInRange);
        usable &= lowInRange | (highInRange << 4);
    }
    if (usable == 0)
        return 0;
    // DirectionClass of all eight from their comparisons, as lanes: x leads, else y, else z
    // (NaN compares false there too), and 1 is added where the leading component is not
    // positive.
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 ax = _mm256_and_ps(directions[0], magnitude);
    const __m256 ay = _mm256_and_ps(directions[1], magnitude);
    const __m256 az = _mm256_and_ps(directions[2], magnitude);
    const __m256 threshold = _mm256_set1_ps(DirectionThreshold);
    const __m256 xLeads = _mm256_and_ps(_mm256_cmp_ps(ax, ay, _CMP_GE_OQ), _mm256_cmp_ps(ax, az, _CMP_GE_OQ));
    const __m256 yLeads = _mm256_andnot_ps(xLeads, _mm256_cmp_ps(ay, az, _CMP_GE_OQ));
    const __m256 zLeads = _mm256_andnot_ps(_mm256_or_ps(xLeads, yLeads), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
    const __m256 positive = _mm256_or_ps(
        _mm256_or_ps(_mm256_and_ps(xLeads, _mm256_cmp_ps(directions[0], threshold, _CMP_GT_OQ)),
                     _mm256_and_ps(yLeads, _mm256_cmp_ps(directions[1], threshold, _CMP_GT_OQ))),
        _mm256_and_ps(zLeads, _mm256_cmp_ps(directions[2], threshold, _CMP_GT_OQ)));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i axisTimesTwo = _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(yLeads), _mm256_set1_epi32(2)),
                                                 _mm256_and_si256(_mm256_castps_si256(zLeads), _mm256_set1_epi32(4)));
    const __m256i classLanes = _mm256_add_epi32(axisTimesTwo, _mm256_andnot_si256(_mm256_castps_si256(positive), one));
    alignas(32) uint32_t classes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(classes), classLanes);
    // CellFilterBit of the eight lanes at once: 32-bit products and sums wrap as the scalar's do.
    __m256i sum = _mm256_mullo_epi32(classLanes, _mm256_set1_epi32(int32_t(CellFactors[3])));
    const __m256i cellLanes[3] = {_mm256_set_m128i(high[0], low[0]), _mm256_set_m128i(high[1], low[1]),
                                  _mm256_set_m128i(high[2], low[2])};
    for (int axis = 0; axis < 3; ++axis) {
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(cellLanes[axis], _mm256_set1_epi32(int32_t(CellFactors[axis]))));
        _mm256_store_si256(reinterpret_cast<__m256i*>(cells[axis]), cellLanes[axis]);
    }
    // The filter's bits of all eight, read as 32-bit words of it (the same bits: the words of a
    // little-endian 64-bit word in order).
    static_assert(sizeof occupiedCells[0] == 8);
    const __m256i bits = _mm256_srli_epi32(sum, int(CellFilterShift));
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(occupiedCells), _mm256_srli_epi32(bits, 5), 4);
    const __m256i set = _mm256_and_si256(_mm256_srlv_epi32(words, _mm256_and_si256(bits, _mm256_set1_epi32(31))), one);
    uint32_t candidates = usable & uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(set, one))));
    uint32_t hits = 0;
    while (candidates != 0) {
        const int lane = __builtin_ctz(candidates);
        candidates &= candidates - 1;
        const uint64_t key = HashCell(cells[0][lane], cells[1][lane], cells[2][lane]) ^ uint64_t(classes[lane]);
        if (const CellResult* record = Find(key)) {
            found[lane] = record;
            hits |= 1u << lane;
        }
    }
    return hits;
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
    const uint64_t bit = record.key >> FilterBitShift;
    occupied[bit / 64] |= uint64_t(1) << (bit % 64);
    // The key was computable, so the cell is.
    int32_t cell[3];
    CellOf(point.x, cellSize, cell[0]);
    CellOf(point.y, cellSize * VerticalFactor, cell[1]);
    CellOf(point.z, cellSize, cell[2]);
    const uint32_t cellBit = CellFilterBit(cell, DirectionClass(direction));
    occupiedCells[cellBit / 64] |= uint64_t(1) << (cellBit % 64);
    auto [position, inserted] = table.insert(record);
    if (!inserted)
        const_cast<CellResult&>(*position) = record;  // same key: the payload is not part of the hash
    return true;
}

const CellResult* CellResultCache::Find(uint64_t key) const
{
    if (!MayHold(key) || key == emptyKey || key == deletedKey)
        return nullptr;
    CellResult probe{};
    probe.key = key;
    const auto position = table.find(probe);
    return position == table.end() ? nullptr : &*position;
}

bool CellResultCache::Lookup(const Vector3f& point, const Vector3f& direction, float cellSize, Vector3f& vectorA,
                             Vector3f& vectorB, uint32_t& wordA, uint32_t& wordB) const
{
    uint64_t key = 0;
    if (!ComputeKey(point, direction, cellSize, key))
        return false;
    const CellResult* found = Find(key);
    if (found == nullptr)
        return false;
    vectorA = found->vectorA;
    vectorB = found->vectorB;
    wordA = found->wordA;
    wordB = found->wordB;
    return true;
}
