/*
 * Stores animation values as typed arrays in single allocated blocks and copies, masks,
 * accumulates and layers them, mostly four lanes at a time. A layout's descriptors decide how many
 * slots of each type a value set, its mask and its weights get, and the operations then walk
 * matching arrays by slot and handle just the entries whose mask flag is nonzero. For a weighted
 * mix, clear the touched mask, call AccumulateWeighted once per source, then call
 * FinishWeightedSum once. For layering, set the untouched mask, then call BlendLayer per layer in
 * order with the same output and mask. Where array lengths differ, the loops stop at the shortest
 * one.
 */
#include "modules/animation/runtime/value_set_ops.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/quaternion_lanes.h"
#include "serialize/blob/blob_allocation.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace {

// ===== Four-lane helpers =====

template <class S>
__m128 Load(const S& slot)
{
    // The aligned load needs a slot on a 16-byte boundary and reads four floats from x on. Create
    // carves the vector and quaternion arrays at 16 for this; the float arrays are carved at 4, so
    // the code below uses unaligned loads for them.
    return _mm_load_ps(&slot.x);
}
template <class S>
void Store(S& slot, __m128 value)
{
    _mm_store_ps(&slot.x, value);
}

// x, y, z of value with the fourth lane of keep.
__m128 KeepW(__m128 value, __m128 keep)
{
    // _mm_set_epi32 lists the highest lane first, so the 0 lands on the fourth lane and the three
    // -1 values select x, y and z. With value (1, 2, 3, 9) and keep (5, 6, 7, 8) the result is (1,
    // 2, 3, 8).
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_or_ps(_mm_and_ps(mask, value), _mm_andnot_ps(mask, keep));
}

__m128 Aligned(__m128 q, __m128 reference) { return QuaternionLanes::Aligned(q, reference); }

__m128 Normalised(__m128 q) { return QuaternionLanes::Normalise(q); }

// Four quaternions as lanes of x, y, z and w, so that their dot products and normalisations run
// side by side instead of each waiting on its own horizontal sums.
struct QuaternionQuad {
    __m128 x, y, z, w;

    static QuaternionQuad Load(__m128 a, __m128 b, __m128 c, __m128 d)
    {
        // The transpose turns four x, y, z, w rows into one register per component. It works on
        // the by-value parameters, so the caller's registers are unchanged. Store runs the same
        // transpose, which is its own inverse, to get the rows back.
        _MM_TRANSPOSE4_PS(a, b, c, d);
        return QuaternionQuad{a, b, c, d};
    }
    void Store(Float4Slot* out) const
    {
        __m128 a = x, b = y, c = z, d = w;
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(&out[0].x, a);
        _mm_store_ps(&out[1].x, b);
        _mm_store_ps(&out[2].x, c);
        _mm_store_ps(&out[3].x, d);
    }
    __m128 Dot(const QuaternionQuad& o) const
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, o.x), _mm_mul_ps(y, o.y)),
                          _mm_add_ps(_mm_mul_ps(z, o.z), _mm_mul_ps(w, o.w)));
    }
    // Each quaternion negated where its dot product with the reference's is negative.
    QuaternionQuad AlignedTo(const QuaternionQuad& reference) const
    {
        // -0.0f has just the sign bit set, so the AND leaves a sign bit in lanes with a negative
        // dot product and the XOR flips all four components there. A dot product of exactly 0
        // flips nothing, which is why a term aligned to an all-zero sum comes through as it is.
        const __m128 flip = _mm_and_ps(_mm_cmplt_ps(Dot(reference), _mm_setzero_ps()), _mm_set1_ps(-0.0f));
        return QuaternionQuad{_mm_xor_ps(x, flip), _mm_xor_ps(y, flip), _mm_xor_ps(z, flip), _mm_xor_ps(w, flip)};
    }
    // The same clamped estimate and Newton step as QuaternionLanes::Normalise.
    QuaternionQuad Normalised() const
    {
        const __m128 squared = Dot(*this);
        // The reciprocal square root of 0 is infinite, and infinity times 0 would give NaN.
        // Clamping the estimate first means an all-zero quaternion stays all zero.
        __m128 estimate = _mm_min_ps(_mm_rsqrt_ps(squared), _mm_set1_ps(QuaternionLanes::ReciprocalSqrtLimit));
        // One Newton step sharpens the roughly 12-bit hardware estimate. For a squared length of 4
        // and an estimate of 0.5 it gives 0.5 * 0.5 * (3 - 4 * 0.25) = 0.5, so the exact answer is
        // a fixed point.
        estimate = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), estimate),
                              _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(squared, _mm_mul_ps(estimate, estimate))));
        return QuaternionQuad{_mm_mul_ps(x, estimate), _mm_mul_ps(y, estimate), _mm_mul_ps(z, estimate),
                              _mm_mul_ps(w, estimate)};
    }
    // a + (b - a) t per lane.
    static QuaternionQuad Lerp(const QuaternionQuad& a, const QuaternionQuad& b, __m128 t)
    {
        return QuaternionQuad{_mm_add_ps(a.x, _mm_mul_ps(_mm_sub_ps(b.x, a.x), t)),
                              _mm_add_ps(a.y, _mm_mul_ps(_mm_sub_ps(b.y, a.y), t)),
                              _mm_add_ps(a.z, _mm_mul_ps(_mm_sub_ps(b.z, a.z), t)),
                              _mm_add_ps(a.w, _mm_mul_ps(_mm_sub_ps(b.w, a.w), t))};
    }
};

// Lanes set where the four bytes from index on are 0.
__m128 ZeroBytes(const uint8_t* bytes, uint32_t index)
{
    int32_t four = 0;
    // memcpy reads four bytes at any alignment. The two unpacks then widen each byte to a 32-bit
    // lane, so bytes 1, 0, 0, 5 give lanes clear, set, set, clear.
    std::memcpy(&four, bytes + index, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
    wide = _mm_unpacklo_epi16(wide, zero);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(wide, zero));
}

// Whether the four flags from index on are all set.
bool AllFour(const uint8_t* flags, uint32_t index)
{
    return flags[index] != 0 && flags[index + 1] != 0 && flags[index + 2] != 0 && flags[index + 3] != 0;
}

