/*
 * Provides two independent process-wide locks, each a function-local static shared by its callers.
 */
#include "modules/particles/particle_physics_locks.h"

std::mutex& ParticlePhysicsLocks::Query3D()
{
    static std::mutex lock;
    return lock;
}

std::mutex& ParticlePhysicsLocks::Physics2D()
{
    static std::mutex lock;
    return lock;
}
