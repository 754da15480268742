// Fuzz target of the stored field-tree reader (FieldTree::ReadBlob).
//
// Input: the first byte picks the form and the byte order (bit 0: the data is of the other
// byte order; bits 1-7 modulo 5: file version 22, 10 (flat blob), 9, 2 or 3 (recursive
// form)); the remaining bytes are the type metadata. After a successful read the target
// walks every node with the iterators, resolves every name, looks every node up by its
// dotted path from the root and compares the tree with itself; then it reads a small fixture
// class (fuzz/by_name_fuzz_fixture.h) by name against the tree, over the input's remaining
// bytes as the object's stored data, and checks that the read stayed inside those bytes and
// closed every frame it opened.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/containers/common_string_set.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/by_name_fuzz_read.h"
#include "fuzz/fuzz_log_capture.h"
#include "serialize/field_tree.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr int32_t FileVersions[] = {22, 10, 9, 2, 3};

// The dotted path of a node from the root, or empty when a name on the way does not resolve.
std::string PathOf(FieldTreeIterator node)
{
    std::string path;
    for (FieldTreeIterator at = node; !at.IsEnd() && at.position != 0; at = at.Parent()) {
        const char* name = at.FieldName();
        if (name == nullptr)
            return {};
        path = path.empty() ? std::string(name) : std::string(name) + "." + path;
    }
    return path;
}

void WalkTree(FieldTree& tree)
{
    for (uint32_t position = 0; position < tree.nodes.Size(); ++position) {
        const FieldTreeIterator node{&tree, position};
        (void)node.TypeName();
        (void)node.FieldName();
        (void)node.ByteOffset();
        (void)node.FirstChild();
        (void)node.NextSibling();
        (void)node.LastSibling();
        const std::string path = PathOf(node);
        // Paths with dots inside names or repeated names may find another node; the lookup
        // must only stay inside the tree.
        if (!path.empty() && position != 0) {
            const FieldTreeIterator found = FieldTree::FindByPath(tree.Root(), path.c_str());
            if (!found.IsEnd() && found.position >= tree.nodes.Size())
                __builtin_trap();
        }
    }
    if (!tree.Root().IsEnd() && !FieldTree::Equal(tree.Root(), tree.Root()))
        __builtin_trap();
}

// The stored data is a buffer of exactly the remaining bytes, so that the sanitizers see any
// access beyond them.
void ReadFixtureByName(FieldTree& tree, const uint8_t* cursor, const uint8_t* end, bool swap)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    const uint32_t size = uint32_t(end - cursor);
    if (!stored.Resize(size))
        return;
    if (size != 0)
        std::memcpy(stored.Data(), cursor, size);
    ByteArrayReadProvider provider(stored);
    if (ReadFixtureByName(tree, provider, 0, size, swap ? FlagBits(TransferFlags::SwapStoredData) : 0) > size)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    // Built once for the run and kept, as at start-up.
    static const bool commonStringsReady = (CommonStringSet::Create(), StoredTypeConversions::RegisterAll(), true);
    (void)commonStringsReady;
    if (size < 1)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const int32_t fileVersion = FileVersions[(data[0] >> 1) % 5];
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;

    FieldTree tree(Label75);
    if (FieldTree::ReadBlob(tree, cursor, end, fileVersion, swap)) {
        if (cursor < data + 1 || cursor > end)
            __builtin_trap();
        WalkTree(tree);
        ReadFixtureByName(tree, cursor, end, swap);
    }
    return 0;
}
