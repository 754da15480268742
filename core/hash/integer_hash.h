#pragma once
// IntegerHash: Robert Jenkins' 32-bit integer hash (the six-shift variant), the hasher the
// engine's hash maps use for integer keys such as instance ids. Each step is invertible,
// so distinct keys never collide before the table reduces the hash to a bucket.

#include <cstdint>

struct IntegerHash {
    constexpr uint32_t operator()(uint32_t key) const
    {
        key = (key + 0x7ed55d16u) + (key << 12);
        key = (key ^ 0xc761c23cu) ^ (key >> 19);
        key = (key + 0x165667b1u) + (key << 5);
        key = (key + 0xd3a2646cu) ^ (key << 9);
        key = (key + 0xfd7046c5u) + (key << 3);
        key = (key ^ 0xb55a4f09u) ^ (key >> 16);
        return key;
    }
};
