// Fuzz target of the animation runtime blobs read from outside: the rig definition, the blend
// tree and the value set, each read, checked, laid out as flat images and, when the check
// accepts it, used.
//
// Input: byte 0 picks the record (byte % 3: rig definition, blend tree, value set), the context
// ((byte / 3) % 3: native stream read, byte-swapped stream read, read by name against the
// record's own field tree), big-endian data by name when (byte / 9) is odd, and the stored
// version of the by-name root ((byte / 18) % 3: the current one, 1, 2). Bytes 1-8 are two
// floats, the blend parameters; the rest is the stored record.
//
// The target traps when a read went past the input, when a by-name read leaves a frame open,
// when the arena grew beyond a bound set by the input's size, or when an accepted rig copied
// into one piece is no longer accepted. Blend evaluation of an accepted tree must stay inside
// its arrays (the sanitizers watch).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/containers/common_string_set.h"
#include "fuzz/blob_record_read.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/blob_image.h"
#include "modules/animation/runtime/blend_tree.h"
#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/value_set.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "serialize/stored_type_conversion.h"

namespace {

struct Input {
    DynamicArray<uint8_t> bytes{LabelTempThread};
    BlobReadContext context = BlobReadContext::Native;
    bool bigEndian = false;
    int32_t version = 0;
    float x = 0.0f;
    float y = 0.0f;
};

template <class R>
uint32_t Read(R& record, Input& input, BlobAllocator& allocator)
{
    return ReadBlobRecord(record, input.bytes, input.context, input.bigEndian, &allocator, input.version);
}

uint32_t Bound(const Input& input) { return (input.bytes.Size() + 3u) & ~3u; }

// Each stored element takes at least one byte and at most 96 in memory; records behind
// pointers take their own blocks, and the upgrades copy the rig's skeleton once.
void CheckArenaSize(const BlobArena& arena, const Input& input)
{
    if (arena.CapacityBytes() > 16384 + uint64_t(input.bytes.Size()) * 512)
        __builtin_trap();
}

// Both offset widths and byte orders. Deduplication compares each block with every earlier
// position, so it runs on one layout only (wide and swapped, where shared blocks get negative
// 64-bit offsets) to keep the runs fast.
template <class R>
void WriteImages(R& record)
{
    struct Layout {
        int32_t platform;
        uint32_t options;
        bool dedup;
    };
    const Layout layouts[] = {{NativeImagePlatform, 0, false},
                              {NativeImagePlatform, BlobWriter::SwapBytesOption, false},
                              {19, 0, false},
                              {19, BlobWriter::SwapBytesOption, true}};
    for (const Layout& layout : layouts) {
        BlobImageBuffer image(Label68);
        WriteBlobImage(record, image, layout.options, layout.platform, layout.dedup);
    }
}

template <class R>
R* ReadRecord(Input& input, BlobArena& arena)
{
    R* record = new (arena.Allocate(sizeof(R), alignof(R))) R();
    if (Read(*record, input, arena) > Bound(input))
        __builtin_trap();
    CheckArenaSize(arena, input);
    return record;
}

void RunRig(Input& input)
{
    BlobArena arena(4096);
    RigDefinition* rig = ReadRecord<RigDefinition>(input, arena);
    WriteImages(*rig);
    if (!ValidateRigDefinition(*rig, "the fuzzed rig"))
        return;
    BlobArena target;
    RigDefinition* copy = CopyBlob(*rig, target);
    if (copy != nullptr && !ValidateRigDefinition(*copy, "the fuzzed rig's copy"))
        __builtin_trap();
}

void RunBlendTree(Input& input)
{
    BlobArena arena(4096);
    BlendTreeDefinition* tree = ReadRecord<BlendTreeDefinition>(input, arena);
    WriteImages(*tree);
    if (!ValidateBlendTree(*tree, "the fuzzed tree"))
        return;
    // Parameters 0-3 hold x, y, their sum and their difference.
    ValueSetLayout* layout = ValueSetLayouts::CreateSequential(arena, ValueType::Float, 4);
    ValueSet* values = layout != nullptr ? ValueSets::Create(*layout, arena) : nullptr;
    BlendLeafList* leaves = BlendLeafList::Create(tree->NodeCount(), arena);
    BlendScratch* scratch = BlendScratch::Create(tree->NodeCount(), arena);
    if (values == nullptr || leaves == nullptr || scratch == nullptr)
        return;
    for (uint32_t index = 0; index < 4; ++index)
        layout->descriptors[index].id = index;
    values->floats[0] = input.x;
    values->floats[1] = input.y;
    values->floats[2] = input.x + input.y;
    values->floats[3] = input.x - input.y;
    const BlendParameters parameters{layout, values};
    BlendTree::Evaluate(*tree, parameters, *leaves, *scratch, BlendClipTable{});
}

void RunValueSet(Input& input)
{
    BlobArena arena(4096);
    ValueSet* values = ReadRecord<ValueSet>(input, arena);
    WriteImages(*values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    static const bool ready = (CommonStringSet::Create(), StoredTypeConversions::RegisterAll(), true);
    (void)ready;
    if (size < 9 || size > (1u << 20))
        return 0;
    Input input;
    input.context = static_cast<BlobReadContext>((data[0] / 3) % 3);
    input.bigEndian = ((data[0] / 9) & 1) != 0;
    input.version = (data[0] / 18) % 3;
    std::memcpy(&input.x, data + 1, 4);
    std::memcpy(&input.y, data + 5, 4);
    if (!input.bytes.Resize(uint32_t(size - 9)))
        return 0;
    if (size > 9)
        std::memcpy(input.bytes.Data(), data + 9, size - 9);
    switch (data[0] % 3) {
        case 0: RunRig(input); break;
        case 1: RunBlendTree(input); break;
        default: RunValueSet(input); break;
    }
    return 0;
}
