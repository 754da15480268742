/*
 * Serves a block archive as one continuous range of uncompressed bytes. Mounting opens the file,
 * reads the index and then builds running sums of the block sizes, which the read path needs to
 * turn an offset into a block. Read splits a request at block ends: stored blocks come straight
 * from the file, while compressed ones go through a shared list of cached records, decoded whole
 * or piece by piece. Separate mutexes guard the file, the records, the decoders and the directory
 * search. When mounting finds no directory, the bytes that Read delivers are also tried as one.
 */
#include "files/archive/archive_file_system.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/threads/sleep.h"
#include "files/codecs/codec_factories.h"
#include "files/streams/block_buffer.h"
#include "files/streams/memory_stream.h"

// One cached decoding: the whole block, or the current piece of a streamed block.
struct ArchiveBlockReader {
    int32_t block = -1;
    // The output covers the block from chunkStart up to chunkStart plus its size; for a whole
    // block chunkStart stays 0.
    uint32_t chunkStart = 0;  // offset within the block of output[0]
    DynamicArray<uint8_t> output{LabelFileSystem};
    // Count of reads that hold the record; TakeReader does not reuse one while this is above 0.
    std::atomic<int32_t> readers{0};
    // Exclusive use. A whole block needs it just while it is decoded, and can then be copied by
    // several threads at once. A streamed block keeps it for the entire read, since decoding
    // replaces the output.
    std::atomic<int32_t> busy{0};
    // Order of last use, drawn from stampCounter; the idle record with the lowest stamp is reused
    // first.
    uint32_t stamp = 0;
    void* decoderState = nullptr;
    uint32_t stateCodec = 0;
    DynamicArray<uint8_t> input{LabelFileSystem};
    uint32_t inputConsumed = 0;
    // Compressed bytes of the block fetched from the file so far, including those in input that
    // the decoder has not consumed yet.
    uint32_t compressedRead = 0;
};

namespace {

// Whole-block records being filled by another thread are polled at this interval.
constexpr double BusyRecordPollSeconds = 0.0002;
// The smallest compressed-to-uncompressed ratio starts here and is kept above the floor,
// so that the hint stays finite for blocks of compressed size 0.
constexpr float ReadAheadRatioStart = 1.0f;
constexpr float ReadAheadRatioFloor = 1.0f / 256.0f;
// Index sections smaller than this are decompressed on the stack.
constexpr uint32_t StackSectionSize = 2000;
// Initial block size of the directory discovery buffer.
constexpr uint32_t DiscoveryBlockSize = 4096;

// One thread at a time gets true. The acquire pairs with the release stores that clear the flag,
// so the new holder sees all that the previous one wrote.
bool TryTake(std::atomic<int32_t>& flag)
{
    int32_t expected = 0;
    return flag.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

// Reads a directory from the start of the bytes a memory-bound entry serves.
int32_t ReadDirectoryFrom(FileEntry& memoryEntry, ArchiveLayout layout, uint64_t end, ArchiveNodeList& nodes)
{
    FileHandle memory;
    memory.Open(memoryEntry, FileOpenMode::Read, 0);
    ArchiveInput input(memory, 0);
    return ArchiveDirectory::Read(input, layout, end, nodes);
}

}  // namespace

ArchiveFileSystem::ArchiveFileSystem() = default;

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Records go before the decoders, because ending a record's open stream needs its decoder.
    FreeReaders();
    for (uint32_t codec = 0; codec < DecoderTableSize; ++codec)
        DestroyDecompressor(decoders[codec], LabelFileSystem);
    handle.Close();
    if (discovery != nullptr)
        discovery->Release();
}

void ArchiveFileSystem::Release()
{
    // fetch_sub returns the count from before the subtraction, so 1 means that the last reference
    // is gone.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteLabelled(this, LabelFileSystem);
}

// ===== Mounting =====

int32_t ArchiveFileSystem::Mount(const char* path, uint64_t startOffset)
{
    FileEntry pathEntry(path);
    return MountEntry(pathEntry, startOffset);
}

