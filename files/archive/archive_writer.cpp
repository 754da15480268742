/*
 * Turns uncompressed bytes into blocks and lays header, block-info section and data out as an
 * archive. A mode call opens a block, Write fills it, and the next mode call or Finish closes it;
 * the bytes pass through FlushBlock or the stream encoder into WriteData. The block list and the
 * data total grow along that path, and Finish builds the section and the header from them. Begin
 * has to come first, then a mode call before Write is used.
 */
#include "files/archive/archive_writer.h"

#include <algorithm>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "files/codecs/codec_factories.h"
#include "files/file_system_handler.h"

bool ArchiveWriter::Fail(const char* what, const char* name)
{
    ReportAt(FormatString("Archive writer: %s: %s", what, name).c_str(), ReportMode::Error);
    return false;
}

// Begin runs this first and the destructor runs it last, so it must cope with a writer that never
// opened anything. The header and the totals are left alone; Begin resets them.
void ArchiveWriter::Destroy()
{
    // The stream state belongs to the encoder that made it, so it is ended before that encoder is
    // destroyed.
    if (encoder != nullptr && streamState != nullptr)
        encoder->EndStream(streamState);
    streamState = nullptr;
    DestroyCompressor(encoder, LabelFileSystem);
    encoder = nullptr;
    blockBuffer.ClearAndFree();
    outputBuffer.ClearAndFree();
    blocks.ClearAndFree();
    nodes.clear();
    names.clear();
    output.Close();
    targetPath.clear();
    temporaryPath.clear();
    blockOpen = false;
}

bool ArchiveWriter::Begin(const char* path, bool computeCrc)
{
    Destroy();
    header = ArchiveHeader();
    uncompressedTotal = 0;
    dataTotal = 0;
    dataOffset = 0;
    bufferedCopyBytes = 0;
    targetPath = path;
    header.flags = computeCrc ? 0 : ArchiveFlagBlockInfoAtEnd;
    crc = computeCrc ? Crc32::Start : 0;
    const CoreString dataPath = computeCrc ? targetPath + TemporarySuffix : targetPath;
    if (computeCrc)
        temporaryPath = dataPath;
    if (!output.Open(FileEntry(dataPath.c_str()), FileOpenMode::Write, 0))
        return Fail("cannot create", dataPath.c_str());
    // In place the data follows room for the header, which Finish writes last.
    if (InPlace()) {
        DynamicArray<uint8_t> zeros(LabelTempThread);
        zeros.ResizeZeroFilled(uint32_t(header.Size()), LabelTempThread);
        if (!output.WriteAll(zeros.Size(), zeros.Data()))
            return Fail("cannot size", dataPath.c_str());
    }
    return true;
}

// ===== Compression and blocks =====

bool ArchiveWriter::ChooseCompression(uint32_t codec, int32_t newLevel, uint32_t size, bool streamed)
{
    // The open block is closed with the old encoder and block size before either changes.
    if (blockOpen && !FinishOpenBlock())
        return false;
    // An encoder is kept while the codec stays the same, but a new stream still needs the old
    // stream state ended, as BeginStream below fills the pointer anew.
    if (encoder != nullptr && (encoder->GetCodec() != codec || streamed)) {
        if (streamState != nullptr)
            encoder->EndStream(streamState);
        streamState = nullptr;
        if (encoder->GetCodec() != codec) {
            DestroyCompressor(encoder, LabelFileSystem);
            encoder = nullptr;
        }
    }
    blockSize = size;
    level = newLevel;
    if (encoder == nullptr && codec != CodecNone) {
        encoder = CreateCompressor(codec, LabelFileSystem);
        if (encoder == nullptr)
            return false;
    }
    if (streamed && encoder != nullptr && !encoder->BeginStream(streamState, level))
        return false;
    // The codec noted here is the requested one. FlushBlock replaces it for each block it writes,
    // while a streamed block keeps it.
    current = ArchiveBlock{0, 0, uint16_t((streamed ? BlockFlagStreamed : 0) | (codec & BlockFlagCodecMask))};
    currentStreamSize = 0;
    blockOpen = true;
    return true;
}

bool ArchiveWriter::SetBlockMode(uint32_t codec, int32_t newLevel, uint32_t size)
{
    // A block size of 0 would give Write pieces of 0 bytes and a loop that never advances, so 1 is
    // the least.
    return ChooseCompression(codec, newLevel, std::max<uint32_t>(size, 1), false);
}

bool ArchiveWriter::SetStreamMode(uint32_t codec, int32_t newLevel)
{
    return ChooseCompression(codec, newLevel, ~0u, true);
}

bool ArchiveWriter::WriteData(const void* data, uint64_t size)
{
    uint64_t written = 0;
    // dataTotal counts stored bytes, after compression. In place they start behind the room kept
    // for the header, in the temporary file at 0.
    const uint64_t position = (InPlace() ? header.Size() : 0) + dataTotal;
    if (!output.WriteAt(position, size, data, written) || written != size)
        return Fail("write failed", targetPath.c_str());
    dataTotal += size;
    return true;
}

