#pragma once
// The block archive format: the records on disk that the reader
// (files/archive/archive_file_system.h) and the writer (files/archive/archive_writer.h) share.
//
// An archive starts with a NUL-terminated signature naming its layout: the current layout
// (the only one written) or one of three older ones. Every multi-byte integer is
// big-endian; a string is its bytes and a NUL; fields follow each other without padding.
//
// Current layout: ArchiveHeader; the block-info section (16-byte hash, block count,
// ArchiveBlock records, and the directory when ArchiveFlagDirectoryInBlockInfo is set),
// stored or compressed with the header's codec, either right after the header or at the
// end of the archive (ArchiveFlagBlockInfoAtEnd); then the blocks' bytes back to back.
// Node offsets and sizes address the uncompressed data space, the concatenation of every
// block's uncompressed bytes.
//
// Readers answer ArchiveReadOk, ArchiveReadMissing (short data: retry when more bytes have
// arrived) or ArchiveReadInvalid. As outside data, every count and size is checked against
// the bytes it must fit in before anything is allocated, and whole blocks and compressed
// block-info sections are capped at ArchiveMaxWholeBlockSize.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "files/archive/archive_io.h"
#include "files/file_memory_labels.h"

// ---- Signatures and fixed texts ----
constexpr const char* ArchiveSignature = "BlockArchive";
constexpr const char* LegacyCompressedSignature = "StreamLzm";  // 9 characters
constexpr const char* LegacyRawSignature = "StreamRaw";
constexpr const char* LegacyIndexedSignature = "BlockIdx";
// Archives with this signature hide 8 bytes after block 0's LZMA properties.
constexpr const char* PaddedStreamSignature = LegacyIndexedSignature;
constexpr const char* ArchiveVersionString1 = "1.0.0";    // 5 characters
constexpr const char* ArchiveVersionString2 = "1.0.0e1";  // 7 characters
// Legacy single-stream nodes with these extensions (or none) are serialized object files.
constexpr const char* LegacySerializedExtension = "assets";        // 6 characters
constexpr const char* LegacySerializedBundleExtension = "sharedassets";  // 12 characters

constexpr uint32_t ArchiveCurrentVersion = 6;
constexpr uint32_t LegacyIndexedVersion = 5;
constexpr uint32_t ArchiveHashSize = 16;
// Padded-stream rule: data offsets [5, 13) are not part of the stream.
constexpr uint64_t PaddedStreamGapStart = 5;
constexpr uint64_t PaddedStreamGapSize = 8;
// ... and only when block 0's stored compressed size is at least this.
constexpr uint32_t PaddedStreamMinBlockSize = 9;

// Cap of a whole (non-streamed) block and of a compressed block-info section, in
// uncompressed bytes: far above the 128 KB blocks the writer makes, far below what a
// hostile size field could make the reader allocate.
constexpr uint32_t ArchiveMaxWholeBlockSize = 64u << 20;

// ---- Flags ----
constexpr uint32_t ArchiveFlagCodecMask = 0x3F;
constexpr uint32_t ArchiveFlagDirectoryInBlockInfo = 0x40;
constexpr uint32_t ArchiveFlagBlockInfoAtEnd = 0x80;
constexpr uint32_t ArchiveFlagLegacySignature = 0x100;

constexpr uint16_t BlockFlagCodecMask = 0x3F;
constexpr uint16_t BlockFlagStreamed = 0x40;

constexpr uint32_t NodeFlagDirectory = 1;
constexpr uint32_t NodeFlagSerializedFile = 4;

enum class ArchiveLayout : int32_t {
    Current = 0,
    LegacyCompressed = 1,
    LegacyRaw = 2,
    LegacyIndexed = 3,
};

// ---- Records ----
struct ArchiveBlock {
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;

    uint32_t Codec() const { return flags & BlockFlagCodecMask; }
    bool IsStreamed() const { return (flags & BlockFlagStreamed) != 0; }
};
constexpr uint32_t ArchiveBlockRecordSize = 10;

struct ArchiveNode {
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    CoreString path;
};
// Offset, size, flags and the path's NUL.
constexpr uint32_t ArchiveNodeRecordMinSize = 21;

using ArchiveBlockList = DynamicArray<ArchiveBlock>;
using ArchiveNodeList = std::vector<ArchiveNode, StlAllocator<ArchiveNode, LabelFileSystem>>;

// Reads one NUL-terminated text at the input and answers whether it is any of the four
// signatures (sniffing downloaded data).
bool ArchiveIsSignature(ArchiveInput& input);

struct ArchiveHeader {
    // ArchiveSignature, version 6, the two fixed version strings, sizes and flags 0.
    ArchiveHeader();

    // Reads and classifies the signature: 0 for any of the four (a LegacyCompressedSignature
    // followed by the u32 6 is taken as the current layout, the input left just after the
    // signature), -1 otherwise.
    int32_t PeekSignature(ArchiveInput& input);
    // The current header after the signature.
    int32_t Read(ArchiveInput& input);
    // The legacy single-stream header after the signature; fills blocks with its one
    // streamed block.
    int32_t ReadLegacy(ArchiveInput& input, ArchiveBlockList& blocks);
    // The legacy indexed header with its directory and block table.
    int32_t ReadIndexed(ArchiveInput& input, ArchiveBlockList& blocks, ArchiveNodeList& nodes);
    // The current header, signature included. False on a short write.
    bool Write(FileHandle& handle, uint64_t position) const;

    // Bytes of the current header: the three text lengths + 27, the signature counting 10
    // with ArchiveFlagLegacySignature.
    uint64_t Size() const;
    // All ones with ArchiveFlagBlockInfoAtEnd and an archive size of 0 (not computable).
    uint64_t BlockInfoOffset() const;
    uint64_t DataOffset() const;
    // 0 when it cannot be told yet.
    uint64_t BytesNeededToMount() const;
    uint32_t BlockInfoCodec() const { return flags & ArchiveFlagCodecMask; }

    ArchiveLayout layout = ArchiveLayout::Current;
    CoreString signature;
    uint32_t version;
    CoreString versionString1;
    CoreString versionString2;
    uint64_t archiveSize = 0;
    uint32_t blockInfoCompressedSize = 0;
    uint32_t blockInfoUncompressedSize = 0;
    uint32_t flags = 0;
    // Legacy layouts: where the data starts.
    uint64_t legacyDataOffset = 0;
};

namespace ArchiveBlockInfo {
// The section's hash, count and records, within limit bytes of the input.
int32_t Read(ArchiveInput& input, uint64_t limit, ArchiveBlockList& blocks);
void Write(ArchiveOutput& output, const ArchiveBlockList& blocks);
constexpr uint64_t Size(uint64_t count) { return 20 + ArchiveBlockRecordSize * count; }
}  // namespace ArchiveBlockInfo

namespace ArchiveDirectory {
// The directory in the record form of the layout, within limit bytes of the input; the
// indexed layout's directory is read with its header (-1 here). Nodes whose range
// overflows 64 bits are refused.
int32_t Read(ArchiveInput& input, ArchiveLayout layout, uint64_t limit, ArchiveNodeList& nodes);
void Write(ArchiveOutput& output, const ArchiveNodeList& nodes);
uint64_t Size(const ArchiveNodeList& nodes);
}  // namespace ArchiveDirectory

// The signature's layout, or false for a text that is none of the four.
bool ArchiveLayoutOfSignature(const CoreString& signature, ArchiveLayout& layout);
