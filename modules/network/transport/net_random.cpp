/*
 * Spreads one 32-bit seed over four state words and steps them under the lock, so each draw takes
 * its own step.
 */
#include "modules/network/transport/net_random.h"

#include <ctime>

void NetRandom::SeedLocked(uint32_t seed)
{
    x = seed;
    // The + 1 rules out the all-zero state, which xorshift never leaves: seed 0 gives y = 1.
    y = x * 1812433253u + 1u;
    z = y * 1812433253u + 1u;
    w = z * 1812433253u + 1u;
    seeded = true;
}

void NetRandom::Seed(uint32_t seed)
{
    std::lock_guard<std::mutex> guard(lock);
    SeedLocked(seed);
}

uint32_t NetRandom::Next()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!seeded)
        SeedLocked(static_cast<uint32_t>(std::time(nullptr)));
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

NetRandom& NetRandom::Shared()
{
    static NetRandom shared;
    return shared;
}
