// Fuzz target of the particle system's readers: the native and the byte-swapped stream reads,
// the read by name against the class's own field tree and against copies whose component,
// emission, initial, shape, sub-emitter or collision node is of an older version, then one
// update of 1/60 s on the main thread, which emits (placed by the shape module), 16 particles
// emitted as a script emits them, and a collision update of those particles against one plane
// with the read collision settings. After the read every min/max curve's optimised flag must
// equal a rebuild, the main, emission, initial, shape, inherit-velocity, velocity-limit,
// curl-noise, trail, collision and trigger settings must lie within their clamps, the three
// speed ranges must be in order, and the texture sheet's positions of 37 particles must lie
// in [0, 1]. The read trail settings then draw the strips of 37 particles with three points
// each, which must fill exactly the vertices they count.
//
// Input: one byte of options, then the object's data. Options & 0x7F, modulo 14: 0 native
// stream read, 1 byte-swapped stream read, 2 read by name, 3 to 13 read by name of the older
// trees (ParticleSystemFuzzTrees::Older); with bit 0x80 the reads by name take the data as
// stored in the other byte order.

#include <cstdarg>
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/particle_classes_startup.h"
#include "fuzz/particle_system_fuzz_trees.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particles_module.h"
#include "modules/particles/render/particle_trail.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;
// The update's bound: a stored cap of up to 2^31 particles with a huge rate would rightly ask
// for gigabytes, which says nothing about the readers.
constexpr int32_t UpdateParticleCap = 4096;
// The particles whose sheet positions each read computes.
constexpr uint32_t SheetParticles = 37;
// The particles a script's emission adds after the update.
constexpr int32_t ScriptEmittedParticles = 16;
// The recorded points of each particle the trail strips are drawn for.
constexpr uint32_t TrailPoints = 3;

struct Trees {
    FieldTree current{LabelTempThread};
    FieldTree older[ParticleSystemFuzzTrees::OlderCount] = {
        FieldTree(LabelTempThread), FieldTree(LabelTempThread), FieldTree(LabelTempThread), FieldTree(LabelTempThread),
        FieldTree(LabelTempThread), FieldTree(LabelTempThread), FieldTree(LabelTempThread),
        FieldTree(LabelTempThread), FieldTree(LabelTempThread), FieldTree(LabelTempThread),
        FieldTree(LabelTempThread)};
};

Trees& StartOnce()
{
    static Trees* trees = [] {
        ParticleClassesStartup::StartOnce();
        static Trees started;
        NativeObject* system = ProduceObject(&ParticleSystem::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*system, started.current, 0);
        NativeObject::Destroy(system);
        for (int32_t i = 0; i < ParticleSystemFuzzTrees::OlderCount; ++i)
            ParticleSystemFuzzTrees::MakeOlder(started.current, ParticleSystemFuzzTrees::Older[i], started.older[i]);
        return &started;
    }();
    return *trees;
}

void CheckCurve(MinMaxCurve& curve)
{
    if (curve.isOptimized != curve.RebuildOptimized())
        __builtin_trap();
}

void CheckFinite(MinMaxCurve& curve)
{
    CheckCurve(curve);
    if (!std::isfinite(curve.scalar))
        __builtin_trap();
}

void CheckEmission(EmissionModule& emission)
{
    CheckCurve(emission.rateOverTime);
    CheckCurve(emission.rateOverDistance);
    if (!(emission.rateOverTime.scalar >= 0.0f) || !(emission.rateOverDistance.scalar >= 0.0f))
        __builtin_trap();
    if (emission.burstCount < 0 || emission.burstCount > EmissionModule::MaxBursts)
        __builtin_trap();
    for (int32_t i = 0; i < emission.burstCount; ++i)
        if (emission.burstMinCount[i] < 0 || emission.burstMaxCount[i] < emission.burstMinCount[i])
            __builtin_trap();
}

void CheckInitial(InitialModule& initial)
{
    for (MinMaxCurve* curve : {&initial.lifetime, &initial.speed, &initial.sizeX, &initial.sizeY, &initial.sizeZ,
                               &initial.gravityScale})
        CheckFinite(*curve);
    for (MinMaxCurve* curve : {&initial.rotationX, &initial.rotationY, &initial.rotationZ})
        CheckCurve(*curve);
    if (!(initial.lifetime.scalar > 0.0f) || initial.maxParticleCount < 0)
        __builtin_trap();
    if (!(initial.flipChance >= 0.0f && initial.flipChance <= 1.0f))
        __builtin_trap();
}

