#pragma once
// FieldTree: the persistent layout of one class, every field with its name, type name, byte
// size, version and meta flags, nested as the class's transfer routine visits them.
//
// What it owns, all under the label given at construction (75 for the trees of object files
// and for comparison trees):
// - nodes: FieldTreeNode records in depth-first order, a node followed by its whole subtree;
//   children and siblings are found by scanning depths, without pointers;
// - strings: the names that are not common strings, each NUL-terminated, in order of first use;
// - byteOffsets: per node position, the field's offset inside the object the tree was built
//   from (bit 31: inside the script-side data), -1 where none was recorded. Only the builder
//   fills it; stored blobs do not carry it.
//
// Names are offsets: with bit 31 set into the common-string block (core/containers/
// common_string_block.h, so the block's layout is part of the stored format), otherwise into
// the tree's string buffer.
//
// Stored blobs are outside data: ReadBlob checks every count, offset and size against what
// remains before it allocates or indexes, and answers false for a blob it refuses; the caller
// then frees the tree. One thread at a time; shared trees are only read.

#include <cstdint>
#include <cstring>

#include "core/containers/common_string_block.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"

// One node. Stored as the 24-byte record of the flat blob, written and read field by field in
// the file's byte order: version u16 @0, depth u8 @2, isArray u8 @3, typeName u32 @4,
// fieldName u32 @8, byteSize i32 @12, index i32 @16, metaFlags u32 @20.
struct FieldTreeNode {
    static constexpr uint32_t StoredSize = 24;
    // Bit 31 of a name offset: the offset (bits 0-30) is into the common-string block.
    static constexpr uint32_t CommonStringBit = 0x80000000u;

    uint16_t version = 1;
    uint8_t depth = 0;
    uint8_t isArray = 0;
    uint32_t typeName = 0;
    uint32_t fieldName = 0;
    int32_t byteSize = -1;  // bytes of the stored data when fixed, -1 when variable
    int32_t index = -1;     // running index in build order, -1 for none
    uint32_t metaFlags = 0;
};

class FieldTree;
class NativeObject;

// A node position in a tree; a null tree is the end.
struct FieldTreeIterator {
    FieldTree* tree = nullptr;
    uint32_t position = 0;

    bool IsEnd() const { return tree == nullptr; }
    inline FieldTreeNode& Node() const;
    inline FieldTreeIterator FirstChild() const;
    inline FieldTreeIterator NextSibling() const;
    FieldTreeIterator Parent() const;
    FieldTreeIterator LastSibling() const;
    inline const char* TypeName() const;
    inline const char* FieldName() const;
    int32_t ByteOffset() const;

    bool operator==(const FieldTreeIterator& other) const = default;
};

class FieldTree {
public:
    // Stored trees deeper than this (the root is level 1) are refused.
    static constexpr uint32_t MaxStoredDepth = 50;
    // Stored nodes with more children than this are refused.
    static constexpr uint32_t MaxStoredChildren = 5000;

    explicit FieldTree(MemoryLabel label);
    FieldTree(const FieldTree& other);
    FieldTree& operator=(const FieldTree& other);
    ~FieldTree() = default;

    MemoryLabel Label() const { return nodes.Label(); }
    // Back to a fresh tree: one root node, an empty string buffer, no byte offsets.
    void Reset();

    FieldTreeIterator Root() { return nodes.Empty() ? FieldTreeIterator{} : FieldTreeIterator{this, 0}; }

