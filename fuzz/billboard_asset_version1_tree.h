#pragma once
// The stored tree of a billboard asset written at version 1: the asset's own tree at class
// version 1, with the rotated-image flags ("rotated", one byte per image, aligned after) after
// the image rectangles. The fuzz target reads by name against it, and the tests write data for
// it.

#include <cstring>

#include "core/transfer/transfer_names.h"
#include "render/renderers/billboard_asset.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"

namespace BillboardAssetVersion1Tree {

inline void CopyNode(FieldTreeBuilder& builder, FieldTreeIterator source, bool root)
{
    const FieldTreeNode node = source.Node();
    builder.BeginField(source.FieldName(), source.TypeName(), nullptr, node.metaFlags);
    for (FieldTreeIterator child = source.FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
        CopyNode(builder, child, false);
        if (root && std::strcmp(child.FieldName(), BillboardAsset::ImageTexCoordsFieldName) == 0) {
            builder.BeginField(BillboardAsset::RotatedFlagsFieldName, TransferName::SequenceType, nullptr, 0);
            builder.TransferByteArray(nullptr);
            builder.EndField();
        }
    }
    // The builder sums what it was given; the copy keeps the source's own record, and the
    // flags make the root's size variable.
    FieldTreeNode& copy = builder.current.Node();
    copy.version = root ? BillboardAsset::LastRotatedFlagsVersion : node.version;
    copy.isArray = node.isArray;
    copy.metaFlags = node.metaFlags;
    copy.byteSize = root ? -1 : node.byteSize;
    builder.EndField();
}

// tree: empty; current: the tree of a billboard asset.
inline void Build(FieldTree& current, FieldTree& tree)
{
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    CopyNode(builder, current.Root(), true);
}

}  // namespace BillboardAssetVersion1Tree
