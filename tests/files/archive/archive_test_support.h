/*
 * Lays out three kinds of archive as plain byte vectors and opens such bytes as a file system. A
 * test describes its content with TestBlock and TestNode; CurrentArchive::Build,
 * LegacyStreamArchive or IndexedArchive turns it into a file through BigEndianBytes, and
 * MountedBytes reads a file back. Offsets are worked out before the parts are joined, which works
 * because number fields have a fixed width. The builders write what they are given unchecked, so a
 * test can also make archives that must be refused.
 */
#pragma once
// Test support of the block archives: archive bytes built independently of the engine's
// writer (big-endian, field by field), and mounting them from memory.

#include <lz4.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/labelled_new.h"
#include "files/archive/archive_file_system.h"
#include "files/archive/archive_format.h"
#include "files/file_memory_labels.h"
#include "files/streams/memory_stream.h"

using Bytes = std::vector<uint8_t>;

// The calls return the object itself, so the fields of a record chain in file order. Shifts pick
// the bytes, which makes the result independent of the machine's byte order: U16(0x1234) gives
// 0x12, 0x34.
class BigEndianBytes {
public:
    BigEndianBytes& U16(uint16_t value) { return Put({uint8_t(value >> 8), uint8_t(value)}); }
    BigEndianBytes& U32(uint32_t value)
    {
        return Put({uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
    }
    BigEndianBytes& U64(uint64_t value) { return U32(uint32_t(value >> 32)).U32(uint32_t(value)); }
    BigEndianBytes& Text(const std::string& text)
    {
        // The closing zero is part of the field, so a text takes its length plus one byte.
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    BigEndianBytes& Raw(const Bytes& raw)
    {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    BigEndianBytes& Zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    Bytes bytes;

private:
    BigEndianBytes& Put(std::initializer_list<uint8_t> values)
    {
        bytes.insert(bytes.end(), values);
        return *this;
    }
};

inline Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes PatternBytes(size_t count, uint32_t seed)
{
    Bytes bytes(count);
    // Wraps at 256. With seed 5 the bytes start 5, 6, 7, 5, and byte 7 is 13 + 5 + 1 = 19. Count
    // and seed fix the result, so a test can build it again to compare.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t((i / 7) * 13 + seed + (i % 3));
    return bytes;
}

inline Bytes Lz4Pack(const Bytes& data)
{
    // A buffer of the bound's size holds even data that grows, so the packing does not run out of
    // room. The packed bytes do not tell their unpacked length, which is why TestBlock carries it.
    Bytes packed(size_t(LZ4_compressBound(int(data.size()))));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()),
                                          reinterpret_cast<char*>(packed.data()), int(data.size()), int(packed.size()));
    packed.resize(size_t(size));
    return packed;
}

struct TestNode {
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    std::string path;
};

struct TestBlock {
    uint32_t uncompressedSize;
    Bytes stored;  // the bytes in the file
    // The low six bits hold the codec number; IndexedArchive writes bit 0x40 as a separate field.
    uint16_t flags;
};

inline TestBlock StoredBlock(const Bytes& data) { return {uint32_t(data.size()), data, 0}; }
inline TestBlock Lz4Block(const Bytes& data, uint16_t codec = 2) { return {uint32_t(data.size()), Lz4Pack(data), codec}; }

// Archive bytes of the current layout.
struct CurrentArchive {
    std::vector<TestBlock> blocks;
    std::vector<TestNode> nodes;
    uint32_t blockInfoCodec = 0;  // 0 or 2
    bool atEnd = false;
    // When false, the nodes are left out of the file altogether, not just the 0x40 flag.
    bool directoryInBlockInfo = true;
    uint32_t version = 6;
    std::string signature = ArchiveSignature;
    // Joined by OR, so it can add flag bits but not clear those that the other fields set.
    uint32_t extraFlags = 0;
    bool zeroArchiveSize = false;

    Bytes Section() const
    {
        BigEndianBytes section;
        // After 16 zero bytes and the count come 10 bytes per block, then the nodes. With no
        // blocks and no nodes the section is 16 + 4 + 4 = 24 bytes.
        section.Zeros(16).U32(uint32_t(blocks.size()));
        for (const TestBlock& block : blocks)
            section.U32(block.uncompressedSize).U32(uint32_t(block.stored.size())).U16(block.flags);
        if (directoryInBlockInfo) {
            section.U32(uint32_t(nodes.size()));
            for (const TestNode& node : nodes)
                section.U64(node.offset).U64(node.size).U32(node.flags).Text(node.path);
        }
        return section.bytes;
    }

    Bytes Build() const
    {
        const Bytes section = Section();
        const Bytes stored = blockInfoCodec == 0 ? section : Lz4Pack(section);
        Bytes data;
        for (const TestBlock& block : blocks)
            data.insert(data.end(), block.stored.begin(), block.stored.end());
        const uint32_t flags =
            blockInfoCodec | (directoryInBlockInfo ? 0x40u : 0u) | (atEnd ? 0x80u : 0u) | extraFlags;
        // Called once with 0 just to learn the header's length, then with the real value. The
        // archive size counts the header too, and eight bytes are written whatever the number is.
        auto header = [&](uint64_t archiveSize) {
            BigEndianBytes bytes;
            bytes.Text(signature).U32(version).Text(ArchiveVersionString1).Text(ArchiveVersionString2);
            bytes.U64(archiveSize).U32(uint32_t(stored.size())).U32(uint32_t(section.size())).U32(flags);
            return bytes.bytes;
        };
        const uint64_t total = header(0).size() + stored.size() + data.size();
        BigEndianBytes out;
        out.Raw(header(zeroArchiveSize ? 0 : total));
        if (atEnd)
            out.Raw(data).Raw(stored);
        else
            out.Raw(stored).Raw(data);
        return out.bytes;
    }
};

// A legacy single-stream archive; the stream (stored bytes) starts with the legacy directory
// when the caller builds it so.
inline Bytes LegacyStreamArchive(const std::string& signature, uint32_t version, const Bytes& stream,
                                 uint32_t uncompressedSize, uint32_t levelCount = 1, uint32_t requiredLevels = 1)
{
    // The header holds the offset at which it ends itself, so it is first built with 0 to measure
    // it. Later versions add fields, and each level entry repeats the same two sizes.
    auto header = [&](uint32_t dataOffset) {
        BigEndianBytes bytes;
        bytes.Text(signature).U32(version).Text("v1").Text("v2");
        if (version >= 4)
            bytes.Zeros(16).U32(0xC0FFEE);
        bytes.U32(0).U32(dataOffset).U32(requiredLevels).U32(levelCount);
        for (uint32_t level = 0; level < levelCount; ++level)
            bytes.U32(uint32_t(stream.size())).U32(uncompressedSize);
        if (version >= 2)
            bytes.U32(dataOffset + uint32_t(stream.size()));
        if (version >= 3)
            bytes.U32(0);
        return bytes.bytes;
    };
    const uint32_t dataOffset = uint32_t(header(0).size());
    BigEndianBytes out;
    out.Raw(header(dataOffset)).Raw(stream);
    return out.bytes;
}

inline Bytes LegacyDirectory(const std::vector<TestNode>& nodes)
{
    BigEndianBytes bytes;
    bytes.U32(uint32_t(nodes.size()));
    // Unlike the other layouts, the path comes first, flags are dropped, and offset and size keep
    // only their low 32 bits.
    for (const TestNode& node : nodes)
        bytes.Text(node.path).U32(uint32_t(node.offset)).U32(uint32_t(node.size));
    return bytes.bytes;
}

// A legacy indexed archive: signature, header offset, header body, directory, blocks, then
// data. stored holds each block's file bytes; padding is placed as the caller gives it.
inline Bytes IndexedArchive(const std::vector<TestBlock>& blocks, const std::vector<TestNode>& nodes,
                            const Bytes& dataPrefix = {}, uint32_t version = 5)
{
    BigEndianBytes head;
    head.Text(LegacyIndexedSignature);
    // The eight bytes are the offset field itself, which stands between the signature and the body
    // it points to.
    const uint64_t headerOffset = head.bytes.size() + 8;
    BigEndianBytes body;
    body.U32(version).Text("v1").Text("v2").Zeros(16).U32(0).U32(0);
    // The length counts its own four bytes, so the index starts right where the body ends.
    const uint32_t headerLength = uint32_t(body.bytes.size() + 4);
    body.U32(headerLength);
    BigEndianBytes index;  // at headerOffset + headerLength
    BigEndianBytes tables;
    tables.U32(uint32_t(nodes.size()));
    for (const TestNode& node : nodes)
        tables.U64(node.offset).U64(node.size).U32(node.flags).Text(node.path);
    tables.U32(uint32_t(blocks.size()));
    // Taken while tables holds the nodes and the block count only. The entries still to come are
    // added by hand: 8 bytes of uncompressed offset and 16 of file offset and flags, with one
    // closing entry, so one block adds 2 * 24 = 48. Writing the entries first would count them
    // twice.
    const uint64_t dataOffset = headerOffset + headerLength + 4 + tables.bytes.size() +
                                (blocks.empty() ? 0 : (blocks.size() + 1) * 24);
    if (!blocks.empty()) {
        uint64_t uncompressed = 0;
        for (const TestBlock& block : blocks) {
            tables.U64(uncompressed);
            uncompressed += block.uncompressedSize;
        }
        tables.U64(uncompressed);
        uint64_t fileOffset = dataOffset;
        for (size_t i = 0; i < blocks.size(); ++i) {
            // The prefix counts towards block 0, whose offset points at the prefix, so the blocks
            // after it keep their right offsets.
            const uint64_t size = blocks[i].stored.size() + (i == 0 ? dataPrefix.size() : 0);
            tables.U64(fileOffset).U32(blocks[i].flags & 0x3F).U32((blocks[i].flags & 0x40) != 0 ? 1 : 0);
            fileOffset += size;
        }
        // The closing entry marks where the last block ends; the entries hold offsets and no
        // sizes.
        tables.U64(fileOffset).U32(0).U32(0);
    }
    index.U32(uint32_t(dataOffset)).Raw(tables.bytes);
    BigEndianBytes out;
    out.Raw(head.bytes).U64(headerOffset).Raw(body.bytes).Raw(index.bytes);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i == 0)
            out.Raw(dataPrefix);
        out.Raw(blocks[i].stored);
    }
    return out.bytes;
}

