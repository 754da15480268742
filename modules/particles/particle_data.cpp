/*
 * Grows, shrinks, copies and fills the parallel streams of a particle store. PresentStreams is the
 * one list that Reserve, Resize, CopyParticle and MoveParticles walk, while bits, point history
 * and custom data rows are handled beside it. Position x stands for the whole store: its count and
 * capacity are taken as those of the other streams. The Enable methods therefore bring a late
 * stream to that count and capacity, and their flags put it in the list.
 */
#include "modules/particles/particle_data.h"

#include <algorithm>
#include <cstring>

#include "modules/particles/particle_constants.h"

namespace {
// Integer division drops the remainder: 33 gives 64 / 32 * 32 = 64, while 32 stays 32 and 0 stays
// 0.
uint32_t RoundUpToStep(uint32_t n)
{
    return (n + ParticleData::CapacityStep - 1) / ParticleData::CapacityStep * ParticleData::CapacityStep;
}

void WriteIf(ParticleStream& stream, bool present, uint32_t index, float value)
{
    if (present)
        stream.Floats()[index] = value;
}
}  // namespace

// With all options on this writes 30 pointers, exactly MaxStreams, so a new stream needs a larger
// MaxStreams. A stream left out here would miss growth, count changes and copies.
uint32_t ParticleData::PresentStreams(ParticleStream* out[MaxStreams])
{
    uint32_t n = 0;
    for (ParticleStream* group : {position, velocity, animatedVelocity})
        for (uint32_t axis = 0; axis < 3; ++axis)
            out[n++] = &group[axis];
    if (hasBirthEmitterVelocity)
        for (ParticleStream& stream : birthEmitterVelocity)
            out[n++] = &stream;
    if (hasRotationAxis)
        for (ParticleStream& stream : rotationAxis)
            out[n++] = &stream;
    if (hasRotation3D) {
        out[n++] = &rotation[0];
        out[n++] = &rotation[1];
    }
    out[n++] = &rotation[2];
    // Angular velocity x and y need both flags; EnableAngularVelocity and EnableRotation3D keep to
    // the same rule when they add them.
    if (hasAngularVelocity && hasRotation3D) {
        out[n++] = &angularVelocity[0];
        out[n++] = &angularVelocity[1];
    }
    if (hasAngularVelocity)
        out[n++] = &angularVelocity[2];
    out[n++] = &size[0];
    if (hasSize3D) {
        out[n++] = &size[1];
        out[n++] = &size[2];
    }
    out[n++] = &color;
    out[n++] = &randomSeed;
    out[n++] = &ageFraction;
    out[n++] = &inverseStartLifetime;
    for (uint32_t k = 0; k < subEmitterStreamCount; ++k)
        out[n++] = &subEmitterStreams[k];
    return n;
}

void ParticleData::Reserve(uint32_t n)
{
    // Only position x is asked, which holds as long as each present stream has at least its
    // capacity.
    if (Capacity() >= n)
        return;
    const uint32_t rounded = RoundUpToStep(n);
    ParticleStream* streams[MaxStreams];
    const uint32_t streamCount = PresentStreams(streams);
    for (uint32_t s = 0; s < streamCount; ++s)
        streams[s]->Reserve(rounded);
    for (uint32_t row = 0; row < 2; ++row)
        if (customDataAllocated[row])
            customData[row].Reserve(rounded);
    if (hasLightBits && lightBits.BitCount() < rounded)
        lightBits.Resize(rounded, false);
    if (hasTriggerStateBits && triggerStateBits.BitCount() < rounded)
        triggerStateBits.Resize(rounded, false);
    if (hasPointHistory)
        pointHistory.Resize(rounded, -1);
}

