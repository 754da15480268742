#pragma once
// One frame's motion of a character's root and of its two tracked limb goals, as clip
// evaluation produces it and the controller blends it.
//
// Groups, as the masked operations select them (copy-root flag R, copy-goals flag G, mask):
// - the root group (both velocities, extraValue and the four root transforms) when R, or G
//   with mask bit 0;
// - finalTransform when G with bit 0; the goal 0 group (goal0Transform and its two speeds)
//   when G with bit 53, goal 1 likewise with bit 54; pivotBlend whenever G.
// timeStep is never copied or combined.
//
// Weighted sums accumulate into a record cleared with ClearForSum, whose rotations are zero
// quaternions; each source rotation is added with the sign that agrees with the sum, and
// FinishWeightedSum completes a total weight below one with identity before normalising.

#include "modules/animation/runtime/humanoid_pose.h"

struct alignas(16) RootMotionRecord {
    float timeStep = 0.0f;
    BlobFields::Float4Slot linearVelocity;
    BlobFields::Float4Slot angularVelocity;
    TrsTransform deltaTransform;
    TrsTransform transformB;
    TrsTransform transformC;
    TrsTransform transformD;
    TrsTransform goal0Transform;
    TrsTransform goal1Transform;
    float goal0LimitA = 0.0f;
    float goal0LimitB = 0.0f;
    float goal1LimitA = 0.0f;
    float goal1LimitB = 0.0f;
    float extraValue = 0.0f;
    float pivotBlend = 0.0f;
    TrsTransform finalTransform;

    // pivotBlend is divided by the total weight only above this.
    static constexpr float PivotWeightEpsilon = 1.0e-5f;

    // timeStep and velocities 0, every transform identity, the six floats 0.
    static void Init(RootMotionRecord& record);
    // Ready for a weighted sum: velocities and positions 0, rotations (0, 0, 0, 0), scales 1,
    // the six floats 0; timeStep kept.
    static void ClearForSum(RootMotionRecord& record);
    static void CopyMasked(RootMotionRecord& destination, const RootMotionRecord& source, bool copyRoot,
                           bool copyGoals, const HumanoidPartMask& mask);
    // accumulator += w source on the selected groups (velocities and positions on x, y, z,
    // rotations aligned to the sum, scales left, goal speeds the larger).
    static void AccumulateWeighted(RootMotionRecord& accumulator, const RootMotionRecord& source, float w,
                                   bool copyRoot, bool copyGoals, const HumanoidPartMask& mask);
    // Completes the sum of total weight W: rotations normalise(q + (0, 0, 0, 1 - W clamped)),
    // extraValue divided by W when positive, pivotBlend when above PivotWeightEpsilon.
    static void FinishWeightedSum(RootMotionRecord& accumulator, bool copyRoot, bool copyGoals,
                                  const HumanoidPartMask& mask, float totalWeight);
    // record toward other by w on the selected groups; w >= 1 is CopyMasked. Rotations take
    // normalise(q + (aligned(q') - q) w), goal speeds the larger.
    static void Blend(RootMotionRecord& record, const RootMotionRecord& other, float w, bool copyRoot,
                      bool copyGoals, const HumanoidPartMask& mask);
    // linearVelocity = position / timeStep, angularVelocity = QuaternionLogScaled(rotation,
    // timeStep); both 0 when timeStep is 0.
    static void VelocitiesFromDelta(RootMotionRecord& record, const TrsTransform& delta);
    // The inverse: position = linearVelocity timeStep, rotation = QuaternionExpScaled, scale 1.
    static TrsTransform DeltaFromVelocities(const RootMotionRecord& record);
};

// With r = v t and a = |r|: the identity when a is 0, else (sin(a / 2) r / a, cos(a / 2)).
BlobFields::Float4Slot QuaternionExpScaled(const BlobFields::Float4Slot& v, float t);
// The axis of normalise(q) times its angle, divided by t; 0 when t or the axis length is 0.
BlobFields::Float4Slot QuaternionLogScaled(const BlobFields::Float4Slot& q, float t);
BlobFields::Float4Slot ScaleByTimeStep(const BlobFields::Float4Slot& v, float timeStep);
// v / timeStep; 0 when timeStep is 0.
BlobFields::Float4Slot DivideByTimeStep(const BlobFields::Float4Slot& v, float timeStep);
