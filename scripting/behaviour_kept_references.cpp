/*
 * Rewrites, in place, the references inside a block of serialized fields, with the field tree as
 * the guide to where they lie. Resolve first marks the tree nodes that are references or lead to
 * one, then walks tree and bytes together. PatchChildren and PatchNode call each other down the
 * marked branches only, and ReferencePatch overwrites what they reach. Every field or array the
 * walk opens has to be closed before its next sibling is sought.
 */
#include "scripting/behaviour_kept_references.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/containers/common_string_block.h"
#include "files/cache/byte_array_cache_providers.h"
#include "objects/object_store_slots.h"
#include "serialize/field_tree.h"
#include "serialize/object_ref_transfer.h"
#include "serialize/object_store.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"

namespace {

// The node at the position is a reference: exactly two children, the file index and the
// local id. By position, so that the test costs the same whatever lies below.
bool IsReferenceAt(const FieldTree& tree, uint32_t position)
{
    const DynamicArray<FieldTreeNode>& nodes = tree.nodes;
    // Two more nodes must follow: of 5 nodes, position 2 passes and position 3 fails. The 64-bit
    // sum cannot wrap.
    if (uint64_t(position) + 2 >= nodes.Size())
        return false;
    const uint32_t depth = nodes[position].depth;
    const FieldTreeNode& first = nodes[position + 1];
    const FieldTreeNode& second = nodes[position + 2];
    if (first.depth != depth + 1 || second.depth != depth + 1)
        return false;
    // A deeper node here would be a third child, or a child of the second one.
    if (position + 3 < nodes.Size() && nodes[position + 3].depth > depth)
        return false;
    return FieldTree::NamesEqual(tree.ResolveName(first.fieldName), CommonString::FileIndex) &&
           FieldTree::NamesEqual(tree.ResolveName(second.fieldName), CommonString::LocalId);
}

// Per node: whether it is a reference or holds one, in one pass over the nodes with the
// chain of open ancestors.
struct ReferenceMap {
    std::vector<uint8_t> holds;

    explicit ReferenceMap(const FieldTree& tree) : holds(tree.nodes.Size(), 0)
    {
        std::vector<uint32_t> ancestors;
        for (uint32_t position = 0; position < tree.nodes.Size(); ++position) {
            // Cuts the chain back to the open ancestors: a node at depth 2 keeps the entries for
            // depths 0 and 1. The minimum stops a depth that skips a level from padding the chain
            // with zeros, which would read as the root's position.
            ancestors.resize(std::min<size_t>(ancestors.size(), tree.nodes[position].depth));
            if (IsReferenceAt(tree, position)) {
                holds[position] = 1;
                // Marking stops at an ancestor marked already: its own ancestors are too.
                for (auto at = ancestors.rbegin(); at != ancestors.rend() && holds[*at] == 0; ++at)
                    holds[*at] = 1;
            }
            ancestors.push_back(position);
        }
    }
    bool Holds(FieldTreeIterator node) const { return node.position < holds.size() && holds[node.position] != 0; }
};

struct ReferencePatch {
    DynamicArray<uint8_t>& bytes;
    int32_t fileIndex;
    bool swapped;
    ReferenceMap map;

    template <class T>
    T Load(uint32_t at) const
    {
        T value{};
        std::memcpy(&value, bytes.Data() + at, sizeof(T));
        if (swapped)
            std::reverse(reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + sizeof(T));
        return value;
    }
    template <class T>
    void Store(uint32_t at, T value)
    {
        if (swapped)
            std::reverse(reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + sizeof(T));
        std::memcpy(bytes.Data() + at, &value, sizeof(T));
    }
    // The position counts from the start of the whole array, not from the start of the walked
    // range. A reference cut off by the end stays as it is.
    void At(uint32_t at)
    {
        if (uint64_t(at) + ObjectRefTransfer::StreamSize > bytes.Size())
            return;
        const FileReference reference{Load<int32_t>(at), Load<int64_t>(at + 4)};
        ObjectStore* store = ObjectStore::Get();
        const int32_t instanceId = store != nullptr ? store->ReferenceToInstanceId(fileIndex, reference) : 0;
        // Both words go back in the stored byte order and the size is unchanged, so the layout
        // still fits the tree. File index 2 with local id 37, known to the store as instance 5120,
        // becomes 5120 and 0.
        Store<int32_t>(at, instanceId);
        Store<int64_t>(at + 4, 0);
    }
};

void PatchNode(TransferByName& walk, FieldTreeIterator node, ReferencePatch& patch);

void PatchChildren(TransferByName& walk, FieldTreeIterator node, ReferencePatch& patch)
{
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling()) {
        if (!patch.map.Holds(child))
            continue;
        if (child.Node().isArray == 0) {
            PatchNode(walk, child, patch);
            continue;
        }
        int32_t count = 0;
        if (!walk.BeginArray(child.FieldName(), child.TypeName(), count))
            continue;
        // The array node holds its size, then the one element node every element is stored as.
        const FieldTreeIterator element = child.FirstChild().IsEnd() ? FieldTreeIterator{}
                                                                      : child.FirstChild().NextSibling();
        // Dividing avoids a product that could overflow. With room left for 10 references, a count
        // of 11 patches no element; a negative count passes as 0 and the loop does not run.
        if (!element.IsEnd() && walk.BytesRemaining() / ObjectRefTransfer::StreamSize >= uint32_t(std::max(count, 0))) {
            walk.SetElementIndex(0);
            for (int32_t index = 0; index < count && !walk.reader.HasError(); ++index)
                PatchNode(walk, element, patch);
        }
        walk.EndArray();
    }
}

void PatchNode(TransferByName& walk, FieldTreeIterator node, ReferencePatch& patch)
{
    if (walk.FindField(node.FieldName(), node.TypeName(), nullptr, true) == TransferByName::Absent)
        return;
    // Tested before descending, because the two children of a reference are plain numbers and
    // carry no mark.
    if (IsReferenceAt(*node.tree, node.position))
        patch.At(walk.DataPosition());
    else
        PatchChildren(walk, node, patch);
    walk.EndField();
}

}  // namespace

void BehaviourKeptReferences::Resolve(FieldTree& tree, DynamicArray<uint8_t>& bytes, uint32_t start, uint32_t flags,
                                      int32_t fileIndex)
{
    if (tree.Root().IsEnd())
        return;
    ReferencePatch patch{bytes, fileIndex, HasTransferFlag(flags, TransferFlags::SwapStoredData), ReferenceMap(tree)};
    // Data without references ends here, before any walk is set up.
    if (!patch.map.Holds(tree.Root()))
        return;
    ByteArrayReadProvider provider(bytes);
    TransferByName walk(flags & ~FlagBits(TransferFlags::FileReferences), 0, LabelTempThread);
    // The start must lie within the bytes, since the length is an unsigned difference: 100 bytes
    // from 40 give 60.
    walk.Init(tree, &provider, start, bytes.Size() - start);
    // The root is opened here and only its children are visited, so it is never patched as a
    // reference itself.
    walk.FindField(tree.Root().FieldName(), tree.Root().TypeName(), nullptr, true);
    PatchChildren(walk, tree.Root(), patch);
    walk.EndField();
    walk.End();
}
