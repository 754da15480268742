/*
 * Navigates, copies, compares and searches a tree held as a flat depth-first node array, where
 * depth alone tells parents, children and siblings. Iterators are positions and names are offsets,
 * so a tree is copied by copying its three arrays, with no pointers to adjust. InternName turns
 * texts into the offsets that comparison and path search resolve again.
 */
#include "serialize/field_tree.h"

#include <cstring>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "core/log/report.h"

// ---- Iteration ---------------------------------------------------------------------------

FieldTreeIterator FieldTreeIterator::Parent() const
{
    const uint8_t depth = tree->nodes[position].depth;
    // In depth-first order the nearest earlier node one level up is the parent. With depths 0, 1,
    // 2, 2, 1, position 3 skips position 2 and stops at 1. The root finds none and gives the end.
    for (uint32_t previous = position; previous-- > 0;) {
        if (tree->nodes[previous].depth + 1 == depth)
            return {tree, previous};
    }
    return {};
}

FieldTreeIterator FieldTreeIterator::LastSibling() const
{
    FieldTreeIterator last = *this;
    for (FieldTreeIterator next = NextSibling(); !next.IsEnd(); next = next.NextSibling())
        last = next;
    return last;
}

int32_t FieldTreeIterator::ByteOffset() const
{
    return position < tree->byteOffsets.Size() ? tree->byteOffsets[position] : -1;
}

// ---- Tree --------------------------------------------------------------------------------

FieldTree::FieldTree(MemoryLabel label) : nodes(label), strings(label), byteOffsets(label)
{
    Reset();
}

FieldTree::FieldTree(const FieldTree& other) : nodes(other.Label()), strings(other.Label()), byteOffsets(other.Label())
{
    CopyFrom(other);
}

FieldTree& FieldTree::operator=(const FieldTree& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

namespace {

template <class T>
void CopyArray(DynamicArray<T>& to, const DynamicArray<T>& from)
{
    // When the buffer cannot grow, the copy is left empty instead of partly filled; each array is
    // handled on its own.
    if (!to.Resize(from.Size())) {
        to.Resize(0);
        return;
    }
    if (from.Size() != 0)
        std::memcpy(static_cast<void*>(to.Data()), from.Data(), size_t(from.Size()) * sizeof(T));
}

}  // namespace

void FieldTree::CopyFrom(const FieldTree& other)
{
    CopyArray(nodes, other.nodes);
    CopyArray(strings, other.strings);
    CopyArray(byteOffsets, other.byteOffsets);
}

void FieldTree::Reset()
{
    nodes.Resize(0);
    strings.Resize(0);
    byteOffsets.Resize(0);
    // The root has depth 0, and its name offsets resolve to null while the string buffer is empty.
    FieldTreeNode root;
    root.typeName = 0;
    root.fieldName = 0;
    nodes.PushBack(root);
}

void FieldTree::InternName(const char* text, uint32_t& offset)
{
    // The offset is measured from the block's start, so a found text counts only if it lies inside
    // the block. Block offset 12 is stored as 0x8000000C.
    if (const char* common = CommonStringSet::Find(text); common != nullptr && CommonStringBlock::Contains(common)) {
        offset = uint32_t(common - CommonStringBlock::Start()) | FieldTreeNode::CommonStringBit;
        return;
    }
    const size_t length = std::strlen(text);
    uint32_t start = 0;
    // Entries lie back to back, so each terminator leads to the next start: \"ab\" and \"cde\"
    // start at 0 and 3, and a new text goes to 7.
    while (start < strings.Size()) {
        const char* entry = strings.Data() + start;
        const size_t entryLength = std::strlen(entry);
        if (entryLength == length && std::memcmp(entry, text, length) == 0) {
            offset = start;
            return;
        }
        start += uint32_t(entryLength) + 1;
    }
    const uint32_t appendAt = strings.Size();
    if (!strings.Resize(appendAt + uint32_t(length) + 1)) {
        // Out of memory has been reported; the name reads as the buffer's first text or none.
        offset = 0;
        return;
    }
    std::memcpy(strings.Data() + appendAt, text, length + 1);
    offset = appendAt;
}

bool FieldTree::Equal(FieldTreeIterator a, FieldTreeIterator b)
{
    constexpr uint32_t AlignAfter = 0x4000;
    // The root of an empty tree is the end: it equals only another end.
    if (a.IsEnd() || b.IsEnd())
        return a.IsEnd() && b.IsEnd();
    const FieldTreeNode& nodeA = a.Node();
    const FieldTreeNode& nodeB = b.Node();
    // Index, array mark and the other meta flags do not take part, so trees differing only in
    // those are equal.
    if (nodeA.byteSize != nodeB.byteSize || nodeA.version != nodeB.version ||
        (nodeA.metaFlags & AlignAfter) != (nodeB.metaFlags & AlignAfter) || !NamesEqual(a.TypeName(), b.TypeName()) ||
        !NamesEqual(a.FieldName(), b.FieldName()))
        return false;
    FieldTreeIterator childA = a.FirstChild();
    FieldTreeIterator childB = b.FirstChild();
    // Children are paired by position, so a different order makes the trees unequal; the final
    // test catches a longer list on either side.
    while (!childA.IsEnd() && !childB.IsEnd()) {
        if (!Equal(childA, childB))
            return false;
        childA = childA.NextSibling();
        childB = childB.NextSibling();
    }
    return childA.IsEnd() && childB.IsEnd();
}

FieldTreeIterator FieldTree::FindByPath(FieldTreeIterator from, const char* path)
{
    FieldTreeIterator node = from;
    const char* segment = path;
    while (!node.IsEnd()) {
        const char* dot = std::strchr(segment, '.');
        const size_t length = dot != nullptr ? size_t(dot - segment) : std::strlen(segment);
        FieldTreeIterator child = node.FirstChild();
        for (; !child.IsEnd(); child = child.NextSibling()) {
            const char* name = child.FieldName();
            // The terminator test rejects longer names: segment \"pos\" matches the first three
            // characters of \"position\", but the next one is 'i'. Equal characters up to length
            // mean the name reaches that far, so the index stays inside it.
            if (name != nullptr && std::strncmp(name, segment, length) == 0 && name[length] == '\0')
                break;
        }
        // The first child with the name is taken and its later namesakes are not tried. A missing
        // segment returns the end iterator, the last segment its node.
        if (child.IsEnd() || dot == nullptr)
            return child;
        node = child;
        segment = dot + 1;
    }
    return {};
}
