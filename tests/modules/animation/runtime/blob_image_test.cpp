/*
 * Checks how records are laid out as one movable run of bytes. The first tests drive a writer by
 * hand, appending space, writing words and offsets and closing blocks, then look at raw positions
 * in the image buffer. The next ones send small records through WriteBlobImage with sharing on or
 * off and compare sizes and offsets worked out by hand. The last ones measure the rig records and
 * copy a whole rig into a separate allocator, where its pointers must stay inside the new piece
 * and its stream must equal the source's.
 */
#include "modules/animation/runtime/blob_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "modules/animation/runtime/rig_definition.h"
#include "serialize/blob/blob_allocation.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobTest::BumpAllocator;

std::vector<uint8_t> Bytes(const BlobImageBuffer& image, uint32_t from, uint32_t count)
{
    // The range is copied through raw pointers, so from + count must not pass the image's size.
    return std::vector<uint8_t>(image.Data() + from, image.Data() + from + count);
}

int32_t WordAt(const BlobImageBuffer& image, uint32_t position)
{
    // Copying with memcpy lets position be any byte, not just a multiple of 4. The word is read in
    // the byte order of the machine running the test, so this suits images written without
    // swapping.
    int32_t word = 0;
    std::memcpy(&word, image.Data() + position, 4);
    return word;
}

// Two arrays and a record by pointer: the shapes deduplication meets.
struct Pair {
    // A narrow array field takes 8 bytes, a count and then a 32-bit offset. The offsets of first
    // and second therefore sit at 4 and 12, and the record takes 16. With 64-bit offsets a field
    // takes 12 bytes and the record 24.
    BlobArray<uint32_t> first;
    BlobArray<uint32_t> second;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, "first", first, "the first words");
        BlobFields::Array(visitor, "second", second, "the second words");
    }
};

Pair* NewPair(BumpAllocator& allocator, std::initializer_list<uint32_t> a, std::initializer_list<uint32_t> b)
{
    Pair* pair = new (allocator.Allocate(sizeof(Pair), 4)) Pair();
    // The two lists are filled by separate calls, so equal lists match by their content and not by
    // being one array in the source.
    RigFixture::Words(pair->first, allocator, a);
    RigFixture::Words(pair->second, allocator, b);
    return pair;
}

TEST(BlobWriterTest, AppendAlignsAndZeroesThePadding)
{
    BlobImageBuffer image(Label68);
    BlobWriter writer(image, 0, NativeImagePlatform);
    writer.Append(20, nullptr, 4);
    for (uint32_t word = 0; word < 5; ++word)
        writer.WriteWord(0xFFFFFFFFu);
    // The cursor stands at 20 after the five words. Alignment 16 moves the new block to 32, and
    // its 12 bytes end at 44, which leaves 20 to 32 as the padding checked below.
    writer.Append(12, nullptr, 16);
    EXPECT_EQ(writer.CursorPosition(), 32u);
    EXPECT_EQ(image.Size(), 44u);
    EXPECT_EQ(Bytes(image, 20, 12), std::vector<uint8_t>(12, 0));
    // The buffer's base is aligned as well; without that, a position that is a multiple of 16
    // would not be an aligned address.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.Data()) % 16, 0u);
}

