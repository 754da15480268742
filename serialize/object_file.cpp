// ObjectFile: life, opening, the header, the class fix-ups, the queries and object reads.
// The metadata parse is in object_file_metadata.cpp.
#include "serialize/object_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "files/cache/file_read_cache.h"
#include "files/streams/whole_file_buffer.h"
#include "objects/native_object.h"
#include "serialize/field_tree.h"
#include "serialize/object_file_metadata.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

// External references live in fixed blocks, so adding more does not move existing ones and a
// reference from External stays valid for the file's life. Index 1500 is block 1, entry 476.
constexpr uint32_t ExternalBlockEntries = 1024;

// Header words are big-endian whatever the file's endianness byte says, as that byte governs the
// metadata and the objects. The bytes 0, 0, 1, 2 give 258.
constexpr uint32_t HeaderWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// Class fix-ups of stored classes that later became others.
struct ClassFixUp {
    int32_t stored;
    int32_t becomes;
};
// Applied once per object, without chaining: a stored 243 becomes 273, and the result is not
// looked up again.
constexpr ClassFixUp ClassFixUps[] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}};
constexpr int32_t ScriptBehaviourClassId = 114;
constexpr int32_t BuiltinScriptClassId = 218;
constexpr int64_t BuiltinScriptLocalId = 12000;
constexpr uint32_t BuiltinResourceGuid[4] = {0, 0, 14, 0};

// Flag group an unchecked file's objects gain in the handling flags, and the flag they lose.
constexpr uint32_t UncheckedHandlingGained = 0x7E000u >> NativeObject::HandlingFlagsShift;
constexpr uint32_t UncheckedHandlingLost = 0x80000u >> NativeObject::HandlingFlagsShift;

}  // namespace

// ===== Life =====

ObjectFile* ObjectFile::Create()
{
    // Placement into labelled storage: Release must undo it with an explicit destructor call and
    // MemFree under the same label, not with delete.
    void* storage = MemAlloc(sizeof(ObjectFile), alignof(ObjectFile), Label37, 0);
    return new (storage) ObjectFile();
}

ObjectFile::ObjectFile()
    : types(Label68), objects(Label37), scriptReferences(Label68), externalBlocks(Label37)
{
}

ObjectFile::~ObjectFile()
{
    for (TypeEntry& type : types)
        DeleteLabelled(type.tree, Label75);
    // The blocks are raw memory in which just the first externalCount entries were constructed.
    // With 1500 references, the last 548 slots of the second block must not be destroyed. The
    // destructors run before the blocks are freed.
    for (uint32_t index = 0; index < externalCount; ++index)
        externalBlocks[index / ExternalBlockEntries][index % ExternalBlockEntries].~ExternalReference();
    for (ExternalReference* block : externalBlocks)
        MemFree(block, Label37);
    // A provider passed to OpenOver belongs to the caller and must outlive this object; the one
    // made by Open is deleted here.
    if (ownsProvider)
        DeleteLabelled(provider, Label54);
}

void ObjectFile::Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }

void ObjectFile::Release()
{
    // fetch_sub answers the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by threads that released earlier visible to the one
    // that destroys the object.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~ObjectFile();
    MemFree(this, Label37);
}

// ===== Opening =====

int32_t ObjectFile::Open(const char* path, WholeFileBuffer* const* files, uint32_t blockSize, uint32_t,
                         uint32_t openFlags, uint32_t start, int64_t length)
{
    // Copies the pointers, not the buffers, so the side files must stay alive as long as objects
    // are read from this file.
    if (files != nullptr)
        std::copy(files, files + SideFileCount, sideFiles);
    FileReadCache* cache = NewLabelled<FileReadCache>(Label54, path, blockSize);
    const int32_t result = OpenOver(*cache, openFlags, start, length);
    // Set after OpenOver, which clears it. It is set on failure as well, so the destructor frees
    // the cache of a file that did not open.
    ownsProvider = true;
    return result;
}