void ParticleData::Resize(uint32_t n)
{
    if (n == ParticleCount())
        return;
    // Room has to exist in the streams before their counts are raised.
    Reserve(n);
    ParticleStream* streams[MaxStreams];
    const uint32_t streamCount = PresentStreams(streams);
    for (uint32_t s = 0; s < streamCount; ++s)
        streams[s]->SetCount(n);
    if (hasLightBits && lightBits.BitCount() < n)
        lightBits.Resize(n, false);
    if (hasTriggerStateBits && triggerStateBits.BitCount() < n)
        triggerStateBits.Resize(n, false);
    for (uint32_t row = 0; row < 2; ++row)
        if (customDataAllocated[row])
            customData[row].ResizeZeroFilled(n, Label68);
}

// The destination comes first: i is overwritten and j stays as it was. Values move as 32-bit
// words, so the same loop serves float streams as well as color and random seed.
void ParticleData::CopyParticle(uint32_t i, uint32_t j)
{
    ParticleStream* streams[MaxStreams];
    const uint32_t streamCount = PresentStreams(streams);
    for (uint32_t s = 0; s < streamCount; ++s)
        streams[s]->Words()[i] = streams[s]->Words()[j];
    CopySideData(i, j);
}

void ParticleData::CopySideData(uint32_t i, uint32_t j)
{
    if (hasLightBits)
        lightBits.BitAt(i) = lightBits[j];
    // The trigger state belongs to the particle: left behind, compaction would hand the
    // moved particle the inside/outside state of the one it replaced.
    if (hasTriggerStateBits)
        triggerStateBits.BitAt(i) = triggerStateBits[j];
    if (hasPointHistory)
        pointHistory.CopyParticle(i, j);
    // A row can be shorter than the particle count, since SetCustomData may store fewer values, so
    // both indices must lie inside it.
    for (uint32_t row = 0; row < 2; ++row)
        if (customDataAllocated[row] && std::max(i, j) < customData[row].Size())
            customData[row][i] = customData[row][j];
}

void ParticleData::MoveParticles(uint32_t to, uint32_t from, uint32_t n)
{
    if (n == 0 || to == from)
        return;
    ParticleStream* streams[MaxStreams];
    const uint32_t streamCount = PresentStreams(streams);
    // The two ranges may overlap, which memmove allows and memcpy does not.
    for (uint32_t s = 0; s < streamCount; ++s)
        std::memmove(streams[s]->Words() + to, streams[s]->Words() + from, sizeof(uint32_t) * n);
    const bool rows = customDataAllocated[0] || customDataAllocated[1];
    // The streams are done, so the loop over single particles is skipped when no side data exists.
    if (!hasLightBits && !hasTriggerStateBits && !hasPointHistory && !rows)
        return;
    // One by one, lowest first: every move goes down, so no source is overwritten first.
    for (uint32_t k = 0; k < n; ++k)
        CopySideData(to + k, from + k);
}

