/*
 * Turns normalised times into clip times and evaluates a clip's curves at such a time into one
 * flat float array, laid out as streamed, then dense, then constant curves. The streamed part
 * carries state: the cache remembers the last key of its curves and where the next frame starts,
 * so one cache belongs to one playing instance. The dense part is worked out afresh from two
 * frames, and the constants are copied. The evaluators index by the clip's own numbers without
 * checking them, so Validate has to accept a clip before it is sampled. Caches and buffers go back
 * to the allocator they came from.
 */
#include "modules/animation/runtime/clip_sampling.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/log/report.h"
#include "core/text/format_string.h"

namespace {

// Both sizes count 32-bit words, while ClipSampleCache::cursor counts bytes. A frame with 3 keys
// takes 2 + 3 * 5 = 17 words, which is 68 bytes.
constexpr uint32_t FrameHeaderWords = 2;
constexpr uint32_t KeyWords = 5;
// Whole cycles or frame indices beyond this are saturated before the integer conversion.
constexpr float IndexLimit = 1073741824.0f;

float WordAsFloat(uint32_t word)
{
    // Copying the bits avoids reading an integer through a float pointer, which the language
    // leaves undefined.
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// x truncated toward zero as an integer, saturated, 0 for NaN.
int32_t TruncatedIndex(float x)
{
    // NaN is the one value that differs from itself. It would pass both limit tests below and
    // reach the integer conversion, which is undefined for it.
    if (!(x == x))
        return 0;
    // The limit is 2^30, so EvaluateDense can still add 1 to the result without overflowing an
    // int32_t.
    if (x >= IndexLimit)
        return int32_t(IndexLimit);
    if (x <= -IndexLimit)
        return -int32_t(IndexLimit);
    return int32_t(x);
}

// Rounds up to whole blocks of four: 5 curves need 2 blocks, 0 curves need none.
size_t BlockCount(size_t curves) { return (curves + 3) / 4; }

// Works in two steps: bring the cached keys up to the wanted time, then evaluate the cubics from
// the cache alone. Curve indices from the stream are used unchecked here; ValidateStreamed is what
// keeps them inside the key blocks.
void EvaluateStreamed(const StreamedClipPart& part, float time, ClipSampleCache& cache, float* out)
{
    const uint32_t* words = part.data.Data();
    const size_t wordCount = part.data.Size();
    // Sampling again at the same time leaves the keys as they are and goes straight to the
    // evaluation.
    if (time != cache.cacheTime) {
        // The negated comparison also catches NaN. A NaN time restarts the cache and is stored as
        // its time, and the next sample then fails this comparison as well and restarts once more,
        // so the cache recovers by itself.
        if (!(time >= cache.cacheTime))
            ClipSampleCache::Restart(cache);
        size_t cursor = cache.cursor / sizeof(uint32_t);
        while (cursor + FrameHeaderWords <= wordCount) {
            const float frameTime = WordAsFloat(words[cursor]);
            // A frame exactly at the wanted time is applied. For a finite time the frame at
            // +infinity ends the loop here.
            if (!(frameTime <= time))
                break;
            const uint32_t keyCount = words[cursor + 1];
            const uint32_t* key = words + cursor + FrameHeaderWords;
            for (uint32_t k = 0; k < keyCount; ++k, key += KeyWords) {
                const uint32_t curve = key[0];
                // Curve 6 lands in block 1, lane 2. A later key overwrites the earlier one, and a
                // curve the frame does not name keeps its older key together with that key's own
                // time.
                StreamedKeyBlock& block = cache.keys[curve / 4];
                const uint32_t lane = curve % 4;
                block.time[lane] = frameTime;
                block.c3[lane] = WordAsFloat(key[1]);
                block.c2[lane] = WordAsFloat(key[2]);
                block.c1[lane] = WordAsFloat(key[3]);
                block.c0[lane] = WordAsFloat(key[4]);
            }
            cursor += FrameHeaderWords + size_t(keyCount) * KeyWords;
        }
        cache.cursor = cursor * sizeof(uint32_t);
        cache.cacheTime = time;
    }
    const size_t curves = part.curveCount;
    const __m128 t = _mm_set1_ps(time);
    const size_t fullBlocks = curves / 4;
    for (size_t b = 0; b < fullBlocks; ++b) {
        const StreamedKeyBlock& block = cache.keys[b];
        // The distance is measured per lane, because the four curves of a block may have had their
        // last keys in different frames. A curve with no key yet has an all-zero block and gives
        // 0.
        const __m128 d = _mm_sub_ps(t, _mm_load_ps(block.time));
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_load_ps(block.c3), d), _mm_load_ps(block.c2));
        v = _mm_add_ps(_mm_mul_ps(v, d), _mm_load_ps(block.c1));
        v = _mm_add_ps(_mm_mul_ps(v, d), _mm_load_ps(block.c0));
        _mm_storeu_ps(out + 4 * b, v);
    }
    // The one to three curves left over are done singly: the key block has room for four lanes,
    // but a four-lane store could run past the end of out.
    for (size_t curve = fullBlocks * 4; curve < curves; ++curve) {
        const StreamedKeyBlock& block = cache.keys[curve / 4];
        const uint32_t lane = curve % 4;
        const float d = time - block.time[lane];
        out[curve] = ((block.c3[lane] * d + block.c2[lane]) * d + block.c1[lane]) * d + block.c0[lane];
    }
}