int32_t ArchiveFileSystem::MountEntry(const FileEntry& source, uint64_t startOffset)
{
    entry = source;
    // A successful mount keeps this open count; the failure path below gives it back through
    // CloseFile.
    if (!OpenFile())
        return ArchiveReadInvalid;
    const int32_t result = ReadIndex(startOffset);
    if (result != ArchiveReadOk) {
        if (result == ArchiveReadInvalid)
            ReportAt(FormatString("Not a valid block archive: %s", entry.path).c_str(), ReportMode::Error);
        CloseFile();
        return result;
    }
    BuildTables();
    return ArchiveReadOk;
}

int32_t ArchiveFileSystem::ReadIndex(uint64_t startOffset)
{
    ArchiveInput input(handle, startOffset);
    int32_t result = header.PeekSignature(input);
    if (result != ArchiveReadOk)
        return result;
    const CoreString storedSignature = header.signature;
    switch (header.layout) {
    case ArchiveLayout::LegacyIndexed:
        result = header.ReadIndexed(input, blocks, nodes);
        directoryKnown = result == ArchiveReadOk;
        break;
    case ArchiveLayout::LegacyRaw: {
        result = header.ReadLegacy(input, blocks);
        if (result != ArchiveReadOk)
            break;
        ArchiveInput directory(handle, header.legacyDataOffset);
        result = ArchiveDirectory::Read(directory, header.layout,
                                        header.legacyDataOffset + blocks[0].uncompressedSize, nodes);
        directoryKnown = result == ArchiveReadOk;
        break;
    }
    case ArchiveLayout::LegacyCompressed:
        // This layout leaves directoryKnown false, so DiscoverDirectory looks for the directory in
        // the decoded data as it is read.
        result = header.ReadLegacy(input, blocks);
        break;
    case ArchiveLayout::Current:
        result = header.Read(input);
        if (result == ArchiveReadOk)
            result = ReadCurrentBlockInfo(startOffset);
        break;
    }
    if (result != ArchiveReadOk)
        return result;
    // File position of the first block's data. The compressed starts count from here, not from the
    // start of the file.
    dataBase = startOffset + header.DataOffset();
    rawPosition = dataBase;
    if (storedSignature == PaddedStreamSignature && blocks.Size() > 0 &&
        blocks[0].compressedSize >= PaddedStreamMinBlockSize) {
        paddedStream = true;
        // The stored size of block 0 includes the gap. Taking it off makes the compressed starts
        // count real data alone, and RawRead steps over the gap instead. This must come before
        // BuildTables, which adds up the sizes.
        blocks[0].compressedSize -= uint32_t(PaddedStreamGapSize);
    }
    return ArchiveReadOk;
}

int32_t ArchiveFileSystem::ReadCurrentBlockInfo(uint64_t startOffset)
{
    const uint64_t offset = header.BlockInfoOffset();
    if (offset == ~uint64_t(0))
        return ArchiveReadMissing;
    const bool withDirectory = (header.flags & ArchiveFlagDirectoryInBlockInfo) != 0;
    const uint32_t codec = header.BlockInfoCodec();
    int32_t result;
    if (codec == CodecNone) {
        ArchiveInput section(handle, startOffset + offset);
        // The directory, if present, follows the block info in the same section, so both are read
        // through one input and share this end.
        const uint64_t end = section.position + header.blockInfoCompressedSize;
        result = ArchiveBlockInfo::Read(section, end, blocks);
        if (result == ArchiveReadOk && withDirectory)
            result = ArchiveDirectory::Read(section, ArchiveLayout::Current, end, nodes);
    } else {
        Decompressor* decoder = GetDecoder(codec);
        if (decoder == nullptr || header.blockInfoUncompressedSize > ArchiveMaxWholeBlockSize)
            return ArchiveReadInvalid;
        const uint32_t packedSize = header.blockInfoCompressedSize;
        const uint32_t size = header.blockInfoUncompressedSize;
        ArchiveInput packedInput(handle, startOffset + offset);
        // A section that runs past the end of the file is reported as missing data before it is
        // read.
        if (packedInput.Remaining() < packedSize)
            return ArchiveReadMissing;
        uint8_t stackBytes[2 * StackSectionSize];
        const bool onStack = size < StackSectionSize;
        uint8_t* packed = onStack ? stackBytes : static_cast<uint8_t*>(MemAlloc(packedSize, 16, LabelTempThread, 0));
        uint8_t* unpacked =
            onStack ? stackBytes + StackSectionSize : static_cast<uint8_t*>(MemAlloc(size, 16, LabelTempThread, 0));
        result = packedInput.ReadBytes(packed, packedSize);
        size_t srcSize = packedSize;
        size_t dstSize = size;
        // A decoder failure and an output of the wrong length both count as missing data here.
        if (result == ArchiveReadOk && (!decoder->Decompress(packed, srcSize, unpacked, dstSize) || dstSize != size))
            result = ArchiveReadMissing;
        if (result == ArchiveReadOk) {
            FileEntry memoryEntry;
            MakeMemoryFile(memoryEntry, LabelTempThread, MemoryStreamMode::ReadOnly, unpacked, size, false);
            FileHandle memory;
            memory.Open(memoryEntry, FileOpenMode::Read, 0);
            ArchiveInput section(memory, 0);
            result = ArchiveBlockInfo::Read(section, size, blocks);
            if (result == ArchiveReadOk && withDirectory)
                result = ArchiveDirectory::Read(section, ArchiveLayout::Current, size, nodes);
            // Closed before the buffer behind the memory file is freed.
            memory.Close();
        }
        if (!onStack) {
            MemFree(unpacked, LabelTempThread);
            MemFree(packed, LabelTempThread);
        }
    }
    if (result == ArchiveReadOk)
        directoryKnown = true;
    return result;
}