using QuaternionLanes::Conjugate;
using QuaternionLanes::Multiply;

// normalise(x w, y w, z w, w-lane kept): the rotation scaled toward identity by w.
Float4Slot ScaleRotation(const Float4Slot& q, float weight)
{
    // Scaling x, y, z while w stays shrinks the tangent of the half angle, not the angle itself. A
    // 90 degree turn about z, (0, 0, 0.707, 0.707), at weight 0.5 becomes (0, 0, 0.354, 0.707) and
    // normalises to (0, 0, 0.447, 0.894), about 53 degrees.
    return NormalizeQuaternion(Float4Slot{q.x * weight, q.y * weight, q.z * weight, q.w});
}

uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }
// Used to bound loops over parallel arrays: taking the shortest count means sets built from
// different layouts share a prefix instead of being read past an end.
uint32_t Smaller(uint32_t a, uint32_t b, uint32_t c) { return Smaller(Smaller(a, b), c); }

// ===== Layout counts =====

struct LayoutCounts {
    uint32_t floats = 0;
    uint32_t integers = 0;
    uint32_t bools = 0;
    uint32_t positions = 0;
    uint32_t rotations = 0;
    uint32_t scales = 0;
};

// Counts how many slots each typed array needs. Bool and Trigger share one array, so one of each
// gives bools = 2. A descriptor of any other type adds to no count and so gets no storage.
LayoutCounts CountOf(const ValueSetLayout& layout)
{
    LayoutCounts counts;
    for (const ValueDescriptor& descriptor : layout.descriptors) {
        switch (descriptor.valueType) {
        case ValueType::Float: ++counts.floats; break;
        case ValueType::Integer: ++counts.integers; break;
        case ValueType::Bool:
        case ValueType::Trigger: ++counts.bools; break;
        case ValueType::Position: ++counts.positions; break;
        case ValueType::Rotation: ++counts.rotations; break;
        case ValueType::Scale: ++counts.scales; break;
        default: break;
        }
    }
    return counts;
}

// Works only for an alignment that is a power of two, because the mask clears the low bits.
// RoundUp(18, 16) is 33 with its low four bits cleared, which is 32; a value already aligned is
// unchanged.
size_t RoundUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// Carves count elements of size bytes at alignment from a block and points the array at them.
template <class T>
T* Carve(BlobArray<T>& array, uint8_t*& cursor, uint32_t count, size_t alignment)
{
    array.count = count;
    // An empty array gets a null pointer and leaves the cursor alone. This is why later memset and
    // memcpy calls test the count first.
    if (count == 0) {
        array.data.SetNull();
        return nullptr;
    }
    // The address itself is rounded, not the offset in the block. The sizes computed by the
    // callers hold because they request a block aligned at least as strictly as its arrays.
    cursor = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(cursor), alignment));
    T* elements = reinterpret_cast<T*>(cursor);
    array.data.Set(elements);
    cursor += size_t(count) * sizeof(T);
    return elements;
}

// ===== Map copies =====

// Copies the value of one descriptor onto another of the same type; false when they differ.
void CopyDescriptor(const ValueDescriptor& from, const ValueSet& source, const ValueDescriptor& to,
                    ValueSet& destination)
{
    // Descriptors of different types index different arrays, so a mismatched pair is skipped and
    // the destination keeps its value.
    if (from.valueType != to.valueType)
        return;
    const uint32_t s = from.index;
    const uint32_t d = to.index;
    switch (from.valueType) {
    case ValueType::Float:
        // Both slots are checked against the arrays, since a descriptor's index comes from layout
        // data and need not fit the value set passed with it. An index out of range copies
        // nothing; the other cases do the same.
        if (s < source.floats.Size() && d < destination.floats.Size())
            destination.floats[d] = source.floats[s];
        break;
    case ValueType::Integer:
        if (s < source.integers.Size() && d < destination.integers.Size())
            destination.integers[d] = source.integers[s];
        break;
    case ValueType::Bool:
    case ValueType::Trigger:
        if (s < source.bools.Size() && d < destination.bools.Size())
            destination.bools[d] = source.bools[s];
        break;
    case ValueType::Position:
        if (s < source.positions.Size() && d < destination.positions.Size())
            destination.positions[d] = source.positions[s];
        break;
    case ValueType::Rotation:
        if (s < source.rotations.Size() && d < destination.rotations.Size())
            destination.rotations[d] = source.rotations[s];
        break;
    case ValueType::Scale:
        if (s < source.scales.Size() && d < destination.scales.Size())
            destination.scales[d] = source.scales[s];
        break;
    default: break;
    }
}

}  // namespace

// ===== Layouts =====

int32_t FindIdIn12ByteTable(const ValueSetLayout* layout, uint32_t id)
{
    // A null layout counts as one without matches. The scan is linear and the first match wins, so
    // duplicate ids resolve to the lowest position. The result is the position in the descriptor
    // list, not the slot index in a typed array.
    if (layout == nullptr)
        return -1;
    for (uint32_t index = 0; index < layout->descriptors.Size(); ++index) {
        if (layout->descriptors[index].id == id)
            return static_cast<int32_t>(index);
    }
    return -1;
}

ValueSetLayout* ValueSetLayouts::CopyPrefix(const ValueSetLayout& layout, uint32_t n, BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(ValueSetLayout), 4);
    if (piece == nullptr)
        return nullptr;
    auto* copy = new (piece) ValueSetLayout();
    // Asking for more descriptors than the layout holds copies them all. With n at 0 the result is
    // a valid empty layout, so null is left to mean a failed allocation.
    n = Smaller(n, layout.descriptors.Size());
    if (n == 0)
        return copy;
    auto* descriptors = static_cast<ValueDescriptor*>(
        OffsetPtrArray::AllocateZeroed(RefOf(copy->descriptors, &allocator), n, sizeof(ValueDescriptor), 4));
    if (descriptors == nullptr)
        return nullptr;
    // The descriptors are copied byte for byte, so ids, types and slot indices stay as they were.
    // A slot index in the copy can therefore exceed the counts CountOf finds for the shortened
    // layout; CopyDescriptor's range checks cover that case.
    std::memcpy(static_cast<void*>(descriptors), layout.descriptors.Data(), sizeof(ValueDescriptor) * n);
    return copy;
}