bool ArchiveWriter::FlushBlock(const uint8_t* data, uint32_t size)
{
    // Closing a block mode with no bytes left over must not add an empty block.
    if (size == 0)
        return true;
    if (!InPlace())
        crc = Crc32::Update(crc, data, size);
    const uint8_t* chosen = data;
    size_t chosenSize = size;
    uint16_t codec = CodecNone;
    if (encoder != nullptr) {
        outputBuffer.Resize(size);
        // This is the buffer's capacity going in and the packed length coming out. A block of 1000
        // bytes is stored packed at 999 and raw when it packs to 1000 or fails to pack.
        size_t packedSize = size;
        if (encoder->Compress(data, size, outputBuffer.Data(), packedSize, level) && packedSize < size) {
            chosen = outputBuffer.Data();
            chosenSize = packedSize;
            codec = uint16_t(encoder->GetCodec());
        }
    }
    if (!WriteData(chosen, chosenSize))
        return false;
    uncompressedTotal += size;
    // The codec bits name what was really stored: a block kept raw is marked CodecNone even while
    // an encoder is set. The other flags are carried over.
    blocks.PushBack(ArchiveBlock{size, uint32_t(chosenSize),
                                 uint16_t((current.flags & ~BlockFlagCodecMask) | (codec & BlockFlagCodecMask))});
    return true;
}

bool ArchiveWriter::FinishStream()
{
    if (encoder != nullptr && streamState != nullptr) {
        outputBuffer.Resize(StreamOutputSize);
        for (;;) {
            // Without input and with the last argument true, each call drains what the encoder
            // still holds. Both sizes are overwritten by the call, so they are set again each
            // round; a round that produces nothing ends the loop.
            size_t consumed = 0;
            size_t produced = StreamOutputSize;
            if (!encoder->CompressStream(streamState, nullptr, consumed, outputBuffer.Data(), produced, true))
                return Fail("compression failed", targetPath.c_str());
            if (produced == 0)
                break;
            if (!WriteData(outputBuffer.Data(), produced))
                return false;
            current.compressedSize += uint32_t(produced);
        }
    }
    if (currentStreamSize > 0)
        blocks.PushBack(current);
    current.uncompressedSize = 0;
    current.compressedSize = 0;
    currentStreamSize = 0;
    return true;
}

bool ArchiveWriter::FinishOpenBlock()
{
    if (!blockOpen)
        return true;
    blockOpen = false;
    if ((current.flags & BlockFlagStreamed) != 0)
        return FinishStream();
    return FlushBufferedBlock();
}

bool ArchiveWriter::FlushBufferedBlock()
{
    const bool flushed = FlushBlock(blockBuffer.Data(), blockBuffer.Size());
    blockBuffer.Resize(0);
    return flushed;
}

bool ArchiveWriter::Write(const void* data, uint64_t length)
{
    if (!blockOpen)
        return Fail("no compression chosen", targetPath.c_str());
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if ((current.flags & BlockFlagStreamed) != 0) {
        if (blockBuffer.Size() != 0)
            return Fail("streamed data written while block bytes are buffered", targetPath.c_str());
        // The block's size fields are u32, so the stream must stay below 4 GiB.
        if (length > MaxStreamedBlockSize - currentStreamSize)
            return Fail("streamed block would pass 4 GiB", targetPath.c_str());
        if (!InPlace())
            crc = Crc32::Update(crc, in, size_t(length));
        if (encoder == nullptr || streamState == nullptr) {
            if (!WriteData(in, length))
                return false;
            current.compressedSize += uint32_t(length);
        } else {
            outputBuffer.Resize(StreamOutputSize);
            uint64_t consumedTotal = 0;
            while (consumedTotal < length) {
                // Holds the input offered, then the input taken. The encoder may take input
                // without giving output yet, but a call that does neither counts as failed, since
                // the loop would spin.
                size_t consumed = size_t(length - consumedTotal);
                size_t produced = StreamOutputSize;
                if (!encoder->CompressStream(streamState, in + consumedTotal, consumed, outputBuffer.Data(), produced,
                                             false) ||
                    (consumed == 0 && produced == 0))
                    return Fail("compression failed", targetPath.c_str());
                if (!WriteData(outputBuffer.Data(), produced))
                    return false;
                consumedTotal += consumed;
                current.compressedSize += uint32_t(produced);
            }
        }
        currentStreamSize += length;
        current.uncompressedSize = uint32_t(currentStreamSize);
        uncompressedTotal += length;
        return true;
    }
    uint64_t done = 0;
    while (done < length) {
        // With a blockSize of 4, one byte buffered and 10 arriving, 3 bytes are copied to fill and
        // flush the buffer, 4 are flushed straight from the caller's memory and 3 stay buffered. A
        // full buffer is flushed at once, so there is room for at least one byte here.
        const uint32_t room = blockSize - blockBuffer.Size();
        const uint32_t piece = uint32_t(std::min<uint64_t>(room, length - done));
        if (blockBuffer.Size() == 0 && piece == blockSize) {
            // A whole block from the caller's memory: compressed there, never copied.
            if (!FlushBlock(in + done, piece))
                return false;
        } else {
            const uint32_t old = blockBuffer.Size();
            blockBuffer.Resize(old + piece);
            std::memcpy(blockBuffer.Data() + old, in + done, piece);
            bufferedCopyBytes += piece;
            if (blockBuffer.Size() == blockSize && !FlushBufferedBlock())
                return false;
        }
        done += piece;
    }
    return true;
}

