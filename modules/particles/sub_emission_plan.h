#pragma once
// Internal to the sub-emission spawn (particle_sub_emitters.cpp and
// particle_sub_emission_runs.cpp); promises nothing to other callers.
//
// Just before it spawns, each record is turned into a plan: its spawn frame in the child's
// simulation space (where its particles start, along which axis, how the child's shape is
// turned), with which parent values, and the record's velocity in that space. The look
// rotations are worked out eight records at a time with the same operations, in the same
// order, as Matrix3x3::LookRotation, so a plan's values are bit for bit those of the
// record's spawn frame.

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
};

// The columns (right, up, forward; x, y, z each) of the look rotation of each record's spawn
// frame: along its velocity, with the fixed axis as up unless the record moves along it;
// the identity where the velocity is shorter than the sub-emission epsilon or no look
// rotation exists.
void SubEmissionLookColumns(const SubEmissionRecord* records, uint32_t n, float (*columns)[3][3]);

// The plans of n records that all spawn into child.
void PlanSubEmissions(const SubEmissionRecord* records, uint32_t n, ParticleSystem& child, SubEmissionPlan* plans);