void ValueSetLayouts::FillSequential(ValueSetLayout& layout, uint32_t valueType, uint32_t n)
{
    // Clamped to the descriptors already present: this fills existing storage and does not grow
    // it. Every filled descriptor has id 0, so an id search can't tell them apart, while the slot
    // index runs 0, 1, 2 and so on.
    n = Smaller(n, layout.descriptors.Size());
    for (uint32_t index = 0; index < n; ++index)
        layout.descriptors[index] = ValueDescriptor{0, valueType, index};
}

ValueSetLayout* ValueSetLayouts::CreateSequential(BlobAllocator& allocator, uint32_t valueType, uint32_t n)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(ValueSetLayout), 4);
    if (piece == nullptr)
        return nullptr;
    auto* layout = new (piece) ValueSetLayout();
    // The descriptor storage must exist before FillSequential runs, as that clamps n to the
    // array's size. For n = 0 no array is allocated and the fill loop does nothing.
    if (n != 0 &&
        OffsetPtrArray::AllocateZeroed(RefOf(layout->descriptors, &allocator), n, sizeof(ValueDescriptor), 4) == nullptr)
        return nullptr;
    FillSequential(*layout, valueType, n);
    return layout;
}

// ===== Creation =====

ValueSet* ValueSets::Create(const ValueSetLayout& layout, BlobAllocator& allocator)
{
    const LayoutCounts counts = CountOf(layout);
    const size_t vectors = size_t(counts.positions) + counts.rotations + counts.scales;
    // Arrays go in order of falling alignment: 16-byte vectors, 4-byte numbers, then single bytes,
    // so padding is needed only after the record. Two positions, one rotation, three floats and
    // one bool take 48 + 12 + 1 = 61 bytes beyond the rounded record. Changing the carve order
    // below would break this sum.
    const size_t size = RoundUp(sizeof(ValueSet), 16) + 16 * vectors + 4 * (size_t(counts.floats) + counts.integers) +
                        counts.bools;
    auto* block = static_cast<uint8_t*>(allocator.Allocate(size, 64));
    if (block == nullptr)
        return nullptr;
    // Zeroing gives positions, floats, integers and bools their starting values. It has to come
    // before the record is constructed and its arrays are carved, or it would wipe them.
    std::memset(block, 0, size);
    auto* values = new (block) ValueSet();
    uint8_t* cursor = block + sizeof(ValueSet);
    Carve(values->positions, cursor, counts.positions, 16);
    Float4Slot* rotations = Carve(values->rotations, cursor, counts.rotations, 16);
    // Zero is not a neutral value for rotations and scales, so these two arrays are overwritten
    // with the identity quaternion and with scale 1.
    for (uint32_t index = 0; index < counts.rotations; ++index)
        rotations[index] = Float4Slot{0.0f, 0.0f, 0.0f, 1.0f};
    Float3Slot* scales = Carve(values->scales, cursor, counts.scales, 16);
    for (uint32_t index = 0; index < counts.scales; ++index)
        scales[index] = Float3Slot{1.0f, 1.0f, 1.0f, 1.0f};
    Carve(values->floats, cursor, counts.floats, 4);
    Carve(values->integers, cursor, counts.integers, 4);
    Carve(values->bools, cursor, counts.bools, 1);
    return values;
}

namespace {

// A record of five arrays of one element type carved from one block after the record.
template <class Record, class E>
Record* CreateFiveArrays(const ValueSetLayout& layout, BlobAllocator& allocator, BlobArray<E> Record::*const (&order)[5])
{
    const LayoutCounts counts = CountOf(layout);
    // These sizes pair up by position with the member pointers in order, so each caller must list
    // its arrays as positions, rotations, scales, floats, integers. There is no size for bools:
    // masks and weights don't cover them.
    const uint32_t sizes[5] = {counts.positions, counts.rotations, counts.scales, counts.floats, counts.integers};
    // All five arrays share one element type, so once the record is rounded up they pack without
    // gaps and a plain sum of the sizes is exact.
    size_t total = RoundUp(sizeof(Record), alignof(E));
    for (const uint32_t count : sizes)
        total += sizeof(E) * count;
    auto* block = static_cast<uint8_t*>(allocator.Allocate(total, 16));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, total);
    auto* record = new (block) Record();
    uint8_t* cursor = block + sizeof(Record);
    for (uint32_t array = 0; array < 5; ++array)
        Carve(record->*order[array], cursor, sizes[array], alignof(E));
    return record;
}

}  // namespace

ValueSetMask* ValueSets::CreateMask(const ValueSetLayout& layout, BlobAllocator& allocator)
{
    // Member pointers let one routine build both masks and weights. Their order has to match the
    // sizes array in CreateFiveArrays; swapping two entries would give those arrays each other's
    // lengths.
    static BlobArray<uint8_t> ValueSetMask::*const order[5] = {&ValueSetMask::positions, &ValueSetMask::rotations,
                                                                &ValueSetMask::scales, &ValueSetMask::floats,
                                                                &ValueSetMask::integers};
    return CreateFiveArrays<ValueSetMask, uint8_t>(layout, allocator, order);
}

ValueSetWeights* ValueSets::CreateWeights(const ValueSetLayout& layout, BlobAllocator& allocator)
{
    // Sized in the layout's order; the record lists integers before floats.
    static BlobArray<float> ValueSetWeights::*const order[5] = {&ValueSetWeights::positions, &ValueSetWeights::rotations,
                                                                 &ValueSetWeights::scales, &ValueSetWeights::floats,
                                                                 &ValueSetWeights::integers};
    return CreateFiveArrays<ValueSetWeights, float>(layout, allocator, order);
}

// A value set, mask or weights record shares its block with its arrays, so releasing the record's
// pointer covers them too. The arrays must not be used or released separately.
void ValueSets::Release(void* record, BlobAllocator& allocator) { Blob::ReleaseIfNotNull(record, allocator); }

// ===== Masks and weights =====