TEST(BlobWriterTest, OffsetFieldsInEveryTargetLayout)
{
    struct Case {
        int32_t platform;
        uint32_t options;
        // The length of this list also sets how many bytes are compared: 4 for a 32-bit offset, 8
        // for a 64-bit one.
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {NativeImagePlatform, 0, {0x20, 0, 0, 0}},
        {NativeImagePlatform, BlobWriter::SwapBytesOption, {0, 0, 0, 0x20}},
        {19, 0, {0x20, 0, 0, 0, 0, 0, 0, 0}},
        {24, BlobWriter::SwapBytesOption, {0, 0, 0, 0, 0, 0, 0, 0x20}},
        {25, 0, {0x20, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.platform);
        BlobImageBuffer image(Label68);
        BlobWriter writer(image, test.options, test.platform);
        writer.Append(32, nullptr, 16);
        // The value 0x20 fills a single byte, so its place shows both width and byte order: first
        // when unswapped, at byte 3 in a swapped narrow field and at byte 7 in a swapped wide one.
        writer.WriteOffsetValue(0, 0x20, 0);
        EXPECT_EQ(Bytes(image, 0, uint32_t(test.bytes.size())), test.bytes);
    }
    EXPECT_FALSE(BlobWriter::IsWidePointerTarget(18));
    EXPECT_FALSE(BlobWriter::IsWidePointerTarget(NativeImagePlatform));
}

TEST(BlobWriterTest, ANullPointerWritesZeroAndAppendsNothing)
{
    for (const int32_t platform : {NativeImagePlatform, 19}) {
        SCOPED_TRACE(platform);
        BlobImageBuffer image(Label68);
        BlobWriter writer(image, 0, platform);
        writer.Append(16, nullptr, 16);
        // This word moves the pointer field to position 4, so the wide case also covers a 64-bit
        // offset that does not start on a multiple of 8.
        writer.WriteWord(0xAAAAAAAAu);
        const BlobBlockMark mark = writer.BeginBlock(false, 4);
        EXPECT_TRUE(mark.isNull);
        EXPECT_FALSE(writer.PendingBlock());
        // The null pointer's own field is still written: 4 + 4 = 8 for a narrow target, 4 + 8 = 12
        // for a wide one.
        EXPECT_EQ(writer.FrameCursor(), platform == 19 ? 12u : 8u);
        // Closing a null mark must leave the image alone. No block was opened for it, so the size
        // stays at the 16 bytes appended at the start.
        writer.EndBlockDedup(mark, 4);
        EXPECT_EQ(image.Size(), 16u);
        EXPECT_EQ(Bytes(image, 4, 8), std::vector<uint8_t>(8, 0));
    }
}

TEST(BlobWriterTest, DeduplicationSharesByteIdenticalBlocks)
{
    BumpAllocator allocator(1024);
    Pair* same = NewPair(allocator, {1, 2, 3}, {1, 2, 3});

    BlobImageBuffer plain(Label68);
    ASSERT_TRUE(WriteBlobImage(*same, plain, 0, NativeImagePlatform, false));
    // The record (16), then both arrays.
    EXPECT_EQ(plain.Size(), 16u + 12 + 12);

    BlobImageBuffer shared(Label68);
    ASSERT_TRUE(WriteBlobImage(*same, shared, 0, NativeImagePlatform, true));
    EXPECT_EQ(shared.Size(), 16u + 12);
    // The first pointer (at 4) and the second (at 12) both reach the one array at 16.
    EXPECT_EQ(WordAt(shared, 4), 12);
    // An offset counts from its own field, so two pointers to one array hold different values: 4 +
    // 12 = 16 and 12 + 4 = 16.
    EXPECT_EQ(WordAt(shared, 12), 4);
    // The unswapped native image can be read in place as a Pair, with its offsets resolved by the
    // ordinary accessors.
    const auto* copy = reinterpret_cast<const Pair*>(shared.Data());
    EXPECT_EQ(copy->second.Data(), copy->first.Data());

    // A wide image shares the same way; its offsets are 64-bit values.
    BlobImageBuffer wide(Label68);
    ASSERT_TRUE(WriteBlobImage(*same, wide, 0, 19, true));
    // The 24-byte record takes 32 as the root, then the one array.
    EXPECT_EQ(wide.Size(), 32u + 12);

    // Different content is never shared.
    Pair* different = NewPair(allocator, {1, 2, 3}, {1, 2, 4});
    // The arrays differ in their last word alone, so a match on length or on the leading words
    // would wrongly give 28 bytes here instead of 40.
    BlobImageBuffer apart(Label68);
    ASSERT_TRUE(WriteBlobImage(*different, apart, 0, NativeImagePlatform, true));
    EXPECT_EQ(apart.Size(), 16u + 12 + 12);
}

// A pointer whose block would be shared with one lying before the pointer gets a negative
// distance; for wide targets its high word is the sign extension.
struct Chain {
    BlobArray<uint32_t> words;
    OffsetPtr<Pair> pair;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The order of the fields matters: words is visited before pair, so its block is already
        // in the image when pair.first is written and can be reused.
        BlobFields::Array(visitor, "words", words, "the words");
        BlobFields::Record(visitor, "pair", pair);
    }
};