int32_t ObjectFile::OpenOver(ReadCacheProvider& store, uint32_t openFlags, uint32_t start, int64_t length)
{
    provider = &store;
    ownsProvider = false;
    rangeStart = start;
    // A negative length means up to the provider's end.
    rangeLength = length < 0 ? UINT64_MAX : uint64_t(length);
    flags = openFlags | FlagBits(TransferFlags::ObjectFileRun);
    // Provisional: ReadHeader replaces it with the file's own endianness byte once that has been
    // checked.
    bigEndian = HasTransferFlag(openFlags, TransferFlags::SwapStoredData) ? 1 : 0;
    return ReadHeader();
}

int32_t ObjectFile::ReadHeader()
{
    // Every end below is absolute in the provider and compared in 64 bits.
    const uint64_t providerLength = provider->GetLength();
    // The unlimited range is handled apart because adding to it would wrap: start 16 plus
    // UINT64_MAX gives 15, and the header check below would refuse the file.
    const uint64_t availableEnd =
        rangeLength == UINT64_MAX ? providerLength : std::min(providerLength, uint64_t(rangeStart) + rangeLength);
    if (availableEnd < uint64_t(rangeStart) + HeaderSize)
        return ObjectFileInvalid;
    uint8_t header[HeaderSize];
    CopyFromReadProvider(*provider, header, rangeStart, HeaderSize);
    const uint32_t metadataSize = HeaderWord(header);
    const uint32_t fileSize = HeaderWord(header + 4);
    version = HeaderWord(header + 8);
    if (metadataSize == UINT32_MAX || version == 1)
        return ObjectFileInvalid;
    // A separate result lets the caller tell a file from a newer format apart from a malformed
    // one.
    if (version > NewestVersion)
        return ObjectFileTooNew;

    uint8_t endianness = 0;
    uint64_t metadataStart = 0;  // absolute
    uint32_t metadataLength = 0;
    MetadataLayout layout;
    // From version 9 the metadata follows the header, which carries the endianness and the offset
    // of the object data. Older files keep the metadata in their last metadataSize bytes, led by
    // the endianness byte. With start 0, fileSize 1000 and metadataSize 200, the endianness is at
    // 800, the metadata at 801 with 199 bytes, and object data must end by 800.
    if (version >= 9) {
        const uint32_t dataOffset = HeaderWord(header + 12);
        if (uint64_t(rangeStart) + fileSize > availableEnd || dataOffset > fileSize || fileSize == 0 ||
            fileSize == UINT32_MAX)
            return ObjectFileInvalid;
        // Added: the metadata must lie inside the file, or its read would pass the range.
        if (uint64_t(HeaderSize) + metadataSize > fileSize)
            return ObjectFileInvalid;
        endianness = header[16];
        metadataStart = uint64_t(rangeStart) + HeaderSize;
        metadataLength = metadataSize;
        layout.dataOffset = dataOffset;
        layout.dataLimit = fileSize;
    } else {
        // A zero metadataSize is refused because the block holds at least the endianness byte;
        // metadataSize - 1 would otherwise wrap to 4294967295.
        if (metadataSize == 0 || uint64_t(rangeStart) + fileSize > availableEnd || metadataSize > fileSize)
            return ObjectFileInvalid;
        const uint64_t blockStart = uint64_t(rangeStart) + fileSize - metadataSize;
        CopyFromReadProvider(*provider, &endianness, uint32_t(blockStart), 1);
        metadataStart = blockStart + 1;
        metadataLength = metadataSize - 1;
        layout.dataOffset = 0;
        layout.dataLimit = fileSize - metadataSize;
    }
    if (endianness > 1)
        return ObjectFileInvalid;
    bigEndian = endianness;

    // The buffer is bounded by the file size, which lies inside the provider.
    uint8_t* metadata = static_cast<uint8_t*>(MemAlloc(metadataLength != 0 ? metadataLength : 1, 16,
                                                       Label37, 0));
    CopyFromReadProvider(*provider, metadata, uint32_t(metadataStart), metadataLength);
    ObjectFileMetadataParser parser(*this, metadata, metadataLength, endianness != 0, layout);
    const bool parsed = parser.Parse();
    // Freed before the result is tested, so a failed parse releases the buffer too.
    MemFree(metadata, Label37);
    if (!parsed)
        return ObjectFileInvalid;
    // Files list their objects by local id as a rule: one pass tells, where the sort would move
    // every entry through a buffer of its own.
    const auto byLocalId = [](const ObjectEntry& a, const ObjectEntry& b) { return a.localId < b.localId; };
    // FindObject and HighestLocalId depend on ascending ids. The sort is stable, so entries with
    // equal ids keep their file order and a lookup finds the one listed first.
    if (!std::is_sorted(objects.begin(), objects.end(), byLocalId))
        std::stable_sort(objects.begin(), objects.end(), byLocalId);
    ApplyClassFixUps();
    return ObjectFileOpened;
}