namespace {

template <class F>
void ForEachMaskArray(ValueSetMask& mask, F&& f)
{
    f(mask.positions);
    f(mask.rotations);
    f(mask.scales);
    f(mask.floats);
    f(mask.integers);
}

}  // namespace

void ValueSets::SetAll(ValueSetMask& mask, uint8_t flag)
{
    // Flags are tested against 0 everywhere, so any nonzero byte works as set. The size test keeps
    // memset away from the null pointer of an empty array.
    ForEachMaskArray(mask, [flag](BlobArray<uint8_t>& flags) {
        if (flags.Size() != 0)
            std::memset(flags.Data(), flag, flags.Size());
    });
}

void ValueSets::Clear(ValueSetMask& mask) { SetAll(mask, 0); }

void ValueSets::Copy(ValueSetMask& destination, const ValueSetMask& source)
{
    const BlobArray<uint8_t>* from[5] = {&source.positions, &source.rotations, &source.scales, &source.floats,
                                         &source.integers};
    BlobArray<uint8_t>* to[5] = {&destination.positions, &destination.rotations, &destination.scales,
                                 &destination.floats, &destination.integers};
    for (uint32_t array = 0; array < 5; ++array) {
        // Copies the common prefix. If the destination has 5 flags and the source 3, the last two
        // keep their old values.
        const uint32_t count = Smaller(from[array]->Size(), to[array]->Size());
        if (count != 0)
            std::memcpy(to[array]->Data(), from[array]->Data(), count);
    }
}

void ValueSets::And(ValueSetMask& mask, const ValueSetMask& other)
{
    const BlobArray<uint8_t>* with[5] = {&other.positions, &other.rotations, &other.scales, &other.floats,
                                         &other.integers};
    BlobArray<uint8_t>* flags[5] = {&mask.positions, &mask.rotations, &mask.scales, &mask.floats, &mask.integers};
    for (uint32_t array = 0; array < 5; ++array) {
        const uint32_t count = Smaller(flags[array]->Size(), with[array]->Size());
        // The result is always written as 0 or 1, even where the inputs hold other nonzero bytes.
        // Flags beyond the end of the other mask are left as they are, not cleared.
        for (uint32_t index = 0; index < count; ++index)
            (*flags[array])[index] = uint8_t((*flags[array])[index] != 0 && (*with[array])[index] != 0);
    }
}

void ValueSets::Invert(ValueSetMask& mask)
{
    ForEachMaskArray(mask, [](BlobArray<uint8_t>& flags) {
        // Any nonzero flag becomes 0 and 0 becomes 1, so inverting twice reduces a flag of 7 to 1
        // rather than restoring it.
        for (uint8_t& flag : flags)
            flag = uint8_t(flag == 0);
    });
}

void ValueSets::Fill(ValueSetWeights& weights, uint8_t byte)
{
    // The value is a byte pattern, not a float: each weight becomes four copies of it. Byte 0
    // gives 0.0f, but byte 1 gives the bits 0x01010101, a tiny number far from 1.0f.
    BlobArray<float>* arrays[5] = {&weights.positions, &weights.rotations, &weights.scales, &weights.integers,
                                   &weights.floats};
    for (BlobArray<float>* array : arrays) {
        if (array->Size() != 0)
            std::memset(array->Data(), byte, sizeof(float) * array->Size());
    }
}

// ===== Copies =====

namespace {

template <class T>
void CopyPrefixOf(const BlobArray<T>& source, BlobArray<T>& destination)
{
    // With 5 source and 3 destination elements the first 3 are copied; in the opposite case the
    // last 2 destination elements keep their contents.
    const uint32_t count = Smaller(source.Size(), destination.Size());
    if (count != 0)
        std::memcpy(static_cast<void*>(destination.Data()), source.Data(), sizeof(T) * count);
}

template <class T>
void CopyFlagged(const BlobArray<T>& source, BlobArray<T>& destination, const BlobArray<uint8_t>& flags)
{
    const uint32_t count = Smaller(source.Size(), destination.Size(), flags.Size());
    for (uint32_t index = 0; index < count; ++index) {
        if (flags[index] != 0)
            destination[index] = source[index];
    }
}

}  // namespace

void ValueSets::CopyFrom(const ValueSet& source, ValueSet& destination)
{
    // Copies slot by slot without looking at descriptors, so it fits sets whose layouts assign
    // slots alike. For layouts that differ, the map copies below pair values up by descriptor.
    CopyPrefixOf(source.positions, destination.positions);
    CopyPrefixOf(source.rotations, destination.rotations);
    CopyPrefixOf(source.scales, destination.scales);
    CopyPrefixOf(source.floats, destination.floats);
    CopyPrefixOf(source.integers, destination.integers);
    CopyPrefixOf(source.bools, destination.bools);
}

void ValueSets::CopyMasked(const ValueSet& source, ValueSet& destination, const ValueSetMask& mask)
{
    // Entries with a clear flag keep the destination's value. The mask has no array for bools, so
    // bools and triggers are not copied here, unlike in CopyFrom.
    CopyFlagged(source.positions, destination.positions, mask.positions);
    CopyFlagged(source.rotations, destination.rotations, mask.rotations);
    CopyFlagged(source.scales, destination.scales, mask.scales);
    CopyFlagged(source.floats, destination.floats, mask.floats);
    CopyFlagged(source.integers, destination.integers, mask.integers);
}

void ValueSets::CopyByDestinationMap(const ValueSetLayout& sourceLayout, const ValueSet& source,
                                     const ValueSetLayout& destinationLayout, ValueSet& destination, const int32_t* map)
{
    for (uint32_t index = 0; index < destinationLayout.descriptors.Size(); ++index) {
        // The map holds one entry per destination descriptor, naming the source descriptor to
        // read, and must be at least that long. A map of {2, -1} fills destination 0 from source 2
        // and leaves destination 1 alone. One source may feed several destinations.
        const int32_t from = map[index];
        if (from >= 0 && static_cast<uint32_t>(from) < sourceLayout.descriptors.Size())
            CopyDescriptor(sourceLayout.descriptors[uint32_t(from)], source, destinationLayout.descriptors[index],
                           destination);
    }
}

