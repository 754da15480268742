#pragma once
// ColliderPairKey2D: an unordered pair of 2D colliders named by their instance ids, the lower
// id first, so that (a, b) and (b, a) are one key. Keys hold ids rather than addresses: a
// collider destroyed without being forgotten can then never be mistaken for a later object
// at the same address. ColliderPairHash2D mixes the two ids; the ignored-pair set and the
// contact pair table both hash with it.

#include <cstddef>
#include <cstdint>

struct ColliderPairKey2D {
    int32_t first = 0;
    int32_t second = 0;

    static ColliderPairKey2D Of(int32_t a, int32_t b) { return a <= b ? ColliderPairKey2D{a, b} : ColliderPairKey2D{b, a}; }
    bool Holds(int32_t id) const { return first == id || second == id; }
    bool operator==(const ColliderPairKey2D& other) const { return first == other.first && second == other.second; }
};

// The table markers: no object has id 0, and the deleted marker is not an ordered pair.
constexpr ColliderPairKey2D EmptyColliderPairKey2D{0, 0};
constexpr ColliderPairKey2D DeletedColliderPairKey2D{-1, -2};

constexpr uint32_t ColliderPairHash2D(uint32_t first, uint32_t second)
{
    uint32_t h = first * 4097u + 0x7ED55D16u;
    h = h ^ 0xC761C23Cu ^ (h >> 19) ^ second;
    h = h * 33u + 0x165667B1u;
    h = (h + 0xD3A2646Cu) ^ (h << 9);
    return h;
}

struct ColliderPairKeyHash2D {
    size_t operator()(const ColliderPairKey2D& key) const
    {
        return ColliderPairHash2D(static_cast<uint32_t>(key.first), static_cast<uint32_t>(key.second));
    }
};