void ArchiveFileSystem::BuildTables()
{
    const uint32_t count = blocks.Size();
    // One entry more than there are blocks: the last one holds the total. Uncompressed sizes of
    // 100 and 50 give 0, 100, 150, so block i covers the range from entry i up to entry i + 1, and
    // DataSize returns the last entry.
    uncompressedStarts.Resize(count + 1);
    compressedStarts.Resize(count + 1);
    uncompressedStarts[0] = 0;
    compressedStarts[0] = 0;
    uint32_t hint = ReadAheadHintStart;
    float smallestRatio = ReadAheadRatioStart;
    for (uint32_t index = 0; index < count; ++index) {
        const ArchiveBlock& block = blocks[index];
        uncompressedStarts[index + 1] = uncompressedStarts[index] + block.uncompressedSize;
        compressedStarts[index + 1] = compressedStarts[index] + block.compressedSize;
        // Blocks that are not streamed must be fetched whole, so the largest of them sets the
        // least useful read-ahead.
        if (!block.IsStreamed())
            hint = std::max(hint, block.compressedSize);
        if (block.uncompressedSize > 0)
            smallestRatio = std::min(smallestRatio, float(block.compressedSize) / float(block.uncompressedSize));
    }
    smallestRatio = std::max(smallestRatio, ReadAheadRatioFloor);
    // Turns compressed bytes into the uncompressed bytes they may stand for: a hint of 65536 with
    // a smallest ratio of 0.25 gives 262144.
    const float scaled = float(hint) / smallestRatio;
    // Converting a float that does not fit into uint32_t is undefined. 4294967040 is the largest
    // float below 2^32 and equals 0xFFFFFF00, so larger results are capped there.
    readAheadHint = scaled >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(scaled);
}

// ===== The file =====

bool ArchiveFileSystem::OpenFile()
{
    MutexLock lock(fileMutex);
    // Just the first opener touches the handle; later ones raise the count. A failed open leaves
    // the count at 0, so the next call tries again.
    if (openCount == 0 && !handle.Open(entry, FileOpenMode::Read, 0)) {
        ReportAt(FormatString("Cannot open the block archive %s", entry.path).c_str(), ReportMode::Error);
        return false;
    }
    ++openCount;
    return true;
}

void ArchiveFileSystem::CloseFile()
{
    {
        MutexLock lock(fileMutex);
        // Closing a file that is not open does nothing, and the handle stays open while other
        // openers remain.
        if (openCount == 0 || --openCount > 0)
            return;
        handle.Close();
    }
    // Called after the inner scope has let go of fileMutex, so recordsMutex is not taken while
    // that one is held.
    FreeReaders();
}