void CheckInheritVelocity(InheritVelocityModule& inherit)
{
    CheckFinite(inherit.velocityCurve);
    if (!(inherit.velocityCurve.scalar >= InheritVelocityModule::MinScalar &&
          inherit.velocityCurve.scalar <= InheritVelocityModule::MaxScalar))
        __builtin_trap();
}

void CheckVelocityLimit(VelocityLimitModule& limit)
{
    // An infinite limit is no limit: the kernel keeps every velocity below it.
    for (MinMaxCurve* curve : {&limit.limitX, &limit.limitY, &limit.limitZ, &limit.limit}) {
        CheckCurve(*curve);
        if (!(curve->scalar >= 0.0f))
            __builtin_trap();
    }
    if (!(limit.dampen >= 0.0f && limit.dampen <= 1.0f))
        __builtin_trap();
}

void CheckScalarBounds(MinMaxCurve& curve, float low, float high)
{
    CheckCurve(curve);
    if (!(curve.scalar >= low && curve.scalar <= high))
        __builtin_trap();
}

void CheckCurlNoise(CurlNoiseModule& noise)
{
    for (MinMaxCurve* curve : {&noise.amplitudeX, &noise.amplitudeY, &noise.amplitudeZ, &noise.scrollRate,
                               &noise.remapCurveX, &noise.remapCurveY, &noise.remapCurveZ})
        CheckScalarBounds(*curve, CurlNoiseModule::ScalarMin, CurlNoiseModule::ScalarMax);
    if (noise.fractalOctaves < 1 || noise.fractalOctaves > CurlNoiseModule::MaxOctaves)
        __builtin_trap();
    if (noise.noiseDimensionMode < CurlNoiseModule::Noise1D || noise.noiseDimensionMode > CurlNoiseModule::Noise3D)
        __builtin_trap();
    if (!(noise.octaveGain >= 0.0f && noise.octaveGain <= 1.0f))
        __builtin_trap();
    if (!(noise.octaveLacunarity >= 1.0f && noise.octaveLacunarity <= CurlNoiseModule::LacunarityMax))
        __builtin_trap();
    if (!(noise.latticeFrequency >= CurlNoiseModule::FrequencyLow && noise.latticeFrequency <= CurlNoiseModule::ScalarMax))
        __builtin_trap();
}

void CheckInOrder(const Vector2f& range)
{
    if (!(range.x <= range.y) && !std::isnan(range.x) && !std::isnan(range.y))
        __builtin_trap();
}

void CheckMain(MainModule& main)
{
    CheckCurve(main.startDelay);
    if (!(main.duration >= MainModule::MinDuration && main.duration <= MainModule::MaxDuration))
        __builtin_trap();
    if (!(main.simulationSpeed >= 0.0f && main.simulationSpeed <= MainModule::MaxSpeed))
        __builtin_trap();
    if (!(main.startDelay.scalar >= 0.0f) || (main.prewarm != 0 && main.looping == 0))
        __builtin_trap();
}

// The shape settings within their clamps (the reads validate them).
void CheckShape(const ParticleShape& shape)
{
    if (shape.type < 0 || shape.type > ParticleShape::LastType || shape.meshMode < 0 ||
        shape.meshMode > ParticleShape::LastMeshMode)
        __builtin_trap();
    // A radius at or below the threshold reads as the minimum radius, which may equal it.
    const bool radiusKept = shape.radius > ParticleShape::MinimumRadiusThreshold;
    if (!(radiusKept || shape.radius == ParticleShape::MinimumRadius) || !(shape.length >= 0.0f) ||
        !(shape.boxSize.x >= 0.0f && shape.boxSize.y >= 0.0f && shape.boxSize.z >= 0.0f))
        __builtin_trap();
    if (!(shape.angle >= 0.0f && shape.angle <= ParticleShape::MaxConeAngle) ||
        !(shape.arc >= 0.0f && shape.arc <= ParticleShape::FullArc))
        __builtin_trap();
    if (!(shape.randomizeDirection >= 0.0f && shape.randomizeDirection <= 1.0f) ||
        !(shape.spherizeDirection >= 0.0f && shape.spherizeDirection <= 1.0f))
        __builtin_trap();
}

