#pragma once
// ParticleCollision: particles bounce off up to six planes (each the up side of a transform's
// pose, the space behind it solid) or off the colliders of the 3D or 2D physics world. Every
// hit of an update becomes one ParticleCollisionRecord; the response then mirrors the
// particle's motion about the hit plane (bounce, dampen), ages it (lifetimeLoss), kills it
// outside the kill-speed range, starts its collision children and records an event.
//
// World queries are expensive: from quality 1 on, each frame queries only a window of the
// particles (the budget the manager grants), keeps every hit in a cell cache keyed by the
// particle's cell and main direction of travel, and lets the other particles reuse those
// planes once they prove to be crossed by the particle's step.
//
// Stored form, version 3, after the module base: collisionType, collisionMode, planes 0 to 5
// (transform references), dampen, bounce, lifetimeLoss (curves), minKillSpeed, maxKillSpeed,
// radiusScale (f32), collidesWith (layer mask), maxCollisionShapes, quality (i32), cellSize
// (f32), sendCollisionEvents, collideWithDynamic, acceptStartOverlaps (bool), then alignment.
// Version 1 data held the three curves as plain floats; version 2 world collision in 3D used
// the radius scale as a fraction that now reads as its lower bound.
//
// Threads: BuildPlanes on the main thread before the update job; PlanesToLocal and Update in
// the system's update job, which alone writes the cache, the random stream and the state's
// plane list; ReleasePlanes on the main thread after the job.

#include <cstdint>

#include "core/base/random_state.h"
#include "core/containers/dynamic_array.h"
#include "core/services/particle_query_blocks.h"
#include "core/transfer/field_list.h"
#include "math/cell_result_cache.h"
#include "math/layer_mask.h"
#include "math/vector3.h"
#include "modules/particles/min_max_curve.h"
#include "modules/particles/modules/particle_module.h"
#include "objects/object_ref.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
class Physics2DInterface;
class Physics3DQueryInterface;
struct MainModule;

// One plane of a frame: a point p is in front of it by dot(p, normal) + distance.
struct alignas(16) PlaneEntry {
    Vector3f normal;
    float distance;
    int32_t transformId;
};

// What one update's tests and response share.
struct ParticleCollisionParams {
    MinMaxCurve* bounceCurve;
    MinMaxCurve* lifetimeLossCurve;
    MinMaxCurve* dampenCurve;
    float minKillSpeedSq;
    float maxKillSpeedSq;
    // Particle size to collision radius.
    float radiusFactor;
    // Set only for the budgeted world test: the response then checks each hit's crossing.
    CellResultCache* cache;
    Physics3DQueryInterface* query3D;
    Physics2DInterface* query2D;
    int32_t budget;
    uint32_t windowStart;
    float cellSize;
};

struct ParticleCollision : ParticleModule {
    static constexpr const char* TypeName = "ParticleCollision";
    static constexpr int32_t Version = 3;
    static constexpr int32_t PlaneCount = 6;
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 8 +
                                                  PlaneCount * FieldList::ReferenceStreamSize +
                                                  3 * MinMaxCurve::MinimumStreamSize + 12 + 4 + 12 + 4;
    enum Type : int32_t { Planes = 0, World = 1 };
    enum Mode : int32_t { Mode3D = 0, Mode2D = 1 };
    // The stored versions whose data the read by name upgrades.
    static constexpr int32_t LastFloatCurvesVersion = 1;
    static constexpr int32_t LastFractionRadiusVersion = 2;
    // The version-1 fields of the three curves' values.
    static constexpr const char* LegacyDampenName = "dampenValue";
    static constexpr const char* LegacyBounceName = "bounceValue";
    static constexpr const char* LegacyLifetimeLossName = "lifetimeLossValue";

    static constexpr float UnitValue = 1.0f;
    static constexpr float MaxBounce = 2.0f;
    static constexpr float DefaultMaxKillSpeed = 10000.0f;
    static constexpr float MinRadiusScale = 0.0001f;
    static constexpr float DefaultCellSize = 0.25f;
    // Sizes are diameters.
    static constexpr double SizeToRadius = 0.5;
    // Below this length a plane's converted normal has no direction.
    static constexpr float SmallEpsilon = 1.0e-5f;
    static constexpr int32_t DefaultMaxCollisionShapes = 256;
    // The 3D query sizes its candidate array by the shape count, which files and scripts set
    // unchecked: the query is never given more than this.
    static constexpr int32_t MaxQueriedShapes = 4096;
    static constexpr uint32_t RecordCapacity = 32;

    // ---- World test constants ------------------------------------------------------------
    // Below this squared step a particle gets no direction in the cache mode.
    static constexpr float MinMoveSq = 1.0e-12f;
    // Below this column length the simulation-space rotation has no axis.
    static constexpr float AxisEpsilon = 1.0e-6f;
    static constexpr float FallbackAxisA[3] = {1.0f, 0.0f, 0.0f};
    static constexpr float FallbackAxisB[3] = {0.0f, 1.0f, 0.0f};

    // ---- Response constants --------------------------------------------------------------
    // The keep factors are ResponseBase minus the curve value.
    static constexpr float ResponseBase = 1.0f;
    static constexpr double ReflectionFactor = -2.0;
    // The normalised age past which a particle dies, and the scale of the lifetime loss.
    static constexpr double AgeLimit = 1.0;
    // Added to AgeLimit when a hit kills.
    static constexpr double KillMargin = 1.0e-5;
    // The least |dot(normal, step)| of a cached plane that the step may cross.
    static constexpr float CrossingEpsilon = 1.0e-6f;
    // The time and step handed to a collision child (it emits a burst).
    static constexpr float ChildSpawnTime = 0.0f;

