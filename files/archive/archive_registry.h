#pragma once
// MountedArchiveRegistry: the file-system handler that presents the directories of any
// number of mounted block archives as one read-only tree under a path prefix. Each
// archive contributes its directory nodes under its own mount prefix; an ordered map from
// those combined paths to (archive, node) serves existence, directory, size, enumeration
// and read-only opening. Opening a file gives an ArchiveEntryStream.
//
// Of two archives serving one path the one added last wins; removing it gives the path
// back to the newest other archive that still holds it.
//
// Ownership: archives mounted through MountArchive are held (one reference each) by the
// archive path map until the registry goes; archives added with AddArchive stay their
// owner's. A stream holds its own reference, so an archive outlives its removal until the
// last stream on it closes.
//
// Threads: every lookup and change takes the registry's mutex; archive reads run outside
// it under the archive's own locks.

#include <cstdint>
#include <map>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/containers/dense_hash_map.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "files/archive/archive_name_table.h"
#include "files/file_memory_labels.h"
#include "files/file_system_handler.h"
#include "files/handlers/stream_forwarding_handler.h"

class ArchiveFileSystem;
struct ArchiveNode;

struct ArchiveRegistryEntry {
    ArchiveFileSystem* archive;
    const ArchiveNode* node;
};

class MountedArchiveRegistry final : public StreamForwardingHandler {
public:
    explicit MountedArchiveRegistry(const char* prefix);
    ~MountedArchiveRegistry() override;

    // Mounts the archive file at start offset 0 and adds it; false when it does not mount
    // or the path is mounted already (the second archive is discarded).
    bool MountArchive(const char* path, const char* mountPrefix);
    bool AddArchive(ArchiveFileSystem* archive);
    // Erases the paths that map to the archive (handing each to the newest other archive
    // holding it) and drops it from the list. An archive not in the list changes nothing.
    bool RemoveArchive(ArchiveFileSystem* archive);
    bool HasArchives();
    // The path with or without the registry prefix, with or without one leading slash.
    bool Find(const char* path, ArchiveRegistryEntry& found);
    const CoreString& Prefix() const { return prefix; }

    // Only mode FileOpenMode::Read opens.
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileEntry& entry) override;
    uint64_t GetSize(FileEntry& entry) override;

    bool OwnsPath(const char* path) override;
    void ToFullPath(CoreString& out, const char* path) override;
    bool IsFullPath(const char* path) override;

    bool IsDirectory(FileEntry& entry) override;
    FileTime GetTime(FileEntry& entry) override;
    bool Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive, uint32_t reserved,
                   uint32_t filter) override;
    bool Exists(FileEntry& entry) override;
    bool GetDirectoryOf(FileEntry& entry, CoreString& out) override;
    void GetName(CoreString& out) override;

private:
    void AddArchiveLocked(ArchiveFileSystem* archive);
    bool FindLocked(const char* path, ArchiveRegistryEntry& found);

    using DirectoryMap = std::map<CoreString, ArchiveRegistryEntry, std::less<>,
                                  StlAllocator<std::pair<const CoreString, ArchiveRegistryEntry>, LabelFileSystem>>;
    using ArchivePathMap = DenseHashMap<CoreString, ArchiveFileSystem*, ArchiveNameHash, LabelFileSystem>;

    CoreString prefix;
    DynamicArray<ArchiveFileSystem*> archives{LabelTempArray};
    ArchivePathMap archivePaths;
    Mutex mutex;
    DirectoryMap directory;
};

// The FileStream of an open registry file: reads the node's bytes through its archive.
// Writing and resizing are refused.
class ArchiveEntryStream final : public FileStream {
public:
    ArchiveEntryStream(ArchiveFileSystem* archive, uint64_t nodeOffset, uint64_t nodeSize);
    ~ArchiveEntryStream() override;

    bool IsValid() override { return archive != nullptr; }
    bool Close() override;
    bool Read(uint64_t size, void* destination, uint64_t& read) override;
    // An offset beyond the node's size fails without asking the archive; one at exactly
    // the size asks it for 0 bytes.
    bool ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& read) override;
    bool Write(uint64_t, const void*, uint64_t&) override { return false; }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t&) override { return false; }
    // Targets at or beyond the node's size are refused (the end itself included).
    bool Seek(uint64_t offset, int32_t origin) override;
    uint64_t GetPosition() override { return position; }
    bool SetSize(uint64_t) override { return false; }
    uint64_t GetSize() override { return nodeSize; }

private:
    ArchiveFileSystem* archive;
    uint64_t nodeOffset;
    uint64_t nodeSize;
    uint64_t position = 0;
};
