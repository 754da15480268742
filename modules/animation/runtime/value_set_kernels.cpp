/*
 * Fills value sets from sampled curves or from a clip's value pairs, and copies node transforms
 * between value sets and skeleton poses. Index tables tie each entry to its curves, and node
 * bindings tie each node to its position, rotation and scale entries; a negative index means
 * nothing is bound. Rotations may come as quaternion or Euler curves, the latter converted by a
 * four-lane sine and a table of signs. The kernels keep no state between calls and do not resize
 * the caller's arrays: entries beyond the shorter array are left alone.
 */
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/value_set_ops.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace {

// Degrees to half-angle radians.
constexpr float HalfAngleRadiansPerDegree = 3.14159265358979f / 360.0f;
// A quaternion curve quadruple shorter than this squared length is no rotation.
constexpr float NormaliseEpsilon = 1e-12f;

// sin(pi/2 t) on [-1, 1] as t (d + c t2 + b t2^2 + a t2^3 + e t2^4), t2 = t^2: a minimax fit,
// within 2e-7 in float.
constexpr float SinD = 1.570796251296997f;
constexpr float SinC = -0.6459633708000183f;
constexpr float SinB = 0.07968848198652267f;
constexpr float SinA = -0.004672226961702108f;
constexpr float SinE = 0.00015082021127454937f;

// Sines of 2 pi u on four lanes: u wrapped into one period (sign kept), a triangle wave of it
// in [-1, 1], then the odd polynomial.
__m128 SinPeriods(__m128 u)
{
    // Truncation goes towards zero, so 1.25 leaves 0.25 and -1.25 leaves -0.25. The detour through
    // int32 limits u to magnitudes below 2^31.
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(u));
    u = _mm_sub_ps(u, whole);
    // v = 4u + 1 in (-3, 5), taken modulo 4 into [0, 4); t = 1 - |v - 2|.
    __m128 v = _mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(4.0f)), _mm_set1_ps(1.0f));
    // The masks are all ones or all zeros per lane, so the AND adds 4 only where it is needed. For
    // u = -0.5, v is -1, becomes 3, and t is 0, the sine of minus half a period.
    const __m128 negative = _mm_cmplt_ps(v, _mm_setzero_ps());
    v = _mm_add_ps(v, _mm_and_ps(negative, _mm_set1_ps(4.0f)));
    // For u = 0.75, v is 4 and wraps to 0, so t is -1, the sine of three quarters of a period.
    const __m128 wrap = _mm_cmpge_ps(v, _mm_set1_ps(4.0f));
    v = _mm_sub_ps(v, _mm_and_ps(wrap, _mm_set1_ps(4.0f)));
    // Clearing the sign bit gives the absolute value of v - 2.
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 t = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_and_ps(_mm_sub_ps(v, _mm_set1_ps(2.0f)), signMask));
    const __m128 t2 = _mm_mul_ps(t, t);
    const __m128 t4 = _mm_mul_ps(t2, t2);
    const __m128 cubic = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(SinA), t2), _mm_set1_ps(SinB)), t4),
                                    _mm_add_ps(_mm_mul_ps(_mm_set1_ps(SinC), t2), _mm_set1_ps(SinD)));
    return _mm_mul_ps(t, _mm_add_ps(cubic, _mm_mul_ps(_mm_set1_ps(SinE), _mm_mul_ps(t4, t4))));
}

// The sign rows of each order: q = sy (s0 . (cx sz, cx cz, sx cz, sx sz)) + cy (s1 . (sx cz,
// sx sz, cx sz, cx cz)) is the product of the three axis rotations applied in that order.
constexpr float SignRows[6][2][4] = {
    {{-1, 1, -1, 1}, {1, 1, 1, 1}},  {{1, 1, -1, -1}, {1, 1, 1, 1}}, {{-1, 1, 1, 1}, {1, -1, 1, 1}},
    {{-1, 1, 1, -1}, {1, 1, 1, 1}},  {{1, 1, -1, 1}, {1, -1, 1, 1}}, {{1, 1, 1, -1}, {1, -1, 1, 1}},
};