void ArchiveFileSystem::FreeReaders()
{
    // The records are deleted without a look at readers or busy, so no read may be running when
    // this is called.
    MutexLock lock(recordsMutex);
    for (ArchiveBlockReader* reader : readers) {
        ResetReader(*reader, -1);
        DeleteLabelled(reader, LabelFileSystem);
    }
    readers.ClearAndFree();
}

uint64_t ArchiveFileSystem::RawPosition()
{
    MutexLock lock(fileMutex);
    return rawPosition;
}

// Estimates how far into the file a reader at this uncompressed offset has come. A stored block
// gives the exact byte and a compressed whole block gives its start. For a streamed compressed
// block the position within the compressed data is not known, so the furthest raw position is
// returned. The result does not go beyond what has been read from the file.
uint64_t ArchiveFileSystem::ConsumedRawPosition(uint64_t offset)
{
    const uint64_t raw = RawPosition();
    if (blocks.Size() == 0 || offset >= DataSize())
        return raw;
    const uint64_t* starts = uncompressedStarts.Data();
    const uint32_t block =
        uint32_t(std::upper_bound(starts, starts + uncompressedStarts.Size(), offset) - starts) - 1;
    const ArchiveBlock& info = blocks[block];
    uint64_t logical = compressedStarts[block];
    if (info.Codec() == CodecNone)
        logical += offset - uncompressedStarts[block];
    else if (info.IsStreamed())
        return raw;
    const uint64_t physical = paddedStream && logical >= PaddedStreamGapStart ? logical + PaddedStreamGapSize : logical;
    return std::min(raw, dataBase + physical);
}

// The position counts compressed bytes from dataBase with the padding gap left out. A request that
// crosses the gap is done in two pieces: if the gap began at 1000 and were 24 bytes long, 300
// bytes from 900 would be read as 100 at 900 and 200 at 1024. A short read still returns
// ArchiveReadOk, so callers have to check got.
int32_t ArchiveFileSystem::RawRead(uint64_t position, uint64_t size, void* destination, uint64_t& got)
{
    MutexLock lock(fileMutex);
    got = 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (got < size) {
        const uint64_t logical = position + got;
        uint64_t piece = size - got;
        uint64_t physical = logical;
        if (paddedStream) {
            if (logical < PaddedStreamGapStart)
                piece = std::min(piece, PaddedStreamGapStart - logical);
            else
                physical = logical + PaddedStreamGapSize;
        }
        uint64_t read = 0;
        if (!handle.ReadAt(dataBase + physical, piece, out + got, read))
            return ArchiveReadFailed;
        got += read;
        // Keeps the furthest position reached; reading an earlier part of the file does not move
        // it back.
        rawPosition = std::max(rawPosition, dataBase + physical + read);
        if (read < piece)
            break;
    }
    return ArchiveReadOk;
}

// ===== Reading =====

uint64_t ArchiveFileSystem::DataSize() const
{
    return uncompressedStarts.Size() > 0 ? uncompressedStarts[uncompressedStarts.Size() - 1] : 0;
}

bool ArchiveFileSystem::HasStreamedCompressedBlocks() const
{
    for (const ArchiveBlock& block : blocks)
        if (block.Codec() != CodecNone && block.IsStreamed())
            return true;
    return false;
}

Decompressor* ArchiveFileSystem::GetDecoder(uint32_t codec)
{
    // The codec number comes from the archive, so it is checked before it indexes the tables.
    if (codec == CodecNone || codec >= DecoderTableSize)
        return nullptr;
    MutexLock lock(decoderMutex);
    // The attempt is remembered as well as the decoder, so a codec for which none could be created
    // is not tried again with each block.
    if (!decoderTried[codec]) {
        decoderTried[codec] = true;
        decoders[codec] = CreateDecompressor(codec, LabelFileSystem);
    }
    return decoders[codec];
}

uint32_t ArchiveFileSystem::ReaderCount()
{
    MutexLock lock(recordsMutex);
    return readers.Size();
}

