/*
 * Runs small blob records through the write, read, by-name, field-tree and remap passes and checks
 * the bytes and pointers that come out. Most tests place a root tree in a bump allocator, let Fill
 * hang arrays and leaves from it, write it to bytes and read those into a second root of the same
 * allocator. Writing the second root again compares whole trees at once. The remaining tests cover
 * refused storage, offsets out of range and arrays of fixed length.
 */
#include "serialize/blob/blob_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "serialize/blob/blob_allocation.h"
#include "serialize/remap_transfer.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobTest::BumpAllocator;
using BlobTest::Leaf;
using BlobTest::Tree;

class BlobFieldsTest : public RecordTransferTest {};

// Copies the word out, so the offset need not be aligned. There is no bounds check: the callers
// assert the size of the bytes first.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// An offset pointer holds the distance from its own address, so the root is placed in the same
// buffer as the pieces it will point to.
Tree* NewTree(BlobAllocator& allocator) { return new (allocator.Allocate(sizeof(Tree), 4)) Tree(); }

TEST_F(BlobFieldsTest, EmptyArraysAndNullRecordsWriteTheirDefaults)
{
    BumpAllocator allocator(1024);
    Tree* empty = NewTree(allocator);
    const std::vector<uint8_t> bytes = BlobTest::Write(*empty, &allocator);
    // Three counts, the default leaf (id, weight), the leaves' count.
    ASSERT_EQ(bytes.size(), 4u + 4 + 4 + 8 + 4);
    // Offset 12 is just past the three zero counts, and 7 is the default id of a leaf.
    EXPECT_EQ(WordAt(bytes, 12), 7u);
    // Writing filled in the missing leaf.
    ASSERT_FALSE(empty->leaf.IsNull());

    Tree* read = NewTree(allocator);
    // Read answers true on failure, so false is the good outcome here.
    EXPECT_FALSE(BlobTest::Read(*read, bytes, false, &allocator));
    EXPECT_EQ(read->words.count, 0u);
    EXPECT_TRUE(read->words.data.IsNull());
    EXPECT_TRUE(read->flags.data.IsNull());
    // The stream has no mark for a null record, so the reader always gets a leaf, here with the
    // default values.
    ASSERT_FALSE(read->leaf.IsNull());
    EXPECT_EQ(read->leaf->id, 7u);
    EXPECT_EQ(read->leaf->weight, 0.5f);

    // Without storage the write still writes the default.
    Tree stack;
    EXPECT_EQ(BlobTest::Write(stack, nullptr), bytes);
    // With a null allocator there is nowhere to put a leaf, so the pointer stays null although the
    // bytes are the same.
    EXPECT_TRUE(stack.leaf.IsNull());
}

TEST_F(BlobFieldsTest, SlotsAndBytesTakeTheirStreamSizes)
{
    BumpAllocator allocator(4096);
    Tree* tree = NewTree(allocator);
    BlobTest::Fill(*tree, allocator);
    const std::vector<uint8_t> bytes = BlobTest::Write(*tree, &allocator);
    // words 4 + 12, points 4 + 24, flags 4 + 5 + 3 pad, leaf 8, leaves 4 + 16.
    ASSERT_EQ(bytes.size(), 16u + 28 + 12 + 8 + 20);
    // The words take bytes 0 to 15, so the count of the points is at 16; their 28 bytes put the
    // count of the flags at 44.
    EXPECT_EQ(WordAt(bytes, 16), 2u);
    EXPECT_EQ(WordAt(bytes, 44), 5u);
    // The five flags fill bytes 48 to 52, which leaves 53 to 55 as zero padding up to the next
    // word.
    EXPECT_EQ(bytes[48 + 5], 0);
    EXPECT_EQ(bytes[48 + 7], 0);

    Tree* read = NewTree(allocator);
    ASSERT_FALSE(BlobTest::Read(*read, bytes, false, &allocator));
    ASSERT_EQ(read->points.count, 2u);
    EXPECT_EQ(read->points[1].y, 5.5f);
    // Two points take 24 bytes, three floats each, so w is not in the stream and must come out as
    // zero.
    EXPECT_EQ(read->points[0].w, 0.0f);
    // The root is only aligned to 4, so the 16-byte alignment has to come from the request for the
    // points.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read->points.Data()) % 16, 0u);
    EXPECT_EQ(read->flags[4], 13);
    EXPECT_EQ(read->leaves[1]->id, 101u);
    // Covers the elements not checked one by one above.
    EXPECT_EQ(BlobTest::Write(*read, &allocator), bytes);
}

