#include "modules/web/analytics/analytics_batch.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/hash/spooky_hash.h"
#include "files/file_entry.h"
#include "files/file_handle.h"
#include "files/file_system.h"
#include "modules/web/analytics/analytics_clock.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_store_names.h"

namespace {

using namespace AnalyticsStoreNames;

constexpr uint64_t IdSecondsFactor = 100000;

std::atomic<uint32_t> sequenceCounter{0};

FileEntry EntryOf(const CoreString& path) { return FileEntry(PathToAbsolute(path.c_str()).c_str()); }

// Opens a batch file for writing (created or truncated); the path must be a plain file or
// not exist yet.
bool OpenForWriting(FileHandle& handle, const CoreString& path)
{
    FileEntry entry = EntryOf(path);
    if (entry.Exists() && entry.IsDirectory())
        return false;
    return handle.Open(entry, FileOpenMode::Write, 0);
}

bool WriteWhole(const CoreString& path, const char* bytes, size_t length)
{
    FileHandle handle;
    if (!OpenForWriting(handle, path))
        return false;
    const bool written = length == 0 || handle.WriteAll(length, bytes);
    const bool closed = handle.Close();
    return written && closed;
}

uint8_t ReportedValue(FileEntry& entry)
{
    if (!entry.Exists())
        return 0;
    uint8_t value = AnalyticsDeleteStatus::Exists;
    if (entry.IsDirectory())
        value |= AnalyticsDeleteStatus::IsDirectory;
    if (entry.CheckAccess(FileAccessWrite))
        value |= AnalyticsDeleteStatus::Writable;
    return value;
}

// A file of a folder that resisted deletion: its reported value is recorded, its content is
// replaced by one line feed so that it can never be sent again, and deletion is tried once
// more. True when it is gone (or never was).
bool DeleteStubbornFile(const CoreString& path, uint8_t& reported)
{
    FileEntry entry = EntryOf(path);
    if (!entry.Exists())
        return true;
    if (entry.Delete(false))
        return true;
    reported = ReportedValue(entry);
    WriteWhole(path, "\n", 1);
    FileEntry again = EntryOf(path);
    return again.Delete(false) || !again.Exists();
}

// Reads a small whole file. Absent: true with an empty text.
bool ReadSmallFile(const CoreString& path, CoreString& out)
{
    out.clear();
    FileEntry entry = EntryOf(path);
    if (!entry.Exists())
        return true;
    if (entry.IsDirectory())
        return false;
    if (entry.GetSize() == 0)
        return true;
    return FileSystem::ReadAllBytes(out, path.c_str());
}

}  // namespace

AnalyticsBatch::~AnalyticsBatch() { RemoveFront(items.size()); }

void AnalyticsBatch::AddItem(AnalyticsQueueItem* item)
{
    item->AddRef();
    items.push_back(item);
    if ((item->flags & AnalyticsItemSendNow) != 0)
        ++flaggedCount;
}

void AnalyticsBatch::RemoveFront(size_t count)
{
    if (count > items.size())
        count = items.size();
    for (size_t index = 0; index < count; ++index) {
        if ((items[index]->flags & AnalyticsItemSendNow) != 0 && flaggedCount > 0)
            --flaggedCount;
        items[index]->Release();
    }
    items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(count));
}

void AnalyticsBatch::AssignNewId()
{
    const uint64_t now = AnalyticsClock::WallSeconds();
    const uint16_t next = static_cast<uint16_t>(sequenceCounter.fetch_add(1, std::memory_order_relaxed));
    created = now > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                          : static_cast<uint32_t>(now);
    sequence = next;
    id = uint64_t(created) * IdSecondsFactor + sequence;
}

void AnalyticsBatch::SetId(uint64_t newId)
{
    id = newId;
    const uint64_t seconds = newId / IdSecondsFactor;
    created = seconds > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                              : static_cast<uint32_t>(seconds);
    sequence = static_cast<uint16_t>(newId % IdSecondsFactor);
}

uint32_t AnalyticsBatch::CheckWord(const CoreString& header)
{
    uint64_t first = CheckWordSeed;
    uint64_t second = CheckWordSeed;
    SpookyHash128(header.data(), header.size(), &first, &second);
    return static_cast<uint32_t>(first);
}