void ValueSets::CopyBySourceMap(const ValueSetLayout& sourceLayout, const ValueSet& source,
                                const ValueSetLayout& destinationLayout, ValueSet& destination, const int32_t* map)
{
    for (uint32_t index = 0; index < sourceLayout.descriptors.Size(); ++index) {
        // Here the map is indexed by source descriptor and names the destination. If two sources
        // name the same destination, the later one overwrites the earlier.
        const int32_t to = map[index];
        if (to >= 0 && static_cast<uint32_t>(to) < destinationLayout.descriptors.Size())
            CopyDescriptor(sourceLayout.descriptors[index], source, destinationLayout.descriptors[uint32_t(to)],
                           destination);
    }
}

// ===== Blending =====

namespace {

// The element pointers are taken once: flag stores could alias the arrays' offset fields, so
// the compiler would otherwise reload every pointer per entry.

// positions and scales: value += w * source on x, y, z; sums += w.
void AccumulateVectors(BlobArray<Float3Slot>& values, BlobArray<float>& sums, BlobArray<uint8_t>& touched,
                       const BlobArray<Float3Slot>& source, const BlobArray<uint8_t>& sourceMask, float weight)
{
    const uint32_t count = Smaller(Smaller(values.Size(), sums.Size(), touched.Size()), source.Size(), sourceMask.Size());
    Float3Slot* value = values.Data();
    float* sum = sums.Data();
    uint8_t* seen = touched.Data();
    const Float3Slot* from = source.Data();
    const uint8_t* flags = sourceMask.Data();
    const __m128 w = _mm_set1_ps(weight);
    // This mask is the opposite of the one in KeepW: just the fourth lane is set, so a fresh entry
    // loses its old x, y, z and keeps that lane.
    const __m128 keepW = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    for (uint32_t index = 0; index < count; ++index) {
        if (flags[index] == 0)
            continue;
        const __m128 keep = Load(value[index]);
        // An untouched entry starts from zero and weight 0; its fourth lane stays.
        const bool fresh = seen[index] == 0;
        const __m128 current = fresh ? _mm_and_ps(keep, keepW) : keep;
        // The touched flag decides whether the stored sum and value count at all, so neither has
        // to be reset between mixes; clearing the touched mask is enough. The flag is set only
        // after it has been read into fresh.
        sum[index] = (fresh ? 0.0f : sum[index]) + weight;
        seen[index] = 1;
        Store(value[index], KeepW(_mm_add_ps(current, _mm_mul_ps(w, Load(from[index]))), keep));
    }
}

}  // namespace

void ValueSets::AccumulateWeighted(ValueSet& accumulator, ValueSetWeights& sums, ValueSetMask& touched,
                                   const ValueSet& source, const ValueSetMask& sourceMask, float weight)
{
    // With weights 0.25 and 0.5 and floats 4 and 8, two calls leave the value at 1 + 4 = 5 and the
    // sum at 0.75. Nothing is divided by the sum; FinishWeightedSum fills the missing 0.25 from
    // the defaults.
    AccumulateVectors(accumulator.positions, sums.positions, touched.positions, source.positions, sourceMask.positions,
                      weight);
    AccumulateVectors(accumulator.scales, sums.scales, touched.scales, source.scales, sourceMask.scales, weight);

    const __m128 w = _mm_set1_ps(weight);
    {
        const uint32_t count = Smaller(Smaller(accumulator.rotations.Size(), sums.rotations.Size(),
                                               touched.rotations.Size()),
                                       source.rotations.Size(), sourceMask.rotations.Size());
        Float4Slot* value = accumulator.rotations.Data();
        float* sum = sums.rotations.Data();
        uint8_t* seen = touched.rotations.Data();
        const Float4Slot* from = source.rotations.Data();
        const uint8_t* flags = sourceMask.rotations.Data();
        uint32_t index = 0;
        // Handles groups of four while all their flags are set. At the first group with a clear
        // flag the loop ends for good, and the single-entry loop below takes over from that index
        // with the same arithmetic.
        for (; index + 4 <= count; index += 4) {
            if (!AllFour(flags, index))
                break;
            __m128 current[4];
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const bool fresh = seen[index + lane] == 0;
                // A fresh rotation starts from all zeros, w included. Starting from the stored
                // quaternion, such as the identity that Create writes, would add a rotation no
                // source asked for. Fresh and touched entries may mix within one group.
                current[lane] = fresh ? _mm_setzero_ps() : Load(value[index + lane]);
                sum[index + lane] = (fresh ? 0.0f : sum[index + lane]) + weight;
            }
            std::memset(seen + index, 1, 4);
            const QuaternionQuad sums4 = QuaternionQuad::Load(current[0], current[1], current[2], current[3]);
            // q and -q are the same rotation, so each weighted term is flipped to the side of the
            // running sum before it is added. Otherwise 0.5 * (0, 0, 0, 1) plus 0.5 * (0, 0, 0,
            // -1) would cancel to zero instead of giving the identity. The sum stays unnormalised
            // until FinishWeightedSum.
            const QuaternionQuad terms =
                QuaternionQuad::Load(_mm_mul_ps(w, Load(from[index])), _mm_mul_ps(w, Load(from[index + 1])),
                                     _mm_mul_ps(w, Load(from[index + 2])), _mm_mul_ps(w, Load(from[index + 3])))
                    .AlignedTo(sums4);
            QuaternionQuad{_mm_add_ps(sums4.x, terms.x), _mm_add_ps(sums4.y, terms.y), _mm_add_ps(sums4.z, terms.z),
                           _mm_add_ps(sums4.w, terms.w)}
                .Store(value + index);
        }
        for (; index < count; ++index) {
            if (flags[index] == 0)
                continue;
            const bool fresh = seen[index] == 0;
            const __m128 current = fresh ? _mm_setzero_ps() : Load(value[index]);
            sum[index] = (fresh ? 0.0f : sum[index]) + weight;
            seen[index] = 1;
            Store(value[index], _mm_add_ps(current, Aligned(_mm_mul_ps(w, Load(from[index])), current)));
        }
    }
    {
        const uint32_t count = Smaller(Smaller(accumulator.floats.Size(), sums.floats.Size(), touched.floats.Size()),
                                       source.floats.Size(), sourceMask.floats.Size());
        float* value = accumulator.floats.Data();
        float* sum = sums.floats.Data();
        uint8_t* seen = touched.floats.Data();
        const float* from = source.floats.Data();
        const uint8_t* flags = sourceMask.floats.Data();
        const __m128 w4 = _mm_set1_ps(weight);
        uint32_t index = 0;
        for (; index + 4 <= count && AllFour(flags, index); index += 4) {
            // Lanes whose touched byte is 0 are set here, and the and-not clears the old sum and
            // value in just those lanes. This is the four-lane form of the fresh test in the loop
            // below, and it must run before the bytes are set to 1.
            const __m128 fresh = ZeroBytes(seen, index);
            const __m128 oldSum = _mm_andnot_ps(fresh, _mm_loadu_ps(sum + index));
            const __m128 oldValue = _mm_andnot_ps(fresh, _mm_loadu_ps(value + index));
            _mm_storeu_ps(sum + index, _mm_add_ps(oldSum, w4));
            _mm_storeu_ps(value + index, _mm_add_ps(oldValue, _mm_mul_ps(w4, _mm_loadu_ps(from + index))));
            std::memset(seen + index, 1, 4);
        }
        for (; index < count; ++index) {
            if (flags[index] == 0)
                continue;
            const bool fresh = seen[index] == 0;
            sum[index] = (fresh ? 0.0f : sum[index]) + weight;
            value[index] = (fresh ? 0.0f : value[index]) + weight * from[index];
            seen[index] = 1;
        }
    }
    {
        const uint32_t count = Smaller(Smaller(accumulator.integers.Size(), sums.integers.Size(),
                                               touched.integers.Size()),
                                       source.integers.Size(), sourceMask.integers.Size());
        int32_t* value = accumulator.integers.Data();
        float* sum = sums.integers.Data();
        uint8_t* seen = touched.integers.Data();
        const int32_t* from = source.integers.Data();
        const uint8_t* flags = sourceMask.integers.Data();
        for (uint32_t index = 0; index < count; ++index) {
            if (flags[index] == 0)
                continue;
            // Integers are not mixed: the source with the largest weight supplies the value, and
            // the sums array holds that largest weight instead of a total. The first touch resets
            // both, so an entry stays 0 until some weight exceeds IntegerInitialWeight.
            if (seen[index] == 0) {
                sum[index] = IntegerInitialWeight;
                value[index] = 0;
                seen[index] = 1;
            }
            // The comparison is strict, so on equal weights the earlier source keeps the entry and
            // the order of calls matters.
            if (weight > sum[index]) {
                sum[index] = weight;
                value[index] = from[index];
            }
        }
    }
}