// Returns false with bytesRead at 0 when the offset is at or past the end, or when a block fails,
// even if earlier blocks were already copied to the destination. When data runs out early it
// returns true with a smaller bytesRead.
bool ArchiveFileSystem::Read(uint64_t offset, uint64_t length, void* destination, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (blocks.Size() == 0 || offset >= DataSize())
        return false;
    const uint64_t* starts = uncompressedStarts.Data();
    // upper_bound finds the first start beyond the offset, and the entry before it is the block.
    // With starts 0, 100, 150, offset 100 finds entry 2 and so block 1. Empty blocks are passed
    // over, because of equal starts the last one is taken.
    uint32_t block = uint32_t(std::upper_bound(starts, starts + uncompressedStarts.Size(), offset) - starts) - 1;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < length && block < blocks.Size()) {
        const uint64_t position = offset + done;
        const uint64_t blockEnd = uncompressedStarts[block + 1];
        if (position >= blockEnd) {
            ++block;
            continue;
        }
        const uint64_t wanted = std::min(length - done, blockEnd - position);
        uint64_t copied = 0;
        if (ReadFromBlock(block, position - uncompressedStarts[block], wanted, out + done, copied) < 0)
            return false;
        // Without this stop, a block that has no more data to give would be asked again for ever.
        if (copied == 0)
            break;
        done += copied;
    }
    if (!IsDirectoryKnown() && done > 0)
        DiscoverDirectory(offset, out, done);
    bytesRead = done;
    return true;
}

// Copies from one block and may deliver less than asked. Compressed data is copied out of a record
// that ObtainReader returns pinned, and the pin is dropped at the end.
int32_t ArchiveFileSystem::ReadFromBlock(uint32_t block, uint64_t offsetInBlock, uint64_t length,
                                         uint8_t* destination, uint64_t& copied)
{
    copied = 0;
    const ArchiveBlock& info = blocks[block];
    if (info.Codec() == CodecNone) {
        if (offsetInBlock >= info.compressedSize)
            return ArchiveReadInvalid;
        const uint64_t readable = std::min<uint64_t>(length, info.compressedSize - offsetInBlock);
        return RawRead(compressedStarts[block] + offsetInBlock, readable, destination, copied);
    }
    int32_t result = ArchiveReadOk;
    ArchiveBlockReader* reader = ObtainReader(block, offsetInBlock, result);
    // A positive code becomes success with nothing copied, which Read treats as the end of the
    // data; a negative one makes Read fail.
    if (reader == nullptr)
        return result > 0 ? ArchiveReadOk : result;
    uint64_t position = offsetInBlock;
    while (copied < length) {
        const uint64_t chunkEnd = uint64_t(reader->chunkStart) + reader->output.Size();
        if (position >= reader->chunkStart && position < chunkEnd) {
            const uint64_t piece = std::min(length - copied, chunkEnd - position);
            std::memcpy(destination + copied, reader->output.Data() + (position - reader->chunkStart), size_t(piece));
            copied += piece;
            position += piece;
            continue;
        }
        if (!info.IsStreamed() || chunkEnd >= info.uncompressedSize)
            break;
        // Streams decode forward, so pieces before the position are decoded and passed over. With
        // pieces of 100 bytes, a read at 250 in a fresh record goes through 0 to 99 and 100 to 199
        // before it copies from the third.
        result = DecodeStreamPiece(*reader);
        // A piece that was cut short still holds the bytes decoded before the stop, so they are
        // copied on the next round; an empty one ends the loop.
        if (result != ArchiveReadOk && reader->output.Size() == 0)
            break;
    }
    reader->readers.fetch_sub(1, std::memory_order_acq_rel);
    // For a whole block ObtainReader or FindReader returned with the flag already clear, and
    // another thread may hold it by now.
    if (info.IsStreamed())
        reader->busy.store(0, std::memory_order_release);
    return result < 0 ? result : ArchiveReadOk;
}

