#pragma once
// PhysicsFilterShader: the simulation filter of every new pair of shapes. It suppresses the
// pair (decision 2) when the two layers do not collide in the manager's matrix, when the two
// colliders ignore each other, or when either shape has bit 0x10 (collisions disabled) in
// word 2; otherwise it keeps the pair (decision 0) with the contact-report flags both shapes
// ask for, 0x414 for a trigger pair or else 0x401, and 0x801 (continuous collision) when the
// continuous-collision bits of the two words meet. Runs in the step's task: it only reads.

#include <cstdint>

#include "platform/physics3d/physics_sdk.h"

uint32_t PhysicsFilterShader(uint32_t attributes0, const PhysicsSdk::FilterData& filter0, uint32_t attributes1,
                             const PhysicsSdk::FilterData& filter1, uint32_t& pairFlags);

namespace PairFlags {
constexpr uint32_t Contact = 0x401;
constexpr uint32_t Trigger = 0x414;
constexpr uint32_t Continuous = 0x801;
}  // namespace PairFlags
