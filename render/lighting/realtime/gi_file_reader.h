#pragma once
// FileReader: the buffered stream that every realtime lighting data reader reads through, over
// an open FileHandle it does not own. Reads that fall inside one 4,096-byte page are served from
// a page buffer; a request that crosses a page goes straight to the file and leaves the buffer
// as it was. Any failed or short read or write clears the ok byte for good. One thread.

#include <cstdint>

#include "platform/realtime_gi/realtime_gi_library.h"

class FileHandle;

class FileReader final : public GIStream {
public:
    static constexpr uint64_t PageSize = 4096;

    // The file's size is taken once: the data files are not written while they are read.
    explicit FileReader(FileHandle& handle);
    // Buffered writes still pending are flushed (a failure is lost: call Flush to see it).
    ~FileReader() override;

    bool IsOk() const override { return ok != 0; }
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) override;
    uint64_t Write(const void* source, uint64_t elementSize, uint64_t count) override;
    bool Seek(uint64_t newPosition) override;
    uint64_t Position() const override { return position; }
    uint64_t Remaining() const override { return position < fileSize ? fileSize - position : 0; }
    // Writes the buffered bytes out; false (and the ok byte cleared) when that fails.
    bool Flush();

    uint64_t BufferStart() const { return bufferStart; }
    uint64_t Buffered() const { return buffered; }

private:
    FileHandle* handle;
    uint64_t fileSize;
    uint8_t ok = 1;
    uint8_t writing = 0;  // the buffer holds bytes not yet written
    uint64_t position = 0;
    uint64_t bufferStart = 0;
    uint64_t buffered = 0;
    uint8_t page[PageSize];
};