void ValueSets::FinishWeightedSum(ValueSet& accumulator, const ValueSetMask& mask, const ValueSetWeights& sums,
                                  const ValueSet* defaults)
{
    // The defaults fill whatever weight the sources left open. Running this twice on one
    // accumulation would add them twice, because the sums are not updated. Without defaults only
    // the rotations are finished.
    if (defaults != nullptr) {
        const auto finishVectors = [](BlobArray<Float3Slot>& values, const BlobArray<uint8_t>& flags,
                                      const BlobArray<float>& weights, const BlobArray<Float3Slot>& fallback) {
            const uint32_t count = Smaller(Smaller(values.Size(), flags.Size(), weights.Size()), fallback.Size());
            for (uint32_t index = 0; index < count; ++index) {
                // A total weight of 1 or more leaves no share for the default, and 1 - weight
                // would turn zero or negative. At a total of 0.75 the default is added with weight
                // 0.25.
                if (flags[index] == 0 || weights[index] >= 1.0f)
                    continue;
                const __m128 keep = Load(values[index]);
                const __m128 rest = _mm_mul_ps(_mm_set1_ps(1.0f - weights[index]), Load(fallback[index]));
                Store(values[index], KeepW(_mm_add_ps(keep, rest), keep));
            }
        };
        finishVectors(accumulator.positions, mask.positions, sums.positions, defaults->positions);
        finishVectors(accumulator.scales, mask.scales, sums.scales, defaults->scales);
        const uint32_t rotations = Smaller(Smaller(accumulator.rotations.Size(), mask.rotations.Size(),
                                                   sums.rotations.Size()),
                                           defaults->rotations.Size());
        for (uint32_t index = 0; index < rotations; ++index) {
            if (mask.rotations[index] == 0 || sums.rotations[index] >= 1.0f)
                continue;
            const __m128 current = Load(accumulator.rotations[index]);
            const __m128 rest =
                _mm_mul_ps(_mm_set1_ps(1.0f - sums.rotations[index]), Load(defaults->rotations[index]));
            // The default's share is flipped to the same side as the sum, as for the sources. It
            // is added before the normalisation below, so that it counts in proportion to its
            // weight.
            Store(accumulator.rotations[index], _mm_add_ps(current, Aligned(rest, current)));
        }
        const uint32_t floats = Smaller(Smaller(accumulator.floats.Size(), mask.floats.Size(), sums.floats.Size()),
                                        defaults->floats.Size());
        for (uint32_t index = 0; index < floats; ++index) {
            if (mask.floats[index] != 0 && sums.floats[index] < 1.0f)
                accumulator.floats[index] += (1.0f - sums.floats[index]) * defaults->floats[index];
        }
    }
    // This runs with or without defaults, since the weighted sums are not of unit length. It comes
    // last because anything added afterwards would spoil the length again. Integers need no
    // finishing step: they already hold the winning source's value.
    const uint32_t rotations = Smaller(accumulator.rotations.Size(), mask.rotations.Size());
    for (uint32_t index = 0; index < rotations; ++index) {
        if (mask.rotations[index] != 0)
            accumulator.rotations[index] = NormalizeQuaternion(accumulator.rotations[index]);
    }
}

