#pragma once
// Test support of the per-class transfer tests: a field tree as one line per node, and reads
// by name of stored forms laid out by hand (StoredFormWriter) or taken from an object.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "serialize/field_tree.h"
#include "serialize/transfer_by_name.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace TransferTestSupport {

// Depth-first, one line per node: "path type size", with " meta 0x..." when not 0,
// " version N" when not 1 (the version of a node that states none), and " array" on array
// nodes.
inline void AppendTreeLines(FieldTreeIterator node, const std::string& parent, std::vector<std::string>& lines)
{
    const std::string path = parent.empty() ? std::string(node.FieldName()) : parent + "." + node.FieldName();
    char line[256];
    std::snprintf(line, sizeof(line), "%s %s %d", path.c_str(), node.TypeName(), node.Node().byteSize);
    std::string text = line;
    if (node.Node().metaFlags != 0) {
        std::snprintf(line, sizeof(line), " meta 0x%x", node.Node().metaFlags);
        text += line;
    }
    if (node.Node().version != 1)
        text += " version " + std::to_string(node.Node().version);
    if (node.Node().isArray != 0)
        text += " array";
    lines.push_back(text);
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        AppendTreeLines(child, path, lines);
}

// The lines of the nodes below the root (the root's own line first).
inline std::vector<std::string> TreeLines(FieldTree& tree)
{
    std::vector<std::string> lines;
    AppendTreeLines(tree.Root(), "", lines);
    return lines;
}

inline std::vector<std::string> TreeLinesOf(NativeObject& object, uint32_t flags = 0)
{
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(object, tree, flags);
    return TreeLines(tree);
}

// A by-name context over bytes laid out as the tree says (16 bytes of what follows in a
// file after them), for an object's entry point; the frames are checked balanced at the end.
struct StoredByName {
    StoredByName(FieldTree& tree, const std::vector<uint8_t>& bytes, uint32_t size, uint32_t flags,
                 MemoryLabel label)
        : stored(LabelTempThread), provider(stored), transfer(flags, 0, label)
    {
        EXPECT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()) + 16, LabelTempThread));
        std::copy(bytes.begin(), bytes.end(), stored.begin());
        transfer.Init(tree, &provider, 0, size);
    }
    ~StoredByName()
    {
        if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
            transfer.End();
    }
    // The object's by-name entry point; the read leaves no frame open.
    void Read(NativeObject& object)
    {
        object.TransferByName(transfer);
        EXPECT_EQ(transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(transfer.OpenArrayCount(), 0u);
    }
    bool Failed() const { return transfer.reader.HasError(); }

    DynamicArray<uint8_t> stored;
    ByteArrayReadProvider provider;
    TransferByName transfer;
};

// Reads the object by name from a hand-made stored form.
inline bool ReadWrittenForm(NativeObject& object, StoredFormWriter& form, uint32_t flags = 0)
{
    StoredByName context(form.tree, form.bytes, form.size, flags, object.GetMemoryLabel());
    context.Read(object);
    return !context.Failed();
}

}  // namespace TransferTestSupport