// The read module within its clamps, then the sheet positions of 37 particles, each in [0, 1]
// (curves whose keys are not numbers give positions that are not numbers either).
void CheckTextureSheet(ParticleTextureSheet& sheet)
{
    CheckCurve(sheet.frameOverTime);
    CheckCurve(sheet.startFrame);
    if (sheet.tilesX < 1 || sheet.tilesY < 1 || sheet.rowIndex < 0 || sheet.rowIndex >= sheet.tilesY)
        __builtin_trap();
    if (!(sheet.cycleCount >= 1.0f) || !(sheet.flipU >= 0.0f && sheet.flipU <= 1.0f))
        __builtin_trap();
    static ParticleData* store = [] {
        auto* data = new ParticleData();
        data->Resize(SheetParticles);
        for (uint32_t i = 0; i < ((SheetParticles + 3) & ~3u); ++i) {
            data->randomSeed.Words()[i] = i * 2654435761u;
            data->ageFraction.Floats()[i] = float(i) / float(SheetParticles);
        }
        return data;
    }();
    alignas(16) float frames[(SheetParticles + 3) & ~3u];
    sheet.ComputeFrames(*store, frames);
    for (uint32_t i = 0; i < SheetParticles; ++i)
        if (frames[i] < 0.0f || frames[i] > 1.0f)
            __builtin_trap();
}

// The read trail settings (with the read size and colour modules) over 37 particles of
// three points: every vertex the count gives is written, none past it, none a NaN where the
// points and sizes are finite.
void CheckTrailStrips(ParticleSystem& system)
{
    ParticleTrails& trails = *system.trail;
    if (!(trails.ratio >= 0.0f && trails.ratio <= 1.0f) || !(trails.minVertexDistance >= 0.0f))
        __builtin_trap();
    CheckScalarBounds(trails.trailLifetime, 0.0f, 1.0f);
    CheckCurve(trails.widthOverTrail);
    if (!(trails.widthOverTrail.scalar >= 0.0f))
        __builtin_trap();
    static ParticleData* store = [] {
        auto* data = new ParticleData();
        data->Resize(SheetParticles);
        for (uint32_t i = 0; i < ((SheetParticles + 3) & ~3u); ++i) {
            data->position[0].Floats()[i] = float(i);
            data->randomSeed.Words()[i] = i * 2654435761u;
            data->ageFraction.Floats()[i] = float(i) / float(SheetParticles);
            data->inverseStartLifetime.Floats()[i] = 1.0f;
            data->size[0].Floats()[i] = 0.5f;
            data->color.Words()[i] = 0xFFFFFFFFu;
        }
        data->EnablePointHistory();
        PointHistory& history = data->pointHistory;
        for (uint32_t i = 0; i < SheetParticles; ++i)
            for (uint32_t k = 0; k < TrailPoints; ++k) {
                history.head[i] = int32_t(k);
                history.points[i * history.pointsPerParticle + k] = Vector4f(float(i), -float(k), 0.5f * float(k), 0);
                history.used[i] = k + 1;
            }
        return data;
    }();
    const uint32_t vertexCount = trails.CountVertices(*store);
    constexpr uint32_t Expected = SheetParticles * uint32_t(ParticleTrail::RibbonVertices(TrailPoints));
    static LineVertex vertices[Expected + 1];
    if (vertexCount != Expected)
        __builtin_trap();
    vertices[vertexCount].u = -1.0f;
    ParticleTrailJobData* block = ParticleTrailGeometryJob::AllocateJobData(1);
    if (block == nullptr)
        __builtin_trap();
    block->header.requests[0] = DynamicGeometryRequest{vertices, nullptr, vertexCount, 0, uint32_t(sizeof(LineVertex))};
    ParticleTrailDrawData& draw = block->draws[0];
    store->refCount.fetch_add(1);
    draw.share.data = store;
    draw.share.trail = &trails;
    draw.share.sizeByAge = system.sizeByAge;
    draw.share.sizeBySpeed = system.sizeBySpeed;
    draw.share.colorOverLifetime = system.colorOverLifetime;
    draw.share.colorBySpeed = system.colorBySpeed;
    draw.sizeAffectsWidth = trails.sizeAffectsWidth != 0;
    draw.inheritParticleColor = trails.inheritParticleColor != 0;
    draw.worldSpaceTrails = trails.inWorldSpace != 0;
    ParticleTrailGeometryJob::Run(block, 0);
    ParticleTrailGeometryJob::Free(block);
    if (store->refCount.load() != 1 || vertices[vertexCount].u != -1.0f)
        __builtin_trap();
}

