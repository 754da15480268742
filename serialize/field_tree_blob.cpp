// The two stored forms of a field tree: the flat blob (a node count, a string-buffer size,
// the 24-byte node records and the buffer) and the older recursive form (each node
// depth-first with its child count). Both are outside data: every count, offset and size is
// checked against what remains before anything is allocated or indexed.

#include <cstring>

#include "core/containers/common_string_block.h"
#include "core/log/report.h"
#include "serialize/field_tree.h"

namespace {

// Reads integers in the file's byte order; a read past the end fails the cursor.
class BlobCursor {
public:
    BlobCursor(const uint8_t* cursor, const uint8_t* end, bool swap) : cursor(cursor), end(end), swap(swap) {}

    size_t Remaining() const { return size_t(end - cursor); }
    const uint8_t* Position() const { return cursor; }
    bool Failed() const { return failed; }

    uint8_t Read8()
    {
        if (!Take(1))
            return 0;
        return cursor[-1];
    }
    uint16_t Read16()
    {
        uint16_t value = 0;
        if (Take(2))
            std::memcpy(&value, cursor - 2, 2);
        return swap ? __builtin_bswap16(value) : value;
    }
    uint32_t Read32()
    {
        uint32_t value = 0;
        if (Take(4))
            std::memcpy(&value, cursor - 4, 4);
        return swap ? __builtin_bswap32(value) : value;
    }
    // A NUL-terminated text inside the blob; null when no terminator comes before the end.
    const char* ReadText()
    {
        const void* terminator = failed ? nullptr : std::memchr(cursor, 0, Remaining());
        if (terminator == nullptr) {
            failed = true;
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(cursor);
        cursor = static_cast<const uint8_t*>(terminator) + 1;
        return text;
    }
    void Skip(size_t n) { Take(n); }

private:
    bool Take(size_t n)
    {
        if (failed || Remaining() < n) {
            failed = true;
            return false;
        }
        cursor += n;
        return true;
    }

    const uint8_t* cursor;
    const uint8_t* end;
    bool swap;
    bool failed = false;
};

// A name offset that lies inside its store; lastTerminator is the position one past the last
// NUL of the string buffer (0 without one), so every buffer offset below it ends inside S.
bool NameOffsetValid(uint32_t offset, uint32_t lastTerminator)
{
    if ((offset & FieldTreeNode::CommonStringBit) != 0)
        return (offset & ~FieldTreeNode::CommonStringBit) < CommonStringBlock::ByteSize;
    return offset < lastTerminator;
}

}  // namespace

bool FieldTree::ReadBlob(FieldTree& tree, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, bool swap)
{
    if (fileVersion > 11 || fileVersion == 10)
        return ReadFlatBlob(tree, cursor, end, swap);
    return ReadRecursiveBlob(tree, cursor, end, fileVersion, swap);
}

// ---- Flat blob ---------------------------------------------------------------------------

bool FieldTree::ReadFlatBlob(FieldTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    BlobCursor blob(cursor, end, swap);
    const uint32_t nodeCount = blob.Read32();
    const uint32_t stringSize = blob.Read32();
    // 64-bit sums: 24 x N + S cannot wrap.
    const uint64_t bodySize = uint64_t(nodeCount) * FieldTreeNode::StoredSize + stringSize;
    // Every tree has its root (the recursive form always builds one): a tree without nodes is
    // corrupt, and its readers would have no root to start from.
    if (blob.Failed() || nodeCount == 0 || bodySize > blob.Remaining())
        return false;

    const uint8_t* strings = blob.Position() + size_t(nodeCount) * FieldTreeNode::StoredSize;
    uint32_t lastTerminator = stringSize;
    while (lastTerminator > 0 && strings[lastTerminator - 1] != 0)
        --lastTerminator;

    if (!tree.nodes.Resize(nodeCount) || !tree.strings.Resize(stringSize))
        return false;
    tree.byteOffsets.Resize(0);
    for (uint32_t index = 0; index < nodeCount; ++index) {
        FieldTreeNode node;
        node.version = blob.Read16();
        node.depth = blob.Read8();
        node.isArray = blob.Read8();
        node.typeName = blob.Read32();
        node.fieldName = blob.Read32();
        node.byteSize = int32_t(blob.Read32());
        node.index = int32_t(blob.Read32());
        node.metaFlags = blob.Read32();
        if (!NameOffsetValid(node.typeName, lastTerminator) || !NameOffsetValid(node.fieldName, lastTerminator) ||
            node.byteSize < -1)
            return false;
        // One tree: a root at depth 0 first, no second root, never more than one level deeper.
        if (index == 0 ? node.depth != 0 : (node.depth == 0 || node.depth > tree.nodes[index - 1].depth + 1))
            return false;
        tree.nodes[index] = node;
    }
    if (stringSize != 0)
        std::memcpy(tree.strings.Data(), strings, stringSize);
    blob.Skip(stringSize);
    cursor = blob.Position();
    return true;
}

// ---- Recursive form ----------------------------------------------------------------------

namespace {

struct RecursiveRead {
    FieldTree& tree;
    BlobCursor& blob;
    int32_t fileVersion;

