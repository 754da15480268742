/*
 * Parses and writes an archive's index: the headers of the four layouts, the block table and the
 * directory. Reading begins with PeekSignature, which sets layout; each header reader then refuses
 * a layout that is not its own. The legacy readers translate their older records into the same
 * header fields and block records as the current layout, so offset queries work on one form. Those
 * queries depend on the sizes and flags, so a header must be read or filled in first. Errors pass
 * straight up through ARCHIVE_TRY without restoring the input position or the fields already read,
 * so a retry starts again at the signature.
 */
#include "files/archive/archive_format.h"

#include <cstring>

#include "core/text/path_utilities.h"
#include "files/file_handle.h"

namespace {

// One level is two u32 values, the compressed size and then the uncompressed size.
constexpr uint32_t LegacyLevelRecordSize = 8;
constexpr uint32_t LegacyNodeRecordMinSize = 9;      // path NUL, u32 offset, u32 size
constexpr uint32_t IndexedBlockRecordsSize = 8 + 16;  // one uncompressed offset, one block record

// Leaves the calling function with the first result that is not ArchiveReadOk, so it fits only
// functions that return these codes. The expression is evaluated once, and the do/while form makes
// the macro a single statement, as the unbraced if and for bodies below need.
#define ARCHIVE_TRY(expression)                     \
    do {                                            \
        const int32_t tried = (expression);         \
        if (tried != ArchiveReadOk)                 \
            return tried;                           \
    } while (false)

// Unsigned addition wraps, so a sum below offset means the end does not fit in 64 bits: offset
// 2^64 - 4 with size 8 gives 4.
bool EndsBeyond(uint64_t offset, uint64_t size) { return offset + size < offset; }

bool IsLegacySerializedPath(const CoreString& path)
{
    const CoreString extension = PathGetExtension(path);
    return extension.empty() || extension == LegacySerializedExtension ||
           extension == LegacySerializedBundleExtension;
}

int32_t ReadCurrentNode(ArchiveInput& input, ArchiveNode& node)
{
    ARCHIVE_TRY(input.ReadU64(node.offset));
    ARCHIVE_TRY(input.ReadU64(node.size));
    ARCHIVE_TRY(input.ReadU32(node.flags));
    ARCHIVE_TRY(input.ReadString(node.path));
    return EndsBeyond(node.offset, node.size) ? ArchiveReadInvalid : ArchiveReadOk;
}

// The path comes first here, and the record has no flags, so they are derived from the path's
// extension. Two u32 values cannot overflow a 64-bit sum, so no EndsBeyond check is needed.
int32_t ReadLegacyNode(ArchiveInput& input, ArchiveNode& node)
{
    uint32_t offset = 0;
    uint32_t size = 0;
    ARCHIVE_TRY(input.ReadString(node.path));
    ARCHIVE_TRY(input.ReadU32(offset));
    ARCHIVE_TRY(input.ReadU32(size));
    node.offset = offset;
    node.size = size;
    node.flags = IsLegacySerializedPath(node.path) ? NodeFlagSerializedFile : 0;
    return ArchiveReadOk;
}

// count records of recordSize must fit both the section (end) and the bytes present.
int32_t CheckRecordsFit(ArchiveInput& input, uint64_t end, uint64_t count, uint64_t recordSize)
{
    // A position already past the end counts as no room instead of wrapping to a huge size.
    const uint64_t inSection = end > input.position ? end - input.position : 0;
    // Dividing the room, not multiplying the count, keeps a huge count from overflowing. This test
    // comes first because more data cannot cure a count too large for its section.
    if (count > inSection / recordSize)
        return ArchiveReadInvalid;
    // The section is big enough but has not fully arrived: 10 records of 10 bytes in a 120-byte
    // section with 60 bytes present give 10 > 6, so the caller may retry.
    if (count > input.Remaining() / recordSize)
        return ArchiveReadMissing;
    return ArchiveReadOk;
}

}  // namespace

