#pragma once
// The stored tree of a sprite whose vertices were written at version 1: the sprite's own tree
// with every vertex node at version 1 and a texture coordinate ("uv", two floats) after its
// position. The fuzz target reads by name against it, and its seed test writes data for it.

#include <cstring>

#include "core/containers/common_string_block.h"
#include "render/renderers/sprite.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"

namespace SpriteVersion1Tree {

inline constexpr int32_t StoredUVBytes = 8;

inline void CopyNode(FieldTreeBuilder& builder, FieldTreeIterator source)
{
    const FieldTreeNode node = source.Node();
    builder.BeginField(source.FieldName(), source.TypeName(), nullptr, node.metaFlags);
    for (FieldTreeIterator child = source.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        CopyNode(builder, child);
    const bool vertex = std::strcmp(source.TypeName(), StoredSpriteVertex::TypeName) == 0;
    if (vertex) {
        builder.BeginField("uv", "Vector2f", nullptr, 0);
        for (const char* member : {"x", "y"}) {
            builder.BeginField(member, CommonString::Float, nullptr, 0);
            builder.SetByteSize(4);
            builder.EndField();
        }
        builder.EndField();
    }
    // The builder sums what it was given; the copy keeps the source's own record.
    FieldTreeNode& copy = builder.current.Node();
    copy.version = vertex ? 1 : node.version;
    copy.isArray = node.isArray;
    copy.metaFlags = node.metaFlags;
    copy.byteSize = node.byteSize == -1 ? -1 : node.byteSize + (vertex ? StoredUVBytes : 0);
    builder.EndField();
}

// tree: empty; current: the tree of a fresh sprite.
inline void Build(FieldTree& current, FieldTree& tree)
{
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    CopyNode(builder, current.Root());
}

}  // namespace SpriteVersion1Tree