CoreString AnalyticsBatch::MakeName(uint64_t id, const CoreString& header)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%" PRIu64 "%c%08" PRIx32, id, NameSeparator, CheckWord(header));
    return CoreString(text);
}

uint64_t AnalyticsBatch::ParseId(const char* name)
{
    constexpr uint64_t Largest = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (const char* cursor = name; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        const uint64_t digit = static_cast<uint64_t>(*cursor - '0');
        if (value > (Largest - digit) / 10)
            return Largest;
        value = value * 10 + digit;
    }
    return value;
}

void AnalyticsBatch::AppendEventsText(const Items& items, CoreString& out)
{
    size_t total = out.size();
    for (const AnalyticsQueueItem* item : items)
        total += item->text.size() + (item->flags != 0 ? 13 : 1);
    out.reserve(total);
    for (const AnalyticsQueueItem* item : items) {
        if (item->flags != 0) {
            char prefix[16];
            std::snprintf(prefix, sizeof(prefix), "%c%" PRIu32 "%c", FlaggedLinePrefix, item->flags,
                          FlaggedLineSeparator);
            out += prefix;
        }
        out += item->text;
        out += '\n';
    }
}

void AnalyticsBatch::ParseLine(const char* line, size_t length, uint32_t& flags, CoreString& text)
{
    flags = 0;
    const void* separator = length > 0 ? std::memchr(line, FlaggedLineSeparator, length) : nullptr;
    if (length == 0 || line[0] != FlaggedLinePrefix || separator == nullptr) {
        text.assign(line, length);
        return;
    }
    const size_t digitsEnd = static_cast<size_t>(static_cast<const char*>(separator) - line);
    uint64_t value = 0;
    bool parsed = digitsEnd > 1;
    for (size_t index = 1; parsed && index < digitsEnd; ++index) {
        const char c = line[index];
        if (c < '0' || c > '9') {
            parsed = false;
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > std::numeric_limits<uint32_t>::max())
            parsed = false;
    }
    if (!parsed) {
        text.assign(line, length);
        return;
    }
    flags = static_cast<uint32_t>(value);
    text.assign(line + digitsEnd + 1, length - digitsEnd - 1);
}

CoreString AnalyticsBatch::FolderPath(const char* batchName) const
{
    CoreString path = folder;
    path += '/';
    path += batchName;
    return path;
}

CoreString AnalyticsBatch::FilePath(const char* batchName, const char* file) const
{
    CoreString path = FolderPath(batchName);
    path += '/';
    path += file;
    return path;
}

bool AnalyticsBatch::Save(AnalyticsBatch& batch)
{
    if (batch.name.empty()) {
        if (batch.id == 0)
            batch.AssignNewId();
        batch.name = MakeName(batch.id, batch.header);
    }
    if (!FileSystem::CreateDirectory(batch.FolderPath(batch.name.c_str()).c_str()))
        return false;
    bool headerWritten = true;
    if (batch.headerDirty) {
        headerWritten = WriteWhole(batch.FilePath(batch.name.c_str(), HeaderFile), batch.header.data(),
                                   batch.header.size());
        if (headerWritten && !batch.key.empty())
            headerWritten = WriteWhole(batch.FilePath(batch.name.c_str(), KeyFile), batch.key.data(), batch.key.size());
        if (headerWritten)
            batch.headerDirty = false;
    }
    batch.eventsText.clear();
    AppendEventsText(batch.items, batch.eventsText);
    const bool eventsWritten = WriteWhole(batch.FilePath(batch.name.c_str(), EventsFile), batch.eventsText.data(),
                                          batch.eventsText.size());
    if (eventsWritten)
        batch.dirty = false;
    return eventsWritten && headerWritten;
}

bool AnalyticsBatch::RewriteEvents(AnalyticsBatch& batch)
{
    if (!batch.dirty)
        return true;
    batch.eventsText.clear();
    AppendEventsText(batch.items, batch.eventsText);
    if (!WriteWhole(batch.FilePath(batch.name.c_str(), EventsFile), batch.eventsText.data(), batch.eventsText.size()))
        return false;
    batch.dirty = false;
    return true;
}

