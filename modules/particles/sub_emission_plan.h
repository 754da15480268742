#pragma once
// Internal to the sub-emission spawn (particle_sub_emitters.cpp and
// particle_sub_emission_runs.cpp); promises nothing to other callers.
//
// Before spawning, every record of the frame is turned into a plan: its spawn frame in the
// child's simulation space (where its particles start, along which axis, how the child's
// shape is turned), with which parent values, and the record's velocity in that space. The look rotations are worked out four records at a
// time with the same operations, in the same order, as Matrix3x3::LookRotation, so a plan's
// values are bit for bit those of the record's spawn frame.

#include <cstdint>

#include "math/vector3.h"
#include "modules/particles/modules/initial_module.h"

class ParticleSystem;
struct SubEmissionRecord;

struct SubEmissionPlan {
    InitialModule::StartPlacement placement;
    // The spawn frame in the child's simulation space, column-major as Matrix4x4f's data (its
    // translation the placement's origin, its z axis, normalised, the placement's direction),
    // by which the child's shape places the particles; written only for a child whose shape
    // is enabled.
    alignas(16) float frame[16];
    // The record's velocity in the child's simulation space.
    Vector3f velocity;
    // The live child, or null when the record spawns nothing.
    ParticleSystem* child = nullptr;
    // Set by a run: the first slot of the record's particles and how many of them lived
    // through the pre-simulation.
    uint32_t start = 0;
    uint32_t kept = 0;
};

// The columns (right, up, forward; x, y, z each) of the look rotation of each record's spawn
// frame: along its velocity, with the fixed axis as up unless the record moves along it;
// the identity where the velocity is shorter than the sub-emission epsilon or no look
// rotation exists.
void SubEmissionLookColumns(const SubEmissionRecord* records, uint32_t n, float (*columns)[3][3]);

// The plans of n records; children holds the live child of each context (null for none), and
// a record without a count or a live child gets a plan without a child.
void PlanSubEmissions(const SubEmissionRecord* records, uint32_t n, ParticleSystem* const* children,
                      uint32_t childCount, SubEmissionPlan* plans);