TEST_F(BlobFieldsTest, TheFieldTreeDescribesEveryKind)
{
    BumpAllocator allocator(1024);
    Tree* tree = NewTree(allocator);
    FieldTree stored(LabelTempThread);
    RecordTransfers::BuildTree(*tree, stored);
    const std::vector<std::string> lines = TransferTestSupport::TreeLines(stored);
    // Compares whole lines, so a changed path, type, size or meta value makes a lookup fail.
    auto has = [&](const std::string& line) {
        for (const std::string& entry : lines)
            if (entry == line)
                return true;
        return false;
    };
    EXPECT_TRUE(has("root.words vector -1"));
    EXPECT_TRUE(has("root.words.array array -1 array"));
    EXPECT_TRUE(has("root.words.array.data uint32 4"));
    EXPECT_TRUE(has("root.points.array.data float3 12 meta 0x200000"));
    EXPECT_TRUE(has("root.flags vector -1 meta 0x8000"));
    // The size is that of the leaf's id and weight in the stream, which is why the pointer and its
    // data both show 8.
    EXPECT_TRUE(has("root.leaf OffsetPtr 8"));
    EXPECT_TRUE(has("root.leaf.data Leaf 8"));
    EXPECT_TRUE(has("root.leaves.array.data OffsetPtr 8"));
    EXPECT_TRUE(has("root.leaves.array.data.data Leaf 8"));
}

TEST_F(BlobFieldsTest, ReadsByNameFindConvertOrKeep)
{
    BumpAllocator allocator(8192);
    Tree* source = NewTree(allocator);
    BlobTest::Fill(*source, allocator);
    RecordTransfers::Stored stored;
    RecordTransfers::BuildTree(*source, stored.tree);
    stored.bytes = BlobTest::Write(*source, &allocator);

    // Both rounds share one tree; the big-endian round reads swapped bytes with the swap flag set.
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big);
        Tree* read = NewTree(allocator);
        EXPECT_FALSE(BlobTest::ReadByName(*read, stored.tree, big ? stored.BigEndian() : stored.bytes, &allocator, big));
        // The write uses the native order in both rounds, so one expected result serves for both.
        EXPECT_EQ(BlobTest::Write(*read, &allocator), stored.bytes);
    }

    // The words stored as signed integers convert element by element; the absent flags keep
    // their count and pointer.
    stored.Retype("words.array.data", "int32");
    stored.Rename("flags", "olderFlags");
    Tree* converted = NewTree(allocator);
    // Two bytes are allocated before the read. The source has five flags, so a count of 2
    // afterwards shows that the field was left alone.
    uint8_t* kept = static_cast<uint8_t*>(OffsetPtrArray::AllocateBytes(RefOf(converted->flags, &allocator), 2));
    EXPECT_FALSE(BlobTest::ReadByName(*converted, stored.tree, stored.bytes, &allocator));
    ASSERT_EQ(converted->words.count, 3u);
    // The value is 0x01020304 * 3 = 0x0306090C, which is below 2^31 and so is the same number
    // signed and unsigned.
    EXPECT_EQ(converted->words[2], source->words[2]);
    EXPECT_EQ(converted->flags.count, 2u);
    EXPECT_EQ(converted->flags.Data(), kept);
}

TEST_F(BlobFieldsTest, RefusedStorageLeavesAnEmptyArrayAndFailsTheRead)
{
    BumpAllocator allocator(4096);
    Tree* source = NewTree(allocator);
    BlobTest::Fill(*source, allocator);
    const std::vector<uint8_t> bytes = BlobTest::Write(*source, &allocator);

    // Room for the root record only: the words cannot be had.
    alignas(16) uint8_t small[sizeof(Tree) + 8];
    // After the root 8 bytes are left, while the three words need 12, so their request gets null.
    struct Fixed final : BlobAllocator {
        uint8_t* at;
        uint8_t* end;
        void* Allocate(size_t size, size_t) override
        {
            if (size > size_t(end - at))
                return nullptr;
            void* piece = at;
            at += size;
            return piece;
        }
        void Deallocate(void*) override {}
    } fixed;
    fixed.at = small;
    fixed.end = small + sizeof(small);
    Tree* read = new (fixed.Allocate(sizeof(Tree), 4)) Tree();
    EXPECT_TRUE(BlobTest::Read(*read, bytes, false, &fixed));
    // Count and pointer are reset together, so a failed array does not claim elements it has no
    // storage for.
    EXPECT_EQ(read->words.count, 0u);
    EXPECT_TRUE(read->words.data.IsNull());

    // A count that cannot fit in the bytes that remain: reported before anything is taken.
    std::vector<uint8_t> huge = bytes;
    // This many 4-byte words make 2^32 bytes, which wraps to 0 in 32-bit arithmetic; a size check
    // done in 32 bits would let it pass.
    const uint32_t count = 0x40000000u;
    std::memcpy(huge.data(), &count, 4);
    const size_t before = allocator.used;
    Tree* cut = NewTree(allocator);
    // Taken after the root is placed, so the comparison below sees just what the read itself
    // allocates.
    const size_t afterRoot = allocator.used;
    EXPECT_TRUE(BlobTest::Read(*cut, huge, false, &allocator));
    EXPECT_EQ(allocator.used, afterRoot);
    EXPECT_EQ(cut->words.count, 0u);
    EXPECT_GT(afterRoot, before);
}