// ===== Types and class fix-ups =====

uint32_t ObjectFile::FindOrAddType(int32_t classId, uint8_t stripped, int32_t scriptIndex, int32_t sourceIndex)
{
    // An existing entry is reused when no source is given or the source already has the wanted
    // class. A change of class appends a new entry instead, because the match below does not
    // compare the type hash or the field tree, which the new entry takes from its source.
    if (sourceIndex < 0 || types[uint32_t(sourceIndex)].classId == classId) {
        for (uint32_t index = 0; index < types.Size(); ++index) {
            const TypeEntry& type = types[index];
            if (type.classId == classId && type.stripped == stripped && type.scriptIndex == scriptIndex)
                return index;
        }
    }
    TypeEntry added;
    added.classId = classId;
    added.record = TypeRegistry::FindByPersistentID(classId);
    added.stripped = stripped;
    added.scriptIndex = scriptIndex;
    types.PushBack(added);
    const uint32_t index = types.Size() - 1;
    if (sourceIndex >= 0) {
        // Taken after PushBack, which may move the array and would leave an earlier reference
        // dangling.
        const TypeEntry& source = types[uint32_t(sourceIndex)];
        if (!(source.typeHash == types[index].typeHash)) {
            types[index].typeHash = source.typeHash;
            // Copied rather than shared, since the destructor deletes the tree of every entry.
            if (source.tree != nullptr)
                types[index].tree = NewLabelled<FieldTree>(Label75, *source.tree);
        }
    }
    return index;
}

// Redirects objects to type entries of their replacement class and leaves the stored entries as
// they are. It needs the script and external tables, so it runs after the parse.
void ObjectFile::ApplyClassFixUps()
{
    for (ObjectEntry& object : objects) {
        // This reference points into types, which FindOrAddType may grow; it must not be used
        // after that call.
        const TypeEntry& type = types[object.typeIndex];
        int32_t becomes = -1;
        for (const ClassFixUp& fixUp : ClassFixUps) {
            if (type.classId == fixUp.stored)
                becomes = fixUp.becomes;
        }
        if (type.classId == ScriptBehaviourClassId && type.scriptIndex >= 0 &&
            uint32_t(type.scriptIndex) < scriptReferences.Size()) {
            const ScriptReference& script = scriptReferences[uint32_t(type.scriptIndex)];
            // File indices are one-based here: 1 names External(0), and 0 or less names no
            // external file.
            if (script.fileIndex > 0 && uint32_t(script.fileIndex) <= externalCount &&
                script.localId == BuiltinScriptLocalId) {
                const ExternalReference& file = External(uint32_t(script.fileIndex - 1));
                if (std::equal(file.guid, file.guid + 4, BuiltinResourceGuid) || file.path == BuiltinResourceFileName)
                    becomes = BuiltinScriptClassId;
            }
        }
        // The converted type gets script index -1, so GetObjectInfo reports no script reference
        // for it.
        if (becomes >= 0)
            object.typeIndex = FindOrAddType(becomes, type.stripped, -1, int32_t(object.typeIndex));
    }
}

// ===== External references =====

void ObjectFile::AddExternal(const ExternalReference& reference)
{
    // True at 0, 1024, 2048 and so on, exactly when the blocks so far are full.
    if (externalCount % ExternalBlockEntries == 0) {
        void* block = MemAlloc(sizeof(ExternalReference) * ExternalBlockEntries, alignof(ExternalReference),
                               Label37, 0);
        externalBlocks.PushBack(static_cast<ExternalReference*>(block));
    }
    new (&externalBlocks[externalCount / ExternalBlockEntries][externalCount % ExternalBlockEntries])
        ExternalReference(reference);
    // Raised after the construction, so the destructor counts just finished entries.
    ++externalCount;
}