    // The name an offset stands for; an offset outside its store gives null.
    const char* ResolveName(uint32_t offset) const
    {
        if ((offset & FieldTreeNode::CommonStringBit) != 0) {
            const uint32_t blockOffset = offset & ~FieldTreeNode::CommonStringBit;
            return blockOffset < CommonStringBlock::ByteSize ? CommonStringBlock::Start() + blockOffset : nullptr;
        }
        // The buffer's names are NUL-terminated, so an offset below its size starts a text that
        // ends inside it (checked for stored buffers when they are read).
        return offset < strings.Size() ? strings.Data() + offset : nullptr;
    }
    // The offset of a name: a common string gives its block offset with bit 31, a text already
    // in the string buffer its offset there, any other text is appended.
    void InternName(const char* text, uint32_t& offset);
    // Two common strings are equal only as the same address; otherwise byte by byte.
    static bool NamesEqual(const char* a, const char* b)
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr || a[0] != b[0])
            return false;
        if (CommonStringBlock::Contains(a) && CommonStringBlock::Contains(b))
            return false;
        return std::strcmp(a, b) == 0;
    }
    // A name offset resolved for repeated tests against requested texts: where its text lies,
    // how many bytes of its store remain from there, and whether it is a common string. A null
    // text (an offset outside its store) matches nothing.
    struct StoredName {
        const char* text = nullptr;
        uint32_t room = 0;
        // A full word, so that a copy is two whole-word moves (no partial stores to forward).
        uint32_t common = 0;
    };
    StoredName StoredNameAt(uint32_t offset) const
    {
        if ((offset & FieldTreeNode::CommonStringBit) != 0) {
            const uint32_t blockOffset = offset & ~FieldTreeNode::CommonStringBit;
            if (blockOffset >= CommonStringBlock::ByteSize)
                return {};
            return {CommonStringBlock::Start() + blockOffset, CommonStringBlock::ByteSize - blockOffset, 1};
        }
        if (offset >= strings.Size())
            return {};
        return {strings.Data() + offset, strings.Size() - offset, 0};
    }
    // NamesEqual(stored text, text) for a text of textBytes bytes with its terminator (the
    // caller measures it once for a run of comparisons). Contents are compared a word at a
    // time, never reading outside either text: a stored name shorter than the text ends before
    // textBytes within its store.
    static bool StoredNameEquals(const StoredName& stored, const char* text, size_t textBytes)
    {
        if (stored.text == nullptr)
            return false;
        if (stored.text == text)
            return true;
        if (stored.common != 0 && CommonStringBlock::Contains(text))
            return false;
        return textBytes <= stored.room && BytesEqual(stored.text, text, textBytes);
    }
    bool NameAtEquals(uint32_t offset, const char* text, size_t textBytes) const
    {
        return StoredNameEquals(StoredNameAt(offset), text, textBytes);
    }
    // Same byte size, version, names and meta flag 0x4000, and children equal pairwise. An end
    // (the root of an empty tree) equals only an end.
    static bool Equal(FieldTreeIterator a, FieldTreeIterator b);
    // The node under the iterator's node at the "."-separated path, or end.
    static FieldTreeIterator FindByPath(FieldTreeIterator from, const char* path);

    // Resets the tree and builds it from the object's field-tree routine, over the object's
    // address and its class size (field_tree_builder.cpp).
    static void BuildForObject(NativeObject& object, FieldTree& tree, uint32_t flags);

    // File version above 11 or exactly 10: the flat blob; otherwise the recursive form, read
    // into the tree's existing root. cursor advances past what was read; false refuses it,
    // among others a flat blob of no nodes.
    static bool ReadBlob(FieldTree& tree, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, bool swap);
    static bool ReadFlatBlob(FieldTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap);
    static bool ReadRecursiveBlob(FieldTree& tree, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion,
                                  bool swap);

    DynamicArray<FieldTreeNode> nodes;
    DynamicArray<char> strings;
    DynamicArray<int32_t> byteOffsets;

private:
    void CopyFrom(const FieldTree& other);
    // n >= 1 bytes: two overlapping loads of the widest size that fits cover all n.
    static bool BytesEqual(const char* a, const char* b, size_t n)
    {
        if (n >= 8) {
            if (n > 16)
                return std::memcmp(a, b, n) == 0;
            return (Load<uint64_t>(a) ^ Load<uint64_t>(b)) == 0 &&
                   (Load<uint64_t>(a + n - 8) ^ Load<uint64_t>(b + n - 8)) == 0;
        }
        if (n >= 4)
            return Load<uint32_t>(a) == Load<uint32_t>(b) && Load<uint32_t>(a + n - 4) == Load<uint32_t>(b + n - 4);
        return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
    }
    template <class Word>
    static Word Load(const char* at)
    {
        Word word;
        std::memcpy(&word, at, sizeof(Word));
        return word;
    }
};

// ---- Iteration on the lookup paths, inline --------------------------------------------

FieldTreeNode& FieldTreeIterator::Node() const { return tree->nodes[position]; }

FieldTreeIterator FieldTreeIterator::FirstChild() const
{
    const uint32_t next = position + 1;
    if (next < tree->nodes.Size() && tree->nodes[next].depth == tree->nodes[position].depth + 1)
        return {tree, next};
    return {};
}

FieldTreeIterator FieldTreeIterator::NextSibling() const
{
    const uint8_t depth = tree->nodes[position].depth;
    for (uint32_t next = position + 1; next < tree->nodes.Size(); ++next) {
        if (tree->nodes[next].depth <= depth)
            return tree->nodes[next].depth == depth ? FieldTreeIterator{tree, next} : FieldTreeIterator{};
    }
    return {};
}

const char* FieldTreeIterator::TypeName() const { return tree->ResolveName(Node().typeName); }

const char* FieldTreeIterator::FieldName() const { return tree->ResolveName(Node().fieldName); }