// With beginTime 0, sampleRate 30 and time 0.05, x is 1.5, so i is 1, f is 0.5 and the result lies
// halfway between frames 1 and 2. The frame count must be at least 1, or last would be negative
// and so would the frame index.
void EvaluateDense(const DenseClipPart& part, float time, float* out)
{
    const float x = (time - part.beginTime) * part.sampleRate;
    const int32_t i = TruncatedIndex(x);
    const float f = (x == x) ? x - float(i) : 0.0f;
    const int32_t last = part.frameCount - 1;
    // Clamping both indices separately is what holds the end values. With last = 4, x = 10.25
    // makes a and b both 4, so their difference is 0 and f has no effect. x = -0.5 truncates to 0,
    // so a is 0, b is 1 and f is -0.5.
    const int32_t a = i < 0 ? 0 : (i > last ? last : i);
    const int32_t b = i + 1 < 0 ? 0 : (i + 1 > last ? last : i + 1);
    const size_t curves = part.curveCount;
    const float* frameA = part.samples.Data() + size_t(a) * curves;
    const float* frameB = part.samples.Data() + size_t(b) * curves;
    const __m128 weight = _mm_set1_ps(f);
    size_t curve = 0;
    for (; curve + 4 <= curves; curve += 4) {
        const __m128 va = _mm_loadu_ps(frameA + curve);
        _mm_storeu_ps(out + curve, _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(frameB + curve), va), weight)));
    }
    for (; curve < curves; ++curve)
        out[curve] = frameA[curve] + (frameB[curve] - frameA[curve]) * f;
}

// Carries the owner's name through the checks. Fail answers false, so a check can report and
// refuse in one return statement.
class ClipCheck {
public:
    explicit ClipCheck(const char* owner) : owner(owner) {}

    bool Fail(const char* field, const char* what)
    {
        ReportAt(FormatString("%s: the clip data is refused: %s %s", owner, field, what).c_str(), ReportMode::Error);
        return false;
    }

private:
    const char* owner;
};

// Walks the frames with the same steps as EvaluateStreamed, but proves that each header and key
// lies inside the data before reading it.
bool ValidateStreamed(ClipCheck& check, const StreamedClipPart& part)
{
    const uint32_t* words = part.data.Data();
    const uint64_t wordCount = part.data.Size();
    uint64_t cursor = 0;
    uint64_t keys = 0;
    // Starting at -infinity accepts any first frame time except NaN.
    float previous = -std::numeric_limits<float>::infinity();
    while (cursor < wordCount) {
        if (wordCount - cursor < FrameHeaderWords)
            return check.Fail("streamed.data", FormatString("ends inside the frame header at word %llu",
                                                            static_cast<unsigned long long>(cursor)).c_str());
        const float time = WordAsFloat(words[cursor]);
        const uint64_t keyCount = words[cursor + 1];
        // Equal times pass, while a NaN time fails the negated comparison and is refused.
        if (!(time >= previous))
            return check.Fail("streamed.data", FormatString("has a frame time out of order at word %llu",
                                                            static_cast<unsigned long long>(cursor)).c_str());
        // Compares how many whole keys still fit. With 12 words left after the header 2 keys fit,
        // so a count of 3 is refused. The subtraction cannot wrap, because the header was checked
        // just above.
        if ((wordCount - cursor - FrameHeaderWords) / KeyWords < keyCount)
            return check.Fail("streamed.data", FormatString("has %llu keys at word %llu running past its end",
                                                            static_cast<unsigned long long>(keyCount),
                                                            static_cast<unsigned long long>(cursor)).c_str());
        for (uint64_t k = 0; k < keyCount; ++k) {
            const uint32_t curve = words[cursor + FrameHeaderWords + k * KeyWords];
            if (curve >= part.curveCount)
                return check.Fail("streamed.data", FormatString("names curve %u of %u", curve, part.curveCount).c_str());
        }
        previous = time;
        keys += keyCount;
        cursor += FrameHeaderWords + keyCount * KeyWords;
    }
    // An empty stream needs no terminating frame, but the key count check below then allows it no
    // curves either.
    if (wordCount != 0 && previous != std::numeric_limits<float>::infinity())
        return check.Fail("streamed.data", "has no terminating frame");
    // Every streamed curve has a key; a count beyond them would only size an empty cache.
    if (part.curveCount > keys)
        return check.Fail("streamed.curveCount", FormatString("%u exceeds the %llu keys of the stream", part.curveCount,
                                                              static_cast<unsigned long long>(keys)).c_str());
    return true;
}