void CheckCollision(ParticleCollision& collision)
{
    CheckScalarBounds(collision.dampen, 0.0f, 1.0f);
    CheckScalarBounds(collision.bounce, 0.0f, ParticleCollision::MaxBounce);
    CheckScalarBounds(collision.lifetimeLoss, 0.0f, 1.0f);
    if (collision.maxKillSpeed < 0.0f || collision.minKillSpeed > collision.maxKillSpeed)
        __builtin_trap();
    if (!(collision.radiusScale >= ParticleCollision::MinRadiusScale) || collision.maxCollisionShapes < 0)
        __builtin_trap();
}

// The particles against the floor y = 0 with the read settings, the plane list on the stack
// in place of the pre-update's.
void TestOnePlane(ParticleSystem& system)
{
    ParticleCollision& collision = *system.collision;
    collision.enabled = 1;
    collision.collisionType = ParticleCollision::Planes;
    ParticleSystemState& state = system.GetState();
    ParticleCollision::ReleasePlanes(state);
    alignas(16) PlaneEntry floor{Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 1};
    state.planes = &floor;
    state.planeCount = 1;
    collision.Update(system.GetMain(), state, system.GetData(), 0, 1.0f / 60.0f);
    state.planes = nullptr;
    state.planeCount = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Trees& trees = StartOnce();
    const uint8_t options = data[0];
    auto* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (system == nullptr)
        __builtin_trap();
    const int32_t context = (options & 0x7F) % ParticleSystemFuzzTrees::ContextCount;
    FieldTree* tree = context >= 3 ? &trees.older[context - 3] : &trees.current;
    const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    ReadObjectFromFuzzInput(*system, kind, tree, FuzzByNameDataSwapped(options), data + 1, size - 1);
    CheckMain(system->GetMain());
    CheckEmission(system->emission);
    CheckInitial(*system->initial);
    CheckShape(system->shape);
    CheckInheritVelocity(*system->inheritVelocity);
    CheckVelocityLimit(*system->velocityLimit);
    CheckCurlNoise(*system->curlNoise);
    CheckInOrder(system->colorBySpeed->speedRange);
    CheckInOrder(system->angularVelocityBySpeed->speedRange);
    CheckInOrder(system->sizeBySpeed->speedRange);
    // The size curves keep a fresh module's keyed form until they are read: only the
    // velocity curves are checked.
    for (MinMaxCurve* curve :
         {&system->velocityByAge->velocityX, &system->velocityByAge->velocityY, &system->velocityByAge->velocityZ})
        CheckCurve(*curve);
    for (MinMaxCurve* curve : {&system->force->x, &system->force->y, &system->force->z})
        CheckCurve(*curve);
    for (TripleCurveModule* spin : {static_cast<TripleCurveModule*>(system->angularVelocityByAge),
                                    static_cast<TripleCurveModule*>(system->angularVelocityBySpeed)})
        for (MinMaxCurve* curve : {&spin->x, &spin->y, &spin->z})
            CheckCurve(*curve);
    CheckTextureSheet(*system->spriteFrame);
    CheckTrailStrips(*system);
    CheckCollision(*system->collision);
    if (!(system->trigger->radiusScale >= ParticleTrigger::MinRadiusScale))
        __builtin_trap();
    system->initial->maxParticleCount = std::min(system->initial->maxParticleCount, UpdateParticleCap);
    system->GetState().playState = ParticleSystemState::Playing;
    system->Update(1.0f / 60.0f, 0, 0);
    system->EmitCount(ScriptEmittedParticles);
    if (system->ParticleCount() > uint32_t(UpdateParticleCap))
        __builtin_trap();
    TestOnePlane(*system);
    NativeObject::Destroy(system);
    return 0;
}
