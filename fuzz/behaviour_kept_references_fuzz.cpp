// Fuzz target of the reference walk over a behaviour's kept script fields: a stored tree and
// stored bytes, both from a file, give the places where file references are turned into
// instance ids before the kept fields are read.
//
// Input: one selector byte (bit 0: the bytes are of the other byte order), a 16-bit
// little-endian length, that many bytes of a flat field-tree blob, then the stored bytes.
// Checked: the walk stays inside the bytes (the sanitizers) and leaves their size alone; no
// object store runs, so every reference it finds becomes the null id.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "fuzz/fuzz_log_capture.h"
#include "scripting/behaviour_kept_references.h"
#include "serialize/field_tree.h"
#include "serialize/transfer_flags.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;
constexpr size_t HeaderSize = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < HeaderSize || size > MaximumInputSize)
        return 0;
    const bool swapped = (data[0] & 1) != 0;
    const size_t treeSize = std::min<size_t>(size - HeaderSize, size_t(data[1]) | (size_t(data[2]) << 8));
    const uint8_t* cursor = data + HeaderSize;
    const uint8_t* const treeEnd = cursor + treeSize;
    FieldTree tree(LabelTempThread);
    if (!FieldTree::ReadFlatBlob(tree, cursor, treeEnd, false))
        return 0;
    DynamicArray<uint8_t> bytes(LabelTempThread);
    const size_t byteCount = size - HeaderSize - treeSize;
    if (!bytes.ResizeZeroFilled(uint32_t(byteCount), LabelTempThread))
        return 0;
    if (byteCount != 0)
        std::memcpy(bytes.Data(), treeEnd, byteCount);
    const uint32_t flags = FlagBits(TransferFlags::FileReferences) |
                           (swapped ? FlagBits(TransferFlags::SwapStoredData) : 0u);
    BehaviourKeptReferences::Resolve(tree, bytes, 0, flags, 0);
    if (bytes.Size() != byteCount)
        __builtin_trap();
    return 0;
}
