#pragma once
// KeyframeCurve: what the scalar, vector and quaternion curves share. A curve is a list of
// keys in ascending time order, evaluated piecewise as cubic Hermite segments, with two
// one-segment caches (wrapped and clamped evaluation) and the wrap codes used before the
// first key (preWrapMode) and after the last (postWrapMode), stored as curve wrap codes.
// auxMode is stored and copied with the curve; the curve's own operations never read it.
//
// Invariants: every operation that changes keys or wrap codes invalidates both caches
// (RemoveInvalidKeys leaves that to its caller); AddKey never makes two keys of one time.
// Keys assigned in bulk (a stored read, Assign, writes to keys) keep the order given: their
// writer is responsible for ascending times.
//
// Threads: nothing is locked. Evaluation writes into the cache it uses, so one curve may be
// evaluated on several threads at once only when each passes a cache of its own. A cache
// passed in is the caller's: the curve never invalidates it, so it must not outlive a
// change of the curve it was filled from.
//
// Nothing is reported. Refusals are results: -1 from AddKey and the searches, false from
// ExtractRange, zero from the evaluation of a curve without keys. An index outside the keys
// changes nothing.
//
// Traits give the value type, the key and the cache coefficient type, the component count,
// whether a stepped component holds the whole value (quaternions) or only itself (vectors),
// and the conversions to and from Float4 lanes.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "math/curves/curve_segment_cache.h"
#include "math/curves/curve_wrap_mode.h"
#include "math/curves/float4.h"
#include "math/curves/keyframe.h"

struct ScalarCurveTraits {
    using Value = float;
    using Key = Keyframe;
    using Coefficient = float;
    static constexpr int32_t ComponentCount = 1;
    static constexpr bool WholeValueStepped = true;

    static Float4 ToLanes(float v) { return Float4{{v, 0.0f, 0.0f, 0.0f}}; }
    static float ValueFromLanes(const Float4& lanes) { return lanes[0]; }
    static float CoefficientFromLanes(const Float4& lanes) { return lanes[0]; }
    static float ValueFromCoefficient(float c) { return c; }
};

struct Vector3CurveTraits {
    using Value = Vector3f;
    using Key = KeyframeVector3;
    using Coefficient = Vector3f;
    static constexpr int32_t ComponentCount = 3;
    static constexpr bool WholeValueStepped = false;

    static Float4 ToLanes(const Vector3f& v) { return Float4{{v.x, v.y, v.z, 0.0f}}; }
    static Vector3f ValueFromLanes(const Float4& lanes) { return Vector3f(lanes[0], lanes[1], lanes[2]); }
    static Vector3f CoefficientFromLanes(const Float4& lanes) { return ValueFromLanes(lanes); }
    static Vector3f ValueFromCoefficient(const Vector3f& c) { return c; }
};

// The quaternion curve's values are interpolated component by component and never
// normalised: callers normalise what they evaluate.
struct QuaternionCurveTraits {
    using Value = Quaternionf;
    using Key = KeyframeQuaternion;
    using Coefficient = Float4;
    static constexpr int32_t ComponentCount = 4;
    static constexpr bool WholeValueStepped = true;

    static Float4 ToLanes(const Quaternionf& q) { return Float4{{q.x, q.y, q.z, q.w}}; }
    static Quaternionf ValueFromLanes(const Float4& lanes) { return Quaternionf(lanes[0], lanes[1], lanes[2], lanes[3]); }
    static Float4 CoefficientFromLanes(const Float4& lanes) { return lanes; }
    static Quaternionf ValueFromCoefficient(const Float4& c) { return ValueFromLanes(c); }
};

// First and last key time.
struct CurveRange {
    float first;
    float last;
};

template <class Traits>
class KeyframeCurve {
public:
    using Value = typename Traits::Value;
    using Key = typename Traits::Key;
    using Cache = SegmentCache<typename Traits::Coefficient>;
    using ScalarCurve = KeyframeCurve<ScalarCurveTraits>;
    static constexpr int32_t ComponentCount = Traits::ComponentCount;

    // Construction leaves no keys, both caches invalid, wrap codes clamp and clamp, auxMode 4.
    KeyframeCurve() = default;
    // Copies both caches as they are, the keys into a new buffer under the source's label,
    // and the three mode words.
    KeyframeCurve(const KeyframeCurve& other);
    KeyframeCurve& operator=(const KeyframeCurve& other);
    KeyframeCurve(KeyframeCurve&& other) noexcept = default;
    KeyframeCurve& operator=(KeyframeCurve&& other) noexcept = default;
    ~KeyframeCurve() = default;

    void InvalidateCache();