// ===== Directory and finishing =====

bool ArchiveWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    // Unsigned addition wraps, so a sum below offset means the range does not fit in 64 bits.
    if (offset + size < offset)
        return Fail("node range passes the end of the data space", path);
    // The name is taken before the overlap test, which therefore has to remove it again on
    // refusal; otherwise a second try with another range would be called a duplicate.
    if (!names.insert(CoreString(path)).second)
        return Fail("duplicate node", path);
    for (const ArchiveNode& node : nodes) {
        // Ranges that only touch are accepted, such as 0 to 100 and 100 to 150. An empty node may
        // sit on the edge of another node but not inside it.
        const bool before = offset + size <= node.offset;
        const bool after = node.offset + node.size <= offset;
        if (!before && !after) {
            names.erase(CoreString(path));
            ReportAt(FormatString("Archive writer: node %s overlaps node %s", path, node.path.c_str()).c_str(),
                     ReportMode::Error);
            return false;
        }
    }
    nodes.push_back(ArchiveNode{offset, size, flags, CoreString(path)});
    return true;
}

// With a header of 50 bytes, a section of 100 and data of 1000, an archive written in place has
// its data at 50 and its section at 1050. Through the temporary file the section is at 50 and the
// data at 150. Both come to 1150 bytes.
bool ArchiveWriter::Finish(uint32_t& crcOut)
{
    if (!FinishOpenBlock())
        return Fail("cannot finish the last block", targetPath.c_str());
    const uint64_t headerSize = header.Size();
    if (!InPlace()) {
        // Until here the handle wrote the temporary file; it is closed so that the file can be
        // read back below, and then serves the target.
        output.Close();
        if (!output.Open(FileEntry(targetPath.c_str()), FileOpenMode::Write, 0))
            return Fail("cannot create", targetPath.c_str());
        crc = Crc32::Finish(crc);
    }
    const uint64_t sectionSize = ArchiveBlockInfo::Size(blocks.Size()) + ArchiveDirectory::Size(nodes);
    if (sectionSize > 0xFFFFFFFFu)
        return Fail("block-info section too large", targetPath.c_str());
    header.flags = (header.flags & ~uint32_t(0x7F)) | ArchiveFlagDirectoryInBlockInfo;
    header.blockInfoCompressedSize = uint32_t(sectionSize);
    header.blockInfoUncompressedSize = uint32_t(sectionSize);
    header.archiveSize = headerSize + sectionSize + dataTotal;
    ArchiveOutput section(output, InPlace() ? headerSize + dataTotal : headerSize);
    ArchiveBlockInfo::Write(section, blocks);
    ArchiveDirectory::Write(section, nodes);
    if (!section.Flush())
        return Fail("cannot write the block-info section", targetPath.c_str());
    if (!InPlace()) {
        FileHandle temporary;
        if (!temporary.Open(FileEntry(temporaryPath.c_str()), FileOpenMode::Read, 0))
            return Fail("cannot reopen", temporaryPath.c_str());
        DynamicArray<uint8_t> piece(LabelTempThread);
        piece.Resize(CopyPieceSize);
        uint64_t copied = 0;
        for (;;) {
            uint64_t read = 0;
            // A failed read and the end of the file both stop the loop; the comparison with
            // dataTotal afterwards tells them apart.
            if (!temporary.ReadAt(copied, CopyPieceSize, piece.Data(), read) || read == 0)
                break;
            uint64_t written = 0;
            if (!output.WriteAt(headerSize + sectionSize + copied, read, piece.Data(), written) || written != read)
                return Fail("write failed", targetPath.c_str());
            copied += read;
        }
        temporary.Close();
        if (copied != dataTotal)
            return Fail("copied data differs from what was written", temporaryPath.c_str());
        FileEntry(temporaryPath.c_str()).Delete(false);
    }
    // The header goes in last, once the section and the data it describes have been written.
    if (!header.Write(output, 0))
        return Fail("cannot write the header", targetPath.c_str());
    const uint64_t expected = headerSize + sectionSize + dataTotal;
    const uint64_t actual = output.GetSize();
    if (actual != expected) {
        ReportAt(FormatString("Archive writer: %s is %llu bytes, expected %llu", targetPath.c_str(),
                              static_cast<unsigned long long>(actual), static_cast<unsigned long long>(expected))
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    if (!output.Close())
        return Fail("cannot close", targetPath.c_str());
    dataOffset = header.DataOffset();
    crcOut = crc;
    return true;
}