TEST(BlobWriterTest, ABlockSharedBackwardsHasASignExtendedWideOffset)
{
    BumpAllocator allocator(1024);
    Chain* chain = new (allocator.Allocate(sizeof(Chain), 4)) Chain();
    RigFixture::Words(chain->words, allocator, {5u, 6u});
    // The first list repeats chain->words and is the one to be shared; {9} matches no earlier
    // array and keeps a block of its own.
    chain->pair.Set(NewPair(allocator, {5u, 6u}, {9u}));
    BlobImageBuffer image(Label68);
    ASSERT_TRUE(WriteBlobImage(*chain, image, 0, 19, true));
    // Chain: count, 8-byte offset, 8-byte offset = 20 bytes, rounded to 32 for the root.
    // words at 32 (8 bytes), pair at 40 (24 bytes), pair.first shared with words, pair.second.
    uint32_t high = 0;
    // The pair starts at 40 with a 4-byte count, so its 64-bit offset covers 44 to 52: the low
    // word at 44, the high word at 48.
    std::memcpy(&high, image.Data() + 40 + 4 + 4, 4);
    int32_t low = 0;
    std::memcpy(&low, image.Data() + 40 + 4, 4);
    // The distance is 32 - 44 = -12. With a high word of zero, a 64-bit reader would take it for a
    // large positive offset.
    EXPECT_EQ(low, 32 - (40 + 4));
    EXPECT_EQ(high, 0xFFFFFFFFu);
}

TEST(BlobWriterTest, ABlockAtTheImageStartIsNeverShared)
{
    BlobImageBuffer image(Label68);
    BlobWriter writer(image, 0, NativeImagePlatform);
    // The writer is used directly here, without WriteBlobImage, so sharing has to be switched on
    // by hand.
    writer.dedupEnabled = true;
    writer.Append(8, nullptr, 4);
    const BlobBlockMark mark{0, 0, 0, false};
    writer.EndBlockDedup(mark, 4);
    EXPECT_EQ(image.Size(), 8u);
}

TEST(BlobSizeMeasureTest, RigRecordSizes)
{
    struct Case {
        const char* name;
        uint32_t narrow;
        uint32_t pointers;
        uint32_t measured;
    };
    Skeleton skeleton;
    SkeletonPose pose;
    HandDescription hand;
    TrsTransform transform;
    JointAxes axes;
    HumanHandle handle;
    HumanCollider collider;
    HumanoidDescription human;
    RigDefinition rig;
    // The narrow size of 403 is not a multiple of 4, so the measure adds up the fields without
    // rounding the record's end to its alignment.
    const Case cases[] = {
        {"RigDefinition", 112, 12, BlobSizeMeasure::Of(rig, false)},
        {"HumanoidDescription", 403, 6, BlobSizeMeasure::Of(human, false)},
        {"Skeleton", 20, 3, BlobSizeMeasure::Of(skeleton, false)},
        {"SkeletonPose", 8, 1, BlobSizeMeasure::Of(pose, false)},
        {"HandDescription", 60, 0, BlobSizeMeasure::Of(hand, false)},
        {"TrsTransform", 48, 0, BlobSizeMeasure::Of(transform, false)},
        {"JointAxes", 88, 0, BlobSizeMeasure::Of(axes, false)},
        {"HumanHandle", 56, 0, BlobSizeMeasure::Of(handle, false)},
        {"HumanCollider", 80, 0, BlobSizeMeasure::Of(collider, false)},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.measured, test.narrow) << test.name;
    // Wide targets add 4 bytes per pointer (the humanoid's transform keeps the 16-byte slots).
    EXPECT_EQ(BlobSizeMeasure::Of(skeleton, true), 20u + 3 * 4);
    // A pose is a single array field, so it grows from 4 + 4 to 4 + 8 = 12.
    EXPECT_EQ(BlobSizeMeasure::Of(pose, true), 8u + 4);
    EXPECT_EQ(BlobSizeMeasure::Of(human, true), 403u + 6 * 4);
}

