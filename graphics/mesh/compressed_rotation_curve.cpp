/*
 * Converts quaternion curves to and from bit-packed vectors of key times, rotations and slopes.
 * Compress splits the keys into these streams and packs one after another; Decompress checks the
 * counts against each other, decodes into temporary arrays and touches the curve only once
 * everything has decoded. The pack and unpack functions mirror each other, so a change to field
 * order, bit widths or scaling has to be made on both sides and makes data packed earlier
 * unreadable.
 */
#include "graphics/mesh/compressed_rotation_curve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/log/report.h"
#include "core/memory/stl_allocator.h"
#include "core/text/format_string.h"

namespace {

template <class T>
using TempVector = std::vector<T, StlAllocator<T, LabelTempThread>>;


// The widths add up to one 32-bit word: 3 header bits + 9 + 10 + 10. With w dropped, (3 + 1) & 3
// is 0, so x is the 9-bit component.
uint32_t ComponentBits(uint32_t dropped, uint32_t component) { return component == ((dropped + 1) & 3) ? 9 : 10; }

// The highest value a field can hold: 511 for 9 bits, 1023 for 10.
double Levels(uint32_t bits) { return double((1u << bits) - 1u); }

float Lane(const Quaternionf& q, uint32_t index)
{
    const float lanes[4] = {q.x, q.y, q.z, q.w};
    return lanes[index];
}

void Refuse(const char* what)
{
    ReportAt(FormatString("Unpacking a compressed rotation curve: %s; the curve is left as it was", what).c_str(),
             ReportMode::Error);
}

}  // namespace

bool PackQuaternions(PackedQuaternionVector& vector, const Quaternionf* rotations, uint32_t count)
{
    // Packing goes into a separate array that is moved in at the end, so a failed allocation
    // leaves vector as it was.
    DynamicArray<uint8_t> bytes(vector.bitData.Label());
    if (!bytes.ResizeZeroFilled(count * 4, vector.bitData.Label()))
        return false;
    uint64_t position = 0;
    for (uint32_t index = 0; index < count; ++index) {
        const Quaternionf& q = rotations[index];
        uint32_t dropped = 0;
        for (uint32_t lane = 1; lane < 4; ++lane)
            if (std::fabs(Lane(q, lane)) > std::fabs(Lane(q, dropped)))
                dropped = lane;
        // The sign travels in the header because the decoder recovers the dropped component by a
        // square root, which yields only its magnitude.
        const uint32_t header = dropped | (Lane(q, dropped) < 0.0f ? 4u : 0u);
        PutPackedBits(bytes.Data(), position, header, 3);
        position += 3;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if (lane == dropped)
                continue;
            const uint32_t bits = ComponentBits(dropped, lane);
            // The clamp keeps a component outside [-1, 1] from overflowing its field. The
            // conversion below truncates: 0 in 10 bits becomes 0.5 * 1023 = 511.5, is stored as
            // 511 and decodes to about -0.001.
            const float unit = std::clamp((Lane(q, lane) + 1.0f) * 0.5f, 0.0f, 1.0f);
            PutPackedBits(bytes.Data(), position, uint32_t(double(unit) * Levels(bits)), bits);
            position += bits;
        }
    }
    vector.itemCount = count;
    vector.bitData = std::move(bytes);
    return true;
}

bool UnpackQuaternions(const PackedQuaternionVector& vector, Quaternionf* out)
{
    // Compared in 64 bits, so a huge itemCount cannot wrap to a small product. Decompress makes
    // the same test earlier, but this function can also be called on its own.
    if (uint64_t(vector.itemCount) * 4 > vector.bitData.Size()) {
        Refuse("the rotations need more bit data than is stored");
        return false;
    }
    uint64_t position = 0;
    for (uint32_t index = 0; index < vector.itemCount; ++index) {
        const uint32_t header = GetPackedBits(vector.bitData.Data(), position, 3);
        position += 3;
        const uint32_t dropped = header & 3u;
        float lanes[4] = {};
        float sum = 0.0f;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if (lane == dropped)
                continue;
            const uint32_t bits = ComponentBits(dropped, lane);
            const uint32_t quantised = GetPackedBits(vector.bitData.Data(), position, bits);
            position += bits;
            // Undoes the packer's mapping: level 0 gives -1 and the top level gives 1, as in 1023
            // / 511.5 - 1 for 10 bits.
            lanes[lane] = float(double(quantised) / (Levels(bits) * 0.5) - 1.0);
            sum += lanes[lane] * lanes[lane];
        }
        // Quantisation can push the three kept squares past 1.
        const float rest = std::sqrt(std::max(0.0f, 1.0f - sum));
        lanes[dropped] = (header & 4u) != 0 ? -rest : rest;
        out[index] = Quaternionf(lanes[0], lanes[1], lanes[2], lanes[3]);
    }
    return true;
}

