#include "files/cache/file_read_cache.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "files/file_entry.h"
#include "files/file_memory_labels.h"
#include "files/file_system.h"

namespace {

constexpr uint32_t StoredDataErrorMode = 0x8011;
constexpr uint32_t BufferAlignment = 16;

}  // namespace

FileReadCache::FileReadCache(const char* filePath, uint32_t size)
    : path(PathToAbsolute(filePath)), blockSize(size)
{
    for (uint32_t index = 0; index < 3; ++index) {
        requests[index].kind = FileReadKindRead;
        requests[index].state = FileReadStateIdle;
        requests[index].event = &events[index];
    }
    if (FileReadThread::IsCreated())
        reader = &FileReadThread::Get();
    FileEntry entry(path.c_str());
    const uint64_t fileLength = reader != nullptr ? entry.GetSize() : 0;
    entry.Release();
    if (reader == nullptr)
        ReportAt(FormatString("There is no file read thread to read the file '%s'", path.c_str()).c_str(),
                 ReportMode::Error);
    // Request offsets and sizes are 32-bit: a file of 4 GiB or more is refused rather than
    // read with a wrapped length.
    else if (fileLength > UINT32_MAX) {
        ReportAt(FormatString("The file '%s' is too large to be read (4 GiB or more)", path.c_str()).c_str(),
                 ReportMode::Error);
    } else {
        length = static_cast<uint32_t>(fileLength);
    }
    for (Slot& slot : slots)
        slot.buffer = static_cast<uint8_t*>(MemAlloc(blockSize, BufferAlignment, LabelFileSystem, 0));
}

FileReadCache::~FileReadCache()
{
    for (uint32_t index = 0; index < 2; ++index) {
        if (reader != nullptr)
            reader->Wait(requests[index]);
        MemFree(slots[index].buffer, LabelFileSystem);
    }
    if (reader == nullptr)
        return;
    reader->Wait(requests[2]);
    reader->CloseFile(path.c_str());
}

bool FileReadCache::IsQueued(FileReadRequest& request)
{
    return reader->StateOf(request) == FileReadStateQueued;
}

uint32_t FileReadCache::AcquireSlot(uint32_t index)
{
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (slots[slot].blockIndex == index)
            return slot;  // loaded or still loading
    }
    // The locked marks are not consulted: the one cursor unlocks its block before it
    // locks the next.
    uint32_t victim = 1;
    if (IsQueued(requests[1])) {
        victim = 0;
        reader->Wait(requests[0]);
    }
    RequestBlock(index, victim);
    return victim;
}

bool FileReadCache::RequestBlock(uint32_t index, uint32_t slot)
{
    const uint64_t offset = uint64_t(index) * blockSize;
    if (offset >= length)
        return false;
    FileReadRequest& request = requests[slot];
    request.path = path;
    request.buffer = slots[slot].buffer;
    request.size = static_cast<uint32_t>(length - offset < blockSize ? length - offset : blockSize);
    request.offset = static_cast<uint32_t>(offset);
    slots[slot].blockIndex = index;  // before the read finishes: a second lock finds it loading
    reader->Submit(request);
    return true;
}

void FileReadCache::LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end)
{
    if (reader == nullptr || uint64_t(index) * blockSize >= length) {
        // Nothing to read (no thread, or past the end): an empty block, nothing queued.
        start = end = slots[0].buffer;
        return;
    }
    const uint32_t current = AcquireSlot(index);
    const uint32_t other = 1 - current;
    if (!IsQueued(requests[other]) && slots[other].blockIndex != index + 1)
        RequestBlock(index + 1, other);
    FileReadRequest& request = requests[current];
    reader->Wait(request);
    Slot& slot = slots[current];
    slot.locked = 1;
    start = slot.buffer;
    end = slot.buffer;
    if (reader->StateOf(request) == FileReadStateFailed) {
        // Never hand out stale bytes: the empty block makes the cursor report the file and
        // read zeros; the next lock reads the block again.
        slot.blockIndex = NoBlock;
        return;
    }
    end = slot.buffer + request.size;
}

void FileReadCache::UnlockBlock(uint32_t index)
{
    for (Slot& slot : slots) {
        if (slot.blockIndex == index && slot.locked == 1) {
            slot.locked = 0;
            return;
        }
    }
}

bool FileReadCache::ReadDirect(void* dest, uint32_t offset, uint32_t size)
{
    uint32_t inside = size;
    if (offset > length || length - offset < size) {
        // Only the bytes inside the file are read; length - offset must not wrap.
        ReportAt(FormatString("A direct read reaches past the end of the cached file '%s'", path.c_str()).c_str(),
                 StoredDataErrorMode);
        inside = offset < length ? length - offset : 0;
        std::memset(static_cast<uint8_t*>(dest) + inside, 0, size - inside);
    }
    if (inside == 0)
        return true;
    if (reader == nullptr) {
        std::memset(dest, 0, inside);
        return false;
    }
    FileReadRequest& request = requests[2];
    request.path = path;
    request.buffer = dest;
    request.size = inside;
    request.offset = offset;
    reader->Submit(request);
    reader->Wait(request);
    if (reader->StateOf(request) == FileReadStateDone)
        return true;
    ReportAt(FormatString("Reading the file '%s' failed", path.c_str()).c_str(), StoredDataErrorMode);
    std::memset(dest, 0, inside);
    return false;
}
