/*
 * Searches, samples and edits time-ordered key lists as cubic Hermite segments, with one body of
 * code for scalar, vector and quaternion values. Evaluation asks the cached segment first; on a
 * miss it searches for the key pair, starting from the cached index, and turns that pair into
 * polynomial coefficients. Editing rests on two primitives, raw insertion and key synthesis at a
 * time inside a segment, from which loop closing, range extraction and component folding are
 * built. The bisections and hinted searches rely on ascending key times, and a cached segment
 * keeps answering until it is invalidated, so a change to the keys has to end with
 * InvalidateCache.
 */
#include "math/curves/keyframe_curve.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "math/curves/curve_constants.h"
#include "math/curves/hermite.h"

namespace {

// Slopes are compared with this marker by exact equality, so a step has to be stored as this very
// value. It also serves as the open end of the constant segment after the last key and as the
// bounds reported for a curve without keys.
constexpr float StepSlope = Maths::CurveStepSlope;

// Into [low, high]; NaN becomes low.
float ClampTime(float time, float low, float high)
{
    if (!(time >= low))
        return low;
    return time > high ? high : time;
}

// Both callers pass a newly made array as the destination, so source and destination never
// overlap, as memcpy requires. The zero count returns before memcpy, whose pointers must be valid
// even when no bytes are copied.
template <class Key>
void CopyKeys(DynamicArray<Key>& destination, const Key* first, uint32_t count)
{
    if (!destination.Resize(count) || count == 0)
        return;
    std::memcpy(static_cast<void*>(destination.Data()), first, size_t(count) * sizeof(Key));
}

}  // namespace

// ======== Construction and modes ========

template <class Traits>
KeyframeCurve<Traits>::KeyframeCurve(const KeyframeCurve& other)
    : evalCache(other.evalCache),
      clampCache(other.clampCache),
      keys(other.keys.Label()),
      preWrapMode(other.preWrapMode),
      postWrapMode(other.postWrapMode),
      auxMode(other.auxMode)
{
    // The copied caches stay usable because the new buffer holds the same keys at the same
    // indices, and a cache refers to a key by index and not by address.
    CopyKeys(keys, other.keys.Data(), other.keys.Size());
}