// The negated comparison also catches NaN, which fails every comparison, so a broken curve value
// gives the identity instead of spreading through the pose.
Float4Slot NormalisedOrIdentity(float x, float y, float z, float w)
{
    const float lengthSquared = x * x + y * y + z * z + w * w;
    if (!(lengthSquared > NormaliseEpsilon))
        return Float4Slot{0.0f, 0.0f, 0.0f, 1.0f};
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return Float4Slot{x * inverse, y * inverse, z * inverse, w * inverse};
}

// Whether a driving index names count values inside the curve array.
bool Drives(int16_t index, uint32_t count, uint32_t curveCount)
{
    // The sign is tested first because a negative index would wrap in the unsigned sum: -1 with
    // count 3 would become 2 and seem to fit. The last value must fit too, so index 5 with count 3
    // needs 8 curves.
    return index >= 0 && uint32_t(index) + count <= curveCount;
}

// A missing table reads as -1 for each entry, which Drives rejects, so callers need no null check
// of their own.
int16_t At(const int16_t* table, uint32_t index) { return table == nullptr ? int16_t(-1) : table[index]; }

}  // namespace

// Takes degrees. An order outside the six rows gives the identity, which is also what a missing
// rotationOrder table leads to, as At then answers -1. For x = 90 and the others 0, sy is 0 and cy
// is 1, so each order gives about (0.7071, 0, 0, 0.7071).
Float4Slot EulerToQuaternion(float x, float y, float z, int32_t order)
{
    if (order < 0 || order >= 6)
        return Float4Slot{0.0f, 0.0f, 0.0f, 1.0f};
    // Lanes: sines of x, y, z half angles and then their cosines (a quarter period on).
    const __m128 periods = _mm_mul_ps(_mm_set_ps(0.0f, z, y, x), _mm_set1_ps(HalfAngleRadiansPerDegree / 6.28318530718f));
    // One degree is 1/720 of a period here, half an angle over a full turn, so 90 degrees become
    // 0.125. The unused fourth lane is 0.
    const __m128 s = SinPeriods(periods);
    const __m128 c = SinPeriods(_mm_add_ps(periods, _mm_set1_ps(0.25f)));
    // first = (cx sz, cx cz, sx cz, sx sz), second = (sx cz, sx sz, cx sz, cx cz).
    const __m128 zLanes = _mm_shuffle_ps(s, c, _MM_SHUFFLE(2, 2, 2, 2));  // sz sz cz cz
    // _mm_shuffle_ps takes its two low lanes from the first operand and its two high lanes from
    // the second, giving cx cx sx sx here, multiplied by sz cz cz sz.
    const __m128 first = _mm_mul_ps(_mm_shuffle_ps(c, s, _MM_SHUFFLE(0, 0, 0, 0)),
                                    _mm_shuffle_ps(zLanes, zLanes, _MM_SHUFFLE(0, 2, 2, 0)));
    const __m128 second = _mm_mul_ps(_mm_shuffle_ps(s, c, _MM_SHUFFLE(0, 0, 0, 0)),
                                     _mm_shuffle_ps(zLanes, zLanes, _MM_SHUFFLE(2, 0, 0, 2)));
    const __m128 sy = _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 cy = _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1));
    // The sign rows are plain float arrays without guaranteed 16-byte alignment, hence the
    // unaligned loads.
    const __m128 q = _mm_add_ps(_mm_mul_ps(sy, _mm_mul_ps(_mm_loadu_ps(SignRows[order][0]), first)),
                                _mm_mul_ps(cy, _mm_mul_ps(_mm_loadu_ps(SignRows[order][1]), second)));
    Float4Slot result;
    // This store needs a 16-byte aligned target, so Float4Slot must keep that alignment.
    _mm_store_ps(&result.x, q);
    return result;
}