bool ValidateDense(ClipCheck& check, const DenseClipPart& part)
{
    // Without curves no sample is read, and Sample skips the dense part too, so the frame count
    // does not matter.
    if (part.curveCount == 0)
        return true;
    if (part.frameCount <= 0)
        return check.Fail("dense.frameCount", FormatString("is %d for %u curves", part.frameCount, part.curveCount).c_str());
    // The product is formed in 64 bits, since two large 32-bit counts could wrap to a small number
    // and pass. The frame count is known to be positive by now, so the cast keeps its value.
    const uint64_t needed = uint64_t(part.frameCount) * part.curveCount;
    if (part.samples.Size() < needed)
        return check.Fail("dense.samples", FormatString("hold %u values where %llu are needed", part.samples.Size(),
                                                        static_cast<unsigned long long>(needed)).c_str());
    return true;
}

size_t CurvesOf(const ClipData& data)
{
    return size_t(data.streamed.curveCount) + data.dense.curveCount + data.constant.data.Size();
}

// Answers a complete cache or null: when the key blocks are refused, the record already allocated
// is given back.
ClipSampleCache* NewCache(const ClipData& data, size_t constantCount, BlobAllocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(ClipSampleCache), alignof(ClipSampleCache));
    if (storage == nullptr)
        return nullptr;
    ClipSampleCache* cache = new (storage) ClipSampleCache();
    cache->keyCount = data.streamed.curveCount;
    cache->constantCount = constantCount;
    const size_t blocks = BlockCount(cache->keyCount);
    if (blocks != 0) {
        cache->keys = static_cast<StreamedKeyBlock*>(allocator.Allocate(blocks * sizeof(StreamedKeyBlock),
                                                                        alignof(StreamedKeyBlock)));
        if (cache->keys == nullptr) {
            allocator.Deallocate(cache);
            return nullptr;
        }
    }
    // Restart gives the new key blocks their first contents and sets the time that makes the first
    // sample read from the start of the stream.
    ClipSampleCache::Restart(*cache);
    return cache;
}

}  // namespace

// For a looping clip with a = 2.25, cycleOffset = 0.5, startTime = 1 and stopTime = 3, the sum
// 2.75 gives loop count 2 and fraction 0.75, so the answer is 1 + 0.75 * 2 = 2.5.
float ClipTime(float a, float startTime, float stopTime, float cycleOffset, bool loop, float direction,
               float& fraction, int32_t& loopCount, bool wrap)
{
    float f;
    if (loop) {
        // In double, so that the sum keeps the fraction a float sum would round away; a NaN
        // time counts as 0, and beyond the saturated cycle count no fraction is left.
        double x = double(a) + double(cycleOffset);
        if (!(x == x))
            x = 0.0;
        x = std::clamp(x, -double(IndexLimit), double(IndexLimit));
        // Truncation goes toward zero, so a sum of -0.25 has 0 whole cycles and the fraction
        // -0.25. With wrap set, that becomes 0.75.
        const double whole = std::trunc(x);
        f = float(x - whole);
        loopCount = TruncatedIndex(float(whole));
        if (wrap)
            f += 1.0f;
    } else {
        // A NaN fails both range tests and ends as 0 through the last comparison.
        f = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : (a == a ? a : 0.0f));
        loopCount = 0;
    }
    // The sign bit is tested, so -0.0 counts as backward too. The flipped value is also what the
    // caller receives as the fraction.
    if (std::signbit(direction))
        f = 1.0f - f;
    fraction = f;
    return startTime + f * (stopTime - startTime);
}