// An archive mounted from bytes the test keeps alive. The memory file opens once, so the
// archive's file stays open until the holder goes.
struct MountedBytes {
    // A failed mount is only kept in result, so a test checks that for 0 before it uses the
    // archive.
    explicit MountedBytes(Bytes source, uint64_t startOffset = 0) : bytes(std::move(source))
    {
        FileEntry entry;
        MakeMemoryFile(entry, LabelFileSystem, MemoryStreamMode::ReadOnly, bytes.data(), bytes.size(), false);
        archive = NewLabelled<ArchiveFileSystem>(LabelFileSystem);
        result = archive->MountEntry(entry, startOffset);
    }
    // The destructor's body runs before the members go, so bytes still exists while the archive is
    // released.
    ~MountedBytes() { archive->Release(); }
    MountedBytes(const MountedBytes&) = delete;
    MountedBytes& operator=(const MountedBytes&) = delete;

    std::string ReadText(uint64_t offset, uint64_t length, bool* ok = nullptr)
    {
        std::string out(length, '\0');
        uint64_t read = 0;
        const bool answered = archive->Read(offset, length, out.data(), read);
        if (ok != nullptr)
            *ok = answered;
        // Cut to what was read, so a short read gives a shorter text and not one filled up with
        // zeros.
        out.resize(read);
        return out;
    }

    Bytes bytes;
    ArchiveFileSystem* archive;
    int32_t result;
};