// Each entry takes its curve value and flag 1 when its curves lie inside the array; otherwise it
// takes the default and the flag chosen by defaultFlag. Where the defaults are shorter than the
// output, the old value stays while the flag is still written. The stride is used only for the
// integer table.
void ValueSetKernels::SetFromCurves(const ValueSet& defaults, const float* curves, uint32_t curveCount,
                                    const CurveValueBinding& binding, int32_t stride, ValueSet& output,
                                    ValueSetMask& mask, bool defaultFlag)
{
    const uint8_t fallbackFlag = defaultFlag ? 1 : 0;
    const auto vectors = [&](const BlobArray<Float3Slot>& fallback, const int16_t* table, BlobArray<Float3Slot>& out,
                             BlobArray<uint8_t>& flags) {
        const uint32_t count = out.Size() < flags.Size() ? out.Size() : flags.Size();
        for (uint32_t index = 0; index < count; ++index) {
            const int16_t k = At(table, index);
            if (Drives(k, 3, curveCount)) {
                out[index] = Float3Slot{curves[k], curves[k + 1], curves[k + 2], 0.0f};
                flags[index] = 1;
            } else {
                if (index < fallback.Size())
                    out[index] = fallback[index];
                flags[index] = fallbackFlag;
            }
        }
    };
    vectors(defaults.positions, binding.positionCurve, output.positions, mask.positions);
    vectors(defaults.scales, binding.scaleCurve, output.scales, mask.scales);

    const uint32_t rotations = std::min(output.rotations.Size(), mask.rotations.Size());
    for (uint32_t index = 0; index < rotations; ++index) {
        const int16_t quaternion = At(binding.rotationCurve, index);
        const int16_t euler = At(binding.eulerCurve, index);
        // A quaternion curve takes precedence. Euler curves are consulted only when the quaternion
        // index is negative; one that is set but out of range falls back to the default.
        if (Drives(quaternion, 4, curveCount)) {
            const float* q = curves + quaternion;
            output.rotations[index] = NormalisedOrIdentity(q[0], q[1], q[2], q[3]);
            mask.rotations[index] = 1;
        } else if (quaternion < 0 && Drives(euler, 3, curveCount)) {
            const float* e = curves + euler;
            output.rotations[index] = EulerToQuaternion(e[0], e[1], e[2], At(binding.rotationOrder, index));
            mask.rotations[index] = 1;
        } else {
            if (index < defaults.rotations.Size())
                output.rotations[index] = defaults.rotations[index];
            mask.rotations[index] = fallbackFlag;
        }
    }

    const uint32_t floats = std::min(output.floats.Size(), mask.floats.Size());
    for (uint32_t index = 0; index < floats; ++index) {
        const int16_t k = At(binding.floatCurve, index);
        if (Drives(k, 1, curveCount)) {
            output.floats[index] = curves[k];
            mask.floats[index] = 1;
        } else {
            if (index < defaults.floats.Size())
                output.floats[index] = defaults.floats[index];
            mask.floats[index] = fallbackFlag;
        }
    }

    const uint32_t integers = std::min(output.integers.Size(), mask.integers.Size());
    for (uint32_t index = 0; index < integers; ++index) {
        const int16_t k = At(binding.intCurve, index);
        // An integer curve does not carry the integer itself: its value picks a row of a byte
        // table, and the row's first four bytes are the result. The table must hold at least one
        // such word.
        if (Drives(k, 1, curveCount) && binding.intTable != nullptr && binding.intTableBytes >= 4 && stride > 0) {
            // The selecting value comes from clip data: n is clamped to the table.
            const float value = curves[k];
            // The last row whose four bytes still fit: 20 table bytes with stride 8 give (20 - 4)
            // / 8 = 2, which reads bytes 16 to 19.
            const uint32_t last = (binding.intTableBytes - 4) / uint32_t(stride);
            uint32_t n = 0;
            // The limits are tested on the float because converting one outside the uint32 range
            // is undefined. A value of 1.9 picks row 1; negative values and NaN fail both tests
            // and keep row 0.
            if (value >= float(last))
                n = last;
            else if (value > 0.0f)
                n = uint32_t(value);
            int32_t word = 0;
            // Copied bytewise because the stride may place a row at an address not aligned for an
            // int32.
            std::memcpy(&word, binding.intTable + size_t(n) * uint32_t(stride), 4);
            output.integers[index] = word;
            mask.integers[index] = 1;
        } else {
            if (index < defaults.integers.Size())
                output.integers[index] = defaults.integers[index];
            mask.integers[index] = fallbackFlag;
        }
    }
}

