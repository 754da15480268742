#pragma once
// StreamForwardingHandler: a file-system handler whose open entries each hold a FileStream
// (entry.openFile) that serves the entry's reads, writes and positioning. Handlers whose
// files are streams (the memory file system, the mounted-archive registry) derive from it
// and keep only their open, close and path operations. An entry that is not open answers
// false, or position 0.

#include "files/file_system_handler.h"

class StreamForwardingHandler : public FileSystemHandler {
public:
    bool Read(FileEntry& entry, uint64_t size, void* destination, uint64_t& read) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* destination, uint64_t& read) override;
    bool Write(FileEntry& entry, uint64_t size, const void* source, uint64_t& written) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* source, uint64_t& written) override;
    bool Seek(FileEntry& entry, uint64_t offset, int32_t origin) override;
    uint64_t GetPosition(FileEntry& entry) override;

protected:
    // Binds the entry to the stream (label 54) as its open file, with this handler as
    // handler and accessor. A stream that is not valid is destroyed instead and the entry
    // gets FileEntryErrorOpenFailed; false then.
    bool AttachOpenStream(FileEntry& entry, FileStream* stream);
    // Destroys the entry's stream (none: nothing) and clears the entry's open file and error.
    static void DestroyOpenStream(FileEntry& entry);
};
