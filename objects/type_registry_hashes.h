#pragma once
// The hashers and key comparison of the type registry's maps: FNV-1a (basis 0x811C9DC5,
// prime 16777619, the byte exclusive-or'ed in before the multiplication) over the bytes of a
// class name, and over the four bytes of a persistent id from the most significant down.
// The plain form, without the avalanche steps of HashStringFNV1a (core/hash/hash_functions.h).

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t FnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t FnvPrime = 16777619u;

// A null name hashes as the empty name.
inline uint32_t HashClassName(const char* name)
{
    uint32_t hash = FnvOffsetBasis;
    if (name != nullptr) {
        for (const unsigned char* cursor = reinterpret_cast<const unsigned char*>(name); *cursor != 0; ++cursor)
            hash = (hash ^ *cursor) * FnvPrime;
    }
    return hash;
}

inline uint32_t HashClassId(int32_t persistentId)
{
    const uint32_t value = static_cast<uint32_t>(persistentId);
    uint32_t hash = FnvOffsetBasis;
    for (int32_t shift = 24; shift >= 0; shift -= 8)
        hash = (hash ^ ((value >> shift) & 0xFFu)) * FnvPrime;
    return hash;
}

struct ClassNameHash {
    size_t operator()(const char* name) const { return HashClassName(name); }
};

// Byte-string equality; the null pointer (the map's empty key) equals only itself.
struct ClassNameEqual {
    bool operator()(const char* a, const char* b) const
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr)
            return false;
        return std::strcmp(a, b) == 0;
    }
};

struct ClassIdHash {
    size_t operator()(int32_t persistentId) const { return HashClassId(persistentId); }
};