const ExternalReference& ObjectFile::External(uint32_t index) const
{
    // Not range-checked: index must be below externalCount.
    return externalBlocks[index / ExternalBlockEntries][index % ExternalBlockEntries];
}

// ===== Queries =====

const ObjectEntry* ObjectFile::FindObject(int64_t localId) const
{
    const ObjectEntry* begin = objects.Data();
    const ObjectEntry* end = begin + objects.Size();
    if (begin == end)
        return nullptr;
    // Local ids are most often numbered without gaps: the entry then sits at the id's distance
    // from the first one (the first of equal ids, as the search below would find).
    const uint64_t distance = uint64_t(localId) - uint64_t(begin->localId);
    // The unsigned difference also rejects ids below the first: with first id 5, id 3 wraps to a
    // huge distance. With ids 1, 2, 3, 4, id 4 is found at distance 3. Gaps and repeated ids can
    // spoil the guess, hence the two tests inside and the binary search as fallback.
    if (distance < uint64_t(end - begin)) {
        const ObjectEntry* guess = begin + distance;
        if (guess->localId == localId && (guess == begin || guess[-1].localId != localId))
            return guess;
    }
    const ObjectEntry* found = std::lower_bound(
        begin, end, localId, [](const ObjectEntry& entry, int64_t id) { return entry.localId < id; });
    return found != end && found->localId == localId ? found : nullptr;
}

bool ObjectFile::HasObject(int64_t localId) const { return FindObject(localId) != nullptr; }

const TypeRecord* ObjectFile::TypeRecordOf(int64_t localId) const
{
    const ObjectEntry* entry = FindObject(localId);
    // Null has two meanings: no such object, or a type entry without a registered class. HasObject
    // tells them apart.
    return entry != nullptr ? types[entry->typeIndex].record : nullptr;
}

bool ObjectFile::GetObjectInfo(int64_t localId, int32_t& classId, const TypeRecord*& record,
                               ScriptReference& scriptReference, MemoryLabel& label) const
{
    const ObjectEntry* entry = FindObject(localId);
    // On false the output arguments are left untouched.
    if (entry == nullptr)
        return false;
    const TypeEntry& type = types[entry->typeIndex];
    classId = type.classId;
    record = type.record;
    // Stays {-1, 0} when the type has no script or its index lies outside the table.
    scriptReference = {-1, 0};
    if (type.scriptIndex >= 0 && uint32_t(type.scriptIndex) < scriptReferences.Size())
        scriptReference = scriptReferences[uint32_t(type.scriptIndex)];
    label = Label50;
    return true;
}

void ObjectFile::ListLocalIds(DynamicArray<int64_t>& out) const
{
    // Appends to what out already holds, in ascending id order. The reservation covers the case
    // where no object is filtered out.
    out.Reserve(out.Size() + objects.Size());
    for (const ObjectEntry& entry : objects) {
        // The class decides about listing, so an id missing from the list can still be found by
        // HasObject.
        if (ListsClass(types[entry.typeIndex].record))
            out.PushBack(entry.localId);
    }
}

// The last entry has the highest id because the table is sorted. An empty file answers 0.
int64_t ObjectFile::HighestLocalId() const { return objects.Empty() ? 0 : objects[objects.Size() - 1].localId; }

CoreString ObjectFile::FileName() const
{
    CoreString name;
    if (provider != nullptr)
        provider->GetName(name);
    return name;
}

// ===== Reading objects =====

