#pragma once
// The stored tree of a LOD group written at version 1: the group's own tree at class version 1,
// with a per-level fade mode ("fadeMode", a 32-bit integer) after each level's screen-relative
// height. The fuzz target reads by name against it, and the tests write data for it.

#include <cstring>

#include "core/containers/common_string_block.h"
#include "render/renderers/lod_group.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"

namespace LodGroupVersion1Tree {

inline constexpr int32_t FadeModeBytes = 4;

inline void CopyNode(FieldTreeBuilder& builder, FieldTreeIterator source, bool root)
{
    const FieldTreeNode node = source.Node();
    const bool level = std::strcmp(source.TypeName(), LodEntry::TypeName) == 0;
    builder.BeginField(source.FieldName(), source.TypeName(), nullptr, node.metaFlags);
    for (FieldTreeIterator child = source.FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
        CopyNode(builder, child, false);
        if (level && std::strcmp(child.FieldName(), "screenRelativeHeight") == 0) {
            builder.BeginField("fadeMode", CommonString::Int32, nullptr, 0);
            builder.SetByteSize(FadeModeBytes);
            builder.EndField();
        }
    }
    // The builder sums what it was given; the copy keeps the source's own record.
    FieldTreeNode& copy = builder.current.Node();
    copy.version = root ? LodGroup::LastPerLevelFadeVersion : node.version;
    copy.isArray = node.isArray;
    copy.metaFlags = node.metaFlags;
    copy.byteSize = node.byteSize == -1 ? -1 : node.byteSize + (level ? FadeModeBytes : 0);
    builder.EndField();
}

// tree: empty; current: the tree of a LOD group.
inline void Build(FieldTree& current, FieldTree& tree)
{
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    CopyNode(builder, current.Root(), true);
}

}  // namespace LodGroupVersion1Tree