// Texts must match exactly; on false, layout is left untouched.
bool ArchiveLayoutOfSignature(const CoreString& signature, ArchiveLayout& layout)
{
    if (signature == ArchiveSignature)
        layout = ArchiveLayout::Current;
    else if (signature == LegacyCompressedSignature)
        layout = ArchiveLayout::LegacyCompressed;
    else if (signature == LegacyRawSignature)
        layout = ArchiveLayout::LegacyRaw;
    else if (signature == LegacyIndexedSignature)
        layout = ArchiveLayout::LegacyIndexed;
    else
        return false;
    return true;
}

// A text cut short also answers false, so false on partial data does not rule out an archive. The
// input moves past whatever was read.
bool ArchiveIsSignature(ArchiveInput& input)
{
    CoreString text;
    ArchiveLayout layout;
    return input.ReadString(text) == ArchiveReadOk && ArchiveLayoutOfSignature(text, layout);
}

// ===== ArchiveHeader =====

ArchiveHeader::ArchiveHeader()
    : signature(ArchiveSignature),
      version(ArchiveCurrentVersion),
      versionString1(ArchiveVersionString1),
      versionString2(ArchiveVersionString2)
{
}

int32_t ArchiveHeader::PeekSignature(ArchiveInput& input)
{
    ARCHIVE_TRY(input.ReadString(signature));
    if (!ArchiveLayoutOfSignature(signature, layout))
        return ArchiveReadInvalid;
    if (layout == ArchiveLayout::LegacyCompressed) {
        // The next word is read through a second input so that the caller's position stays on it:
        // Read must still find the version there. If the word has not arrived, the answer is
        // ArchiveReadMissing, although the caller's input is already past the signature.
        ArchiveInput peek(input.handle, input.position);
        uint32_t nextWord = 0;
        ARCHIVE_TRY(peek.ReadU32(nextWord));
        if (nextWord == ArchiveCurrentVersion) {
            layout = ArchiveLayout::Current;
            signature = ArchiveSignature;
        }
    }
    return ArchiveReadOk;
}

int32_t ArchiveHeader::Read(ArchiveInput& input)
{
    if (layout != ArchiveLayout::Current)
        return ArchiveReadInvalid;
    ARCHIVE_TRY(input.ReadU32(version));
    // Lower versions are accepted and parsed with the same field order.
    if (version > ArchiveCurrentVersion)
        return ArchiveReadInvalid;
    ARCHIVE_TRY(input.ReadString(versionString1));
    ARCHIVE_TRY(input.ReadString(versionString2));
    ARCHIVE_TRY(input.ReadU64(archiveSize));
    ARCHIVE_TRY(input.ReadU32(blockInfoCompressedSize));
    ARCHIVE_TRY(input.ReadU32(blockInfoUncompressedSize));
    ARCHIVE_TRY(input.ReadU32(flags));
    // Equal sizes are allowed, as for a section that is stored without compression.
    if (blockInfoUncompressedSize < blockInfoCompressedSize)
        return ArchiveReadInvalid;
    return ArchiveReadOk;
}