uint32_t ParticleData::SetParticles(const ParticleRecord* records, uint32_t n, uint32_t first)
{
    const uint32_t count = ParticleCount();
    // The test on first keeps count - first from wrapping around. With 10 particles, first 8 and n
    // 5, two records are written.
    const uint32_t written = first < count ? std::min(n, count - first) : 0;
    const bool angular3D = hasAngularVelocity && hasRotation3D;
    for (uint32_t r = 0; r < written; ++r) {
        const uint32_t p = first + r;
        const ParticleRecord& record = records[r];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            position[axis].Floats()[p] = record.position[axis];
            velocity[axis].Floats()[p] = record.velocity[axis];
            animatedVelocity[axis].Floats()[p] = record.animatedVelocity[axis];
            WriteIf(birthEmitterVelocity[axis], hasBirthEmitterVelocity, p, record.birthEmitterVelocity[axis]);
            WriteIf(rotationAxis[axis], hasRotationAxis, p, record.rotationAxis[axis]);
        }
        WriteIf(rotation[0], hasRotation3D, p, record.rotation[0]);
        WriteIf(rotation[1], hasRotation3D, p, record.rotation[1]);
        rotation[2].Floats()[p] = record.rotation[2];
        WriteIf(angularVelocity[0], angular3D, p, record.angularVelocity[0]);
        WriteIf(angularVelocity[1], angular3D, p, record.angularVelocity[1]);
        WriteIf(angularVelocity[2], hasAngularVelocity, p, record.angularVelocity[2]);
        size[0].Floats()[p] = record.size[0];
        WriteIf(size[1], hasSize3D, p, record.size[1]);
        WriteIf(size[2], hasSize3D, p, record.size[2]);
        color.Words()[p] = record.color;
        randomSeed.Words()[p] = record.randomSeed;
        const float start = record.startLifetime;
        // Both cases would make the division below NaN, as 0 / 0 or infinity / infinity, so the
        // fraction starts at 0.
        const bool ageless = start == 0.0f || start == kParticleEndlessLifetime;
        // A start lifetime of 4 with 1 remaining gives (4 - 1) / 4 = 0.75.
        ageFraction.Floats()[p] =
            ageless ? 0.0f : (start - record.remainingLifetime) / start * kParticleEndOfLife;
        // A lifetime of 0 gives infinity here, so the first step with a positive delta takes the
        // particle past its end; an endless one gives 0 and does not age.
        inverseStartLifetime.Floats()[p] = kParticleAgeUnit / start;
        for (uint32_t k = 0; k < subEmitterStreamCount; ++k)
            subEmitterStreams[k].Floats()[p] = record.subEmitterValues[k];
        // The record describes a new particle, which must not inherit the inside state of the one
        // it replaces.
        if (hasTriggerStateBits)
            triggerStateBits.BitAt(p) = false;
    }
    return written;
}

// Fills up to the capacity, not just the count, so padding lanes and particles added later within
// that room start from the neutral value.
void ParticleData::AddFilledStream(ParticleStream& stream, float value)
{
    const uint32_t capacity = Capacity();
    stream.Reserve(capacity);
    stream.SetCount(ParticleCount());
    std::fill_n(stream.Floats(), capacity, value);
}

void ParticleData::EnableRotationAxis()
{
    if (hasRotationAxis)
        return;
    hasRotationAxis = true;
    for (uint32_t axis = 0; axis < 3; ++axis)
        AddFilledStream(rotationAxis[axis], kParticleDefaultAxis[axis]);
}

void ParticleData::EnableAngularVelocity()
{
    if (!hasAngularVelocity)
        AddFilledStream(angularVelocity[2], 0.0f);
    // Must be read before the flag is set below; otherwise x and y would pass for present and
    // never be added.
    const bool hadXY = hasAngularVelocity && hasRotation3D;
    hasAngularVelocity = true;
    if (hasRotation3D && !hadXY) {
        AddFilledStream(angularVelocity[0], 0.0f);
        AddFilledStream(angularVelocity[1], 0.0f);
    }
}

void ParticleData::EnableRotation3D()
{
    if (hasRotation3D)
        return;
    AddFilledStream(rotation[0], 0.0f);
    AddFilledStream(rotation[1], 0.0f);
    // Spin that was enabled earlier has only its z stream. Adding x and y here makes the result
    // the same whichever of the two is enabled first.
    if (hasAngularVelocity) {
        AddFilledStream(angularVelocity[0], 0.0f);
        AddFilledStream(angularVelocity[1], 0.0f);
    }
    hasRotation3D = true;
}

// Size y and z start as copies of x, so particles keep their uniform size until something writes
// the axes apart.
void ParticleData::EnableSize3D()
{
    if (hasSize3D)
        return;
    hasSize3D = true;
    const uint32_t capacity = Capacity();
    for (uint32_t axis = 1; axis < 3; ++axis) {
        size[axis].Reserve(capacity);
        size[axis].SetCount(ParticleCount());
        // An empty store may have no buffers, and memcpy must not be given null pointers even for
        // zero bytes.
        if (capacity != 0)
            std::memcpy(size[axis].Floats(), size[0].Floats(), size_t(capacity) * sizeof(float));
    }
}