// Writes the first, second and reference value of the clip's curves to three value sets at once.
// Only entries that are flagged in the mask and driven by curves are touched, so the caller must
// have filled the others beforehand.
void ValueSetKernels::SetStartStopFromClip(const ClipRuntimeDefinition& clip, const CurveValueBinding& binding,
                                           const ValueSetMask& mask, ValueSet& start, ValueSet& stop,
                                           ValueSet& reference)
{
    const BlobArray<ClipValuePair>& pairs = clip.valuePairs;
    const BlobArray<float>& extra = clip.extraValues;
    const uint32_t curveCount = pairs.Size();
    const bool hasExtra = extra.Size() != 0;
    const auto firsts = [&](int16_t k, uint32_t lane) { return pairs[uint32_t(k) + lane].firstValue; };
    const auto seconds = [&](int16_t k, uint32_t lane) { return pairs[uint32_t(k) + lane].secondValue; };
    const auto references = [&](int16_t k, uint32_t lane) {
        const uint32_t at = uint32_t(k) + lane;
        // The reference comes from the extra values where they reach the index, else from the
        // pair's first value. This is decided for each lane, so one vector may mix both sources.
        return hasExtra && at < extra.Size() ? extra[at] : pairs[at].firstValue;
    };

    const auto vectors = [&](const int16_t* table, const BlobArray<uint8_t>& flags, BlobArray<Float3Slot>& a,
                             BlobArray<Float3Slot>& b, BlobArray<Float3Slot>& r) {
        const uint32_t count = std::min({a.Size(), flags.Size(), b.Size(), r.Size()});
        for (uint32_t index = 0; index < count; ++index) {
            const int16_t k = At(table, index);
            // The flag alone is not enough: SetFromCurves with defaultFlag also marks entries that
            // no curve drives.
            if (flags[index] == 0 || !Drives(k, 3, curveCount))
                continue;
            a[index] = Float3Slot{firsts(k, 0), firsts(k, 1), firsts(k, 2), 0.0f};
            b[index] = Float3Slot{seconds(k, 0), seconds(k, 1), seconds(k, 2), 0.0f};
            r[index] = Float3Slot{references(k, 0), references(k, 1), references(k, 2), 0.0f};
        }
    };
    vectors(binding.positionCurve, mask.positions, start.positions, stop.positions, reference.positions);
    vectors(binding.scaleCurve, mask.scales, start.scales, stop.scales, reference.scales);

    const uint32_t rotations =
        std::min({start.rotations.Size(), mask.rotations.Size(), stop.rotations.Size(), reference.rotations.Size()});
    for (uint32_t index = 0; index < rotations; ++index) {
        if (mask.rotations[index] == 0)
            continue;
        const int16_t quaternion = At(binding.rotationCurve, index);
        const int16_t euler = At(binding.eulerCurve, index);
        if (Drives(quaternion, 4, curveCount)) {
            const int16_t k = quaternion;
            // Quaternion pairs are copied as stored, without the normalising that SetFromCurves
            // applies.
            start.rotations[index] = Float4Slot{firsts(k, 0), firsts(k, 1), firsts(k, 2), firsts(k, 3)};
            stop.rotations[index] = Float4Slot{seconds(k, 0), seconds(k, 1), seconds(k, 2), seconds(k, 3)};
            reference.rotations[index] = Float4Slot{references(k, 0), references(k, 1), references(k, 2), references(k, 3)};
        } else if (quaternion < 0 && Drives(euler, 3, curveCount)) {
            const int16_t k = euler;
            const int32_t order = At(binding.rotationOrder, index);
            start.rotations[index] = EulerToQuaternion(firsts(k, 0), firsts(k, 1), firsts(k, 2), order);
            stop.rotations[index] = EulerToQuaternion(seconds(k, 0), seconds(k, 1), seconds(k, 2), order);
            reference.rotations[index] = EulerToQuaternion(references(k, 0), references(k, 1), references(k, 2), order);
        }
    }

    const uint32_t floats = std::min({start.floats.Size(), mask.floats.Size(), stop.floats.Size(), reference.floats.Size()});
    for (uint32_t index = 0; index < floats; ++index) {
        const int16_t k = At(binding.floatCurve, index);
        if (mask.floats[index] == 0 || !Drives(k, 1, curveCount))
            continue;
        start.floats[index] = firsts(k, 0);
        stop.floats[index] = seconds(k, 0);
        reference.floats[index] = references(k, 0);
    }
}

