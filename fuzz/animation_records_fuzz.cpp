// Fuzz target of the readers of the animation module's stored records: the curve-record
// arrays of a clip, the clip definition elements with their fixed-capacity arrays, a small
// blob record tree and the packed vectors with their unpack.
//
// Input: the first byte picks the reader (byte % 10: quaternion, vector, float,
// object-reference and packed rotation curve-record arrays, a humanoid pose, a hand pose with
// a humanoid curve index table, curve binding records, a blob tree, packed vectors) and the
// context ((byte / 10) % 3: native stream read, byte-swapped stream read, read by name against
// the record's own field tree, big-endian data under its flag when byte / 30 is odd). The
// remaining bytes are the stored data. Blobs are read into a BlobArena and, a second time,
// into a FixedBufferBlobAllocator of 256 bytes.
//
// No input may read outside the bytes or make the readers allocate beyond what the input's
// size allows: every stored count is checked before anything is allocated. The target traps
// when a read went past the input (beyond the alignment to 4 after it), when a by-name read
// leaves a frame open, when an arena grew beyond a bound set by the input's size, or when a
// blob array keeps a count with a null pointer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/containers/common_string_set.h"
#include "fuzz/animation_records_fuzz_records.h"
#include "fuzz/blob_record_read.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/clips/clip_definition_elements.h"
#include "modules/animation/clips/curve_record_array.h"
#include "modules/animation/clips/curve_records.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "serialize/stored_type_conversion.h"

namespace {

using namespace AnimationRecordsFuzz;

struct Input {
    DynamicArray<uint8_t> bytes{LabelTempThread};
    BlobReadContext context;
    bool bigEndian;
};

template <class R>
uint32_t Read(R& record, Input& input, BlobAllocator* allocator)
{
    return ReadBlobRecord(record, input.bytes, input.context, input.bigEndian, allocator);
}

// The end a read may reach: the input's bytes, and the alignment to 4 that follows a run of
// bytes at their end (it moves the position without reading).
uint32_t Bound(const Input& input) { return (input.bytes.Size() + 3u) & ~3u; }

template <class R>
void ReadPlain(Input& input)
{
    R record{};
    if (Read(record, input, nullptr) > Bound(input))
        __builtin_trap();
}

template <class E>
void CheckArray(const BlobArray<E>& array)
{
    if (array.count != 0 && array.data.IsNull())
        __builtin_trap();
}

void CheckTree(const BlobTree& tree)
{
    CheckArray(tree.pairs);
    CheckArray(tree.descriptors);
    CheckArray(tree.points);
    CheckArray(tree.flags);
    CheckArray(tree.pointed);
    for (const OffsetPtr<ValueDescriptor>& pointer : tree.pointed)
        if (pointer.IsNull())
            __builtin_trap();
    if (!tree.parts.IsNull()) {
        CheckArray(tree.parts->streamed.data);
        CheckArray(tree.parts->dense.samples);
        CheckArray(tree.parts->constant.data);
    }
}

void ReadBlob(Input& input)
{
    {
        BlobArena arena(1024);
        BlobTree* tree = new (arena.Allocate(sizeof(BlobTree), 4)) BlobTree();
        if (Read(*tree, input, &arena) > Bound(input))
            __builtin_trap();
        CheckTree(*tree);
        // Each stored element takes at least one byte; slots at most 16 in memory, a record by
        // pointer its own block besides its pointer.
        if (arena.CapacityBytes() > 1024 + uint64_t(input.bytes.Size()) * 64 + 4096)
            __builtin_trap();
    }
    alignas(16) uint8_t buffer[256];
    FixedBufferBlobAllocator fixed(buffer, sizeof(buffer));
    BlobTree* tree = new (fixed.Allocate(sizeof(BlobTree), 4)) BlobTree();
    if (Read(*tree, input, &fixed) > Bound(input))
        __builtin_trap();
    CheckTree(*tree);
}

void ReadPacked(Input& input)
{
    PackedVectors vectors;
    if (Read(vectors, input, nullptr) > Bound(input))
        __builtin_trap();
    // Unpack only what the input's size could have stored.
    if (vectors.ints.itemCount <= input.bytes.Size() * 8u) {
        std::vector<uint32_t> values(vectors.ints.itemCount);
        UnpackUInt32(vectors.ints, values.data());
    }
    if (vectors.floats.itemCount <= input.bytes.Size() * 8u) {
        std::vector<float> values(vectors.floats.itemCount);
        UnpackFloats(vectors.floats, values.data(), 1, 4, 0, -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    static const bool ready = (CommonStringSet::Create(), StoredTypeConversions::RegisterAll(), true);
    (void)ready;
    if (size < 1 || size > (1u << 20))
        return 0;
    Input input;
    input.context = static_cast<BlobReadContext>((data[0] / 10) % 3);
    input.bigEndian = ((data[0] / 30) & 1) != 0;
    if (!input.bytes.Resize(uint32_t(size - 1)))
        return 0;
    if (size > 1)
        std::memcpy(input.bytes.Data(), data + 1, size - 1);
    switch (data[0] % 10) {
        case 0: ReadPlain<RecordArray<QuaternionCurveRecord>>(input); break;
        case 1: ReadPlain<RecordArray<Vector3CurveRecord>>(input); break;
        case 2: ReadPlain<RecordArray<FloatCurveRecord>>(input); break;
        case 3: ReadPlain<RecordArray<ObjectRefCurveRecord>>(input); break;
        case 4: ReadPlain<RecordArray<PackedRotationCurveRecord>>(input); break;
        case 5: ReadPlain<HumanoidPose>(input); break;
        case 6: ReadPlain<HandAndTable>(input); break;
        case 7: ReadPlain<Bindings>(input); break;
        case 8: ReadBlob(input); break;
        default: ReadPacked(input); break;
    }
    return 0;
}