    void InternStoredType(const char* text, uint32_t& offset)
    {
        tree.InternName(text, offset);
        const uint32_t legacyInt = CommonStringTable::OffsetOf(CommonStringTable::Entry::LegacyInt);
        const uint32_t legacyUnsigned = CommonStringTable::OffsetOf(CommonStringTable::Entry::LegacyUnsignedInt);
        if (offset == (legacyInt | FieldTreeNode::CommonStringBit))
            offset = CommonStringTable::OffsetOf(CommonStringTable::Entry::Int32) | FieldTreeNode::CommonStringBit;
        else if (offset == (legacyUnsigned | FieldTreeNode::CommonStringBit))
            offset = CommonStringTable::OffsetOf(CommonStringTable::Entry::UInt32) | FieldTreeNode::CommonStringBit;
    }

    // Reads the node at position and its subtree; level 1 is the root.
    bool Node(uint32_t position, uint32_t level)
    {
        if (level > FieldTree::MaxStoredDepth) {
            ReportAt("The stored field tree is nested deeper than 50 levels; its type is not read", ReportMode::Error);
            return false;
        }
        FieldTreeNode node = tree.nodes[position];
        const char* typeName = blob.ReadText();
        const char* fieldName = blob.ReadText();
        if (typeName == nullptr || fieldName == nullptr)
            return false;
        InternStoredType(typeName, node.typeName);
        tree.InternName(fieldName, node.fieldName);
        node.byteSize = int32_t(blob.Read32());
        if (fileVersion == 2)
            blob.Skip(4);
        if (fileVersion != 3)
            node.index = int32_t(blob.Read32());
        node.isArray = uint8_t(blob.Read32());
        node.version = uint16_t(blob.Read32());
        if (fileVersion != 3)
            node.metaFlags = blob.Read32();
        const uint32_t childCount = blob.Read32();
        if (blob.Failed() || node.byteSize < -1)
            return false;
        tree.nodes[position] = node;
        if (childCount > FieldTree::MaxStoredChildren) {
            ReportAt("A node of the stored field tree has more than 5000 children; its type is not read",
                     ReportMode::Error);
            return false;
        }
        for (uint32_t child = 0; child < childCount; ++child) {
            FieldTreeNode childNode;
            childNode.depth = uint8_t(node.depth + 1);
            const uint32_t childPosition = tree.nodes.Size();
            if (!tree.nodes.PushBack(childNode) || !Node(childPosition, level + 1))
                return false;
        }
        return true;
    }
};

}  // namespace

bool FieldTree::ReadRecursiveBlob(FieldTree& tree, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion,
                                  bool swap)
{
    if (tree.nodes.Empty())
        tree.Reset();
    BlobCursor blob(cursor, end, swap);
    RecursiveRead read{tree, blob, fileVersion};
    if (!read.Node(0, 1))
        return false;
    cursor = blob.Position();
    return true;
}