bool ValueSetKernels::HasRootCurves(const ClipRuntimeDefinition& clip)
{
    // Only the first seven indices are looked at, and -1 marks one without a curve. One that is
    // set is enough.
    for (int32_t index = 0; index < 7; ++index) {
        if (clip.humanoidCurveIndex.indices[index] != -1)
            return true;
    }
    return false;
}

namespace {

// Each part is written only if its index is neither negative nor beyond the array, so a node may
// bind, say, a rotation alone.
void WriteNode(const TrsTransform& transform, const NodeValueBinding& binding, ValueSet& output)
{
    if (binding.positionIndex >= 0 && uint32_t(binding.positionIndex) < output.positions.Size())
        output.positions[uint32_t(binding.positionIndex)] = transform.position;
    if (binding.rotationIndex >= 0 && uint32_t(binding.rotationIndex) < output.rotations.Size())
        output.rotations[uint32_t(binding.rotationIndex)] = transform.rotation;
    if (binding.scaleIndex >= 0 && uint32_t(binding.scaleIndex) < output.scales.Size())
        output.scales[uint32_t(binding.scaleIndex)] = transform.scale;
}

// The counterpart of WriteNode: parts without a valid slot keep the fallback's value, so the
// result is a complete transform.
TrsTransform ReadNode(const TrsTransform& fallback, const NodeValueBinding& binding, const ValueSet& values)
{
    TrsTransform transform = fallback;
    if (binding.positionIndex >= 0 && uint32_t(binding.positionIndex) < values.positions.Size())
        transform.position = values.positions[uint32_t(binding.positionIndex)];
    if (binding.rotationIndex >= 0 && uint32_t(binding.rotationIndex) < values.rotations.Size())
        transform.rotation = values.rotations[uint32_t(binding.rotationIndex)];
    if (binding.scaleIndex >= 0 && uint32_t(binding.scaleIndex) < values.scales.Size())
        transform.scale = values.scales[uint32_t(binding.scaleIndex)];
    return transform;
}

// The chain from node up to (not including) stopNode, parents first, through visit(node).
template <class Visit>
void WalkChainParentsFirst(const Skeleton& skeleton, int32_t node, int32_t stopNode, Visit&& visit)
{
    // Chains up to this length stay on the stack; only longer ones allocate.
    constexpr uint32_t ShortChain = 64;
    int32_t shortChain[ShortChain];
    std::vector<int32_t> longChain;
    uint32_t length = 0;
    // If stopNode does not lie on the way up, as with -1, the walk goes on to the root and
    // includes it.
    for (int32_t at = node; at >= 0 && at != stopNode && uint32_t(at) < skeleton.NodeCount();) {
        // On the 65th node the 64 stored so far move to the vector once; from there on nodes are
        // appended only to it.
        if (length == ShortChain)
            longChain.assign(shortChain, shortChain + ShortChain);
        if (length >= ShortChain)
            longChain.push_back(at);
        else
            shortChain[length] = at;
        ++length;
        // Going on only to a smaller index makes the walk strictly descending, so it ends even if
        // the parent links form a loop.
        const int32_t parent = skeleton.nodes[uint32_t(at)].parentIndex;
        // Parents come before children; anything else ends the chain.
        at = parent < at ? parent : -1;
    }
    // A chain of exactly 64 nodes has not moved, so the test must be greater than, matching the
    // switch in the loop above.
    const int32_t* chain = length > ShortChain ? longChain.data() : shortChain;
    // The nodes were collected from child to parent, so running backwards visits the topmost
    // first.
    while (length > 0)
        visit(chain[--length]);
}

}  // namespace

