// Fuzz target of the object-file header and metadata reader (ObjectFile::ReadHeader and the
// metadata parse) over an in-memory store, never a file.
//
// Input: the whole object file, opened at range start 0 to the end of the input. Every input
// must end in 0, 1 or -1; after a successful open the target asks every query of every
// object, type and external reference, so that the tables the parse built are walked whole,
// and reads every object that has a stored tree by field name into the by-name fixture class,
// in the file's byte order, over exactly the object's range.

#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/containers/dynamic_array.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/by_name_fuzz_read.h"
#include "fuzz/fuzz_log_capture.h"
#include "serialize/field_tree.h"
#include "serialize/object_file.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/transfer_by_name.h"

namespace {

void WalkTables(ObjectFile& file)
{
    for (const ObjectEntry& entry : file.Objects()) {
        int32_t classId = 0;
        ScriptReference script{};
        const TypeRecord* record = nullptr;
        MemoryLabel label = Label0;
        if (!file.HasObject(entry.localId) || !file.GetObjectInfo(entry.localId, classId, record, script, label))
            __builtin_trap();
        if (record != file.TypeRecordOf(entry.localId))
            __builtin_trap();
        if (entry.typeIndex >= file.Types().Size())
            __builtin_trap();
    }
    for (const TypeEntry& type : file.Types()) {
        if (type.tree != nullptr && !FieldTree::Equal(type.tree->Root(), type.tree->Root()))
            __builtin_trap();
    }
    for (uint32_t index = 0; index < file.ExternalCount(); ++index)
        (void)file.External(index).path.size();
    DynamicArray<int64_t> ids(Label68);
    file.ListLocalIds(ids);
    (void)file.HighestLocalId();
}

void ReadObjectsByName(const ObjectFile& file, ReadCacheProvider& provider)
{
    const uint32_t flags = file.Flags() | (file.IsBigEndian() ? FlagBits(TransferFlags::SwapStoredData) : 0);
    for (const ObjectEntry& entry : file.Objects()) {
        FieldTree* tree = file.Types()[entry.typeIndex].tree;
        if (tree == nullptr)
            continue;
        const uint32_t end = ReadFixtureByName(*tree, provider, entry.start, entry.size, flags);
        if (end < entry.start || uint64_t(end) > uint64_t(entry.start) + entry.size)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size > 0x7FFFFFFF)
        return 0;
    CommonStringSet::Create();
    // Registered once for the run and kept, as at start-up.
    static const bool conversionsReady = (StoredTypeConversions::RegisterAll(), true);
    (void)conversionsReady;
    // The store borrows the input: nothing is copied.
    DynamicArray<uint8_t> bytes(const_cast<uint8_t*>(data), uint32_t(size), Label68);
    ByteArrayReadProvider provider(bytes);
    ObjectFile* file = ObjectFile::Create();
    const int32_t result = file->OpenOver(provider, 0, 0, -1);
    if (result != ObjectFileOpened && result != ObjectFileTooNew && result != ObjectFileInvalid)
        __builtin_trap();
    if (result == ObjectFileOpened) {
        WalkTables(*file);
        ReadObjectsByName(*file, provider);
    }
    file->Release();
    return 0;
}
