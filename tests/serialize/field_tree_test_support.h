#pragma once
// Writers of the two stored field-tree forms for tests: they lay a tree out byte by byte in
// either byte order, so the readers can be fed well-formed blobs and blobs damaged on purpose.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "serialize/field_tree.h"

class FieldTreeTest : public ::testing::Test {
protected:
    void SetUp() override { CommonStringSet::Create(); }
    void TearDown() override { CommonStringSet::Destroy(); }
};

class BlobBytes {
public:
    explicit BlobBytes(bool bigEndian) : bigEndian(bigEndian) {}

    void U8(uint8_t value) { bytes.push_back(value); }
    void U16(uint16_t value)
    {
        for (int index = 0; index < 2; ++index)
            bytes.push_back(uint8_t(value >> (bigEndian ? 8 * (1 - index) : 8 * index)));
    }
    void U32(uint32_t value)
    {
        for (int index = 0; index < 4; ++index)
            bytes.push_back(uint8_t(value >> (bigEndian ? 8 * (3 - index) : 8 * index)));
    }
    void Text(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* start = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), start, start + size);
    }

    bool bigEndian;
    std::vector<uint8_t> bytes;
};

// The flat blob of a tree: N, S, the 24-byte records, the string buffer.
inline std::vector<uint8_t> WriteFlatBlob(FieldTree& tree, bool bigEndian)
{
    BlobBytes out(bigEndian);
    out.U32(tree.nodes.Size());
    out.U32(tree.strings.Size());
    for (const FieldTreeNode& node : tree.nodes) {
        out.U16(node.version);
        out.U8(node.depth);
        out.U8(node.isArray);
        out.U32(node.typeName);
        out.U32(node.fieldName);
        out.U32(uint32_t(node.byteSize));
        out.U32(uint32_t(node.index));
        out.U32(node.metaFlags);
    }
    out.Raw(tree.strings.Data(), tree.strings.Size());
    return out.bytes;
}

// The recursive form of the subtree at the iterator, for a file version other than 2 and 3.
inline void WriteRecursiveNode(BlobBytes& out, FieldTreeIterator node)
{
    out.Text(node.TypeName());
    out.Text(node.FieldName());
    out.U32(uint32_t(node.Node().byteSize));
    out.U32(uint32_t(node.Node().index));
    out.U32(node.Node().isArray);
    out.U32(node.Node().version);
    out.U32(node.Node().metaFlags);
    uint32_t childCount = 0;
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        ++childCount;
    out.U32(childCount);
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        WriteRecursiveNode(out, child);
}

inline std::vector<uint8_t> WriteRecursiveBlob(FieldTree& tree, bool bigEndian)
{
    BlobBytes out(bigEndian);
    WriteRecursiveNode(out, tree.Root());
    return out.bytes;
}

// A recursive blob of a chain of `levels` nodes, each the only child of the one before.
inline std::vector<uint8_t> NestedRecursiveBlob(uint32_t levels)
{
    BlobBytes out(false);
    for (uint32_t level = 1; level <= levels; ++level) {
        out.Text("record");
        out.Text(("level" + std::to_string(level)).c_str());
        out.U32(uint32_t(-1));  // byte size
        out.U32(level);         // index
        out.U32(0);             // is-array
        out.U32(1);             // version
        out.U32(0);             // meta flags
        out.U32(level < levels ? 1 : 0);
    }
    return out.bytes;
}
