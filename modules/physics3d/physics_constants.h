#pragma once
// The fixed constants of the 3D physics module: defaults, bounds and the SDK's tolerances.

#include <cstdint>

namespace Physics3DConstants {

// Manager defaults.
constexpr float DefaultGravityY = -9.81f;           // m/s^2
constexpr float DefaultSleepThreshold = 0.005f;     // mass-normalised kinetic energy
constexpr float DefaultContactOffset = 0.01f;       // m
constexpr float DefaultBounceThreshold = 2.0f;      // m/s
constexpr int32_t DefaultSolverIterations = 6;
constexpr int32_t DefaultSolverVelocityIterations = 1;
constexpr int32_t MinSolverIterations = 1;
constexpr int32_t MaxSolverIterations = 255;
constexpr int32_t LayerCount = 32;
constexpr int32_t DepthBucketCount = 64;
constexpr int32_t LastExactDepth = 62;
constexpr uint32_t AllLayers = 0xFFFFFFFFu;

// The SDK's tolerance scale: length (m), mass (kg), speed (m/s).
constexpr float ToleranceLength = 1.0f;
constexpr float ToleranceMass = 1000.0f;
constexpr float ToleranceSpeed = 10.0f;
// The start-up cooking parameters: scaled by the tolerance length as the parameter block says.
constexpr float CookingMeshToleranceFactor = 0.05f;
constexpr float CookingAreaToleranceFactor = 0.0007f;
constexpr float CookingInflation = 0.025f;

// The SDK default material before the manager's default material reaches it.
constexpr float InitialDefaultFriction = ToleranceLength;
constexpr float InitialDefaultRestitution = DefaultContactOffset;

// The error classes the foundation lets through: all but 2 and 128.
constexpr uint32_t ErrorLevelMask = 0xFFFFFF7Du;

// Materials.
constexpr float DefaultFriction = 0.6f;
constexpr float MaxBounciness = 1.0f;

// Interpolation: the blend's whole, and the limits of the extrapolated rotation.
constexpr double InterpolationWhole = 1.0;
constexpr float ExtrapolationHalfAngle = 0.5f;
constexpr float ExtrapolationEpsilon = 1e-6f;

// Bodies.
constexpr float MinMass = 1e-7f;
constexpr float MaxMass = 1e9f;
constexpr float DefaultAngularDrag = 0.05f;
constexpr float MinInertia = 1e-7f;
constexpr float RotationUnitTolerance = 1e-3f;
constexpr float DefaultMaxAngularVelocity = 7.0f;   // rad/s
constexpr float TriggerBodyInertia = 1.0f;          // each component of the inertia of trigger-only bodies
constexpr float BlastEpsilon = 1e-5f;               // m
constexpr float BodyBoundsInflation = 1.01f;

// Colliders.
constexpr float MinExtent = 1e-5f;          // e: the smallest radius, height or length
constexpr float BoxMinHalfExtent = 1e-5f;   // eb
constexpr float BoxThreshold = 1e-5f;       // tb
constexpr float DefaultRadius = 0.5f;       // r0

// The message-interest bit of entities that want the body's velocity after each step.
constexpr uint32_t InterestVelocity = 0x20;
// The message-interest bit of entities that want trigger-stay messages.
constexpr uint32_t InterestTriggerStay = 0x200;

// Filter word 0: the contact-report flags of bodies and colliders that listen to contacts.
constexpr uint32_t ContactReportAll = 540;
constexpr uint32_t ContactReportTriggersOnly = 532;
// Filter word 2 bits.
constexpr uint32_t FilterStaticActor = 1;
constexpr uint32_t FilterDynamicActor = 2;
constexpr uint32_t FilterContinuous = 4;
constexpr uint32_t FilterContinuousDynamic = 8;
constexpr uint32_t FilterCollisionsDisabled = 16;

}  // namespace Physics3DConstants
