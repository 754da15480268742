#pragma once
// Small blob records of the blob tests: a fixture tree with every field kind, a bump
// allocator over a buffer of the test's own, and the runs of a blob record through the
// stream and by-name contexts with an allocator in the context's slot.

#include <cstdint>
#include <vector>

#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace BlobTest {

struct Leaf {
    uint32_t id = 7;
    float weight = 0.5f;

    static constexpr const char* TypeName = "Leaf";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("id", id);
        visitor.Float("weight", weight);
    }
};

// u32 words, float3 slots, bytes, a record by pointer and records by pointer.
struct Tree {
    BlobArray<uint32_t> words;
    BlobArray<BlobFields::Float3Slot> points;
    BlobArray<uint8_t> flags;
    OffsetPtr<Leaf> leaf;
    BlobArray<OffsetPtr<Leaf>> leaves;

    static constexpr const char* TypeName = "Tree";
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4 + 8 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, "words", words, "the words of a tree");
        BlobFields::Array(visitor, "points", points, "the points of a tree");
        BlobFields::Array(visitor, "flags", flags, "the flags of a tree");
        BlobFields::Record(visitor, "leaf", leaf);
        BlobFields::Array(visitor, "leaves", leaves, "the leaves of a tree");
    }
};

// Pieces cut from one buffer that the allocator owns; never freed one by one.
class BumpAllocator final : public BlobAllocator {
public:
    explicit BumpAllocator(size_t capacity) : buffer(capacity + 16) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        uintptr_t at = (reinterpret_cast<uintptr_t>(buffer.data()) + used + alignment - 1) & ~(alignment - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(buffer.data()) + buffer.size();
        if (at > end || size > end - at)
            return nullptr;
        used = at + size - reinterpret_cast<uintptr_t>(buffer.data());
        return reinterpret_cast<void*>(at);
    }
    void Deallocate(void*) override {}

    std::vector<uint8_t> buffer;
    size_t used = 0;
};

template <FieldList::TransferPass P>
using Pass = FieldList::PassTag<P>;

template <class R>
std::vector<uint8_t> Write(R& record, BlobAllocator* allocator)
{
    BoundWriter writer;
    writer.transfer.SetBlobAllocator(allocator);
    FieldList::RunFieldList(Pass<FieldList::TransferPass::Write>{}, record, writer.transfer);
    return writer.Complete();
}

// Answers whether the read failed.
template <class R>
bool Read(R& record, const std::vector<uint8_t>& bytes, bool swapped, BlobAllocator* allocator)
{
    BoundReader reader(bytes);
    reader.transfer.SetBlobAllocator(allocator);
    if (swapped)
        FieldList::RunFieldList(Pass<FieldList::TransferPass::ReadSwapped>{}, record, reader.transfer);
    else
        FieldList::RunFieldList(Pass<FieldList::TransferPass::Read>{}, record, reader.transfer);
    return reader.transfer.Failed();
}

template <class R>
bool ReadByName(R& record, FieldTree& tree, const std::vector<uint8_t>& bytes, BlobAllocator* allocator,
                bool bigEndian = false)
{
    TransferTestSupport::StoredByName context(tree, bytes, uint32_t(bytes.size()),
                                              bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0u, Label51);
    context.transfer.SetBlobAllocator(allocator);
    context.transfer.FindField(CommonString::Root, R::TypeName, nullptr, true);
    FieldList::RunFieldList(Pass<FieldList::TransferPass::ByName>{}, record, context.transfer);
    context.transfer.EndField();
    EXPECT_EQ(context.transfer.OpenFieldCount(), 0u);
    return context.Failed();
}

// Fills a tree in the allocator: 3 words, 2 points, 5 flags, a leaf and 2 leaves.
inline void Fill(Tree& tree, BlobAllocator& allocator)
{
    uint32_t* words = static_cast<uint32_t*>(OffsetPtrArray::AllocateWords(RefOf(tree.words, &allocator), 3));
    for (uint32_t i = 0; i < 3; ++i)
        words[i] = 0x01020304u * (i + 1);
    auto* points = static_cast<BlobFields::Float3Slot*>(OffsetPtrArray::Allocate16(RefOf(tree.points, &allocator), 2));
    points[0] = {1.0f, 2.0f, 3.0f, 0.0f};
    points[1] = {-4.0f, 5.5f, 6.25f, 0.0f};
    auto* flags = static_cast<uint8_t*>(OffsetPtrArray::AllocateBytes(RefOf(tree.flags, &allocator), 5));
    for (uint8_t i = 0; i < 5; ++i)
        flags[i] = uint8_t(i * 3 + 1);
    Leaf* leaf = new (allocator.Allocate(sizeof(Leaf), 4)) Leaf{99, -1.5f};
    tree.leaf.Set(leaf);
    auto* leaves = static_cast<OffsetPtr<Leaf>*>(OffsetPtrArray::AllocateIndices(RefOf(tree.leaves, &allocator), 2));
    for (uint32_t i = 0; i < 2; ++i)
        leaves[i].Set(new (allocator.Allocate(sizeof(Leaf), 4)) Leaf{100 + i, float(i) + 0.25f});
}

}  // namespace BlobTest
