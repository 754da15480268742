#pragma once
// ObjectFile: one object file (or such a byte range inside a larger file), opened and
// parsed, from which single objects are read into live objects.
//
// Format: a 20-byte header whose four words are big-endian, then (versions 9 and later) the
// metadata at offset 20, or (versions 2 to 8) a metadata block at the end of the file
// whose first byte is the byte order. The metadata, in the file's byte order, lists the
// stored types with their field trees, the objects (local id, position, size, type), the
// script references and the external files. Versions 2 to 17 are read, in either byte
// order; version 1 is invalid and later versions are too new.
//
// Outside data: every count, size and offset of the header and metadata is checked against
// what remains before anything is sized or read, so a damaged file ends the open with -1
// and never a read outside the range. Only the failures a user can act on are reported.
//
// Reading: each object is read with the stream context when its type's stored tree equals
// the class's current tree (compared once per type entry, the verdict kept in the entry's
// read mode), and by field name otherwise.
//
// Life and threads: reference counted (starts at 1, the last Release destroys it,
// Label37). Open, the parse and the object reads run on one thread at a time (the object
// store's load lock); the count changes atomically. The file read cache over the path
// needs the file read thread.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "files/cache/cache_providers.h"
#include "serialize/object_file_records.h"

class FieldTree;
class NativeObject;
struct WholeFileBuffer;

// Results of ObjectFile::Open and ObjectFile::ReadHeader.
constexpr int32_t ObjectFileOpened = 0;
constexpr int32_t ObjectFileTooNew = 1;
constexpr int32_t ObjectFileInvalid = -1;

// The mode of ObjectFile::ReadObject. Every read of the object store is ForObjectStore, which
// hands class routines TransferFlags::ObjectFileReadMode1 to test.
enum class ObjectFileReadMode : int32_t {
    Plain = 0,
    ForObjectStore = 1,
};

class ObjectFile {
public:
    static constexpr uint32_t HeaderSize = 20;
    static constexpr uint32_t NewestVersion = 17;
    static constexpr uint32_t SideFileCount = 3;
    // The engine version texts that files without field trees must carry.
    static constexpr const char* EngineVersionText = "1.0.0a1";
    static constexpr const char* EngineRevisionText = "rev-1";
    // The first built-in resource file, and the member of old script objects that holds
    // their script reference.
    static constexpr const char* BuiltinResourceFileName = "resources/builtin_resources";
    static constexpr const char* ScriptReferenceFieldName = "script";

    // A new, closed object file with one reference.
    static ObjectFile* Create();
    void Retain();
    // Drops one reference; the last one destroys the file.
    void Release();

    // Opens the range [start, start + length) of the file at path (length -1: to the end)
    // through a file read cache of the block size. The side-file slots (null for none) are
    // handed to native stream reads. extra is ignored. flags gain TransferFlags
    // ObjectFileRun; flag SwapStoredData sets the byte order until the header tells it.
    int32_t Open(const char* path, WholeFileBuffer* const* sideFiles, uint32_t blockSize, uint32_t extra,
                 uint32_t flags, uint32_t start, int64_t length);
    // The same over a store the caller owns, which must outlive the object file.
    int32_t OpenOver(ReadCacheProvider& provider, uint32_t flags, uint32_t start, int64_t length);
    // Parses header and metadata: ObjectFileOpened, ObjectFileTooNew or ObjectFileInvalid.
    int32_t ReadHeader();

    // Reads the object of the local id into object (ForObjectStore adds flag
    // ObjectFileReadMode1).
    // storedTree gets the type's stored tree (may be null), readByName whether the read
    // went by field name; a read by name resets the object first, so that the fields the
    // stored layout lacks take the class defaults. False when the local id is absent
    // (nothing done) or the read failed (reported). A consumed size other than the stored
    // one (for a read by name, only one above it) is reported; the object stays as read.
    bool ReadObject(int64_t localId, ObjectFileReadMode mode, bool markPersistent, FieldTree*& storedTree,
                    bool& readByName, NativeObject& object);

    // ---- Queries (sorted object table) -------------------------------------------------
    bool HasObject(int64_t localId) const;
    const TypeRecord* TypeRecordOf(int64_t localId) const;
    // Class id, its class record as the type entry keeps it (null for a class the registry
    // did not know when the entry was made), script reference (file index -1 and local id 0
    // without a script type) and the label word; false when the local id is absent.
    bool GetObjectInfo(int64_t localId, int32_t& classId, const TypeRecord*& record, ScriptReference& scriptReference,
                       MemoryLabel& label) const;
    // Appends the local ids of the objects whose class is registered with a factory.
    void ListLocalIds(DynamicArray<int64_t>& out) const;
    // Whether ListLocalIds lists an entry of this class record.
    static bool ListsClass(const TypeRecord* record) { return record != nullptr && record->factory != nullptr; }
    // The last entry's local id, 0 for an empty table.
    int64_t HighestLocalId() const;
    // The entry with the class id, stripped flag and script index, provided sourceIndex is
    // -1 or names an entry of that class id already; else a new entry, which takes the
    // source's tree and type hash when the hashes differ. The entry's index.
    uint32_t FindOrAddType(int32_t classId, uint8_t stripped, int32_t scriptIndex, int32_t sourceIndex);
    void AddExternal(const ExternalReference& reference);

    const DynamicArray<TypeEntry>& Types() const { return types; }
    const DynamicArray<ObjectEntry>& Objects() const { return objects; }
    const DynamicArray<ScriptReference>& ScriptReferences() const { return scriptReferences; }
    uint32_t ExternalCount() const { return externalCount; }
    const ExternalReference& External(uint32_t index) const;
    uint32_t Version() const { return version; }
    bool IsBigEndian() const { return bigEndian != 0; }
    bool HasFieldTrees() const { return hasFieldTrees != 0; }
    int32_t TargetPlatform() const { return targetPlatform; }
    uint32_t Flags() const { return flags; }

private:
    friend class ObjectFileMetadataParser;

    ObjectFile();
    ~ObjectFile();
    ObjectFile(const ObjectFile&) = delete;
    ObjectFile& operator=(const ObjectFile&) = delete;

    const ObjectEntry* FindObject(int64_t localId) const;
    void ApplyClassFixUps();
    // The read by field name, for types whose stored layout differs from the class's (the
    // type has a stored tree); the flags are those of the stream read.
    bool ReadObjectByName(const ObjectEntry& entry, TypeEntry& type, uint32_t readFlags, NativeObject& object);
    void ReportSizeMismatch(const NativeObject& object, uint32_t stored, uint64_t consumed) const;
    CoreString FileName() const;

    std::atomic<int32_t> referenceCount{1};
    DynamicArray<TypeEntry> types;
    DynamicArray<ObjectEntry> objects;
    DynamicArray<ScriptReference> scriptReferences;
    DynamicArray<ExternalReference*> externalBlocks;  // 1024 references per block
    uint32_t externalCount = 0;
    uint32_t rangeStart = 0;
    uint64_t rangeLength = 0;  // available length; UINT64_MAX: to the provider's end
    ReadCacheProvider* provider = nullptr;
    bool ownsProvider = false;
    WholeFileBuffer* sideFiles[SideFileCount] = {};
    uint32_t flags = 0;
    uint32_t version = 0;
    uint8_t bigEndian = 0;
    uint8_t hasFieldTrees = 0;
    int32_t targetPlatform = -2;
};
