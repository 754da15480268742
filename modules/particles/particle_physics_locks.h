#pragma once
// The physics worlds answer particle queries on one thread at a time, but the manager's
// physics batch runs several systems' update jobs at once: every particle call into a physics
// interface holds that interface's lock. The frame step never steps a world while the batch
// runs, so the worlds only need to be kept from answering two jobs at once.

#include <mutex>

namespace ParticlePhysicsLocks {
std::mutex& Query3D();
std::mutex& Physics2D();
}  // namespace ParticlePhysicsLocks