// Must be called with recordsMutex held. It lets go of the mutex while it waits for a whole block,
// so the list may have changed when it returns.
ArchiveBlockReader* ArchiveFileSystem::FindReader(uint32_t block, uint64_t offset)
{
    const bool streamed = blocks[block].IsStreamed();
    for (uint32_t index = 0; index < readers.Size(); ++index) {
        ArchiveBlockReader* reader = readers[index];
        if (reader->block != int32_t(block))
            continue;
        if (!streamed) {
            // Pinned before the mutex is released, so that TakeReader cannot give the record to
            // another block during the wait.
            reader->readers.fetch_add(1, std::memory_order_acq_rel);
            recordsMutex.Unlock();
            while (reader->busy.load(std::memory_order_acquire) != 0)
                SleepSeconds(BusyRecordPollSeconds);
            recordsMutex.Lock();
            // The thread that was decoding resets the record to block -1 when it fails. The caller
            // then takes a record and tries the block itself.
            if (reader->block != int32_t(block)) {
                reader->readers.fetch_sub(1, std::memory_order_acq_rel);
                return nullptr;
            }
            reader->stamp = ++stampCounter;
            return reader;
        }
        // A streamed record in use is skipped rather than waited for, so one block may have
        // several records at different positions.
        if (!TryTake(reader->busy))
            continue;
        // The end itself counts as a match, because the next piece begins there and a sequential
        // read can carry on. A piece of 100 bytes at 200 serves offsets 200 to 300.
        if (reader->chunkStart <= offset && offset <= uint64_t(reader->chunkStart) + reader->output.Size()) {
            reader->readers.fetch_add(1, std::memory_order_acq_rel);
            reader->stamp = ++stampCounter;
            return reader;
        }
        reader->busy.store(0, std::memory_order_release);
    }
    return nullptr;
}

// Picks the idle record used longest ago and returns it with busy set and one pin. Needs
// recordsMutex. The search holds busy on the best candidate so far and clears it when an older one
// turns up.
ArchiveBlockReader* ArchiveFileSystem::TakeReader(uint32_t block)
{
    ArchiveBlockReader* chosen = nullptr;
    for (ArchiveBlockReader* reader : readers) {
        if (!TryTake(reader->busy))
            continue;
        if (reader->readers.load(std::memory_order_acquire) != 0 ||
            (chosen != nullptr && chosen->stamp <= reader->stamp)) {
            reader->busy.store(0, std::memory_order_release);
            continue;
        }
        if (chosen != nullptr)
            chosen->busy.store(0, std::memory_order_release);
        chosen = reader;
    }
    // A record is added just when the existing ones are all in use, so the list grows with the
    // number of overlapping reads and not with the number of blocks.
    if (chosen == nullptr) {
        chosen = NewLabelled<ArchiveBlockReader>(LabelFileSystem);
        chosen->busy.store(1, std::memory_order_relaxed);
        readers.PushBack(chosen);
    }
    ResetReader(*chosen, int32_t(block));
    chosen->readers.store(1, std::memory_order_release);
    return chosen;
}

ArchiveBlockReader* ArchiveFileSystem::ObtainReader(uint32_t block, uint64_t offset, int32_t& result)
{
    result = ArchiveReadOk;
    ArchiveBlockReader* reader = nullptr;
    {
        // Finding and taking happen under one hold of the mutex, so that two threads
        // wanting the same whole block never both decode it.
        MutexLock lock(recordsMutex);
        reader = FindReader(block, offset);
        if (reader != nullptr)
            return reader;
        reader = TakeReader(block);
    }
    const bool streamed = blocks[block].IsStreamed();
    // Decoding runs outside recordsMutex, so other blocks can be read meanwhile; busy, set by
    // TakeReader, keeps this record to the current thread.
    result = streamed ? DecodeStreamPiece(*reader) : DecodeWholeBlock(*reader);
    // A streamed piece that ran out of data may still hold usable bytes, so its record is kept. A
    // whole block has to be complete.
    if (result == ArchiveReadOk || (streamed && result == ArchiveReadMissing)) {
        if (!streamed)
            reader->busy.store(0, std::memory_order_release);
        return reader;
    }
    MutexLock lock(recordsMutex);
    // The block number is cleared before busy, so that threads waiting in FindReader see the
    // failure once they wake.
    ResetReader(*reader, -1);
    reader->readers.fetch_sub(1, std::memory_order_acq_rel);
    reader->busy.store(0, std::memory_order_release);
    return nullptr;
}