bool PackKeyTimes(PackedIntVector& vector, const KeyframeQuaternion* keys, uint32_t count)
{
    // Starting from 0 leaves curves without negative times unshifted. Keys at -1 and 0.5 give base
    // -1 and ticks 0 and 150000, which decode to 0 and 1.5.
    float base = 0.0f;
    for (uint32_t index = 0; index < count; ++index)
        base = std::min(base, keys[index].time);
    TempVector<uint32_t> deltas(count);
    uint32_t previous = 0;
    for (uint32_t index = 0; index < count; ++index) {
        const double ticks = CompressedRotationCurve::KeyTimeResolution * (double(keys[index].time) - double(base));
        // Times beyond the 32-bit tick range (or not finite) are clamped rather than left to an
        // undefined conversion.
        const uint32_t tick = std::isfinite(ticks) ? uint32_t(std::clamp(ticks, 0.0, 4294967295.0)) : 0u;
        // Keys at 0, 0.5 and 0.75 have ticks 0, 50000 and 75000 and store 0, 50000 and 25000.
        // Differences are taken between whole ticks, so rounding does not build up along the
        // curve. If a key lies before its predecessor, the unsigned difference wraps, and the
        // equally wrapping sum in UnpackKeyTimes restores the tick.
        deltas[index] = index == 0 ? tick : tick - previous;
        previous = tick;
    }
    return PackUInt32(vector, deltas.data(), count);
}

// Only the time of each key is written; Decompress fills in the value and slopes.
bool UnpackKeyTimes(const PackedIntVector& vector, KeyframeQuaternion* out)
{
    TempVector<uint32_t> deltas(vector.itemCount);
    if (!UnpackUInt32(vector, deltas.data()))
        return false;
    uint32_t sum = 0;
    for (uint32_t index = 0; index < vector.itemCount; ++index) {
        sum += deltas[index];
        out[index].time = float(double(sum) * (1.0 / CompressedRotationCurve::KeyTimeResolution));
    }
    return true;
}

namespace CompressedRotationCurve {

bool Compress(const AnimationCurveQuaternion& curve, PackedVectors vectors)
{
    const uint32_t count = curve.keys.Size();
    const KeyframeQuaternion* keys = curve.keys.Data();
    if (!PackKeyTimes(vectors.times, keys, count))
        return false;
    TempVector<Quaternionf> values(count);
    TempVector<float> slopes(size_t(count) * 8);
    bool equalSlopes = true;
    for (uint32_t index = 0; index < count; ++index) {
        values[index] = keys[index].value;
        const Quaternionf& in = keys[index].inSlope;
        const Quaternionf& out = keys[index].outSlope;
        const float inLanes[4] = {in.x, in.y, in.z, in.w};
        const float outLanes[4] = {out.x, out.y, out.z, out.w};
        for (uint32_t lane = 0; lane < 4; ++lane) {
            // All in-slopes come first and all out-slopes after them, so the first half alone is a
            // complete stream when the two agree. With 3 keys, key 1 has its in-slope at 4 to 7
            // and its out-slope at 16 to 19.
            slopes[size_t(index) * 4 + lane] = inLanes[lane];
            slopes[size_t(count) * 4 + size_t(index) * 4 + lane] = outLanes[lane];
            // The comparison is exact: a single differing lane in one key makes the whole curve
            // store both halves.
            equalSlopes = equalSlopes && inLanes[lane] == outLanes[lane];
        }
    }
    if (!PackQuaternions(vectors.values, values.data(), count))
        return false;
    const uint32_t slopeCount = equalSlopes ? count * 4 : count * 8;
    return PackFloats(vectors.slopes, slopes.data(), 1, 4, slopeCount, SlopeBits, false);
}

bool Decompress(const PackedIntVector& times, const PackedQuaternionVector& values, const PackedFloatVector& slopes,
                AnimationCurveQuaternion& curve)
{
    const uint32_t count = times.itemCount;
    if (values.itemCount != count) {
        Refuse("the times and rotations disagree in number");
        return false;
    }
    const uint64_t slopeCount = slopes.itemCount;
    // The products are formed in 64 bits because count * 8 no longer fits 32 bits from 536870912
    // keys on.
    if (slopeCount != uint64_t(count) * 4 && slopeCount != uint64_t(count) * 8) {
        Refuse("the slopes are neither four nor eight per key");
        return false;
    }
    // The rotations' bit data bounds the count before anything is sized from it.
    if (uint64_t(count) * 4 > values.bitData.Size()) {
        Refuse("the rotations need more bit data than is stored");
        return false;
    }
    // Decoding into temporaries is what lets a failure in any of the three vectors leave the curve
    // unchanged.
    TempVector<KeyframeQuaternion> keys(count);
    TempVector<Quaternionf> rotations(count);
    TempVector<float> slopeValues(slopeCount);
    if (!UnpackKeyTimes(times, keys.data()) || !UnpackQuaternions(values, rotations.data()) ||
        (slopeCount != 0 && !UnpackFloats(slopes, slopeValues.data(), 1, 4, 0, int32_t(slopeCount))))
        return false;
    // With no keys both permitted slope counts are 0, so the empty curve is kept out of the
    // two-half case.
    const bool separateOut = slopeCount == uint64_t(count) * 8 && count != 0;
    for (uint32_t index = 0; index < count; ++index) {
        const float* in = &slopeValues[size_t(index) * 4];
        const float* out = separateOut ? &slopeValues[size_t(count) * 4 + size_t(index) * 4] : in;
        keys[index].value = rotations[index];
        keys[index].inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        keys[index].outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    // The curve is first modified here, after the last decoding step that can fail.
    if (!curve.keys.Resize(count))
        return false;
    std::copy(keys.begin(), keys.end(), curve.keys.begin());
    // Whatever the curve cached was worked out from the keys just replaced.
    curve.InvalidateCache();
    return true;
}

}  // namespace CompressedRotationCurve