TEST_F(BlobFieldsTest, OffsetsThatDoNotFitAreRefused)
{
    alignas(4) uint8_t field[4] = {};
    OffsetPtr<uint32_t> pointer;
    // The address is made up and only measured, never dereferenced. At 2^33 bytes away it is
    // beyond what a 32-bit offset can hold.
    const auto* far = reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(&pointer) + (uintptr_t(1) << 33));
    EXPECT_FALSE(pointer.Set(far));
    EXPECT_TRUE(pointer.IsNull());
    const auto* near = reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(&pointer) + 64);
    EXPECT_TRUE(pointer.Set(near));
    // The offset counts bytes from the pointer object itself, not from a base of the blob.
    EXPECT_EQ(pointer.Offset(), 64);
    // A distance of -2^32 has 32 zero low bits, so plain truncation would store 0 instead of
    // failing.
    EXPECT_FALSE(StoreOffsetAt(field, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(field) - (uintptr_t(1) << 32))));

    // An allocator whose piece lies far away: the array stays empty.
    struct Far final : BlobAllocator {
        void* Allocate(size_t, size_t) override { return reinterpret_cast<void*>(uintptr_t(1) << 46); }
        void Deallocate(void*) override {}
    } farAllocator;
    BlobArray<uint32_t> array;
    // Set beforehand, so the zero checked below must come from the refused allocation.
    array.count = 3;
    EXPECT_EQ(OffsetPtrArray::AllocateWords(RefOf(array, &farAllocator), 3), nullptr);
    EXPECT_EQ(array.count, 0u);
    EXPECT_TRUE(array.data.IsNull());
}

// Returns the id it was given, so a call would show in the counter and not as a changed value.
struct CountingFunctor : RemapFunctor {
    int32_t calls = 0;
    int32_t Remap(int32_t instanceId, uint32_t) override
    {
        ++calls;
        return instanceId;
    }
};

TEST_F(BlobFieldsTest, TheRemapWalksWithoutChanging)
{
    BumpAllocator allocator(4096);
    Tree* tree = NewTree(allocator);
    BlobTest::Fill(*tree, allocator);
    // Root and pieces share the buffer, so this snapshot covers the whole tree, offsets included.
    const std::vector<uint8_t> before(allocator.buffer.begin(), allocator.buffer.begin() + long(allocator.used));
    CountingFunctor functor;
    RemapTransfer remap(0, true);
    remap.SetFunctor(&functor);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Remap>{}, *tree, remap);
    EXPECT_EQ(functor.calls, 0);
    EXPECT_EQ(std::vector<uint8_t>(allocator.buffer.begin(), allocator.buffer.begin() + long(allocator.used)), before);
}

// The minimum of 20 bytes is a 4-byte count and four floats.
struct Fixed4 {
    float values[4] = {};
    static constexpr const char* TypeName = "Fixed4";
    static constexpr uint32_t MinimumStreamSize = 20;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::FixedArray(visitor, "values", values, "four values");
    }
};

TEST_F(BlobFieldsTest, FixedArraysClampTheStoredCount)
{
    std::vector<uint8_t> six(4 + 6 * 4);
    const uint32_t count = 6;
    std::memcpy(six.data(), &count, 4);
    for (uint32_t i = 0; i < 6; ++i) {
        const float value = float(i + 1);
        std::memcpy(six.data() + 4 + 4 * i, &value, 4);
    }
    Fixed4 read;
    BoundReader reader(six);
    FieldList::RunFieldList(BlobTest::Pass<FieldList::TransferPass::Read>{}, read, reader.transfer);
    EXPECT_FALSE(reader.transfer.Failed());
    // The end is at 28 bytes: the two surplus floats are consumed as well, so a field after the
    // array would start at the right place.
    EXPECT_EQ(reader.End(), six.size());
    EXPECT_EQ(read.values[3], 4.0f);

    std::vector<uint8_t> two(six.begin(), six.begin() + 12);
    const uint32_t twoCount = 2;
    std::memcpy(two.data(), &twoCount, 4);
    Fixed4 partial;
    // Differs from the default 0, so the checks can tell an untouched element from a cleared one.
    partial.values[2] = partial.values[3] = -1.0f;
    BoundReader partialReader(two);
    FieldList::RunFieldList(BlobTest::Pass<FieldList::TransferPass::Read>{}, partial, partialReader.transfer);
    EXPECT_EQ(partial.values[1], 2.0f);
    EXPECT_EQ(partial.values[2], -1.0f);
    EXPECT_EQ(partial.values[3], -1.0f);
}

}  // namespace
