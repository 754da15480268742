#pragma once
// ArchiveFileSystem: the reader of one block archive (files/archive/archive_format.h). It
// opens the archive file at a start offset, reads the index (header, blocks, directory)
// and serves reads of any byte range of the archive's uncompressed data space, decoding
// blocks on demand into a pool of reusable reader records.
//
// It also works on archives that are still arriving: reads past the bytes present answer
// what is there (a mount answers ArchiveReadMissing), and the directory of a legacy
// compressed archive is discovered from the first decompressed bytes.
//
// Ownership: reference-counted (label 54, one reference at construction; the last Release
// destroys it). The file is opened by a counted OpenFile / CloseFile; a mount leaves it
// open once for the owner to close.
//
// Threads and locks: Read runs on any number of threads. The records mutex guards the
// record array, the stamps and the choice of records; decoding and copying run outside
// it. A whole-block record is filled by one thread (busy) and then read by many
// (readers); a streamed-block record belongs to one thread at a time. The file mutex
// serialises raw reads and guards the open count. The decoder mutex guards the decoder
// table, the discovery mutex the directory discovery. Order: records, then file; the
// others are taken alone.

#include <atomic>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "files/archive/archive_format.h"
#include "files/codecs/codec_interfaces.h"
#include "files/file_entry.h"
#include "files/file_handle.h"

class BlockBuffer;
struct ArchiveBlockReader;

class ArchiveFileSystem {
public:
    // Streamed blocks are read and decoded in pieces of this many bytes.
    static constexpr uint32_t StreamPieceSize = 0x10000;
    static constexpr uint32_t ReadAheadHintStart = 0x10000;
    static constexpr uint32_t DecoderTableSize = 5;

    ArchiveFileSystem();
    ~ArchiveFileSystem();
    ArchiveFileSystem(const ArchiveFileSystem&) = delete;
    ArchiveFileSystem& operator=(const ArchiveFileSystem&) = delete;

    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // ArchiveReadOk, ArchiveReadMissing or ArchiveReadInvalid (reported, naming the path).
    int32_t Mount(const char* path, uint64_t startOffset);
    int32_t MountEntry(const FileEntry& entry, uint64_t startOffset);

    // Counted open of the archive file; the first open reports a failure naming the path.
    bool OpenFile();
    // The last close closes the file and frees every reader record.
    void CloseFile();

    // Copies the uncompressed bytes [offset, offset + length) that are present. False when
    // the offset lies at or beyond the end of the data or a block fails to decode.
    bool Read(uint64_t offset, uint64_t length, void* destination, uint64_t& bytesRead);

    // Some block has a codec other than 0 and is streamed.
    bool HasStreamedCompressedBlocks() const;
    // The decoder of the codec, created on first use; null for codec 0 and unknown codecs.
    Decompressor* GetDecoder(uint32_t codec);

    const ArchiveHeader& Header() const { return header; }
    const ArchiveBlockList& Blocks() const { return blocks; }
    const ArchiveNodeList& Nodes() const { return nodes; }
    bool IsDirectoryKnown() const { return directoryKnown.load(std::memory_order_acquire); }
    uint32_t ReadAheadHint() const { return readAheadHint; }
    // Bytes of the uncompressed data space.
    uint64_t DataSize() const;
    // Absolute file position up to which raw bytes have been read (the data base right
    // after a mount).
    uint64_t RawPosition();
    // Absolute file position before which no raw byte is read again to serve the data space
    // from offset on, for a reader that goes forward (the archive stream converter): in a
    // stored block the position of offset itself; in a compressed whole block the block's
    // start, since a block that has only partly arrived is read again from there; in a
    // streamed compressed block the raw position, since its reader record keeps what it read.
    // Never past RawPosition.
    uint64_t ConsumedRawPosition(uint64_t offset);
    const char* Path() const { return entry.path; }
    const CoreString& MountPrefix() const { return mountPrefix; }
    void SetMountPrefix(const char* prefix) { mountPrefix = prefix != nullptr ? prefix : ""; }
    bool IsPaddedStream() const { return paddedStream; }
    // Reader records in the pool (tests and diagnostics).
    uint32_t ReaderCount();
    // Whole blocks decoded so far (tests and diagnostics).
    uint32_t WholeBlockDecodes() const { return wholeBlockDecodes.load(); }

private:
    int32_t ReadIndex(uint64_t startOffset);
    int32_t ReadCurrentBlockInfo(uint64_t startOffset);
    void BuildTables();

    int32_t ReadFromBlock(uint32_t block, uint64_t offsetInBlock, uint64_t length, uint8_t* destination,
                          uint64_t& copied);
    // A record that serves the block at offset, or a reused or new one decoded for it;
    // null when decoding failed (result says how).
    ArchiveBlockReader* ObtainReader(uint32_t block, uint64_t offset, int32_t& result);
    // With the records mutex held (FindReader drops it while a whole block is being filled).
    ArchiveBlockReader* FindReader(uint32_t block, uint64_t offset);
    ArchiveBlockReader* TakeReader(uint32_t block);
    void ResetReader(ArchiveBlockReader& reader, int32_t block);
    int32_t DecodeWholeBlock(ArchiveBlockReader& reader);
    int32_t DecodeStreamPiece(ArchiveBlockReader& reader);
    // Reads at a position of the data space's file bytes (relative to the data base),
    // skipping the padded-stream gap. ArchiveReadOk with got possibly short, or
    // ArchiveReadFailed.
    int32_t RawRead(uint64_t position, uint64_t size, void* destination, uint64_t& got);
    void FreeReaders();
    void DiscoverDirectory(uint64_t offset, const uint8_t* bytes, uint64_t count);

    std::atomic<int32_t> references{1};
    ArchiveHeader header;
    ArchiveBlockList blocks{LabelFileSystem};
    ArchiveNodeList nodes;
    DynamicArray<uint64_t> uncompressedStarts{LabelFileSystem};
    DynamicArray<uint64_t> compressedStarts{LabelFileSystem};
    uint32_t readAheadHint = ReadAheadHintStart;

    BlockBuffer* discovery = nullptr;
    std::atomic<bool> directoryKnown{false};
    Mutex discoveryMutex;

    FileEntry entry;
    FileHandle handle;
    uint64_t dataBase = 0;
    uint64_t rawPosition = 0;
    int32_t openCount = 0;
    Mutex fileMutex;

    CoreString mountPrefix;
    bool paddedStream = false;

    DynamicArray<ArchiveBlockReader*> readers{LabelFileSystem};
    Mutex recordsMutex;
    uint32_t stampCounter = 0;
    std::atomic<uint32_t> wholeBlockDecodes{0};

    Decompressor* decoders[DecoderTableSize] = {};
    bool decoderTried[DecoderTableSize] = {};
    Mutex decoderMutex;
};
