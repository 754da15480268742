#pragma once
// MemoryFileSystem: a file-system handler whose files live in shared memory buffers, for
// the paths that begin with its prefix. Lookups ignore ASCII letter case; listings keep
// the case a node was created with. A copy shares its source's bytes until either side
// is opened for writing, which then takes its own copy.
//
// A node's key is its path after the first occurrence of the prefix (the whole path
// without one), without leading slashes, without one trailing slash, lowered; the root is
// the empty key and always exists. A node is idle, open for reading or open for writing;
// a file open for writing cannot be opened again for writing or reading.
//
// Threads: every operation takes the file system's mutex for its lookups and changes; the
// bytes of an open file are read and written through its stream and the buffer's lock.

#include <cstdint>
#include <map>
#include <string_view>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "files/file_memory_labels.h"
#include "files/file_system_handler.h"
#include "files/handlers/stream_forwarding_handler.h"

class SharedBuffer;

constexpr const char* MemoryFileSystemPrefix = "memory:/";

// States of a MemoryFileNode.
constexpr uint32_t MemoryNodeOpenForReading = 1;
constexpr uint32_t MemoryNodeOpenForWriting = 2;
constexpr uint32_t MemoryNodeIdle = 8;

struct MemoryFileNode {
    SharedBuffer* buffer = nullptr;  // one reference; none for a directory
    FileTime time;
    uint32_t state = MemoryNodeIdle;
    uint32_t attributes = 0;
    bool shared = false;      // the buffer must be copied before this node writes
    CoreString displayPath;   // the relative path as created, when it differs from the key
};

// A file (it has a buffer) that is open for writing.
inline bool IsOpenForWriting(const MemoryFileNode& node)
{
    return node.buffer != nullptr && node.state == MemoryNodeOpenForWriting;
}

class MemoryFileSystem final : public StreamForwardingHandler {
public:
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    // The relative path of a node, with its letter case.
    std::string_view RelativePath(const char* path) const;

    // Modes FileOpenMode::Read ... FileOpenMode::Append. Directories do not open.
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileEntry& entry) override;
    bool SetSize(FileEntry& entry, uint64_t size) override;
    uint64_t GetSize(FileEntry& entry) override;

    bool OwnsPath(const char* path) override;
    void ToFullPath(CoreString& out, const char* path) override;
    bool IsFullPath(const char* path) override;

    bool IsDirectory(FileEntry& entry) override;
    // Attribute bit FileAttributeSystem.
    bool IsSystemEntry(FileEntry& entry) override;
    FileTime GetTime(FileEntry& entry) override;
    // A file open for writing is left in place.
    bool DeleteGuard(FileEntry& entry) override;
    bool SetAttributes(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    // The root never goes; a directory with entries needs recursive.
    bool Delete(FileEntry& entry, bool recursive) override;
    bool Copy(FileEntry& source, FileEntry& target) override;
    // Moves a file or a whole directory tree; the root never moves.
    bool Rename(FileEntry& source, FileEntry& target) override;
    bool Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive, uint32_t reserved,
                   uint32_t filter) override;
    bool Exists(FileEntry& entry) override;
    bool GetDirectoryOf(FileEntry& entry, CoreString& out) override;
    void GetName(CoreString& out) override;

private:
    using NodeMap = std::map<CoreString, MemoryFileNode*, std::less<>,
                             StlAllocator<std::pair<const CoreString, MemoryFileNode*>, LabelFileSystem>>;

    static CoreString KeyOf(std::string_view relative);
    MemoryFileNode* FindNode(const char* path);
    // Existing nodes are returned unchanged, whatever their kind.
    MemoryFileNode* GetOrCreateNode(std::string_view relative, bool isDirectory);
    void DestroyNode(MemoryFileNode* node);
    const CoreString& DisplayOf(const NodeMap::value_type& pair) const;

    NodeMap nodes;
    Mutex mutex;
    CoreString prefix;
};

// The memory file system the file-system manager builds at construction (label 54),
// serving MemoryFileSystemPrefix.
FileSystemHandler* CreateManagerMemoryFileSystem();