bool ObjectFile::ReadObject(int64_t localId, ObjectFileReadMode mode, bool markPersistent, FieldTree*& storedTree,
                            bool& readByName, NativeObject& object)
{
    readByName = false;
    const ObjectEntry* found = FindObject(localId);
    // An unknown id leaves storedTree and the object as they were.
    if (found == nullptr)
        return false;
    const ObjectEntry entry = *found;
    TypeEntry& type = types[entry.typeIndex];
    // Decided by the first object read of a type and kept in the entry, so later objects skip
    // building a tree. Equal layouts allow the direct stream read; a difference calls for matching
    // fields by name.
    if (hasFieldTrees != 0 && type.readMode == TypeReadMode::Undecided && type.compare != 0) {
        if (type.tree == nullptr) {
            type.readMode = TypeReadMode::ByName;
        } else {
            FieldTree current(Label75);
            FieldTree::BuildForObject(object, current, flags | FlagBits(TransferFlags::ComparisonFieldTree));
            type.readMode =
                FieldTree::Equal(current.Root(), type.tree->Root()) ? TypeReadMode::ByStream : TypeReadMode::ByName;
        }
    }
    // Built in a local copy, so what one read adds does not carry over into flags and the next
    // read.
    uint32_t readFlags = flags | FlagBits(TransferFlags::FileReferences);
    if (bigEndian != 0)
        readFlags |= FlagBits(TransferFlags::SwapStoredData);
    if (mode == ObjectFileReadMode::ForObjectStore)
        readFlags |= FlagBits(TransferFlags::ObjectFileReadMode1);
    // Set before the transfer, and kept even when the read fails.
    object.SetPersistent(markPersistent);

    bool read = false;
    // Reading by name needs a stored tree. A type without one goes through the stream even if
    // marked ByName, while a type with a tree that is still Undecided is read by name.
    if (type.tree != nullptr && type.readMode != TypeReadMode::ByStream) {
        read = ReadObjectByName(entry, type, readFlags, object);
        readByName = true;
    } else {
        StreamReadTransfer transfer(readFlags, 0, object.GetMemoryLabel());
        transfer.reader.Init(provider, entry.start, entry.size);
        // The swapped read is a separate entry point and gets no side files; those are handed over
        // for data in native order.
        if (bigEndian != 0) {
            object.TransferReadSwapped(transfer);
        } else {
            transfer.reader.SetSideFiles(sideFiles[0], sideFiles[1], sideFiles[2]);
            object.TransferRead(transfer);
        }
        // With start 4096 and size 120, an end at 4216 gives 120 and matches, while 4200 gives 104
        // and is reported. A mismatch alone does not fail the read; the reader's error state
        // decides the result.
        const uint64_t consumed = uint64_t(transfer.reader.End()) - entry.start;
        if (consumed != entry.size)
            ReportSizeMismatch(object, entry.size, consumed);
        // A failed block or range fault was reported by the reader; the object sees zeros.
        read = !transfer.reader.HasError();
    }
    // The tree still belongs to this file: the caller must not delete it, nor use it after the
    // last Release.
    storedTree = type.tree;
    // Runs after either kind of read, so the transfer cannot overwrite these flags. The gained and
    // lost bits do not overlap.
    if (HasTransferFlag(flags, TransferFlags::UncheckedFileGroup))
        object.SetHandlingFlags((object.GetHandlingFlags() | UncheckedHandlingGained) & ~UncheckedHandlingLost);
    return read;
}

bool ObjectFile::ReadObjectByName(const ObjectEntry& entry, TypeEntry& type, uint32_t readFlags, NativeObject& object)
{
    // Fields the stored layout lacks take the class defaults.
    object.Reset();
    // The context is built here rather than through the by-name read function, because the
    // read's result is the reader's error state.
    TransferByName transfer(readFlags, 0, object.GetMemoryLabel());
    // The stored tree describes the bytes, so it must be set before the object's transfer asks for
    // fields.
    transfer.Init(*type.tree, provider, entry.start, entry.size);
    object.TransferByName(transfer);
    const uint64_t consumed = uint64_t(transfer.End()) - entry.start;
    // Stored fields the class no longer has are skipped, so ending early is no fault.
    if (consumed > entry.size)
        ReportSizeMismatch(object, entry.size, consumed);
    return !transfer.reader.HasError();
}

// Reports without affecting the result; both read paths use it.
void ObjectFile::ReportSizeMismatch(const NativeObject& object, uint32_t stored, uint64_t consumed) const
{
    ReportAt(FormatString("An object of class '%s' in '%s' was read with %llu bytes, but %u are stored",
                          object.GetClassName(), FileName().c_str(), static_cast<unsigned long long>(consumed),
                          stored)
                 .c_str(),
             ReportMode::Error);
}
