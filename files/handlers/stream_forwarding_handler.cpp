/*
 * Implements the open-file operations once for handlers whose entries carry a FileStream. Each
 * call fetches the stream with OpenStreamOf and forwards to it, treating a null stream as an entry
 * that is not open. A derived handler's open creates a stream and passes it to AttachOpenStream;
 * its close ends with DestroyOpenStream.
 */
#include "files/handlers/stream_forwarding_handler.h"

#include "core/memory/labelled_new.h"
#include "files/file_memory_labels.h"
#include "files/handlers/memory_file_handler_utilities.h"

// With no open stream the call fails before anything is assigned, so read keeps the value the
// caller gave it; the same holds for the counts of ReadAt, Write and WriteAt.
bool StreamForwardingHandler::Read(FileEntry& entry, uint64_t size, void* destination, uint64_t& read)
{
    FileStream* stream = OpenStreamOf(entry);
    return stream != nullptr && stream->Read(size, destination, read);
}

bool StreamForwardingHandler::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* destination,
                                     uint64_t& read)
{
    FileStream* stream = OpenStreamOf(entry);
    return stream != nullptr && stream->ReadAt(offset, size, destination, read);
}

bool StreamForwardingHandler::Write(FileEntry& entry, uint64_t size, const void* source, uint64_t& written)
{
    FileStream* stream = OpenStreamOf(entry);
    return stream != nullptr && stream->Write(size, source, written);
}

bool StreamForwardingHandler::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* source,
                                      uint64_t& written)
{
    FileStream* stream = OpenStreamOf(entry);
    return stream != nullptr && stream->WriteAt(offset, size, source, written);
}

bool StreamForwardingHandler::Seek(FileEntry& entry, uint64_t offset, int32_t origin)
{
    FileStream* stream = OpenStreamOf(entry);
    return stream != nullptr && stream->Seek(offset, origin);
}

uint64_t StreamForwardingHandler::GetPosition(FileEntry& entry)
{
    FileStream* stream = OpenStreamOf(entry);
    return stream != nullptr ? stream->GetPosition() : 0;
}

// Takes over the stream in both outcomes: after false it is already deleted, so the caller must
// not touch it again. It has to be allocated under LabelFileSystem, the label both deletes here
// use.
bool StreamForwardingHandler::AttachOpenStream(FileEntry& entry, FileStream* stream)
{
    if (!stream->IsValid()) {
        DeleteLabelled(stream, LabelFileSystem);
        entry.error = FileEntryErrorOpenFailed;
        return false;
    }
    entry.openFile = stream;
    entry.handler = this;
    entry.accessor = this;
    return true;
}

// Leaves handler and accessor as they are and does not call the stream's Close itself.
void StreamForwardingHandler::DestroyOpenStream(FileEntry& entry)
{
    DeleteLabelled(OpenStreamOf(entry), LabelFileSystem);
    entry.openFile = nullptr;
    entry.error = FileEntryErrorNone;
}