namespace {

void BlendVectors(const BlobArray<Float3Slot>& base, const BlobArray<Float3Slot>& layer,
                  const BlobArray<uint8_t>& layerMask, float weight, bool additive, BlobArray<Float3Slot>& output,
                  BlobArray<uint8_t>& untouched)
{
    const uint32_t count = Smaller(Smaller(layer.Size(), layerMask.Size(), output.Size()), untouched.Size());
    const uint32_t baseCount = base.Size();
    const Float3Slot* from = base.Data();
    const Float3Slot* layered = layer.Data();
    const uint8_t* flags = layerMask.Data();
    Float3Slot* out = output.Data();
    uint8_t* fresh = untouched.Data();
    const __m128 w = _mm_set1_ps(weight);
    for (uint32_t index = 0; index < count; ++index) {
        if (flags[index] == 0)
            continue;
        const __m128 keep = Load(out[index]);
        // A nonzero untouched flag means no layer has written the entry yet, so the blend starts
        // from the base; after that it starts from the output, which stacks the layers. Base 10
        // with a layer of 20 at 0.5 gives 15, and a next layer of 35 at 0.2 gives 15 + 20 * 0.2 =
        // 19. Entries past the end of the base start from the output.
        const __m128 r = fresh[index] != 0 && index < baseCount ? Load(from[index]) : keep;
        const __m128 l = Load(layered[index]);
        __m128 result;
        if (additive)
            result = _mm_add_ps(r, _mm_mul_ps(w, l));
        else if (weight < 1.0f)
            result = _mm_add_ps(r, _mm_mul_ps(_mm_sub_ps(l, r), w));
        else
            result = l;
        Store(out[index], KeepW(result, keep));
        // Cleared only after the result is stored, so the next layer builds on this one. Entries
        // the layer's mask skips keep their flag, and a later layer still starts them from the
        // base.
        fresh[index] = 0;
    }
}

}  // namespace

void ValueSets::BlendLayer(const ValueSet& base, const ValueSet& layer, const ValueSetMask& layerMask, float weight,
                           bool additive, ValueSet& output, ValueSetMask& untouched)
{
    BlendVectors(base.positions, layer.positions, layerMask.positions, weight, additive, output.positions,
                 untouched.positions);
    BlendVectors(base.scales, layer.scales, layerMask.scales, weight, additive, output.scales, untouched.scales);

    {
        const uint32_t count = Smaller(Smaller(layer.rotations.Size(), layerMask.rotations.Size(),
                                               output.rotations.Size()),
                                       untouched.rotations.Size());
        const uint32_t baseCount = base.rotations.Size();
        const Float4Slot* from = base.rotations.Data();
        const Float4Slot* layered = layer.rotations.Data();
        const uint8_t* flags = layerMask.rotations.Data();
        Float4Slot* out = output.rotations.Data();
        uint8_t* fresh = untouched.rotations.Data();
        const __m128 w = _mm_set1_ps(weight);
        uint32_t index = 0;
        // The four-lane path covers only the partial override blend; additive layers and full
        // weight go through the single-entry loop from index 0.
        if (!additive && weight < 1.0f) {
            // The group must also lie within the base, since a lane may read from there. Entries
            // past the base's end are left to the loop below, which checks each index.
            for (; index + 4 <= count && index + 4 <= baseCount; index += 4) {
                if (!AllFour(flags, index))
                    break;
                __m128 r[4];
                for (uint32_t lane = 0; lane < 4; ++lane)
                    r[lane] = Load(fresh[index + lane] != 0 ? from[index + lane] : out[index + lane]);
                const QuaternionQuad reference = QuaternionQuad::Load(r[0], r[1], r[2], r[3]);
                // Flipping the layer's rotation to the reference's side makes the interpolation
                // take the shorter way round.
                const QuaternionQuad toward =
                    QuaternionQuad::Load(Load(layered[index]), Load(layered[index + 1]), Load(layered[index + 2]),
                                         Load(layered[index + 3]))
                        .AlignedTo(reference);
                // Interpolating straight between unit quaternions shortens them: halfway between
                // the identity and a 90 degree turn the length is about 0.92. Normalising brings
                // it back to unit length.
                QuaternionQuad::Lerp(reference, toward, w).Normalised().Store(out + index);
                std::memset(fresh + index, 0, 4);
            }
        }
        for (; index < count; ++index) {
            if (flags[index] == 0)
                continue;
            // Taken by value, because out[index] is overwritten below while r is still part of the
            // blend.
            const Float4Slot r = fresh[index] != 0 && index < baseCount ? from[index] : out[index];
            if (additive) {
                // The layer's rotation is applied on the right of r. This matches
                // SubtractReference, which forms conjugate(reference) * value, so that reference *
                // difference gives the value back.
                out[index] = Multiply(r, ScaleRotation(layered[index], weight));
            } else if (weight < 1.0f) {
                const __m128 reference = Load(r);
                const __m128 toward = _mm_sub_ps(Aligned(Load(layered[index]), reference), reference);
                Store(out[index], Normalised(_mm_add_ps(reference, _mm_mul_ps(toward, w))));
            } else {
                out[index] = layered[index];
            }
            fresh[index] = 0;
        }
    }
    {
        const uint32_t count =
            Smaller(Smaller(layer.floats.Size(), layerMask.floats.Size(), output.floats.Size()), untouched.floats.Size());
        const uint32_t baseCount = base.floats.Size();
        const float* from = base.floats.Data();
        const float* layered = layer.floats.Data();
        const uint8_t* flags = layerMask.floats.Data();
        float* out = output.floats.Data();
        uint8_t* fresh = untouched.floats.Data();
        uint32_t index = 0;
        if (!additive && weight < 1.0f) {
            const __m128 w = _mm_set1_ps(weight);
            for (; index + 4 <= count && index + 4 <= baseCount && AllFour(flags, index); index += 4) {
                // The base where the entry is untouched, else the output.
                const __m128 fromOutput = ZeroBytes(fresh, index);
                const __m128 r = _mm_or_ps(_mm_and_ps(fromOutput, _mm_loadu_ps(out + index)),
                                           _mm_andnot_ps(fromOutput, _mm_loadu_ps(from + index)));
                _mm_storeu_ps(out + index, _mm_add_ps(r, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(layered + index), r), w)));
                std::memset(fresh + index, 0, 4);
            }
        }
        for (; index < count; ++index) {
            if (flags[index] == 0)
                continue;
            const float r = fresh[index] != 0 && index < baseCount ? from[index] : out[index];
            const float l = layered[index];
            // For r = 10, l = 20 and weight 0.25 an additive layer gives 15, an override layer
            // gives 12.5, and an override at weight 1 gives exactly 20.
            out[index] = additive ? r + weight * l : weight < 1.0f ? r + (l - r) * weight : l;
            fresh[index] = 0;
        }
    }
    {
        const uint32_t count = Smaller(Smaller(layer.integers.Size(), layerMask.integers.Size(),
                                               output.integers.Size()),
                                       untouched.integers.Size());
        const uint32_t baseCount = base.integers.Size();
        const int32_t* from = base.integers.Data();
        const int32_t* layered = layer.integers.Data();
        const uint8_t* flags = layerMask.integers.Data();
        int32_t* out = output.integers.Data();
        uint8_t* fresh = untouched.integers.Data();
        for (uint32_t index = 0; index < count; ++index) {
            if (flags[index] == 0)
                continue;
            const int32_t r = fresh[index] != 0 && index < baseCount ? from[index] : out[index];
            // Integers switch instead of mixing, and the additive flag has no effect on them. When
            // the weight is not above the threshold, r is still written: the flag is cleared next,
            // so the output must already hold the base value for later layers.
            out[index] = weight > LayerIntegerThreshold ? layered[index] : r;
            fresh[index] = 0;
        }
    }
}

