/*
 * Converts an archive while its bytes are still arriving, either by copying it verbatim or by
 * decoding it and writing it anew. Feed appends to the receive buffer and has Pump run, on the
 * caller's thread or on a worker; Pump mounts the archive once enough has come, calls the
 * receiver, then moves data to the output piece by piece and discards what it has used. The output
 * has to be opened with OpenOutput after the mount and before Pump reaches the conversion step.
 * Finish stops the worker, runs Pump a last time and completes the output. The two sides share the
 * counters processed and total and the flag failed, which is never cleared.
 */
#include "files/archive/archive_stream_converter.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "files/archive/archive_file_system.h"
#include "files/archive/archive_writer.h"
#include "files/streams/memory_stream.h"
#include "files/streams/streaming_buffer.h"

namespace {

constexpr int32_t ConvertLevel = 1;

}  // namespace

ArchiveStreamConverter::ArchiveStreamConverter(ArchiveConverterReceiver* owner, bool isThreaded)
    : receiver(owner), work(Label54), threaded(isThreaded)
{
    receive = NewLabelled<StreamingBuffer>(Label54, Label54);
    // Without a worker, feeding and reading share one thread, so a read that waited for more bytes
    // would never end.
    if (!threaded)
        receive->SetBlocking(false);
    BindBufferToEntry(receiveEntry, Label54, receive, MemoryStreamMode::ReadOnly);
    receiveHandle.Open(receiveEntry, FileOpenMode::Read, 0);
    thread.name = "ArchiveConvert";
}

ArchiveStreamConverter::~ArchiveStreamConverter()
{
    // Blocking is turned off first so that a worker waiting for bytes can return and be joined.
    // Only then are the objects it uses taken down, the archive before the receive buffer it reads
    // from.
    receive->SetBlocking(false);
    StopThread();
    if (writer != nullptr)
        DeleteLabelled(writer, Label54);
    output.Close();
    if (archive != nullptr) {
        archive->CloseFile();
        archive->Release();
    }
    receiveHandle.Close();
    receive->Release();
}

void ArchiveStreamConverter::StopThread()
{
    if (!threadStarted.load())
        return;
    // Quit is requested before the wake-up, so the woken worker finds the request when it tests
    // its loop condition. Clearing threadStarted makes a second call, as from the destructor after
    // Finish, do nothing.
    thread.RequestQuit();
    wake.Release();
    thread.WaitForExit(true);
    threadStarted = false;
}

// ===== Feeding =====

int32_t ArchiveStreamConverter::Feed(const void* data, uint64_t length)
{
    if (threaded && failed.load())
        return -1;
    if (receive->Append(length, data) != length)
        return -1;
    // Counted after the append, so the worker never sees a count larger than what the buffer has
    // been given.
    bytesReceived += length;
    if (!threaded)
        return failed.load() ? -1 : Pump();
    // exchange returns the old value, so only the first Feed starts the thread.
    if (!threadStarted.exchange(true))
        thread.Run(&ThreadBody, this, 0, 0);
    wake.Release();
    return 0;
}

void* ArchiveStreamConverter::ThreadBody(void* self)
{
    ArchiveStreamConverter& converter = *static_cast<ArchiveStreamConverter*>(self);
    while (!converter.thread.IsQuitRequested()) {
        const int32_t result = converter.Pump();
        if (result < 0) {
            converter.ReleaseReceiveBuffer();
            break;
        }
        // Waiting for bytes, or done: sleep until fed or asked to quit (never spin).
        WaitForEventAlertable(converter.wake);
    }
    return nullptr;
}

void ArchiveStreamConverter::ReleaseReceiveBuffer()
{
    failed = true;
    // The feeding side must never wait on a dead converter.
    receive->SetUnlimited(true);
    // Discard takes a position counted from the start of the stream; the largest one drops
    // whatever has arrived.
    receive->Discard(~uint64_t(0));
    receive->SetBlocking(false);
}

// ===== Mounting and output =====

bool ArchiveStreamConverter::NeedsReencode(uint32_t targetCodec) const
{
    // Legacy layouts become the current layout: a verbatim copy would keep their own.
    if (archive->Header().layout != ArchiveLayout::Current)
        return true;
    for (const ArchiveBlock& block : archive->Blocks()) {
        const uint32_t codec = block.Codec();
        // A verbatim copy needs blocks that already suit the target. For CodecLz4, blocks of
        // CodecLz4 and CodecLz4Alt may be mixed, but a single block of another codec, or a
        // compressed streamed one, forces a re-encode of the whole archive.
        if (block.IsStreamed() && codec != CodecNone)
            return true;
        const bool matches = codec == targetCodec || (targetCodec == CodecLz4 && codec == CodecLz4Alt);
        if (!matches)
            return true;
    }
    return false;
}