void ArchiveFileSystem::ResetReader(ArchiveBlockReader& reader, int32_t block)
{
    // The decoder state is carried over when the next block is streamed with the same codec;
    // otherwise it is ended by the decoder that began it.
    const bool keepState = block >= 0 && blocks[uint32_t(block)].IsStreamed() &&
                           blocks[uint32_t(block)].Codec() == reader.stateCodec;
    if (reader.decoderState != nullptr && !keepState) {
        // GetDecoder takes decoderMutex while callers hold recordsMutex, so code that holds
        // decoderMutex must not ask for recordsMutex.
        if (Decompressor* decoder = GetDecoder(reader.stateCodec))
            decoder->EndStream(reader.decoderState);
        reader.decoderState = nullptr;
    }
    reader.block = block;
    reader.chunkStart = 0;
    reader.output.Resize(0);
    reader.input.Resize(0);
    reader.inputConsumed = 0;
    reader.compressedRead = 0;
    if (block < 0)
        return;
    const ArchiveBlock& info = blocks[uint32_t(block)];
    if (info.IsStreamed() && info.Codec() != CodecNone) {
        if (Decompressor* decoder = GetDecoder(info.Codec())) {
            // When no state results from this, decoderState stays null and DecodeStreamPiece
            // returns ArchiveReadInvalid.
            if (decoder->BeginStream(reader.decoderState))
                reader.stateCodec = info.Codec();
        }
    }
    reader.stamp = ++stampCounter;
}

int32_t ArchiveFileSystem::DecodeWholeBlock(ArchiveBlockReader& reader)
{
    const uint32_t block = uint32_t(reader.block);
    const ArchiveBlock& info = blocks[block];
    // Sizes come from the archive: cap them before allocating.
    if (info.uncompressedSize > ArchiveMaxWholeBlockSize || info.compressedSize > ArchiveMaxWholeBlockSize)
        return ArchiveReadInvalid;
    reader.output.Resize(info.uncompressedSize);
    uint64_t got = 0;
    // Equal sizes mean that the block is stored as it is in spite of its codec, so it is read
    // straight into the output.
    if (info.compressedSize == info.uncompressedSize) {
        if (RawRead(compressedStarts[block], info.uncompressedSize, reader.output.Data(), got) != ArchiveReadOk)
            return ArchiveReadFailed;
        return got == info.uncompressedSize ? ArchiveReadOk : ArchiveReadMissing;
    }
    Decompressor* decoder = GetDecoder(info.Codec());
    if (decoder == nullptr)
        return ArchiveReadInvalid;
    reader.input.Resize(info.compressedSize);
    if (RawRead(compressedStarts[block], info.compressedSize, reader.input.Data(), got) != ArchiveReadOk)
        return ArchiveReadFailed;
    if (got != info.compressedSize)
        return ArchiveReadMissing;
    size_t srcSize = info.compressedSize;
    size_t dstSize = info.uncompressedSize;
    // A file that is too short gives ArchiveReadMissing above, while bytes that do not decode to
    // the exact size give ArchiveReadInvalid.
    if (!decoder->Decompress(reader.input.Data(), srcSize, reader.output.Data(), dstSize) ||
        dstSize != info.uncompressedSize)
        return ArchiveReadInvalid;
    wholeBlockDecodes.fetch_add(1, std::memory_order_relaxed);
    return ArchiveReadOk;
}