// The stream form names every field, so equal streams mean equal records field by field.
std::vector<uint8_t> StreamOf(RigDefinition& rig, BlobAllocator& allocator)
{
    return BlobTest::Write(rig, &allocator);
}

// Whether every pointer of the rig's tree lands inside [begin, end).
bool InsidePiece(const RigDefinition& rig, const void* begin, size_t size)
{
    const auto inside = [&](const void* at) {
        // A null pointer counts as inside, since it refers to nothing outside the piece. The end
        // is exclusive.
        const auto* byte = static_cast<const uint8_t*>(at);
        return at == nullptr || (byte >= static_cast<const uint8_t*>(begin) && byte < static_cast<const uint8_t*>(begin) + size);
    };
    const HumanoidDescription* human = rig.human.Get();
    // The checks run from left to right and stop at the first failure, so a skeleton outside the
    // piece is not followed. The rig must have its skeleton, both poses and the human, because
    // their members are read here.
    return inside(rig.skeleton.Get()) && inside(rig.skeleton->nodes.Data()) && inside(rig.skeleton->nodeIds.Get()) &&
           inside(rig.skeleton->axes.Data()) && inside(rig.defaultPose->transforms.Data()) && inside(human) &&
           inside(human->skeleton->nodes.Data()) && inside(human->firstHand.Get()) && inside(human->handles.Data()) &&
           inside(human->colliders.Data()) && inside(rig.rootToRig.Data()) && inside(rig.rootPose->transforms.Data());
}

TEST(BlobImageTest, ARigCopiedIntoOnePieceEqualsItsSourceAndMovesAgain)
{
    BumpAllocator allocator(64 * 1024);
    RigDefinition* source = RigFixture::Build(allocator);
    const std::vector<uint8_t> expected = StreamOf(*source, allocator);

    // The copy gets an allocator of its own, so a pointer still leading into the source falls
    // outside this buffer and is caught by InsidePiece.
    BumpAllocator target(16 * 1024);
    RigDefinition* copy = CopyBlob(*source, target);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
    EXPECT_TRUE(InsidePiece(*copy, target.buffer.data(), target.buffer.size()));
    EXPECT_EQ(StreamOf(*copy, target), expected);
    EXPECT_TRUE(ValidateRigDefinition(*copy, "the copy"));

    // The image is relocatable: moved again as bytes, every offset stays valid.
    alignas(16) static uint8_t moved[16 * 1024];
    // The count runs from the copy's first byte to the end of the used part, leaving out whatever
    // lies before the copy in the buffer.
    std::memcpy(moved, copy, target.used - (reinterpret_cast<uint8_t*>(copy) - target.buffer.data()));
    // Overwriting the old place makes a pointer that still leads there read 0xCD bytes, so the
    // stream comparison below could not pass by accident.
    std::memset(target.buffer.data(), 0xCD, target.buffer.size());
    auto* again = reinterpret_cast<RigDefinition*>(moved);
    EXPECT_TRUE(InsidePiece(*again, moved, sizeof(moved)));
    EXPECT_EQ(StreamOf(*again, allocator), expected);
}

}  // namespace