// Works in two stages across calls: first it reads the header to learn how many bytes mounting
// needs, then it waits for that many and mounts. bytesNeeded keeps the first answer, so the header
// is not parsed again while waiting; until it is set, a call starts over at the first byte.
int32_t ArchiveStreamConverter::TryMount()
{
    if (bytesNeeded == 0) {
        if (bytesReceived.load() <= MinimumHeaderBytes)
            return ArchiveReadMissing;
        ArchiveHeader header;
        ArchiveInput input(receiveHandle, 0);
        int32_t result = header.PeekSignature(input);
        if (result != ArchiveReadOk)
            return result;
        ArchiveBlockList blocks(Label54);
        if (header.layout == ArchiveLayout::LegacyCompressed || header.layout == ArchiveLayout::LegacyRaw)
            result = header.ReadLegacy(input, blocks);
        else
            result = header.Read(input);
        if (result != ArchiveReadOk)
            return result;
        bytesNeeded = header.BytesNeededToMount();
    }
    if (bytesNeeded == 0 || bytesReceived.load() < bytesNeeded)
        return ArchiveReadMissing;
    FileEntry mountEntry;
    BindBufferToEntry(mountEntry, Label54, receive, MemoryStreamMode::ReadOnly);
    ArchiveFileSystem* candidate = NewLabelled<ArchiveFileSystem>(Label54);
    const int32_t result = candidate->MountEntry(mountEntry, 0);
    if (result != ArchiveReadOk) {
        candidate->Release();
        return result;
    }
    archive = candidate;
    // Published with release order after the mount has succeeded, so a thread that loads the
    // pointer with acquire order sees a fully mounted archive.
    publishedArchive.store(candidate, std::memory_order_release);
    // Nothing is released yet: a copy reads the archive from its first byte, and a re-encode
    // releases the index with its first read.
    processed = 0;
    total = archive->DataSize();
    mounted = true;
    return ArchiveReadOk;
}

bool ArchiveStreamConverter::OpenOutput(const char* path, uint32_t targetCodec, uint32_t blockSize)
{
    if (!mounted.load() || writer != nullptr || output.IsOpen())
        return false;
    if (NeedsReencode(targetCodec)) {
        // At least one byte, because Pump would ask for pieces of 0 bytes otherwise and take the
        // empty reads for missing input.
        outputBlockSize = std::max<uint32_t>(blockSize, 1);
        work.Resize(outputBlockSize);
        writer = NewLabelled<ArchiveWriter>(Label54);
        const bool begun = writer->Begin(path, false) &&
                           (targetCodec != CodecNone ? writer->SetBlockMode(targetCodec, ConvertLevel, outputBlockSize)
                                                     : writer->SetStreamMode(CodecNone, ConvertLevel));
        if (!begun) {
            DeleteLabelled(writer, Label54);
            writer = nullptr;
            return false;
        }
        if (threaded) {
            // From here the buffer is bounded, and it has to hold what a single read may need, or
            // feeder and worker could wait for each other. A span of 4 buffer blocks gives a limit
            // of 4 * 2 + 2 = 10. The arithmetic is 64-bit and is capped before the cast to 32
            // bits.
            const uint64_t span = std::max<uint64_t>(3ull * archive->ReadAheadHint(), outputBlockSize);
            receive->SetUnlimited(false);
            receive->RaiseBlockLimit(uint32_t(std::min<uint64_t>(span * 2 / StreamingBuffer::BlockSize + 2, 0xFFFFFFFFu)));
        }
        return true;
    }
    if (!output.Open(FileEntry(path), FileOpenMode::Write, 0)) {
        ReportAt(FormatString("Cannot open the archive output %s", path).c_str(), ReportMode::Error);
        return false;
    }
    // A copy counts the raw bytes of the archive file, so this replaces the decoded data size set
    // by TryMount.
    total = archive->Header().archiveSize;
    copyMode = true;
    return true;
}

// ===== Converting =====

bool ArchiveStreamConverter::AnnounceDirectory()
{
    // Called before the conversion and again after each re-encoded piece, because the directory
    // may become known only as data is read. The flag is set before the receiver is called, so it
    // hears of the directory once.
    if (directoryAnnounced || !archive->IsDirectoryKnown())
        return true;
    directoryAnnounced = true;
    if (receiver != nullptr && !receiver->OnDirectoryKnown(*this, *archive)) {
        failed = true;
        return false;
    }
    return true;
}

