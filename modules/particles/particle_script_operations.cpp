// What the particle script bindings call once they have synchronised with the update jobs:
// emission of single particles, of batches with explicit values and of n particles now,
// the replacement of all particles, the reads of them, and the start colour.
//
// Buffers from scripts come with their length: nothing is read or written beyond it.

#include <algorithm>
#include <cmath>

#include "core/memory/memory_manager.h"
#include "math/color.h"
#include "modules/particles/particle_compaction.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_renderer.h"
#include "objects/entity.h"
#include "runtime/time_manager.h"

namespace {
double CurrentFrameTime()
{
    TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetFrameTime() : 0.0;
}


// Records in whole blocks of four: on the stack below StackBytes, else label 1.
class RecordBuffer {
public:
    static constexpr uint32_t StackBytes = 2016;
    // Dividing by 4 and multiplying again rounds down to whole groups: room for 18 records would
    // count as 16.
    static constexpr uint32_t InlineRecords = StackBytes / sizeof(ParticleRecord) / 4 * 4;

    explicit RecordBuffer(uint32_t n)
    {
        // This is a number of records rounded up to a multiple of four, not a number of groups: n
        // = 5 gives 8.
        const uint32_t blocks = ParticleData::Pad4(n);
        if (blocks > InlineRecords)
            records = static_cast<ParticleRecord*>(MemAlloc(sizeof(ParticleRecord) * blocks, alignof(ParticleRecord),
                                                            LabelTempThread, 0, __FILE__, __LINE__));
    }
    ~RecordBuffer()
    {
        if (records != inlineRecords)
            MemFree(records, LabelTempThread);
    }
    // `records` may point into the object itself, so a copy would point at another object's array
    // or free the same heap block twice.
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;
    ParticleRecord* Get() { return records; }

private:
    ParticleRecord inlineRecords[InlineRecords];
    ParticleRecord* records = inlineRecords;
};
}  // namespace

// Limits the remaining lifetime to the start lifetime (8 of 5 becomes 5) and raises the system's
// largest script size where needed. That size is not lowered here when a smaller particle comes
// in.
void ParticleSystem::PrepareRecordForEmit(ParticleRecord& record)
{
    record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
    for (float size : record.size)
        state->maxScriptParticleSize = std::max(state->maxScriptParticleSize, size);
}

// Switches on the optional streams this record needs, which must happen before the record is
// written to the store. Spin about the third axis alone needs angular velocity but not three-axis
// rotation. The keep flags are set even when the stream was already on.
void ParticleSystem::AdjustStreamsForRecord(const ParticleRecord& record)
{
    const float* spin = record.angularVelocity;
    if ((spin[0] != 0.0f || spin[1] != 0.0f || spin[2] != 0.0f) && !data->hasAngularVelocity)
        data->EnableAngularVelocity();
    if (record.rotation[0] != 0.0f || record.rotation[1] != 0.0f || spin[0] != 0.0f || spin[1] != 0.0f) {
        if (!data->hasRotation3D)
            data->EnableRotation3D();
        state->keepRotation3D = true;
    }
    // Sizes (1, 1, 1) fit the single-size form; (1, 2, 1) needs three axes.
    if (record.size[0] != record.size[1] || record.size[0] != record.size[2]) {
        if (!data->hasSize3D)
            data->EnableSize3D();
        state->keepSize3D = true;
    }
    const float* axis = record.rotationAxis;
    if ((axis[0] != 0.0f || axis[1] != 0.0f || axis[2] != 0.0f) && !data->hasRotationAxis)
        data->EnableRotationAxis();
}

void ParticleSystem::PrepareScriptEmission()
{
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive() && !state->IsPlaying()) {
        // Plays only to move the new particles; the frame end stops it once they are gone.
        state->playState = ParticleSystemState::Playing;
        // With this set, IsEmitting() stays false although the play state is Playing.
        state->emissionStopped = true;
    }
    Register();
}