int32_t ArchiveHeader::ReadLegacy(ArchiveInput& input, ArchiveBlockList& blocks)
{
    if (layout != ArchiveLayout::LegacyCompressed && layout != ArchiveLayout::LegacyRaw)
        return ArchiveReadInvalid;
    ARCHIVE_TRY(input.ReadU32(version));
    ARCHIVE_TRY(input.ReadString(versionString1));
    ARCHIVE_TRY(input.ReadString(versionString2));
    // From version 4 on, a hash and one more u32 (20 bytes) stand before the fixed fields.
    if (version >= 4)
        ARCHIVE_TRY(input.Skip(ArchiveHashSize + 4));
    uint32_t reserved = 0;
    uint32_t dataOffset = 0;
    uint32_t requiredLevels = 0;
    uint32_t levelCount = 0;
    ARCHIVE_TRY(input.ReadU32(reserved));
    ARCHIVE_TRY(input.ReadU32(dataOffset));
    ARCHIVE_TRY(input.ReadU32(requiredLevels));
    ARCHIVE_TRY(input.ReadU32(levelCount));
    // Too few levels is answered as data still to come, not as a broken archive.
    if (requiredLevels > levelCount)
        return ArchiveReadMissing;
    // The level table lies in the header, before the data.
    if (levelCount == 0 || levelCount > dataOffset / LegacyLevelRecordSize)
        return ArchiveReadInvalid;
    // Only the last level's sizes are used: with 3 levels, 16 bytes are skipped and the third
    // record is read. The zero check above keeps levelCount - 1 from wrapping.
    ARCHIVE_TRY(input.Skip(uint64_t(levelCount - 1) * LegacyLevelRecordSize));
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    ARCHIVE_TRY(input.ReadU32(compressedSize));
    ARCHIVE_TRY(input.ReadU32(uncompressedSize));
    uint32_t legacyArchiveSize = 0;
    if (version >= 2)
        ARCHIVE_TRY(input.ReadU32(legacyArchiveSize));
    if (version >= 3)
        ARCHIVE_TRY(input.ReadU32(reserved));
    archiveSize = legacyArchiveSize;
    legacyDataOffset = dataOffset;
    blockInfoCompressedSize = dataOffset;
    blockInfoUncompressedSize = dataOffset;
    flags = 0;
    // The whole data area becomes one streamed block, with flags 0x41 for the compressed layout
    // and 0x40 for the raw one.
    const uint16_t codec = layout == ArchiveLayout::LegacyCompressed ? uint16_t(1) : uint16_t(0);
    blocks.Resize(0);
    blocks.PushBack(ArchiveBlock{uncompressedSize, compressedSize, uint16_t(codec | BlockFlagStreamed)});
    return ArchiveReadOk;
}

int32_t ArchiveHeader::ReadIndexed(ArchiveInput& input, ArchiveBlockList& blocks, ArchiveNodeList& nodes)
{
    if (layout != ArchiveLayout::LegacyIndexed)
        return ArchiveReadInvalid;
    uint64_t headerOffset = 0;
    ARCHIVE_TRY(input.ReadU64(headerOffset));
    // The header may lie anywhere in the file, so reading jumps there; its tables are located
    // relative to this offset.
    input.position = headerOffset;
    ARCHIVE_TRY(input.ReadU32(version));
    if (version != LegacyIndexedVersion)
        return ArchiveReadInvalid;
    ARCHIVE_TRY(input.ReadString(versionString1));
    ARCHIVE_TRY(input.ReadString(versionString2));
    uint32_t reserved = 0;
    uint32_t headerLength = 0;
    ARCHIVE_TRY(input.Skip(ArchiveHashSize));
    ARCHIVE_TRY(input.ReadU32(reserved));
    ARCHIVE_TRY(input.ReadU32(reserved));
    ARCHIVE_TRY(input.ReadU32(headerLength));
    if (EndsBeyond(headerOffset, headerLength))
        return ArchiveReadInvalid;
    // The length counts from the header's start, so this passes over header bytes not read above:
    // offset 1000 and length 80 put the tables at 1080.
    input.position = headerOffset + headerLength;
    uint32_t dataOffset = 0;
    uint32_t nodeCount = 0;
    ARCHIVE_TRY(input.ReadU32(dataOffset));
    ARCHIVE_TRY(input.ReadU32(nodeCount));
    // The indexed layout is read as a whole file: its tables must fit what the file holds.
    const uint64_t fileEnd = input.handle.GetSize();
    ARCHIVE_TRY(CheckRecordsFit(input, fileEnd, nodeCount, ArchiveNodeRecordMinSize));
    nodes.clear();
    nodes.reserve(nodeCount);
    for (uint32_t index = 0; index < nodeCount; ++index) {
        ArchiveNode node;
        ARCHIVE_TRY(ReadCurrentNode(input, node));
        nodes.push_back(std::move(node));
    }
    uint32_t blockCount = 0;
    ARCHIVE_TRY(input.ReadU32(blockCount));
    blocks.Resize(0);
    if (blockCount > 0) {
        // The tables hold one entry more than there are blocks, because a block's size is the
        // distance to the next entry. Adding in 64 bits keeps the largest u32 count from wrapping
        // to 0.
        const uint64_t entries = uint64_t(blockCount) + 1;
        ARCHIVE_TRY(CheckRecordsFit(input, fileEnd, entries, IndexedBlockRecordsSize));
        DynamicArray<uint64_t> starts(LabelFileSystem);
        starts.Resize(uint32_t(entries));
        for (uint64_t& start : starts)
            ARCHIVE_TRY(input.ReadU64(start));
        blocks.Resize(blockCount);
        uint64_t previousFileOffset = 0;
        for (uint32_t index = 0; index <= blockCount; ++index) {
            uint64_t fileOffset = 0;
            uint32_t blockFlags = 0;
            uint32_t streamWord = 0;
            ARCHIVE_TRY(input.ReadU64(fileOffset));
            ARCHIVE_TRY(input.ReadU32(blockFlags));
            ARCHIVE_TRY(input.ReadU32(streamWord));
            if (index > 0) {
                // Offsets must not decrease, and each block's sizes must fit their u32 fields.
                const uint64_t compressed = fileOffset - previousFileOffset;
                // Starts 0, 100, 250 and file offsets 0, 60, 130 give blocks of 100 bytes from 60
                // and 150 bytes from 70. A decreasing pair wraps in these subtractions, but the
                // test below refuses it before the sizes are stored.
                const uint64_t uncompressed = starts[index] - starts[index - 1];
                if (fileOffset < previousFileOffset || starts[index] < starts[index - 1] ||
                    compressed > 0xFFFFFFFFu || uncompressed > 0xFFFFFFFFu)
                    return ArchiveReadInvalid;
                blocks[index - 1].compressedSize = uint32_t(compressed);
                blocks[index - 1].uncompressedSize = uint32_t(uncompressed);
            }
            // The closing entry only ends the last block, so its flags are ignored. Bit 0 of the
            // stream word becomes BlockFlagStreamed.
            if (index < blockCount)
                blocks[index].flags =
                    uint16_t((blockFlags & BlockFlagCodecMask) | ((streamWord & 1) != 0 ? BlockFlagStreamed : 0));
            previousFileOffset = fileOffset;
        }
    }
    legacyDataOffset = dataOffset;
    blockInfoCompressedSize = dataOffset;
    blockInfoUncompressedSize = dataOffset;
    // The nodes were filled above, so the directory is marked as part of the index;
    // ArchiveDirectory::Read refuses this layout.
    flags = ArchiveFlagDirectoryInBlockInfo;
    return ArchiveReadOk;
}

