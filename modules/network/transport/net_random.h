#pragma once
// NetRandom: the transport's xorshift128 source (host stamps, connection tokens, sequence
// starts). The caller's thread and the worker both draw from the shared instance, so its
// state sits behind one short lock.

#include <cstdint>
#include <mutex>

class NetRandom {
public:
    // Unseeded: seeds itself from the wall-clock seconds on the first draw.
    NetRandom() = default;
    explicit NetRandom(uint32_t seed) { Seed(seed); }
    NetRandom(const NetRandom&) = delete;
    NetRandom& operator=(const NetRandom&) = delete;

    void Seed(uint32_t seed);
    uint32_t Next();

    // The instance the transport draws from.
    static NetRandom& Shared();

private:
    void SeedLocked(uint32_t seed);

    std::mutex lock;
    bool seeded = false;
    uint32_t x = 0, y = 0, z = 0, w = 0;
};
