#pragma once
// ArchiveWriter: writes a block archive of the current layout. The caller opens it on a
// path, chooses a codec and a block mode, appends the uncompressed data in any number of
// pieces, declares the directory nodes and finishes. Each block is compressed alone and
// stored raw (codec 0) when compression would not make it smaller.
//
// Two modes. In place (computeCrc false): the archive is written at the target path, data
// first, with the block-info section at the end (ArchiveFlagBlockInfoAtEnd) and no CRC.
// Via a temporary file (computeCrc true): the data goes to path + TemporarySuffix with a
// running CRC-32 of the uncompressed bytes, and Finish assembles header, block-info
// section and data at the target.
//
// Every failure is reported and answers false; a failed writer is destroyed by its caller,
// which discards the file. Not thread-safe: one thread drives a writer.

#include <cstdint>
#include <set>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "files/archive/archive_format.h"
#include "files/codecs/codec_interfaces.h"
#include "files/file_handle.h"

class ArchiveWriter {
public:
    static constexpr const char* TemporarySuffix = ".tmp";
    static constexpr int32_t DefaultLevel = 5;
    static constexpr uint32_t StreamOutputSize = 0x20000;
    static constexpr uint32_t CopyPieceSize = 0x8000;
    // The size fields of a streamed block are u32.
    static constexpr uint64_t MaxStreamedBlockSize = 0xFFFFFFFFu;

    ArchiveWriter() = default;
    ~ArchiveWriter() { Destroy(); }
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool Begin(const char* path, bool computeCrc);
    // Fixed-size blocks, each compressed alone. Finishes the open block first.
    bool SetBlockMode(uint32_t codec, int32_t level, uint32_t blockSize);
    // One continuous streamed block; usable with codecs that compress as a stream (0).
    bool SetStreamMode(uint32_t codec, int32_t level);
    bool Write(const void* data, uint64_t length);
    // Refuses a path already added and a range [offset, offset + size) that overlaps
    // another node's.
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    // Completes the archive; crc receives the CRC-32 of the uncompressed data (0 in place).
    bool Finish(uint32_t& crc);
    // Frees everything and closes the file.
    void Destroy();

    const ArchiveBlockList& Blocks() const { return blocks; }
    const ArchiveNodeList& Nodes() const { return nodes; }
    const ArchiveHeader& Header() const { return header; }
    uint64_t DataOffset() const { return dataOffset; }
    uint32_t BufferedBytes() const { return blockBuffer.Size(); }
    // Bytes copied into the block buffer so far (a block that arrives whole is not).
    uint64_t BufferedCopyBytes() const { return bufferedCopyBytes; }

private:
    bool InPlace() const { return (header.flags & ArchiveFlagBlockInfoAtEnd) != 0; }
    bool ChooseCompression(uint32_t codec, int32_t level, uint32_t size, bool streamed);
    bool FinishOpenBlock();
    bool FlushBlock(const uint8_t* data, uint32_t size);
    // Flushes the bytes buffered for the current block and empties the buffer, also on failure.
    bool FlushBufferedBlock();
    bool FinishStream();
    bool WriteData(const void* data, uint64_t size);
    bool Fail(const char* what, const char* name);

    CoreString targetPath;
    CoreString temporaryPath;
    FileHandle output;
    std::set<CoreString, std::less<>, StlAllocator<CoreString, LabelFileSystem>> names;
    ArchiveHeader header;
    ArchiveBlockList blocks{LabelFileSystem};
    ArchiveNodeList nodes;
    uint64_t uncompressedTotal = 0;
    uint64_t dataTotal = 0;
    uint64_t dataOffset = 0;
    uint32_t crc = 0;
    int32_t level = DefaultLevel;
    uint32_t blockSize = ~0u;
    Compressor* encoder = nullptr;
    void* streamState = nullptr;
    DynamicArray<uint8_t> blockBuffer{LabelFileSystem};
    DynamicArray<uint8_t> outputBuffer{LabelFileSystem};
    uint64_t bufferedCopyBytes = 0;
    ArchiveBlock current = {0, 0, 0};
    uint64_t currentStreamSize = 0;
    bool blockOpen = false;
};