bool ArchiveHeader::Write(FileHandle& handle, uint64_t position) const
{
    ArchiveOutput output(handle, position);
    output.PutString(signature);
    output.PutU32(version);
    output.PutString(versionString1);
    output.PutString(versionString2);
    output.PutU64(archiveSize);
    output.PutU32(blockInfoCompressedSize);
    output.PutU32(blockInfoUncompressedSize);
    output.PutU32(flags);
    return output.Flush();
}

// Must match the fields Write puts out. With the default texts it is 13 + 4 + 6 + 8 + 20 = 51
// bytes. The signature length follows the flag, not the signature member, because PeekSignature
// replaces the older text with the current one.
uint64_t ArchiveHeader::Size() const
{
    const uint64_t signatureSize =
        (flags & ArchiveFlagLegacySignature) != 0 ? std::strlen(LegacyCompressedSignature) + 1
                                                   : std::strlen(ArchiveSignature) + 1;
    return signatureSize + 4 + (versionString1.size() + 1) + (versionString2.size() + 1) + 8 + 4 + 4 + 4;
}

uint64_t ArchiveHeader::BlockInfoOffset() const
{
    if ((flags & ArchiveFlagBlockInfoAtEnd) == 0)
        return Size();
    // Without this check the subtraction below could wrap into a plausible offset.
    if (archiveSize == 0 || archiveSize < blockInfoCompressedSize)
        return ~uint64_t(0);
    return archiveSize - blockInfoCompressedSize;
}

// Counts from the archive's first byte. A 51-byte header with 200 bytes of block info puts the
// data at 251, or at 51 when the block info is at the end.
uint64_t ArchiveHeader::DataOffset() const
{
    if (layout != ArchiveLayout::Current)
        return legacyDataOffset;
    return Size() + ((flags & ArchiveFlagBlockInfoAtEnd) != 0 ? 0 : blockInfoCompressedSize);
}