// Can be called again at any time and goes on from processed. ArchiveReadOk means that everything
// up to total is converted, ArchiveReadMissing that more input is needed; after a failure it
// returns -1 at once.
int32_t ArchiveStreamConverter::Pump()
{
    if (failed.load())
        return -1;
    if (!mounted.load()) {
        const int32_t result = TryMount();
        if (result != ArchiveReadOk) {
            if (result < 0)
                failed = true;
            return result;
        }
        if (receiver != nullptr && !receiver->OnArchiveMounted(*this, *archive)) {
            failed = true;
            return -1;
        }
    }
    if (!AnnounceDirectory())
        return -1;
    if (copyMode) {
        work.Resize(CopyPieceSize);
        while (processed.load() < total.load()) {
            const uint64_t wanted = std::min<uint64_t>(total.load() - processed.load(), CopyPieceSize);
            uint64_t read = 0;
            if (!receiveHandle.ReadAt(processed.load(), wanted, work.Data(), read)) {
                failed = true;
                return -1;
            }
            // A short read is written and counted like a full one; only an empty one means waiting
            // for the next bytes.
            if (read == 0)
                return ArchiveReadMissing;
            if (!output.WriteAll(read, work.Data())) {
                failed = true;
                return -1;
            }
            processed += read;
            // Input is dropped only after it has been written, so the buffer holds no more than
            // what is still to be copied.
            receive->Discard(processed.load());
        }
        return ArchiveReadOk;
    }
    if (writer != nullptr) {
        while (processed.load() < total.load()) {
            const uint64_t wanted = std::min<uint64_t>(total.load() - processed.load(), outputBlockSize);
            uint64_t read = 0;
            if (!archive->Read(processed.load(), wanted, work.Data(), read) ||
                (read > 0 && !writer->Write(work.Data(), read))) {
                failed = true;
                return -1;
            }
            if (read == 0)
                return ArchiveReadMissing;
            processed += read;
            // Not the raw position: a read that met a compressed block only partly arrived
            // has read its first bytes too, and the block is read again from its start.
            receive->Discard(archive->ConsumedRawPosition(processed.load()));
            if (!AnnounceDirectory())
                return -1;
        }
        return ArchiveReadOk;
    }
    // Reached when the archive is mounted but no output was opened by the time the receiver's
    // calls returned.
    failed = true;
    return -1;
}

bool ArchiveStreamConverter::Finish(uint32_t& crc)
{
    // Marks the end of the input and lifts blocking, so that a waiting worker can leave its read.
    // Once it is joined, the last Pump has the converter's state to itself and handles the bytes
    // the worker had not reached. A worker that failed earlier shows up here as -1.
    receive->Finish();
    receive->SetBlocking(false);
    StopThread();
    const int32_t result = Pump();
    if (result == ArchiveReadMissing) {
        const uint64_t done = processed.load();
        ReportAt(mounted.load()
                     ? FormatString("The archive ended before all of its data arrived: %llu of %llu bytes converted",
                                    static_cast<unsigned long long>(done),
                                    static_cast<unsigned long long>(total.load()))
                           .c_str()
                     : "The archive ended before its index arrived; nothing was converted",
                 ReportMode::Error);
        return false;
    }
    if (result != ArchiveReadOk) {
        ReportAt("The archive conversion failed: the archive could not be read or converted, or its output written",
                 ReportMode::Error);
        return false;
    }
    if (copyMode) {
        if (!output.Close()) {
            ReportAt("Cannot close the archive output", ReportMode::Error);
            return false;
        }
        // A copy computes no checksum, so the caller gets 0.
        crc = 0;
        return true;
    }
    if (!archive->IsDirectoryKnown()) {
        ReportAt("The archive conversion failed: the archive's directory was never found", ReportMode::Error);
        return false;
    }
    // The writer reports its own failures. A node it refuses (a duplicate path, an overlap)
    // fails the conversion: the output would otherwise lack that node.
    for (const ArchiveNode& node : archive->Nodes()) {
        // The data was written in its decoded order from position 0, so the nodes keep their
        // offsets and sizes whatever the new block size is.
        if (!writer->AddNode(node.path.c_str(), node.flags, node.offset, node.size))
            return false;
    }
    return writer->Finish(crc);
}

// Counts decoded bytes for a re-encode and raw bytes for a copy: 50 of 200 gives 0.25. An archive
// with no data stays at 0.
float ArchiveStreamConverter::Progress() const
{
    const uint64_t end = total.load();
    if (!mounted.load() || end == 0)
        return 0.0f;
    return float(double(processed.load()) / double(end));
}

uint64_t ArchiveStreamConverter::EstimatedOutputSize() const
{
    if (!mounted.load())
        return 0;
    // Adds the sizes of header, block list and directory to total, with no allowance for what
    // compression may save.
    const ArchiveHeader& header = archive->Header();
    return total.load() + header.Size() + ArchiveBlockInfo::Size(archive->Blocks().Size()) +
           ArchiveDirectory::Size(archive->Nodes());
}
