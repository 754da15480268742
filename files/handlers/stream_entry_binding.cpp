/*
 * Adapts a FileStream to the handler interface for a single entry. BindStreamToEntry creates the
 * binding on the heap and makes it the entry's accessor; Open then publishes the stream in
 * openFile, and the other calls go straight to the stream. Close ends the lifetime of the binding,
 * so it must be the last call made through it.
 */
#include "files/handlers/stream_entry_binding.h"

#include "core/memory/labelled_new.h"

// Resets the entry first, so whatever it held before is dropped without being closed. The label
// serves twice: it allocates the binding, and Close later deletes both the binding and an owned
// stream with it, so an owned stream must have been allocated under the same label.
void BindStreamToEntry(FileEntry& entry, MemoryLabel label, FileStream* stream, bool owns)
{
    entry = FileEntry();
    entry.accessor = NewLabelled<StreamEntryBinding>(label, stream, label, owns);
}

bool StreamEntryBinding::Open(FileEntry& entry, FileOpenMode, uint32_t)
{
    entry.openFile = stream;
    return true;
}

bool StreamEntryBinding::Read(FileEntry&, uint64_t size, void* destination, uint64_t& read)
{
    read = 0;
    return stream->Read(size, destination, read);
}

bool StreamEntryBinding::ReadAt(FileEntry&, uint64_t offset, uint64_t size, void* destination, uint64_t& read)
{
    read = 0;
    return stream->ReadAt(offset, size, destination, read);
}

bool StreamEntryBinding::Write(FileEntry&, uint64_t size, const void* source, uint64_t& written)
{
    written = 0;
    return stream->Write(size, source, written);
}

bool StreamEntryBinding::WriteAt(FileEntry&, uint64_t offset, uint64_t size, const void* source,
                                 uint64_t& written)
{
    written = 0;
    return stream->WriteAt(offset, size, source, written);
}

bool StreamEntryBinding::Close(FileEntry& entry)
{
    // The result is kept in a local because the binding is gone by the time it is returned.
    const bool closed = stream->Close();
    if (ownsStream)
        DeleteLabelled(stream, label);
    entry.openFile = nullptr;
    entry.accessor = nullptr;
    // Must stay the last use of a member: stream, label and ownsStream are gone after it.
    DeleteLabelled(this, label);
    return closed;
}

bool StreamEntryBinding::Seek(FileEntry&, uint64_t offset, int32_t origin) { return stream->Seek(offset, origin); }
uint64_t StreamEntryBinding::GetPosition(FileEntry&) { return stream->GetPosition(); }
bool StreamEntryBinding::SetSize(FileEntry&, uint64_t size) { return stream->SetSize(size); }
uint64_t StreamEntryBinding::GetSize(FileEntry&) { return stream->GetSize(); }