AnalyticsBatchLoad AnalyticsBatch::Load(AnalyticsBatch& slot, const char* name, char* buffer, size_t bufferSize)
{
    Reset(slot);
    slot.SetId(ParseId(name));
    slot.name = name;

    const CoreString eventsPath = slot.FilePath(name, EventsFile);
    FileEntry entry = EntryOf(eventsPath);
    if (!entry.Exists())
        return AnalyticsBatchLoad::Nothing;
    if (entry.IsDirectory() || bufferSize == 0)
        return AnalyticsBatchLoad::Unreadable;
    const uint64_t size = entry.GetSize();
    if (size == 0)
        return AnalyticsBatchLoad::Nothing;

    FileHandle handle;
    if (!handle.Open(entry, FileOpenMode::Read, 0))
        return AnalyticsBatchLoad::Unreadable;
    CoreString carried;
    uint64_t total = 0;
    bool whole = true;
    while (total < size) {
        uint64_t read = 0;
        const uint64_t want = size - total < bufferSize ? size - total : bufferSize;
        if (!handle.Read(want, buffer, read) || read == 0) {
            whole = false;
            break;
        }
        total += read;
        size_t start = 0;
        for (size_t index = 0; index < read; ++index) {
            if (buffer[index] != '\n')
                continue;
            const char* line = buffer + start;
            size_t length = index - start;
            if (!carried.empty()) {
                carried.append(line, length);
                line = carried.data();
                length = carried.size();
            }
            AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
            ParseLine(line, length, item->flags, item->text);
            slot.AddItem(item);
            item->Release();
            carried.clear();
            start = index + 1;
        }
        carried.append(buffer + start, read - start);
    }
    handle.Close();
    if (!whole) {
        Reset(slot);
        slot.SetId(ParseId(name));
        slot.name = name;
        return AnalyticsBatchLoad::Unreadable;
    }

    if (!ReadSmallFile(slot.FilePath(name, HeaderFile), slot.header) ||
        !ReadSmallFile(slot.FilePath(name, KeyFile), slot.key)) {
        Reset(slot);
        slot.SetId(ParseId(name));
        slot.name = name;
        return AnalyticsBatchLoad::Unreadable;
    }
    slot.dirty = false;
    slot.headerDirty = false;
    return AnalyticsBatchLoad::Loaded;
}

bool AnalyticsBatch::DeleteFolder(AnalyticsBatch& slot, const char* name)
{
    using namespace AnalyticsDeleteStatus;
    std::memset(slot.status, 0, sizeof(slot.status));
    const CoreString path = slot.FolderPath(name);
    FileSystem::DeleteRecursive(path.c_str());
    if (!FileSystem::Exists(path.c_str()))
        return true;
    FileSystem::DeleteRecursive(path.c_str());
    if (!FileSystem::Exists(path.c_str()))
        return true;

    FileEntry folderEntry = EntryOf(path);
    slot.status[Folder] = ReportedValue(folderEntry);
    slot.status[EventsDeleted] = DeleteStubbornFile(slot.FilePath(name, EventsFile), slot.status[Events]) ? 1 : 0;
    slot.status[HeaderDeleted] = DeleteStubbornFile(slot.FilePath(name, HeaderFile), slot.status[Header]) ? 1 : 0;
    FileSystem::DeleteRecursive(path.c_str());
    return !FileSystem::Exists(path.c_str());
}

bool AnalyticsBatch::HasMarker(const AnalyticsBatch& slot, const char* name)
{
    return FileSystem::Exists(slot.FilePath(name, MarkerFile).c_str());
}

bool AnalyticsBatch::WriteMarker(const AnalyticsBatch& slot, const char* name)
{
    return WriteWhole(slot.FilePath(name, MarkerFile), nullptr, 0);
}

void AnalyticsBatch::Reset(AnalyticsBatch& slot)
{
    slot.name.clear();
    slot.header.clear();
    slot.key.clear();
    slot.RemoveFront(slot.items.size());
    slot.flaggedCount = 0;
    slot.inUse = slot.dirty = slot.headerDirty = false;
    slot.heldByUploader = slot.timerArmed = slot.scheduled = false;
    slot.id = 0;
    slot.created = 0;
    slot.sequence = 0;
    std::memset(slot.status, 0, sizeof(slot.status));
}
