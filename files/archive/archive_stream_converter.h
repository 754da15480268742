#pragma once
// ArchiveStreamConverter: turns the bytes of a block archive that arrive piece by piece
// into an archive file on disk while they are still arriving. Once enough bytes are
// present it mounts the partial archive over its receive buffer, tells its receiver, and
// then copies the archive bytes verbatim to the output file or decodes the data and
// re-encodes it with an ArchiveWriter into the receiver's codec and block size.
//
// Results: 0 done or progressing, 1 waiting for more bytes, -1 failed.
//
// Threads: unthreaded, each Feed does what it can on the caller's thread. Threaded, one
// converter thread reads the receive buffer (its reads wait until bytes arrive) while the
// owner feeds it; once the output is chosen the buffer is bounded, so the feeding side
// waits when the converter falls behind. The receive buffer is the only shared structure;
// the counters the two sides share are atomic. Finish and Destroy stop the thread first.

#include <atomic>
#include <cstdint>

#include "core/base/semaphore.h"
#include "core/containers/dynamic_array.h"
#include "core/threads/thread.h"
#include "files/file_entry.h"
#include "files/file_handle.h"

class ArchiveFileSystem;
class ArchiveStreamConverter;
class ArchiveWriter;
class StreamingBuffer;

// The owner's side of a conversion.
class ArchiveConverterReceiver {
public:
    virtual ~ArchiveConverterReceiver() = default;
    // Called once, right after mounting; the receiver opens the output
    // (ArchiveStreamConverter::OpenOutput). False aborts the conversion.
    virtual bool OnArchiveMounted(ArchiveStreamConverter& converter, ArchiveFileSystem& archive) = 0;
    // Called once, when the archive's directory is known. False aborts the conversion.
    virtual bool OnDirectoryKnown(ArchiveStreamConverter& converter, ArchiveFileSystem& archive) = 0;
};

class ArchiveStreamConverter {
public:
    // A header is read only once more than this many bytes have been received.
    static constexpr uint64_t MinimumHeaderBytes = 12;
    static constexpr uint32_t CopyPieceSize = 65536;

    ArchiveStreamConverter(ArchiveConverterReceiver* receiver, bool threaded);
    ~ArchiveStreamConverter();
    ArchiveStreamConverter(const ArchiveStreamConverter&) = delete;
    ArchiveStreamConverter& operator=(const ArchiveStreamConverter&) = delete;

    // Appends the bytes; unthreaded, then converts what it can.
    int32_t Feed(const void* data, uint64_t length);
    // From OnArchiveMounted only: copy mode when the archive's blocks already match the
    // target codec, else a re-encode into blocks of blockSize (or one stored stream for
    // codec 0).
    bool OpenOutput(const char* path, uint32_t targetCodec, uint32_t blockSize);
    // Completes the conversion; crc receives the writer's CRC (0 for a copy or in place).
    // False always comes with a report.
    bool Finish(uint32_t& crc);
    // 0 until mounted or when there is nothing to convert; else the share converted.
    float Progress() const;
    // 0 until mounted; else the converted data plus the archive's header and index sizes.
    uint64_t EstimatedOutputSize() const;
    void SetThreadPriority(int32_t priority) { thread.SetPriority(priority); }

    bool IsMounted() const { return mounted.load(); }
    bool IsCopyMode() const { return copyMode; }
    bool HasFailed() const { return failed.load(); }
    // Any thread: null until mounted. The archive's header is complete once it is published.
    ArchiveFileSystem* Archive() const { return publishedArchive.load(std::memory_order_acquire); }
    // Blocks the receive buffer may hold at most (tests).
    StreamingBuffer& ReceiveBuffer() { return *receive; }

    // Whether the archive must be re-encoded to reach the target codec.
    bool NeedsReencode(uint32_t targetCodec) const;

private:
    int32_t TryMount();
    int32_t Pump();
    // Tells the receiver once that the directory is known; false (and failed) when it
    // refuses. True while the directory is still unknown.
    bool AnnounceDirectory();
    void ReleaseReceiveBuffer();
    void StopThread();
    static void* ThreadBody(void* self);

    ArchiveConverterReceiver* receiver;
    StreamingBuffer* receive;
    FileEntry receiveEntry;
    FileHandle receiveHandle;
    std::atomic<uint64_t> bytesReceived{0};
    // The converter thread's own pointer, and its copy for other threads, stored with release
    // order once the mount is done (a download thread asks for the archive's size).
    ArchiveFileSystem* archive = nullptr;
    std::atomic<ArchiveFileSystem*> publishedArchive{nullptr};
    uint64_t bytesNeeded = 0;
    std::atomic<uint64_t> processed{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> mounted{false};
    bool directoryAnnounced = false;
    FileHandle output;
    bool copyMode = false;
    ArchiveWriter* writer = nullptr;
    DynamicArray<uint8_t> work;
    uint32_t outputBlockSize = 0;
    Thread thread;
    Semaphore wake;  // released by Feed, Finish and Destroy
    const bool threaded;
    std::atomic<bool> failed{false};
    std::atomic<bool> threadStarted{false};
};