void ParticleData::EnableBirthEmitterVelocity()
{
    if (hasBirthEmitterVelocity)
        return;
    hasBirthEmitterVelocity = true;
    for (ParticleStream& stream : birthEmitterVelocity)
        AddFilledStream(stream, 0.0f);
}

void ParticleData::EnableLightBits()
{
    if (hasLightBits)
        return;
    hasLightBits = true;
    // Emptying first makes all bits count as new in the next call, so they are set to false.
    lightBits.Resize(0, false);
    lightBits.Resize(Capacity(), false);
}

// Either change empties the bits, so switching off and on again forgets the earlier trigger
// states.
void ParticleData::SetTriggerStateBitsEnabled(bool on)
{
    if (on == hasTriggerStateBits)
        return;
    hasTriggerStateBits = on;
    triggerStateBits.Resize(0, false);
    if (on)
        triggerStateBits.Resize(ParticleCount(), false);
}

void ParticleData::SetSubEmitterStreamCount(uint32_t k)
{
    const uint32_t wanted = std::min(k, MaxSubEmitterStreams);
    // Streams dropped by an earlier lowering were outside PresentStreams and may have missed
    // growth. AddFilledStream brings them back to the current capacity and count and clears old
    // values.
    for (uint32_t s = subEmitterStreamCount; s < wanted; ++s)
        AddFilledStream(subEmitterStreams[s], 0.0f);
    subEmitterStreamCount = wanted;
}

void ParticleData::EnablePointHistory()
{
    hasPointHistory = true;
    pointHistory.Resize(Capacity(), int32_t(std::max(pointHistory.pointsPerParticle,
                                                     PointHistory::MinimumPointsPerParticle)));
}

// Group 2 covers particles 8 to 11. The group is not checked against the count, so its lanes must
// lie within the capacity.
void ParticleData::AddToPositions(uint32_t group, const float x[4], const float y[4], const float z[4])
{
    const float* lanes[3] = {x, y, z};
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (uint32_t lane = 0; lane < GroupSize; ++lane)
            position[axis].Floats()[group * GroupSize + lane] += lanes[axis][lane];
}

void ParticleData::SetGroup3(ParticleStream* streams, uint32_t group, const float x[4], const float y[4],
                             const float z[4])
{
    const float* lanes[3] = {x, y, z};
    for (uint32_t axis = 0; axis < 3; ++axis)
        std::memcpy(streams[axis].Floats() + group * GroupSize, lanes[axis], GroupSize * sizeof(float));
}

// Room and size differ on purpose: n = 40 with 10 particles reserves at least 64 elements but sets
// the size to 10. Taking the larger of the two capacities means the request never falls below the
// present one.
void ParticleData::SizeCustomData(uint32_t row, uint32_t n)
{
    customDataAllocated[row] = true;
    DynamicArray<Vector4f>& array = customData[row];
    array.Reserve(std::max(RoundUpToStep(n), array.Capacity()));
    array.ResizeZeroFilled(std::min(n, ParticleCount()), Label68);
}

uint32_t ParticleData::SetCustomData(const Vector4f* values, uint32_t row, uint32_t count)
{
    if (row > 1)
        return 0;
    SizeCustomData(row, count);
    // Copies all count values even when the row's size is smaller; the room reserved by
    // SizeCustomData holds the rest.
    if (count != 0)
        std::memcpy(static_cast<void*>(customData[row].Data()), values, size_t(count) * sizeof(Vector4f));
    return count;
}

uint32_t ParticleData::GetCustomData(Vector4f* values, uint32_t row, uint32_t capacity)
{
    if (row > 1)
        return 0;
    const uint32_t particles = ParticleCount();
    // Sizing first gives a row that was never set zeros for each particle, so the copy below reads
    // only elements that exist.
    SizeCustomData(row, particles);
    const uint32_t copied = std::min(capacity, particles);
    if (copied != 0)
        std::memcpy(static_cast<void*>(values), customData[row].Data(), size_t(copied) * sizeof(Vector4f));
    return copied;
}
