#pragma once
// StreamEntryBinding: the handler that BindStreamToEntry puts into an entry. It serves
// exactly one entry and one stream: opening hands out the stream, the open-file
// operations forward to it, and closing closes the stream, destroys it when owned and
// then destroys the binding itself. Internal to the file system.

#include "files/file_system_handler.h"

class StreamEntryBinding final : public FileSystemHandler {
public:
    StreamEntryBinding(FileStream* stream, MemoryLabel label, bool ownsStream)
        : stream(stream), label(label), ownsStream(ownsStream) {}

    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileEntry& entry, uint64_t size, void* destination, uint64_t& read) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* destination, uint64_t& read) override;
    bool Write(FileEntry& entry, uint64_t size, const void* source, uint64_t& written) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* source, uint64_t& written) override;
    // Answers the stream's Close; destroys this binding.
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, uint64_t offset, int32_t origin) override;
    uint64_t GetPosition(FileEntry& entry) override;
    bool SetSize(FileEntry& entry, uint64_t size) override;
    uint64_t GetSize(FileEntry& entry) override;

    FileStream* stream;
    MemoryLabel label;
    bool ownsStream;
};
