#pragma once
// CellResultCache: remembers a small result per grid cell of space and per coarse direction,
// so that a query repeated near an earlier one reuses its answer (the particle collision
// module keeps world-collision hits in it).
//
// The table is sparsehash's dense hash set (explicit empty and deleted keys, bucket tables
// under Label65, at least 32 buckets). A record's key is MurmurHash64A of the point's cell
// with its low 32 bits xor the direction class (0/1 +x/-x, 2/3 +y/-y, 4/5 +z/-z; ties go to
// x, then y).
//
// Points whose cell cannot be named are not cached: a cell size of 0 or less or not finite,
// or a coordinate whose quotient is NaN, infinite or outside the signed 32-bit range (the
// conversion would be undefined), and a point whose key equals the reserved empty or deleted
// key. Insert then answers false and Lookup finds nothing. Not locked.
//
// A caller that tests many points at once computes four keys together (ComputeKeys4) and finds
// each by its key, or finds eight records at once (FindEight), the same records as Lookup finds
// one at a time. A bit per slice of the key space, set by every Insert, lets most lookups of an
// empty cell end before the table; a second bit per cheap hash of the cell and direction class
// lets most of FindEight's lanes end before their key is even hashed.

#include <immintrin.h>
#include <sparsehash/dense_hash_set>

#include <cstddef>
#include <cstdint>

#include "core/containers/dense_hash_map.h"
#include "math/vector3.h"

struct CellResult {
    uint64_t key;
    Vector3f vectorA;
    Vector3f vectorB;
    uint32_t wordA;
    uint32_t wordB;
};

class CellResultCache {
public:
    // Cells are stretched along y by this factor: the y cell is floor(y / (cellSize * factor)).
    static constexpr float VerticalFactor = 2.0f;
    static constexpr uint64_t KeySeed = 0xDEADBEEF186726FEull;

    CellResultCache();

    // Stores the payload under the key of (point, direction, cellSize), replacing the payload
    // of a record already there. True when stored; false for a point that is not cached.
    bool Insert(const Vector3f& point, const Vector3f& direction, const Vector3f& vectorA, const Vector3f& vectorB,
                uint32_t wordA, uint32_t wordB, float cellSize);
    // Copies the payload of (point, direction, cellSize) out; false, outputs untouched, when
    // there is none.
    bool Lookup(const Vector3f& point, const Vector3f& direction, float cellSize, Vector3f& vectorA,
                Vector3f& vectorB, uint32_t& wordA, uint32_t& wordB) const;

    // The record stored under a key of ComputeKey or ComputeKeys4, or null (also for the two
    // reserved keys). Valid until the next Insert.
    const CellResult* Find(uint64_t key) const;
    // False when no record can be stored under the key, which Find then answers with null; a
    // caller testing many keys asks this first, inline, and calls Find for the few that pass.
    bool MayHold(uint64_t key) const
    {
        const uint64_t bit = key >> FilterBitShift;
        return (occupied[bit / 64] >> (bit % 64)) & 1u;
    }

    size_t Size() const { return table.size(); }

    // The key of (point, direction, cellSize); false when the cell cannot be named.
    static bool ComputeKey(const Vector3f& point, const Vector3f& direction, float cellSize, uint64_t& key);
    // The keys of four points and directions, lane k of each coordinate, as ComputeKey gives
    // them; bit k of the answer is set when key k could be computed.
    static uint32_t ComputeKeys4(const __m128 (&points)[3], const __m128 (&directions)[3], float cellSize,
                                 uint64_t (&keys)[4]);
    // The records of eight points and directions at once, lane k of each coordinate, on
    // processors with AVX2 only (WideKeysSupported): bit k of the answer is set when lane k has
    // the record that Lookup finds for it, and found[k] points at it (valid until the next
    // Insert). The other entries of found are left as they were.
    __attribute__((target("avx2"))) uint32_t FindEight(const __m256 (&points)[3], const __m256 (&directions)[3],
                                                       float cellSize, const CellResult* (&found)[8]) const;
    static bool WideKeysSupported();
    // 0 to 5 as above.
    static uint32_t DirectionClass(const Vector3f& direction);

private:
    struct KeyHash {
        size_t operator()(const CellResult& record) const { return size_t(record.key); }
    };
    struct KeyEqual {
        bool operator()(const CellResult& a, const CellResult& b) const { return a.key == b.key; }
    };

    // A key that names a real point: computable and not one of the reserved keys.
    bool UsableKey(const Vector3f& point, const Vector3f& direction, float cellSize, uint64_t& key) const;

    // The filter's bit of a key: its top bits, which the hash mixes best.
    static constexpr uint32_t FilterBitShift = 50;
    static constexpr uint32_t FilterWords = (1u << (64 - FilterBitShift)) / 64;

    google::dense_hash_set<CellResult, KeyHash, KeyEqual, LabelledBucketAllocator<CellResult, Label65>> table;
    uint64_t occupied[FilterWords] = {};
    // The cell filter: its bit of a cell and direction class is the top bits of a sum of
    // products of the four numbers, modulo 2^32 (CellFilterBit), cheap four or eight at once.
    static constexpr uint32_t CellFilterShift = 18;
    static constexpr uint32_t CellFilterWords = (1u << (32 - CellFilterShift)) / 64;
    static constexpr uint32_t CellFactors[4] = {0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu};
    static uint32_t CellFilterBit(const int32_t (&cell)[3], uint32_t directionClass);
    uint64_t occupiedCells[CellFilterWords] = {};
    uint64_t emptyKey = 0;
    uint64_t deletedKey = 0;
};