    // Stored form (each curve class gives its TypeName and Version): `keys`, the keys as a
    // packed array (u32 count, then every key's 32-bit words, each swapped in data of the
    // other byte order) whose node carries meta flag KeysMetaFlags, then the three mode words. A stored key count that cannot fit is
    // reported, fails the read and leaves the keys and the modes as they were. Every read
    // ends by invalidating both caches.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.PackedArray(CurveFieldName::Keys, keys, "a curve's keys", KeysMetaFlags);
        if (visitor.StreamFailed())
            return;
        visitor.Int32(CurveFieldName::PreWrapMode, preWrapMode);
        visitor.Int32(CurveFieldName::PostWrapMode, postWrapMode);
        visitor.Int32(CurveFieldName::AuxMode, auxMode);
    }
    void AfterRead() { InvalidateCache(); }

    // Script wrap codes in and out (curve_wrap_mode.h); setting invalidates both caches.
    void SetPreWrapMode(int32_t scriptCode);
    void SetPostWrapMode(int32_t scriptCode);
    int32_t GetPreWrapMode() const;
    int32_t GetPostWrapMode() const;

    // At least one key, and the first and last key times finite.
    bool IsValid() const;
    // (S, -S) for a curve without keys.
    CurveRange GetRange() const;

    // The key pair around a time, searched from cache.segmentIndex: up to three keys forward
    // or backward, then by bisection. A time at or after the last key gives (n - 1, n - 1),
    // one before the first key (0, 0); a curve without keys (-1, -1). The cache is not
    // written.
    void FindSegment(const Cache& cache, float time, int32_t& lhs, int32_t& rhs) const;
    // The left key of the segment that strictly contains the time, or -1 when the time is
    // not strictly inside the range.
    int32_t FindSegmentIndex(float time) const;
    // A segment index for the time searched from the caller's hint (-1: none), which
    // receives the result. Times outside the range give the first or last segment; a curve
    // of fewer than two keys gives -1.
    int32_t FindSegmentIndexHinted(int32_t& hint, float time) const;
    // The nearest key (a tie picks the earlier one), -1 for a curve without keys.
    int32_t FindClosestKey(float time) const;

    // The Hermite segment from key lhs to key rhs into the cache, shifted in time by offset.
    // Spans below Maths::CurveMinimumSegmentSpan use that span. A stepped component
    // (left out-slope or right in-slope the step marker) is constant at the left value, or
    // makes the whole value constant when the traits say so.
    void BuildSegmentCache(Cache& cache, int32_t lhs, int32_t rhs, float offset) const;

    // Evaluation clamped before the first and after the last key whatever the wrap codes,
    // through the given cache or clampCache. One key gives its value, no keys zero.
    Value EvaluateClamp(float time, Cache* cache = nullptr);

    // Inserts in time order and answers the new index; -1, with the keys unchanged, when a
    // key of exactly that time exists. Both caches are invalidated either way.
    int32_t AddKey(const Key& key);
    // Removes every key whose time or a value component is not finite, keeping the order of
    // the rest. The caches are the caller's to invalidate.
    void RemoveInvalidKeys();
    // The keys become a copy of [first, last) (which may lie in this curve's own keys);
    // then RemoveInvalidKeys and both caches invalidated.
    void Assign(const Key* first, const Key* last);

    // A key at time on the segment from left to right: before the segment a copy of the left
    // value, after it of the right value, both flat; otherwise the Hermite value and slope
    // (Maths::CurveDegenerateSlope on a segment no longer than Maths::CurveKeyAtTimeSpanLimit),
    // with stepped components as in BuildSegmentCache and their slope the step marker.
    static Key KeyAtTime(const Key& left, const Key& right, float time);

    // Both slopes of the key become the bias-weighted mean of the slopes to its neighbours,
    // taken around the loop (key n - 2 before key 0, key 1 after key n - 1, at their stored
    // times). Curves of fewer than two keys are left alone.
    void SmoothTangentLooped(int32_t index, float bias);
    // For a valid curve: adds a key at time repeating key 0 (both slopes key 0's out-slope),
    // then smooths key 0 and the last key around the loop.
    void CloseLoop(float time);

    // The part of the curve between start and end (clamped into the range) into the
    // destination, shifted by -start: keys on the segments at the ends where a bound is not
    // within Maths::CurveRangeTolerance of a key. False, with the destination untouched, for
    // an invalid curve, a range no longer than that tolerance, or end before start; else
    // whether the destination is valid. The destination may be this curve.
    bool ExtractRange(KeyframeCurve& destination, float start, float end) const;

    // The field-tree meta flag of the key array; readers compare only the alignment flag, so
    // stored trees without it read as before.
    static constexpr uint32_t KeysMetaFlags = 0x1;

    Cache evalCache;
    Cache clampCache;
    DynamicArray<Key> keys{Label68};
    int32_t preWrapMode = static_cast<int32_t>(CurveWrapCode::Clamp);
    int32_t postWrapMode = static_cast<int32_t>(CurveWrapCode::Clamp);
    int32_t auxMode = 4;

protected:
    // Both slopes of the key become: at the ends the plain slope to the one neighbour, inside
    // the bias-weighted mean of the slopes to both (each 0 over a span no longer than
    // Maths::CurveKeyTolerance). Published by the scalar and the quaternion curve.
    void SmoothTangent(int32_t index, float bias);

    // Folds a scalar curve into one component (0 to ComponentCount - 1) of the destination.
    // Into a curve without keys: one key per source key (default value, flat, but for the
    // component), and the source's auxMode. Otherwise keys are first added at the source
    // times farther than Maths::CurveAssemblyTolerance from the destination's keys, then the
    // component of every key is taken from the source. Component 0 also takes the source's
    // wrap codes. Published by the vector and the quaternion curve.
    static void SetComponentCurve(const ScalarCurve& source, int32_t component, KeyframeCurve& destination,
                                  const Value& defaultValue);

    // Raw insertion before index (at most n) and removal of [first, last) (first <= last <=
    // n), keeping the order of the other keys; the caches are the caller's. Insertion
    // answers false when memory runs out.
    bool InsertKey(uint32_t index, const Key& key);
    void EraseKeys(uint32_t first, uint32_t last);

    // The first key whose time is not less than the given one (n when none is).
    uint32_t LowerBound(float time) const;
    // The first key whose time is greater than the given one (n when none is).
    uint32_t UpperBound(float time) const;
};

extern template class KeyframeCurve<ScalarCurveTraits>;
extern template class KeyframeCurve<Vector3CurveTraits>;
extern template class KeyframeCurve<QuaternionCurveTraits>;