void ValueSets::SubtractReference(const ValueSet& reference, ValueSet& values, const ValueSetMask& mask)
{
    // Turns values into differences from a reference, the form an additive BlendLayer expects.
    // Scales are subtracted, not divided: 1.5 against 1 leaves 0.5, which the additive blend later
    // adds back times its weight. Integers and bools are not changed.
    const auto subtract = [](const BlobArray<Float3Slot>& from, BlobArray<Float3Slot>& to, const BlobArray<uint8_t>& flags) {
        const uint32_t count = Smaller(from.Size(), to.Size(), flags.Size());
        for (uint32_t index = 0; index < count; ++index) {
            if (flags[index] == 0)
                continue;
            const __m128 keep = Load(to[index]);
            Store(to[index], KeepW(_mm_sub_ps(keep, Load(from[index])), keep));
        }
    };
    subtract(reference.positions, values.positions, mask.positions);
    subtract(reference.scales, values.scales, mask.scales);
    const uint32_t rotations = Smaller(reference.rotations.Size(), values.rotations.Size(), mask.rotations.Size());
    for (uint32_t index = 0; index < rotations; ++index) {
        // For a unit quaternion the conjugate is the inverse, so the product is the turn that
        // leads from the reference to the value. If both are equal, the result is the identity.
        if (mask.rotations[index] != 0)
            values.rotations[index] =
                NormalizeQuaternion(Multiply(Conjugate(reference.rotations[index]), values.rotations[index]));
    }
    const uint32_t floats = Smaller(reference.floats.Size(), values.floats.Size(), mask.floats.Size());
    for (uint32_t index = 0; index < floats; ++index) {
        if (mask.floats[index] != 0)
            values.floats[index] -= reference.floats[index];
    }
}

void ValueSets::AddScaledDifference(const ValueSet& a, const ValueSet& b, ValueSet& target, float weight,
                                    const ValueSetMask& mask)
{
    const __m128 w = _mm_set1_ps(weight);
    const auto addVectors = [w](const BlobArray<Float3Slot>& from, const BlobArray<Float3Slot>& minus,
                                BlobArray<Float3Slot>& to, const BlobArray<uint8_t>& flags) {
        const uint32_t count = Smaller(Smaller(from.Size(), minus.Size(), to.Size()), flags.Size());
        for (uint32_t index = 0; index < count; ++index) {
            if (flags[index] == 0)
                continue;
            // The target's own fourth lane is put back after the sum, so what a or b holds there
            // doesn't reach it.
            const __m128 keep = Load(to[index]);
            const __m128 difference = _mm_sub_ps(Load(from[index]), Load(minus[index]));
            Store(to[index], KeepW(_mm_add_ps(keep, _mm_mul_ps(difference, w)), keep));
        }
    };
    addVectors(a.positions, b.positions, target.positions, mask.positions);
    addVectors(a.scales, b.scales, target.scales, mask.scales);
    const uint32_t rotations =
        Smaller(Smaller(a.rotations.Size(), b.rotations.Size(), target.rotations.Size()), mask.rotations.Size());
    for (uint32_t index = 0; index < rotations; ++index) {
        if (mask.rotations[index] == 0)
            continue;
        // The turn from b to a, the rotation counterpart of a - b. Swapping the operands or the
        // conjugate would reverse it or express it in another frame.
        const Float4Slot difference = Multiply(Conjugate(b.rotations[index]), a.rotations[index]);
        // The scaled difference goes on the right of the target, in the same order as the additive
        // blend. Normalising afterwards keeps rounding errors from building up when a target
        // receives many differences.
        target.rotations[index] =
            NormalizeQuaternion(Multiply(target.rotations[index], ScaleRotation(difference, weight)));
    }
    const uint32_t floats = Smaller(Smaller(a.floats.Size(), b.floats.Size(), target.floats.Size()), mask.floats.Size());
    for (uint32_t index = 0; index < floats; ++index) {
        // With a = 7, b = 5, weight 0.5 and a target of 10 the result is 10 + 2 * 0.5 = 11.
        if (mask.floats[index] != 0)
            target.floats[index] += (a.floats[index] - b.floats[index]) * weight;
    }
}

void DampedFloat::Update(float target, float deltaTime)
{
    if (dampTime > Threshold) {
        // The absolute value makes a negative deltaTime move the value toward the target as well,
        // not away from it.
        const float step = std::fabs(deltaTime);
        // The fraction step / (step + dampTime) stays below 1 for a positive dampTime, so even a
        // long step doesn't pass the target. With step 0.1 and dampTime 0.3 it is 0.25, and a
        // value of 0 heading for 8 moves to 2. A step of 0 leaves the value where it is.
        value += (target - value) * step / (step + dampTime);
    } else {
        // A dampTime at or below Threshold means no smoothing, and the value jumps to the target
        // whatever deltaTime is.
        value = target;
    }
}