int32_t ArchiveFileSystem::DecodeStreamPiece(ArchiveBlockReader& reader)
{
    const uint32_t block = uint32_t(reader.block);
    const ArchiveBlock& info = blocks[block];
    // Moves on by what the last piece really held, so pieces stay adjacent even after a short one.
    // After a reset the output is empty and the first piece starts at 0. A block of 250 bytes with
    // pieces of 100 is served as 100, 100 and 50.
    reader.chunkStart += reader.output.Size();
    const uint32_t pieceLength = std::min(StreamPieceSize, info.uncompressedSize - reader.chunkStart);
    reader.output.Resize(pieceLength);
    Decompressor* decoder = reader.decoderState != nullptr ? GetDecoder(reader.stateCodec) : nullptr;
    int32_t result = ArchiveReadOk;
    uint32_t produced = 0;
    if (decoder == nullptr)
        result = ArchiveReadInvalid;
    while (result == ArchiveReadOk && produced < pieceLength) {
        uint32_t unconsumed = reader.input.Size() - reader.inputConsumed;
        // More input is fetched once the old is used up; what one piece leaves over in input
        // serves the next.
        if (unconsumed == 0 && reader.compressedRead < info.compressedSize) {
            const uint32_t wanted = std::min(StreamPieceSize, info.compressedSize - reader.compressedRead);
            reader.input.Resize(wanted);
            reader.inputConsumed = 0;
            uint64_t got = 0;
            if (RawRead(compressedStarts[block] + reader.compressedRead, wanted, reader.input.Data(), got) !=
                ArchiveReadOk) {
                reader.input.Resize(0);
                result = ArchiveReadFailed;
                break;
            }
            reader.input.Resize(uint32_t(got));
            reader.compressedRead += uint32_t(got);
            unconsumed = uint32_t(got);
        }
        // Set when the compressed bytes are all fetched and this piece reaches the end of the
        // block. The decoder may then be called without input, to give out what it still holds.
        const bool last = reader.compressedRead == info.compressedSize &&
                          uint64_t(reader.chunkStart) + pieceLength == info.uncompressedSize;
        if (unconsumed == 0 && !last) {
            result = ArchiveReadMissing;
            break;
        }
        // The sizes go in as the room available and come back as the bytes consumed and produced.
        size_t srcSize = unconsumed;
        size_t dstSize = pieceLength - produced;
        if (!decoder->DecompressStream(reader.decoderState, reader.input.Data() + reader.inputConsumed, srcSize,
                                       reader.output.Data() + produced, dstSize, last)) {
            result = ArchiveReadInvalid;
            break;
        }
        // A call that neither consumes nor produces would repeat without end, so it counts as
        // missing data.
        if (srcSize == 0 && dstSize == 0) {
            result = ArchiveReadMissing;
            break;
        }
        reader.inputConsumed += uint32_t(srcSize);
        produced += uint32_t(dstSize);
    }
    // Cut to what was decoded, so that after a failure the callers see just the valid bytes.
    reader.output.Resize(produced);
    return result;
}

// ===== Directory discovery =====

void ArchiveFileSystem::DiscoverDirectory(uint64_t offset, const uint8_t* bytes, uint64_t count)
{
    MutexLock lock(discoveryMutex);
    // Read tests this without the mutex, so another thread may have found the directory in the
    // meantime.
    if (IsDirectoryKnown())
        return;
    const uint64_t streamSize = blocks[0].uncompressedSize;
    // A read from offset 0 may already hold the complete directory, which is then parsed from the
    // caller's buffer without copying it.
    if (discovery == nullptr && offset == 0) {
        FileEntry memoryEntry;
        MakeMemoryFile(memoryEntry, LabelTempThread, MemoryStreamMode::ReadOnly, const_cast<uint8_t*>(bytes), count,
                       false);
        if (ReadDirectoryFrom(memoryEntry, header.layout, streamSize, nodes) == ArchiveReadOk) {
            directoryKnown = true;
            return;
        }
    }
    if (discovery == nullptr)
        discovery = NewLabelled<BlockBuffer>(LabelFileSystem, LabelFileSystem, DiscoveryBlockSize);
    const uint64_t end = discovery->GetSize();
    // Only bytes that continue the gathered ones exactly are kept; the gathered bytes are
    // capped like a whole block (a directory that never parses stops growing there).
    if (offset != end || end + count > ArchiveMaxWholeBlockSize)
        return;
    // If 4096 bytes have been gathered, a read at 4096 is added, while one at 0 or 8192 was turned
    // away above. After each addition the directory is parsed again from the start.
    discovery->WriteAt(end, count, bytes);
    FileEntry memoryEntry;
    BindBufferToEntry(memoryEntry, LabelFileSystem, discovery, MemoryStreamMode::ReadOnly);
    if (ReadDirectoryFrom(memoryEntry, header.layout, streamSize, nodes) == ArchiveReadOk) {
        directoryKnown = true;
        discovery->Release();
        discovery = nullptr;
    }
}