    ParticleCollision();

    CellResultCache cellCache;
    int32_t collisionType = Planes;
    int32_t collisionMode = Mode3D;
    MinMaxCurve dampen;
    MinMaxCurve bounce;
    MinMaxCurve lifetimeLoss;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = DefaultMaxKillSpeed;
    float radiusScale = UnitValue;
    uint8_t collideWithDynamic = 1;
    uint8_t acceptStartOverlaps = 1;
    int32_t maxCollisionShapes = DefaultMaxCollisionShapes;
    LayerMask collidesWith{0xFFFFFFFFu};
    int32_t quality = 0;
    float cellSize = DefaultCellSize;
    uint8_t sendCollisionEvents = 0;
    ObjectRef planes[PlaneCount];
    RandomState4 random{};

    bool CollidesWithWorld() const { return IsEnabled() && collisionType == World; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Int32("collisionType", collisionType);
        visitor.Int32("collisionMode", collisionMode);
        static constexpr const char* PlaneNames[PlaneCount] = {"plane0", "plane1", "plane2",
                                                               "plane3", "plane4", "plane5"};
        for (int32_t i = 0; i < PlaneCount; ++i)
            visitor.Ref(PlaneNames[i], "ObjectRef<Transform>", planes[i]);
        visitor.Record("dampen", dampen);
        visitor.Record("bounce", bounce);
        visitor.Record("lifetimeLoss", lifetimeLoss);
        visitor.Float("minKillSpeed", minKillSpeed);
        visitor.Float("maxKillSpeed", maxKillSpeed);
        visitor.Float("radiusScale", radiusScale);
        visitor.Record("collidesWith", collidesWith);
        visitor.Int32("maxCollisionShapes", maxCollisionShapes);
        visitor.Int32("quality", quality);
        visitor.Float("cellSize", cellSize);
        visitor.Bool("sendCollisionEvents", sendCollisionEvents);
        visitor.Bool("collideWithDynamic", collideWithDynamic);
        visitor.Bool("acceptStartOverlaps", acceptStartOverlaps);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastFloatCurvesVersion)) {
            UpgradeFloatCurve(visitor, LegacyDampenName, dampen);
            UpgradeFloatCurve(visitor, LegacyBounceName, bounce);
            UpgradeFloatCurve(visitor, LegacyLifetimeLossName, lifetimeLoss);
        }
        if (visitor.StoredVersionAtMost(LastFractionRadiusVersion) && collisionType == World &&
            collisionMode == Mode3D)
            radiusScale = MinRadiusScale;
    }

    // ---- Lifecycle -------------------------------------------------------------------------
    // The defaults: enabled off and the settings above; planes, cache and stream stay.
    void Reset();
    // The stored bounds, in this order: dampen [0, 1], bounce [0, MaxBounce], lifetimeLoss
    // [0, 1] (curve caches rebuilt), maxKillSpeed at least 0, minKillSpeed at most
    // maxKillSpeed, radiusScale at least MinRadiusScale, maxCollisionShapes at least 0.
    void Validate();
    // `random` from the system seed, lane i from seed + 367 i.
    void ReseedFromSystem(const MainModule& main);

    // ---- Frame -----------------------------------------------------------------------------
    // Main thread, before the update job: the state's plane list in world space, one entry per
    // plane slot whose transform resolves, in slot order; no list when none does.
    void BuildPlanes(const MainModule& main, ParticleSystemState& state) const;
    // Update job: the plane list into simulation space, in place.
    void PlanesToLocal(const MainModule& main, ParticleSystemState& state) const;
    // Update job, late pass: tests particles firstIndex .. count - 1 and responds to the hits.
    void Update(const MainModule& main, ParticleSystemState& state, ParticleData& data, uint32_t firstIndex,
                float step);
    // Main thread, after the job: frees whatever plane list exists.
    static void ReleasePlanes(ParticleSystemState& state);

    // ---- Stages of Update (collision_module.cpp, collision_world_queries.cpp,
    //      collision_response.cpp) ------------------------------------------------------------
    ParticleCollisionParams MakeParams(const ParticleSystemState& state, uint32_t firstIndex, uint32_t count);
    static void TestPlanes(DynamicArray<ParticleCollisionRecord>& records, const ParticleSystemState& state,
                           const ParticleData& data, const ParticleCollisionParams& params, uint32_t firstIndex);
    void TestWorld(DynamicArray<ParticleCollisionRecord>& records, const MainModule& main, ParticleSystemState& state,
                   const ParticleData& data, const ParticleCollisionParams& params, uint32_t firstIndex,
                   float step) const;
    static void TestCached(DynamicArray<ParticleCollisionRecord>& records, const MainModule& main,
                           const ParticleSystemState& state, const ParticleData& data,
                           const ParticleCollisionParams& params, uint32_t from, uint32_t to, float step);
    static void Respond(const DynamicArray<ParticleCollisionRecord>& records, const MainModule& main,
                        ParticleSystemState& state, ParticleData& data, const ParticleCollisionParams& params,
                        RandomState4& random, float step);

    // 0 to 2 the curve scalars of dampen, bounce and lifetimeLoss, 3 and 4 the kill speeds,
    // 5 collideWithDynamic, 6 acceptStartOverlaps, 7 radiusScale.
    static constexpr int32_t PropertyCount = 8;
    static ParticlePropertyAccessor& PropertyAccessor();

private:
    template <class Upgrade>
    static void UpgradeFloatCurve(Upgrade& visitor, const char* name, MinMaxCurve& curve)
    {
        float value = curve.scalar;
        if (visitor.Float(name, value))
            curve.SetScalar(value);
    }
};