// Appends one particle at index `count`. Procedural mode is suspended even when the record is then
// rejected for having no lifetime left.
void ParticleSystem::EmitParticle(const ParticleRecord& given)
{
    ParticleRecord record = given;
    PrepareRecordForEmit(record);
    state->proceduralSuspended = true;
    // Written as a negated comparison so that a NaN remaining lifetime is rejected as well.
    if (!(record.remainingLifetime > 0.0f))
        return;
    PrepareScriptEmission();
    AdjustStreamsForRecord(record);
    const uint32_t count = data->ParticleCount();
    uint32_t n = 1;
    uint32_t realStart = 0;
    // n goes in as 1 and comes back as 0 when the maximum particle count leaves no room.
    ReserveSpawn(n, realStart);
    if (n == 1) {
        const Vector3f& v = state->emitterVelocity;
        record.birthEmitterVelocity[0] = v.x;
        record.birthEmitterVelocity[1] = v.y;
        record.birthEmitterVelocity[2] = v.z;
        // The lanes up to the next multiple of four hold copies, so that group kernels see
        // a real particle there.
        for (uint32_t lane = count; lane < ParticleData::Pad4(count + 1); ++lane)
            data->SetParticles(&record, 1, lane);
        if (lights->IsEnabled())
            lights->MarkNewParticles(*data, count, 1);
        data->Resize(count + 1);
    } else {
        // No room: the count is kept within the maximum, and a negative maximum counts as 0. With
        // 10 particles and a maximum of 8, the store is cut to 8.
        data->Resize(std::min(count, uint32_t(std::max(initial->maxParticleCount, 0))));
    }
    if (!IsAlive())
        ComputeBounds();
}

// Emits up to n particles from one prototype. Values the script did not supply are filled in by
// the initial module, the records go to the store, and the shape, lights, custom data and start
// speed then work on the stored range. Returns the number accepted, which can be below the number
// asked for.
uint32_t ParticleSystem::EmitWithParameters(const ParticleEmitParameters& parameters, uint32_t n)
{
    if (n == 0)
        return 0;
    PrepareScriptEmission();
    ParticleRecord prototype = parameters.particle;
    AdjustStreamsForRecord(prototype);
    state->proceduralSuspended = true;
    // The maximum count caps n before any record is built: a script's n alone must not size
    // the temporary records.
    uint32_t realStart = 0;
    // The steps below address the new particles from alignedStart; realStart is only handed on to
    // FinishSpawn, which is called even when nothing fits.
    const uint32_t alignedStart = ReserveSpawn(n, realStart);
    if (n == 0) {
        FinishSpawn(alignedStart, realStart, 0);
        return 0;
    }
    RecordBuffer buffer(n);
    ParticleRecord* records = buffer.Get();
    const Vector3f& v = state->emitterVelocity;
    // Builds whole groups, so n = 5 prepares 8 records, and the spare ones hold prototype values
    // instead of uninitialised memory.
    for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
        records[i] = prototype;
        records[i].birthEmitterVelocity[0] = v.x;
        records[i].birthEmitterVelocity[1] = v.y;
        records[i].birthEmitterVelocity[2] = v.z;
    }
    // The array order fixes the bit numbers that FillParticleRecords receives, so entries must not
    // be reordered. Position is bit 0 and size bit 5; supplying just those two gives 1 + 32 = 33.
    uint32_t supplied = 0;
    const uint8_t flags[] = {parameters.positionSupplied, parameters.velocitySupplied,
                             parameters.rotationAxisSupplied, parameters.rotationSupplied,
                             parameters.angularVelocitySupplied, parameters.sizeSupplied,
                             parameters.colorSupplied, parameters.randomSeedSupplied,
                             parameters.lifetimeSupplied};
    for (uint32_t bit = 0; bit < sizeof(flags); ++bit)
        if (flags[bit] != 0)
            supplied |= 1u << bit;
    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f& frame = main->simulationSpace == MainModule::LocalSpace ? identity : state->emissionMatrix;
    initial->FillParticleRecords(*main, *data, frame, supplied, records, n);
    // Runs after the fill, because lifetimes and sizes may only have been set there.
    for (uint32_t i = 0; i < n; ++i)
        PrepareRecordForEmit(records[i]);
    data->SetParticles(records, n, alignedStart);
    // Lanes behind the last new particle get copies of the first record. With alignedStart 8, n 5
    // and a particle count of 16, these are lanes 13 to 15.
    for (uint32_t lane = alignedStart + n; lane < data->ParticleCount(); ++lane)
        data->SetParticles(records, 1, lane);
    if (shape.IsEnabled() && (parameters.positionSupplied == 0 || parameters.shapeAppliedToPosition != 0)) {
        // Inside a frame step the shape's pass already holds the mesh and keeps it.
        const bool ownPass = shape.sharedData == nullptr;
        if (ownPass)
            shape.PrepareEmission(state->worldToLocal);
        shape.Emit(*data, ParticleShape::FrameOf(frame.data, state->shapeScale), alignedStart, alignedStart + n,
                   parameters.rotationAxisSupplied == 0);
        if (ownPass)
            shape.EndEmission();
    }
    if (lights->IsEnabled())
        lights->MarkNewParticles(*data, alignedStart, n);
    // Clears custom data in the new slots, which would otherwise keep whatever they held before.
    // The second bound keeps the writes inside the row.
    for (uint32_t row = 0; row < 2; ++row)
        if (data->customDataAllocated[row])
            for (uint32_t i = alignedStart; i < alignedStart + n && i < data->customData[row].Size(); ++i)
                data->customData[row][i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    ApplyStartSpeed(alignedStart, state->time, parameters.velocitySupplied == 0);
    FinishSpawn(alignedStart, realStart, n);
    if ((state->culled && !IsAliveAt(CurrentFrameTime())) || !state->IsPlaying())
        ComputeBounds();
    return n;
}