template <class Traits>
KeyframeCurve<Traits>& KeyframeCurve<Traits>::operator=(const KeyframeCurve& other)
{
    if (this != &other) {
        // The copy is built in full before this curve changes, and the defaulted move assignment
        // then takes over its buffer, caches and mode words. Going through the move also keeps
        // this operator from calling itself.
        KeyframeCurve copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <class Traits>
void KeyframeCurve<Traits>::InvalidateCache()
{
    evalCache.Invalidate();
    clampCache.Invalidate();
}

template <class Traits>
void KeyframeCurve<Traits>::SetPreWrapMode(int32_t scriptCode)
{
    // The field holds the converted curve code, not the script code, so the getter converts back.
    // Code that writes the field directly must supply a curve code and invalidate the caches
    // itself.
    preWrapMode = CurveWrapCodeFromScript(scriptCode);
    InvalidateCache();
}

template <class Traits>
void KeyframeCurve<Traits>::SetPostWrapMode(int32_t scriptCode)
{
    postWrapMode = CurveWrapCodeFromScript(scriptCode);
    InvalidateCache();
}

template <class Traits>
int32_t KeyframeCurve<Traits>::GetPreWrapMode() const
{
    return ScriptWrapCodeFromCurve(preWrapMode);
}

template <class Traits>
int32_t KeyframeCurve<Traits>::GetPostWrapMode() const
{
    return ScriptWrapCodeFromCurve(postWrapMode);
}

// ======== Queries and searches ========

template <class Traits>
bool KeyframeCurve<Traits>::IsValid() const
{
    const uint32_t count = keys.Size();
    // Only the two end keys are tested. A non-finite time between them passes, so callers that
    // then search for a segment still have to handle a failed search.
    return count != 0 && std::isfinite(keys[0].time) && std::isfinite(keys[count - 1].time);
}

template <class Traits>
CurveRange KeyframeCurve<Traits>::GetRange() const
{
    if (keys.Empty())
        return CurveRange{StepSlope, -StepSlope};
    return CurveRange{keys[0].time, keys[keys.Size() - 1].time};
}

// Keeps the answer within low to high: keys before low are less than the time, keys from high on
// are not. With keys at 0, 1, 2, the time 1 gives 1 and the time 5 gives 3, which is no valid
// index.
template <class Traits>
uint32_t KeyframeCurve<Traits>::LowerBound(float time) const
{
    uint32_t low = 0;
    uint32_t high = keys.Size();
    while (low < high) {
        // Written as low plus half the distance so that the sum of two large indices cannot
        // overflow.
        const uint32_t middle = low + (high - low) / 2;
        if (keys[middle].time < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Differs from LowerBound only on equal times: with keys at 0, 1, 2, the time 1 gives 2 here and 1
// there. The negated comparison sends a NaN time to the end of the list.
template <class Traits>
uint32_t KeyframeCurve<Traits>::UpperBound(float time) const
{
    uint32_t low = 0;
    uint32_t high = keys.Size();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (!(time < keys[middle].time))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

template <class Traits>
void KeyframeCurve<Traits>::FindSegment(const Cache& cache, float time, int32_t& lhs, int32_t& rhs) const
{
    const int32_t count = static_cast<int32_t>(keys.Size());
    if (count == 0) {
        lhs = rhs = -1;
        return;
    }
    // A caller's cache may hold an index of a longer curve: then the search starts afresh.
    const int32_t hint = cache.segmentIndex;
    // The hint pays off when successive times lie close together, as in playback. It is only a
    // starting point: if it is out of range or three steps find nothing, the bisection below
    // decides.
    if (hint >= 0 && hint < count) {
        if (time > keys[hint].time) {
            for (int32_t step = 0; step < 3; ++step) {
                // With hint 4 this looks at keys 5, 6 and 7 for the first one later than the time.
                // Key 4 is already known to be earlier, so the key just before the one found is
                // the left end.
                if (hint + step + 1 < count && keys[hint + step + 1].time > time) {
                    lhs = hint + step;
                    rhs = hint + step + 1;
                    return;
                }
            }
        } else {
            for (int32_t step = 0; step < 3; ++step) {
                // Step 0 can only match when the time equals the hinted key's time, because the
                // branch above took the later times. A key's own time thus belongs to the segment
                // that starts there.
                if (hint - step >= 0 && time >= keys[hint - step].time) {
                    lhs = hint - step;
                    // When the left key is the last one there is no right neighbour, so both
                    // indices name the last key, as the bisection would give.
                    rhs = hint - step + 1 < count ? hint - step + 1 : count - 1;
                    return;
                }
            }
        }
    }
    const int32_t upper = static_cast<int32_t>(UpperBound(time));
    lhs = upper > 0 ? upper - 1 : 0;
    rhs = upper < count ? upper : count - 1;
}

template <class Traits>
int32_t KeyframeCurve<Traits>::FindSegmentIndex(float time) const
{
    const CurveRange range = GetRange();
    // Negated so that a NaN time is refused as well. Past this test the curve has at least two
    // keys, since one key has no time strictly inside its range.
    if (!(range.first < time && time < range.last))
        return -1;
    const int32_t count = static_cast<int32_t>(keys.Size());
    // A time exactly on an inner key gives the segment that ends there: with keys at 0, 1, 2, the
    // time 1 gives segment 0, where FindSegment would give the pair 1 and 2.
    const int32_t segment = static_cast<int32_t>(LowerBound(time)) - 1;
    return segment < 0 ? 0 : (segment > count - 2 ? count - 2 : segment);
}

template <class Traits>
int32_t KeyframeCurve<Traits>::FindSegmentIndexHinted(int32_t& hint, float time) const
{
    const int32_t count = static_cast<int32_t>(keys.Size());
    if (count < 2) {
        hint = -1;
        return -1;
    }
    const int32_t start = hint;
    if (start >= 0 && start < count) {
        // Requiring three more keys up front lets the loop index without a bounds test at each
        // step; nearer the end of the list the bisection takes over.
        if (time > keys[start].time && start + 3 < count) {
            for (int32_t step = 0; step < 3; ++step) {
                // A time equal to a key passes on to the segment that starts there, whereas the
                // bisection below picks the one that ends there. Callers must therefore accept a
                // key's time at either end of the segment.
                if (keys[start + 1 + step].time > time) {
                    hint = start + step;
                    return hint;
                }
            }
        } else if (time <= keys[start].time && start - 3 >= 0) {
            for (int32_t step = 0; step < 3; ++step) {
                if (keys[start - 1 - step].time < time) {
                    hint = start - 1 - step;
                    return hint;
                }
            }
        }
    }
    const int32_t segment = static_cast<int32_t>(LowerBound(time)) - 1;
    // Clamped to 0 through n - 2 so that both the index and index + 1 are valid keys, also for
    // times outside the range.
    hint = segment < 0 ? 0 : (segment > count - 2 ? count - 2 : segment);
    return hint;
}

template <class Traits>
int32_t KeyframeCurve<Traits>::FindClosestKey(float time) const
{
    const uint32_t count = keys.Size();
    if (count == 0)
        return -1;
    uint32_t lower = LowerBound(time);
    // A time after the last key has no lower bound; the last key stands in so that both candidates
    // exist.
    if (lower == count)
        lower = count - 1;
    const uint32_t previous = lower > 0 ? lower - 1 : 0;
    // Strictly greater, so a tie keeps the earlier key. With keys at 0 and 10, the time 5 compares
    // 5 with 5 and gives key 0, while 6 compares 6 with 4 and gives key 1.
    if (std::fabs(keys[previous].time - time) > std::fabs(keys[lower].time - time))
        return static_cast<int32_t>(lower);
    return static_cast<int32_t>(previous);
}

// ======== Evaluation ========

template <class Traits>
void KeyframeCurve<Traits>::BuildSegmentCache(Cache& cache, int32_t lhs, int32_t rhs, float offset) const
{
    const Key& left = keys[static_cast<uint32_t>(lhs)];
    const Key& right = keys[static_cast<uint32_t>(rhs)];
    cache.segmentIndex = lhs;
    cache.startTime = left.time + offset;
    cache.endTime = right.time + offset;

    float span = right.time - left.time;
    // The span is a divisor below, and equal indices make it 0. The negated test also replaces a
    // NaN span.
    if (!(span >= Maths::CurveMinimumSegmentSpan))
        span = Maths::CurveMinimumSegmentSpan;
    const float span2 = span * span;
    const float span3 = span2 * span;

    const Float4 p0 = Traits::ToLanes(left.value);
    const Float4 p1 = Traits::ToLanes(right.value);
    const Float4 out = Traits::ToLanes(left.outSlope);
    const Float4 in = Traits::ToLanes(right.inSlope);
    bool anyStepped = false;
    for (int32_t c = 0; c < ComponentCount; ++c)
        anyStepped = anyStepped || out[c] == StepSlope || in[c] == StepSlope;

    Float4 c3, c2, c1, c0;
    for (int32_t c = 0; c < ComponentCount; ++c) {
        // For a scalar or quaternion one marked lane freezes all lanes, while a vector freezes
        // only the marked one. The marker must not reach the arithmetic below as if it were a real
        // slope.
        const bool stepped = Traits::WholeValueStepped ? anyStepped : (out[c] == StepSlope || in[c] == StepSlope);
        if (stepped) {
            c0[c] = p0[c];
            continue;
        }
        const float dv = p1[c] - p0[c];
        // Slopes are per unit of time; times the span they become Hermite tangents over the unit
        // interval. Dividing by powers of the span then makes a polynomial in time elapsed since
        // the left key. Example: values 0 and 4 over a span of 2 with flat slopes give c3 = -8 / 8
        // = -1 and c2 = 12 / 4 = 3, and at elapsed time 2 the result is -8 + 12 = 4.
        const float m0 = out[c] * span;
        const float m1 = in[c] * span;
        c3[c] = (m0 + m1 - 2.0f * dv) / span3;
        c2[c] = (3.0f * dv - 2.0f * m0 - m1) / span2;
        c1[c] = out[c];
        c0[c] = p0[c];
    }
    cache.coeff3 = Traits::CoefficientFromLanes(c3);
    cache.coeff2 = Traits::CoefficientFromLanes(c2);
    cache.coeff1 = Traits::CoefficientFromLanes(c1);
    cache.coeff0 = Traits::CoefficientFromLanes(c0);
}

template <class Traits>
typename KeyframeCurve<Traits>::Value KeyframeCurve<Traits>::EvaluateClamp(float time, Cache* cache)
{
    Cache& segment = cache != nullptr ? *cache : clampCache;
    const uint32_t count = keys.Size();
    // A single key is answered straight away, without reading or filling the cache.
    if (count == 1)
        return keys[0].value;
    // A hit returns without looking at the keys, which is why values edited in place stay
    // invisible until the cache is invalidated.
    if (segment.Contains(time))
        return Traits::ValueFromCoefficient(segment.Evaluate(time));
    if (count == 0)
        return Traits::ValueFromLanes(Float4{});

    const float first = keys[0].time;
    const float last = keys[count - 1].time;
    if (time > last || time < first) {
        const bool after = time > last;
        // Outside the range the cache becomes a constant stretch. After the end it runs from the
        // last key onward, so later times hit it; before the start it reaches only a margin below
        // the requested time, so an earlier time builds it again. The segment index is left alone
        // and still serves as a hint.
        segment.startTime = after ? last : time - Maths::CurvePreClampMargin;
        segment.endTime = after ? StepSlope : first;
        segment.coeff3 = segment.coeff2 = segment.coeff1 = Traits::CoefficientFromLanes(Float4{});
        segment.coeff0 = Traits::CoefficientFromLanes(Traits::ToLanes(keys[after ? count - 1 : 0].value));
    } else {
        int32_t lhs = 0;
        int32_t rhs = 0;
        // The cache is read here as the hint and overwritten by the next call. At exactly the last
        // key's time both indices are n - 1, and the constant term alone gives that key's value.
        FindSegment(segment, time, lhs, rhs);
        BuildSegmentCache(segment, lhs, rhs, 0.0f);
    }
    return Traits::ValueFromCoefficient(segment.Evaluate(time));
}

// ======== Editing ========

template <class Traits>
bool KeyframeCurve<Traits>::InsertKey(uint32_t index, const Key& key)
{
    const Key inserted = key;  // key may lie in the buffer that grows
    const uint32_t count = keys.Size();
    if (!keys.Resize(count + 1))
        return false;
    // The ranges overlap, hence memmove. Inserting at index 1 of 4 keys moves three keys to places
    // 2 to 4 and leaves place 1 free.
    std::memmove(static_cast<void*>(keys.Data() + index + 1), keys.Data() + index, size_t(count - index) * sizeof(Key));
    keys[index] = inserted;
    return true;
}

template <class Traits>
void KeyframeCurve<Traits>::EraseKeys(uint32_t first, uint32_t last)
{
    const uint32_t count = keys.Size();
    // Also keeps the unsigned differences below from wrapping when the bounds are reversed.
    if (last <= first)
        return;
    std::memmove(static_cast<void*>(keys.Data() + first), keys.Data() + last, size_t(count - last) * sizeof(Key));
    keys.Resize(count - (last - first));
}

template <class Traits>
int32_t KeyframeCurve<Traits>::AddKey(const Key& key)
{
    InvalidateCache();
    const uint32_t index = LowerBound(key.time);
    // The lower bound is the only place where an equal time can first appear in an ascending list,
    // so one comparison is enough to find a duplicate.
    if (index < keys.Size() && keys[index].time == key.time)
        return -1;
    if (!InsertKey(index, key))
        return -1;
    return static_cast<int32_t>(index);
}

template <class Traits>
void KeyframeCurve<Traits>::RemoveInvalidKeys()
{
    uint32_t kept = 0;
    for (uint32_t index = 0; index < keys.Size(); ++index) {
        const Key& key = keys[index];
        bool finite = std::isfinite(key.time);
        const Float4 value = Traits::ToLanes(key.value);
        for (int32_t c = 0; c < ComponentCount; ++c)
            finite = finite && std::isfinite(value[c]);
        // Compacts in place: kept never passes index, so no key is overwritten before it has been
        // read. Of five keys with the second and fourth bad, three remain. Slopes are not tested,
        // so a key with a non-finite slope stays.
        if (finite)
            keys[kept++] = key;
    }
    keys.Resize(kept);
}

template <class Traits>
void KeyframeCurve<Traits>::Assign(const Key* first, const Key* last)
{
    // A null or reversed source counts as empty, which leaves the curve without keys.
    const uint32_t count = first != nullptr && last > first ? static_cast<uint32_t>(last - first) : 0;
    // A fresh buffer, so the source may be this curve's own keys.
    DynamicArray<Key> copy(keys.Label());
    CopyKeys(copy, first, count);
    keys = std::move(copy);
    RemoveInvalidKeys();
    InvalidateCache();
}

template <class Traits>
typename KeyframeCurve<Traits>::Key KeyframeCurve<Traits>::KeyAtTime(const Key& left, const Key& right, float time)
{
    const Float4 zero{};
    const float span = right.time - left.time;
    // A segment of no length gives the fraction 0 (the left key), never 0 / 0.
    const float s = span != 0.0f ? (time - left.time) / span : 0.0f;
    // The fraction is compared strictly, so times exactly on either key go through the
    // interpolation below and do not come out flat.
    if (s < 0.0f)
        return Key{time, left.value, Traits::ValueFromLanes(zero), Traits::ValueFromLanes(zero)};
    if (s > 1.0f)
        return Key{time, right.value, Traits::ValueFromLanes(zero), Traits::ValueFromLanes(zero)};

    const Float4 p0 = Traits::ToLanes(left.value);
    const Float4 p1 = Traits::ToLanes(right.value);
    const Float4 out = Traits::ToLanes(left.outSlope);
    const Float4 in = Traits::ToLanes(right.inSlope);
    const Float4 m0 = out * span;
    const Float4 m1 = in * span;
    Float4 slope;
    if (span > Maths::CurveKeyAtTimeSpanLimit) {
        // The derivative is taken by the fraction s, so it is divided by the span to become a
        // slope in time. For values 0 and 4 over a span of 2 with flat slopes, the middle has the
        // value 2 and the derivative 6, hence the slope 3.
        slope = HermiteDerivative4(s, p0, m0, m1, p1) / span;
    } else {
        for (int32_t c = 0; c < 4; ++c)
            slope[c] = Maths::CurveDegenerateSlope;
    }
    Float4 value = HermiteInterpolate4(s, p0, m0, m1, p1);

    bool anyStepped = false;
    for (int32_t c = 0; c < ComponentCount; ++c) {
        // Overwrites whatever the Hermite formulas made of the marker. With the marker in both
        // slopes of the new key, the two parts of the split segment stay stepped.
        if (out[c] == StepSlope || in[c] == StepSlope) {
            anyStepped = true;
            slope[c] = StepSlope;
            value[c] = p0[c];
        }
    }
    // One stepped lane holds the whole value for these traits, so the interpolated values of the
    // other lanes are dropped as well; their slopes stay as computed.
    if (Traits::WholeValueStepped && anyStepped)
        value = p0;
    const Value slopeValue = Traits::ValueFromLanes(slope);
    return Key{time, Traits::ValueFromLanes(value), slopeValue, slopeValue};
}

template <class Traits>
void KeyframeCurve<Traits>::SmoothTangent(int32_t index, float bias)
{
    const int32_t count = static_cast<int32_t>(keys.Size());
    if (count < 2 || index < 0 || index >= count)
        return;
    auto value = [this](int32_t i) { return Traits::ToLanes(keys[static_cast<uint32_t>(i)].value); };
    auto time = [this](int32_t i) { return keys[static_cast<uint32_t>(i)].time; };
    Float4 slope;
    if (index == 0) {
        slope = (value(1) - value(0)) / (time(1) - time(0));
    } else if (index == count - 1) {
        slope = (value(count - 1) - value(count - 2)) / (time(count - 1) - time(count - 2));
    } else {
        const Float4 toLeft = DivideBySpan4(value(index) - value(index - 1), time(index) - time(index - 1));
        const Float4 toRight = DivideBySpan4(value(index + 1) - value(index), time(index + 1) - time(index));
        // The weights add up to 1: bias 0 averages both sides, 1 takes only the left slope and -1
        // only the right. With bias 0.5, a left slope of 2 and a right slope of 4 give 1.5 + 1 =
        // 2.5.
        slope = toLeft * ((1.0f + bias) * 0.5f) + toRight * ((1.0f - bias) * 0.5f);
    }
    const Value slopeValue = Traits::ValueFromLanes(slope);
    keys[static_cast<uint32_t>(index)].inSlope = slopeValue;
    keys[static_cast<uint32_t>(index)].outSlope = slopeValue;
    InvalidateCache();
}

template <class Traits>
void KeyframeCurve<Traits>::SmoothTangentLooped(int32_t index, float bias)
{
    const int32_t count = static_cast<int32_t>(keys.Size());
    if (count < 2 || index < 0 || index >= count)
        return;
    // The last key is taken as a repeat of key 0, so the neighbour across the seam is the key
    // beyond it: of 5 keys, key 0 looks back to key 3 and key 4 looks ahead to key 1.
    const int32_t before = index == 0 ? count - 2 : index - 1;
    const int32_t after = index == count - 1 ? 1 : index + 1;
    const Key& key = keys[static_cast<uint32_t>(index)];
    const Key& previous = keys[static_cast<uint32_t>(before)];
    const Key& next = keys[static_cast<uint32_t>(after)];
    const Float4 here = Traits::ToLanes(key.value);
    const Float4 toLeft = DivideBySpan4(here - Traits::ToLanes(previous.value), key.time - previous.time);
    const Float4 toRight = DivideBySpan4(Traits::ToLanes(next.value) - here, next.time - key.time);
    const Value slope = Traits::ValueFromLanes(toLeft * ((1.0f + bias) * 0.5f) + toRight * ((1.0f - bias) * 0.5f));
    keys[static_cast<uint32_t>(index)].inSlope = slope;
    keys[static_cast<uint32_t>(index)].outSlope = slope;
    InvalidateCache();
}

template <class Traits>
void KeyframeCurve<Traits>::CloseLoop(float time)
{
    if (!IsValid())
        return;
    const Key& first = keys[0];
    // The new key is a complete temporary before AddKey runs, so the reference to key 0 is not
    // needed once the buffer grows. If a key of this time exists none is added, but the smoothing
    // still takes place.
    AddKey(Key{time, first.value, first.outSlope, first.outSlope});
    SmoothTangentLooped(0, 0.0f);
    // Takes the last key in the list, which is the added one only when the time lies after all
    // other keys.
    SmoothTangentLooped(static_cast<int32_t>(keys.Size()) - 1, 0.0f);
}

template <class Traits>
bool KeyframeCurve<Traits>::ExtractRange(KeyframeCurve& destination, float start, float end) const
{
    if (!IsValid())
        return false;
    const CurveRange range = GetRange();
    // Uses the start as given, not the clamped one. Asking from -1 on a curve that begins at 0
    // puts its first key at time 1, so the lead-in is kept.
    const float shift = -start;
    const float clampedStart = ClampTime(start, range.first, range.last);
    const float clampedEnd = ClampTime(end, range.first, range.last);
    int32_t first = FindClosestKey(clampedStart);
    int32_t last = FindClosestKey(clampedEnd);
    if (std::fabs(clampedStart - clampedEnd) <= Maths::CurveRangeTolerance)
        return false;
    // A reversed range would give keys in descending time order.
    if (clampedEnd < clampedStart)
        return false;

    // Collected apart from both curves, since the destination may be this curve and its keys are
    // still being read.
    DynamicArray<Key> extracted(Label68);
    extracted.Reserve(static_cast<uint32_t>((last > first ? last - first : 0) + 3));

    if (std::fabs(clampedStart - keys[static_cast<uint32_t>(first)].time) <= Maths::CurveRangeTolerance) {
        extracted.PushBack(keys[static_cast<uint32_t>(first)]);
        ++first;
    } else {
        // Keys of non-finite times inside the range can leave the bound without a segment.
        const int32_t segment = FindSegmentIndex(clampedStart);
        if (segment < 0)
            return false;
        extracted.PushBack(KeyAtTime(keys[uint32_t(segment)], keys[uint32_t(segment) + 1], clampedStart));
        // The closest key may lie before the bound and must then be left out. With keys at 0, 1,
        // 2, 3 and the range 0.4 to 2.6, the closest to 0.4 is key 0, so copying starts at key 1;
        // from 0.6 the closest is already key 1.
        if (clampedStart > keys[static_cast<uint32_t>(first)].time)
            ++first;
    }

    Key endKey;
    if (std::fabs(clampedEnd - keys[static_cast<uint32_t>(last)].time) <= Maths::CurveRangeTolerance) {
        endKey = keys[static_cast<uint32_t>(last)];
    } else {
        const int32_t segment = FindSegmentIndex(clampedEnd);
        if (segment < 0)
            return false;
        endKey = KeyAtTime(keys[uint32_t(segment)], keys[uint32_t(segment) + 1], clampedEnd);
        // From here on last is the first key not to copy. In the example above the closest to 2.6
        // is key 3, which stays excluded, so keys 1 and 2 are copied and the result has the times
        // 0, 0.6, 1.6 and 2.2.
        if (clampedEnd > keys[static_cast<uint32_t>(last)].time)
            ++last;
    }
    for (int32_t index = first; index < last; ++index)
        extracted.PushBack(keys[static_cast<uint32_t>(index)]);
    extracted.PushBack(endKey);

    for (Key& key : extracted)
        key.time += shift;
    // Replaces only the keys; the destination keeps its own wrap codes and auxMode.
    destination.Assign(extracted.begin(), extracted.end());
    return destination.IsValid();
}

// ======== Component assembly ========

template <class Traits>
void KeyframeCurve<Traits>::SetComponentCurve(const ScalarCurve& source, int32_t component, KeyframeCurve& destination,
                                              const Value& defaultValue)
{
    if (component < 0 || component >= ComponentCount)
        return;
    // Wrap codes belong to the whole curve, so one component has to supply them; those of the
    // other source curves are ignored.
    if (component == 0) {
        destination.SetPreWrapMode(source.GetPreWrapMode());
        destination.SetPostWrapMode(source.GetPostWrapMode());
    }

    auto withComponent = [component](const Value& base, float componentValue) {
        Float4 lanes = Traits::ToLanes(base);
        lanes[component] = componentValue;
        return Traits::ValueFromLanes(lanes);
    };
    const Value zero = Traits::ValueFromLanes(Float4{});

    if (destination.keys.Empty()) {
        for (const Keyframe& sourceKey : source.keys) {
            destination.keys.PushBack(Key{sourceKey.time, withComponent(defaultValue, sourceKey.value),
                                          withComponent(zero, sourceKey.inSlope),
                                          withComponent(zero, sourceKey.outSlope)});
        }
        destination.InvalidateCache();
        destination.auxMode = source.auxMode;
        return;
    }

    // Keys at the source times that the destination lacks.
    int32_t hint = 0;
    // Gives the destination a key at each source time, so that the second pass has a place for
    // every source key. If the destination has keys at 0 and 1 and the source at 0, 0.5 and 1,
    // only 0.5 is added, with the other components interpolated.
    for (const Keyframe& sourceKey : source.keys) {
        const float time = sourceKey.time;
        if (destination.IsValid() && destination.keys.Size() > 1) {
            const uint32_t segment = static_cast<uint32_t>(destination.FindSegmentIndexHinted(hint, time));
            const Key& left = destination.keys[segment];
            const Key& right = destination.keys[segment + 1];
            if (std::fabs(time - left.time) > Maths::CurveAssemblyTolerance &&
                std::fabs(time - right.time) > Maths::CurveAssemblyTolerance) {
                // The new key is finished before the insertion can move the buffer that left and
                // right refer to. The insertion also shifts later indices, so the hint starts
                // over.
                destination.AddKey(KeyAtTime(left, right, time));
                hint = 0;
            }
        } else {
            // With a single key there is no segment to interpolate, so the other components repeat
            // that key. AddKey refuses the copy if the time is already taken.
            Key copy = destination.keys[0];
            copy.time = time;
            destination.AddKey(copy);
            hint = 0;
        }
    }

    // The component of every destination key, from the source at that key's time.
    const bool sourceSegments = source.IsValid() && source.keys.Size() > 1;
    int32_t sourceHint = 0;
    for (Key& key : destination.keys) {
        // Stays at value 0 when the source has no keys, so an empty source clears this component
        // in every destination key.
        Keyframe from(key.time, 0.0f);
        if (sourceSegments) {
            const uint32_t segment = static_cast<uint32_t>(source.FindSegmentIndexHinted(sourceHint, key.time));
            const Keyframe& left = source.keys[segment];
            const Keyframe& right = source.keys[segment + 1];
            // Within the tolerance the source key itself is taken, which keeps its separate in and
            // out slopes; KeyAtTime would give one slope for both sides.
            if (std::fabs(key.time - left.time) <= Maths::CurveAssemblyTolerance)
                from = left;
            else if (std::fabs(key.time - right.time) <= Maths::CurveAssemblyTolerance)
                from = right;
            else
                from = ScalarCurve::KeyAtTime(left, right, key.time);
        } else if (source.keys.Size() == 1) {
            from.value = source.keys[0].value;
        }
        key.value = withComponent(key.value, from.value);
        key.inSlope = withComponent(key.inSlope, from.inSlope);
        key.outSlope = withComponent(key.outSlope, from.outSlope);
    }
    destination.InvalidateCache();
}

// The member bodies are visible only here, so these instantiations supply them to the rest of the
// program. A new traits type needs a line here and a matching extern declaration in the header.
template class KeyframeCurve<ScalarCurveTraits>;
template class KeyframeCurve<Vector3CurveTraits>;
template class KeyframeCurve<QuaternionCurveTraits>;