void ValueSetKernels::WriteToValueSet(uint32_t nodeCount, const SkeletonPose& pose, const NodeValueBinding* bindings,
                                      ValueSet& output)
{
    // The bindings run parallel to the nodes and must hold at least this many entries.
    const uint32_t count = std::min(nodeCount, pose.Count());
    for (uint32_t node = 0; node < count; ++node)
        WriteNode(pose[node], bindings[node], output);
}

void ValueSetKernels::ReadFromValueSet(uint32_t nodeCount, const SkeletonPose& defaultPose, const ValueSet& values,
                                       const NodeValueBinding* bindings, SkeletonPose& output, const int32_t* filter,
                                       bool skipRoot)
{
    const uint32_t count = std::min({nodeCount, defaultPose.Count(), output.Count()});
    // Starting at 1 leaves node 0 of the output as the caller had it.
    for (uint32_t node = skipRoot ? 1 : 0; node < count; ++node) {
        // With a filter, only nodes marked -1 are read; the others keep their current output.
        if (filter != nullptr && filter[node] != -1)
            continue;
        output[node] = ReadNode(defaultPose[node], bindings[node], values);
    }
}

void ValueSetKernels::ReadChainFromValueSet(const Skeleton& skeleton, const SkeletonPose& defaultPose,
                                            const ValueSet& values, const NodeValueBinding* bindings,
                                            const int32_t* nodeMap, SkeletonPose& output, int32_t node,
                                            int32_t stopNode)
{
    WalkChainParentsFirst(skeleton, node, stopNode, [&](int32_t at) {
        // The map leads from a node of this skeleton to the index shared by bindings and default
        // pose, while the output is indexed by the skeleton's own node. A negative entry leaves
        // the node unchanged.
        const int32_t k = nodeMap[at];
        if (k >= 0 && uint32_t(k) < defaultPose.Count() && uint32_t(at) < output.Count())
            output[uint32_t(at)] = ReadNode(defaultPose[uint32_t(k)], bindings[k], values);
    });
}

void ValueSetKernels::WriteChainToValueSet(const Skeleton& skeleton, const SkeletonPose& pose,
                                           const NodeValueBinding* bindings, const int32_t* nodeMap, ValueSet& output,
                                           int32_t node, int32_t stopNode)
{
    WalkChainParentsFirst(skeleton, node, stopNode, [&](int32_t at) {
        // Here k indexes only the bindings, so they must reach the largest index in the map; the
        // pose is read at the skeleton's own node.
        const int32_t k = nodeMap[at];
        if (k >= 0 && uint32_t(at) < pose.Count())
            WriteNode(pose[uint32_t(at)], bindings[k], output);
    });
}