// Emits n particles through the system's regular emission at its current time. The transform
// values that ComputeMatrices() overwrites are saved first and put back afterwards. Unlike the two
// methods above, it does not itself suspend procedural mode.
void ParticleSystem::EmitCount(int32_t n)
{
    if (n <= 0)
        return;
    PrepareScriptEmission();
    if (data->ParticleCount() == 0)
        ConfigureStreams();
    const Matrix4x4f localToWorld = state->localToWorld;
    const Matrix4x4f worldToLocal = state->worldToLocal;
    const Matrix3x3 emitterRotation = state->emitterRotation;
    const Vector3f shapeScale = state->shapeScale;
    const Vector3f particleScale = state->particleScale;
    ComputeMatrices();
    // Outside the frame step the emission brackets itself; inside one the shape's pass
    // already holds the mesh and keeps it.
    const bool ownPass = shape.IsEnabled() && shape.sharedData == nullptr;
    if (ownPass)
        shape.PrepareEmission(state->worldToLocal);
    EmitParticles(0.0f, state->time, 0.0f, 0, uint32_t(n), 0.0f);
    if (ownPass)
        shape.EndEmission();
    // The emission matrix stays: the next update measures the emitter's motion from it.
    state->localToWorld = localToWorld;
    state->worldToLocal = worldToLocal;
    state->emitterRotation = emitterRotation;
    state->shapeScale = shapeScale;
    state->particleScale = particleScale;
}

// Replaces the whole content of the store. A null array counts as zero records and so clears the
// system; n is also cut to the array's length.
uint32_t ParticleSystem::SetParticles(const ParticleRecord* given, uint32_t length, uint32_t n)
{
    n = given != nullptr ? std::min(n, length) : 0u;
    state->proceduralSuspended = true;
    if (!data->hasRotationAxis)
        data->EnableRotationAxis();
    data->SetSubEmitterStreamCount(ParticleData::MaxSubEmitterStreams);
    data->Reserve(n);
    data->Resize(n);
    // The extent starts inside out, minimum at +empty and maximum at -empty, so that the first
    // position measured replaces both.
    const float empty = ParticleSystemState::EmptyBoundsExtent;
    ParticleRecordRun run{state->maxScriptParticleSize,
                          ParticlePositionExtent(Vector3f(empty, empty, empty), Vector3f(-empty, -empty, -empty))};
    data->ReplaceWithRecords(given, n, run);
    state->maxScriptParticleSize = run.largestSize;
    // The flags are only added to here: records without 3D rotation or size do not clear a need
    // noted earlier.
    state->keepRotation3D = state->keepRotation3D || run.rotation3D;
    state->keepSize3D = state->keepSize3D || run.size3D;
    // The positions measured on the way hold only while nobody dies.
    if (run.anyDead) {
        KillDeadParticles(*data, 0);
        ComputeBounds();
    } else {
        ComputeBounds(run.extent);
    }
    if (ParticleRenderer* renderer = GetRenderer()) {
        ComputeMatrices();
        renderer->SetBounds(ComputeWorldBounds());
    }
    // Read after dead records are removed, so it can be below n: 10 records of which 3 are dead
    // give 7.
    return data->ParticleCount();
}

// Although a read, this changes the store: the rotation axis and all sub-emitter streams are
// switched on first, so it must not overlap an update job. The number copied is the smallest of n,
// the array length and the live count: 100, 50 and 30 give 30.
uint32_t ParticleSystem::GetParticles(ParticleRecord* out, uint32_t length, uint32_t n)
{
    if (out == nullptr)
        return 0;
    if (!data->hasRotationAxis)
        data->EnableRotationAxis();
    data->SetSubEmitterStreamCount(ParticleData::MaxSubEmitterStreams);
    return data->GetParticles(out, std::min({n, length, data->ParticleCount()}), 0);
}

// Rounds each channel without scaling it, so 127.6 becomes 128. Only the maximum colour of the
// start colour is written.
void ParticleSystem::SetStartColorBytes(const float (&color)[4])
{
    initial->startColor.maxColor = ColorRGBA32(FloatToIntRounded(color[0]), FloatToIntRounded(color[1]),
                                               FloatToIntRounded(color[2]), FloatToIntRounded(color[3]));
}