// ===== ClipSampleCache =====

ClipSampleCache* ClipSampleCache::Create(const ClipData& data, BlobAllocator& allocator)
{
    return NewCache(data, data.constant.data.Size(), allocator);
}

ClipSampleCache* ClipSampleCache::CreateForTotal(const ClipData& data, size_t total, BlobAllocator& allocator)
{
    // For 10 streamed and 5 dense curves, a total of 20 leaves 5 constants. The total must be
    // compared first, as the unsigned subtraction at the end would wrap for a smaller one.
    const size_t sampled = size_t(data.streamed.curveCount) + data.dense.curveCount;
    if (total < sampled) {
        ReportAt(FormatString("A clip sample cache for %zu curves is refused: the clip samples %zu streamed and dense "
                              "curves",
                              total, sampled)
                     .c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    return NewCache(data, total - sampled, allocator);
}

void ClipSampleCache::Release(ClipSampleCache* cache, BlobAllocator& allocator)
{
    if (cache == nullptr)
        return;
    // The keys go first, because their pointer is stored in the record freed next.
    allocator.Deallocate(cache->keys);
    allocator.Deallocate(cache);
}

void ClipSampleCache::Restart(ClipSampleCache& cache)
{
    if (cache.keys != nullptr)
        std::memset(static_cast<void*>(cache.keys), 0, BlockCount(cache.keyCount) * sizeof(StreamedKeyBlock));
    cache.cursor = 0;
    cache.cacheTime = std::numeric_limits<float>::lowest();
}

// ===== ClipSampleBuffer =====

ClipSampleBuffer* ClipSampleBuffer::Create(size_t count, BlobAllocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(ClipSampleBuffer), alignof(ClipSampleBuffer));
    if (storage == nullptr)
        return nullptr;
    ClipSampleBuffer* buffer = new (storage) ClipSampleBuffer();
    if (count != 0) {
        // The alignment of 16 bytes matches a four-lane vector.
        buffer->values = static_cast<float*>(allocator.Allocate(count * sizeof(float), 16));
        if (buffer->values == nullptr) {
            allocator.Deallocate(buffer);
            return nullptr;
        }
        // Sample may return without writing, and a fresh buffer then still reads as zeros.
        std::memset(buffer->values, 0, count * sizeof(float));
    }
    buffer->count = count;
    return buffer;
}

ClipSampleBuffer* ClipSampleBuffer::CreateForClip(const ClipData& data, BlobAllocator& allocator)
{
    return Create(CurvesOf(data), allocator);
}

void ClipSampleBuffer::Release(ClipSampleBuffer* buffer, BlobAllocator& allocator)
{
    if (buffer == nullptr)
        return;
    allocator.Deallocate(buffer->values);
    allocator.Deallocate(buffer);
}

// ===== ClipData =====

void ClipData::Sample(const ClipData& data, float time, ClipSampleCache& cache, ClipSampleBuffer& buffer)
{
    const size_t streamed = data.streamed.curveCount;
    const size_t dense = data.dense.curveCount;
    // A cache or buffer made for another clip would be overrun: it samples nothing.
    if (cache.keyCount < streamed || buffer.count < streamed + dense + cache.constantCount)
        return;
    float* out = buffer.values;
    if (streamed != 0)
        EvaluateStreamed(data.streamed, time, cache, out);
    out += streamed;
    if (dense != 0)
        EvaluateDense(data.dense, time, out);
    out += dense;
    const size_t stored = data.constant.data.Size();
    // A cache from CreateForTotal may hold room for more or fewer constants than the clip stores.
    // With 3 stored, room for 5 copies 3 and zeroes 2, and room for 2 copies just the first 2.
    const size_t copied = cache.constantCount < stored ? cache.constantCount : stored;
    if (copied != 0)
        std::memcpy(out, data.constant.data.Data(), copied * sizeof(float));
    if (cache.constantCount > copied)
        std::memset(out + copied, 0, (cache.constantCount - copied) * sizeof(float));
}

uint32_t ClipData::CurveCount(const ClipRuntimeDefinition& definition)
{
    if (definition.clipData.IsNull())
        return 0;
    const size_t count = CurvesOf(*definition.clipData);
    return count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(count);
}

bool ClipData::Validate(const ClipData& data, const char* owner)
{
    ClipCheck check(owner);
    // The second check runs only if the first passes, so one call reports at most one problem. The
    // constants need no check, since their curve count is the size of their own array.
    return ValidateStreamed(check, data.streamed) && ValidateDense(check, data.dense);
}