uint64_t ArchiveHeader::BytesNeededToMount() const
{
    // The single-stream layouts keep their directory inside the data, so the header area is enough
    // here.
    if (layout == ArchiveLayout::LegacyCompressed || layout == ArchiveLayout::LegacyRaw)
        return legacyDataOffset;
    if ((flags & ArchiveFlagBlockInfoAtEnd) != 0)
        return archiveSize;
    return BlockInfoOffset() + blockInfoCompressedSize;
}

// ===== Block info and directory =====

int32_t ArchiveBlockInfo::Read(ArchiveInput& input, uint64_t end, ArchiveBlockList& blocks)
{
    // end is an absolute input position, not a length. The section must hold at least the hash and
    // the count, 20 bytes.
    if (end < input.position || end - input.position < Size(0))
        return ArchiveReadInvalid;
    ARCHIVE_TRY(input.Skip(ArchiveHashSize));
    uint32_t count = 0;
    ARCHIVE_TRY(input.ReadU32(count));
    ARCHIVE_TRY(CheckRecordsFit(input, end, count, ArchiveBlockRecordSize));
    blocks.Resize(0);
    blocks.Reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        ArchiveBlock block;
        ARCHIVE_TRY(input.ReadU32(block.uncompressedSize));
        ARCHIVE_TRY(input.ReadU32(block.compressedSize));
        ARCHIVE_TRY(input.ReadU16(block.flags));
        blocks.PushBack(block);
    }
    return ArchiveReadOk;
}

// The hash field is written as zeros; Read steps over it.
void ArchiveBlockInfo::Write(ArchiveOutput& output, const ArchiveBlockList& blocks)
{
    const uint8_t hash[ArchiveHashSize] = {};
    output.PutBytes(hash, sizeof hash);
    output.PutU32(blocks.Size());
    for (const ArchiveBlock& block : blocks) {
        output.PutU32(block.uncompressedSize);
        output.PutU32(block.compressedSize);
        output.PutU16(block.flags);
    }
}

// Here too, end is an absolute position. Nodes are collected in a local list, so a failure leaves
// the caller's list as it was.
int32_t ArchiveDirectory::Read(ArchiveInput& input, ArchiveLayout layout, uint64_t end, ArchiveNodeList& nodes)
{
    if (layout == ArchiveLayout::LegacyIndexed)
        return ArchiveReadInvalid;
    const bool legacy = layout != ArchiveLayout::Current;
    uint32_t count = 0;
    ARCHIVE_TRY(input.ReadU32(count));
    ARCHIVE_TRY(CheckRecordsFit(input, end, count, legacy ? LegacyNodeRecordMinSize : ArchiveNodeRecordMinSize));
    ArchiveNodeList read;
    read.reserve(count);
    for (uint32_t index = 0; index < count; ++index) {
        ArchiveNode node;
        ARCHIVE_TRY(legacy ? ReadLegacyNode(input, node) : ReadCurrentNode(input, node));
        // The count check covered only minimum record sizes; a long path can still run past the
        // section, so each node is checked after reading.
        if (input.position > end)
            return ArchiveReadInvalid;
        read.push_back(std::move(node));
    }
    nodes.swap(read);
    return ArchiveReadOk;
}

void ArchiveDirectory::Write(ArchiveOutput& output, const ArchiveNodeList& nodes)
{
    output.PutU32(uint32_t(nodes.size()));
    for (const ArchiveNode& node : nodes) {
        output.PutU64(node.offset);
        output.PutU64(node.size);
        output.PutU32(node.flags);
        output.PutString(node.path);
    }
}

// Must agree with Write: a single node with a 4-character path takes 4 + 21 + 4 = 29 bytes.
uint64_t ArchiveDirectory::Size(const ArchiveNodeList& nodes)
{
    uint64_t size = 4;
    for (const ArchiveNode& node : nodes)
        size += ArchiveNodeRecordMinSize + node.path.size();
    return size;
}
