#pragma once
// The fixed constants of the 2D engine, in one place so that every routine that names one
// reads the same value. Lengths are in world units (metres), angles in radians.

#include <cstdint>

// The engine epsilon: vectors shorter than this are not normalised, rays shorter than this
// miss round ends.
constexpr float Physics2DEpsilon = 1.1920929e-7f;
constexpr float Physics2DEpsilonSquared = Physics2DEpsilon * Physics2DEpsilon;
constexpr float Physics2DPi = 3.14159265359f;
constexpr float Physics2DFullTurn = 2.0f * Physics2DPi;

// The linear slop S: the tolerance of collision and of the impact target.
constexpr float Physics2DLinearSlop = 0.005f;

// Polygon set-up: points closer than this squared distance to an accepted point are welded.
constexpr float PolygonWeldThresholdSquared = (0.5f * Physics2DLinearSlop) * (0.5f * Physics2DLinearSlop);
constexpr int32_t PolygonMaxVertices = 8;

// Broad phase: the fattening margin m on every side of a leaf, and the displacement
// multiplier K that extends a moved leaf and weighs the insertion cost. The distance query's
// cache test uses the same K.
constexpr float BoxTreeMargin = 0.1f;
constexpr float DisplacementMultiplier = 2.0f;

// Manifolds: the second polygon must separate by more than Kflip to become the reference.
constexpr float ReferenceFlipTolerance = 0.1f * Physics2DLinearSlop;

// Distance and impact: Kov (overlap threshold), Ktol (impact band), Kroot (root acceptance,
// at most Ktol).
constexpr float OverlapThreshold = 10.0f * Physics2DEpsilon;
constexpr float ImpactBand = 0.25f * Physics2DLinearSlop;
constexpr float ImpactRootTolerance = 0.5f * ImpactBand;
constexpr int32_t DistanceMaxIterations = 20;
constexpr int32_t ImpactMaxIterations = 20;
constexpr int32_t ImpactMaxPushBackPasses = 8;
constexpr int32_t ImpactMaxRootSteps = 50;

// Capsule side ray test: Kslop (the least approach speed against the side), Klow and Khigh
// (the accepted range of the crossing's parameter along the side).
constexpr float SideCastSlop = Physics2DEpsilon;
constexpr float SideCastLow = 0.0f;
constexpr float SideCastHigh = 1.0f;

// Capsule inertia: Kc weighs the caps' distance term, Kr divides the middle's term. With
// Kc = 1/4 the end caps count as discs at the segment's ends.
constexpr float CapsuleCapInertiaFactor = 0.25f;
constexpr float CapsuleMiddleInertiaDivisor = 12.0f;

// Edge against polygon: Krel and Kabs (a polygon axis must beat Krel·edge + Kabs), Kang (the
// angular tolerance of the neighbour limits).
constexpr float GhostAxisRelativeTolerance = 0.98f;
constexpr float GhostAxisAbsoluteTolerance = 0.2f * Physics2DLinearSlop;
constexpr float GhostAngularTolerance = 0.1f;

// The mass bounds of a body's automatic mass; the 2D components clamp their mass settings
// into the same range.
constexpr float Physics2DMinimumMass = 0.0001f;
constexpr float Physics2DMaximumMass = 1000000.0f;

// Contact solver: Kcond, the largest accepted condition number of a two-point block, and the
// separations at which the regular and the impact position passes count as converged. Kdone
// lies below −2·S: correction stops at −S, and an island sleeps only once the deepest point
// has come back above Kdone.
constexpr float BlockSolverMaxCondition = 1000.0f;
constexpr float PositionSolvedSeparation = -3.0f * Physics2DLinearSlop;
constexpr float ImpactPositionSolvedSeparation = -1.5f * Physics2DLinearSlop;

// Impact phase: an earliest impact later than this fraction of the step ends the search, so
// the phase stops once every candidate answers the step's end.
constexpr float ImpactSearchEndFraction = 1.0f - 10.0f * Physics2DEpsilon;
constexpr int32_t ImpactIslandBodyCapacity = 64;
constexpr int32_t ImpactIslandContactCapacity = 32;
constexpr int32_t ImpactMaxEventsPerContact = 8;  // a contact whose count exceeds it is skipped
constexpr int32_t ImpactPositionIterations = 20;

// Joints: the angular slop (the angle tolerance of the axis and angle joints; a range
// narrower than twice it counts as equal ends), and the drag joint's guards: its least
// frequency (the minimum mass), the spring size below which the stiffness is replaced, the
// replacement stiffness, and the factor that damps body B's spin each step.
constexpr float Physics2DAngularSlop = 2.0f / 180.0f * Physics2DPi;
constexpr float DragMinimumFrequency = Physics2DMinimumMass;
constexpr float DragDegenerateSpringThreshold = Physics2DEpsilon;
constexpr float DragFallbackStiffness = 0.0001f;
constexpr float DragAngularDampingFactor = 0.98f;
