#include "files/handlers/memory_file_system.h"

#include <cstring>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/text/path_utilities.h"
#include "core/text/string_utilities.h"
#include "files/handlers/memory_file_handler_utilities.h"
#include "files/streams/block_buffer.h"
#include "files/streams/memory_stream.h"

namespace {

bool Inside(std::string_view key, std::string_view directory)
{
    if (directory.empty())
        return !key.empty();
    return key.size() > directory.size() && key.compare(0, directory.size(), directory) == 0 &&
           key[directory.size()] == '/';
}

}  // namespace

FileSystemHandler* CreateManagerMemoryFileSystem()
{
    return NewLabelled<MemoryFileSystem>(LabelFileSystem, MemoryFileSystemPrefix);
}

MemoryFileSystem::MemoryFileSystem(const char* prefixText) : prefix(PrefixWithoutTrailingSlash(prefixText))
{
    nodes[CoreString()] = NewLabelled<MemoryFileNode>(LabelFileSystem);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& pair : nodes)
        DestroyNode(pair.second);
}

void MemoryFileSystem::DestroyNode(MemoryFileNode* node)
{
    if (node->buffer != nullptr)
        node->buffer->Release();
    DeleteLabelled(node, LabelFileSystem);
}

std::string_view MemoryFileSystem::RelativePath(const char* path) const
{
    std::string_view relative(path);
    const size_t found = prefix.empty() ? std::string_view::npos : relative.find(prefix);
    if (found != std::string_view::npos)
        relative.remove_prefix(found + prefix.size());
    while (!relative.empty() && (relative.front() == '/' || relative.front() == '\\'))
        relative.remove_prefix(1);
    if (!relative.empty() && (relative.back() == '/' || relative.back() == '\\'))
        relative.remove_suffix(1);
    return relative;
}

CoreString MemoryFileSystem::KeyOf(std::string_view relative) { return StringToLowerAscii(relative); }

MemoryFileNode* MemoryFileSystem::FindNode(const char* path)
{
    const auto found = nodes.find(KeyOf(RelativePath(path)));
    return found != nodes.end() ? found->second : nullptr;
}

MemoryFileNode* MemoryFileSystem::GetOrCreateNode(std::string_view relative, bool isDirectory)
{
    const CoreString key = KeyOf(relative);
    MemoryFileNode*& slot = nodes[key];
    if (slot != nullptr)
        return slot;
    slot = NewLabelled<MemoryFileNode>(LabelFileSystem);
    if (!isDirectory)
        slot->buffer = NewLabelled<BlockBuffer>(LabelFileSystem, LabelFileSystem, BlockBuffer::DefaultBlockSize);
    if (key != relative)
        slot->displayPath.assign(relative.data(), relative.size());
    return slot;
}

const CoreString& MemoryFileSystem::DisplayOf(const NodeMap::value_type& pair) const
{
    return pair.second->displayPath.empty() ? pair.first : pair.second->displayPath;
}

// ===== Open files =====

bool MemoryFileSystem::Open(FileEntry& entry, FileOpenMode mode, uint32_t)
{
    MemoryStream* stream = nullptr;
    {
        MutexLock lock(mutex);
        if (mode == FileOpenMode::Read) {
            MemoryFileNode* node = FindNode(entry.path);
            if (node == nullptr || node->buffer == nullptr || IsOpenForWriting(*node))
                return false;
            node->state = MemoryNodeOpenForReading;
            stream =
                NewLabelled<MemoryStream>(LabelFileSystem, LabelFileSystem, node->buffer, MemoryStreamMode::ReadOnly);
        } else if (mode == FileOpenMode::Write || mode == FileOpenMode::ReadWrite || mode == FileOpenMode::Append) {
            MemoryFileNode* node = GetOrCreateNode(RelativePath(entry.path), false);
            if (node->buffer == nullptr || IsOpenForWriting(*node))
                return false;
            if (node->shared) {
                SharedBuffer* own = node->buffer->Clone();
                node->buffer->Release();
                node->buffer = own;
                node->shared = false;
            }
            node->state = MemoryNodeOpenForWriting;
            const MemoryStreamMode streamMode =
                mode == FileOpenMode::Write ? MemoryStreamMode::WriteOnly : MemoryStreamMode::ReadWrite;
            stream = NewLabelled<MemoryStream>(LabelFileSystem, LabelFileSystem, node->buffer, streamMode);
            const bool positioned = mode == FileOpenMode::Write    ? stream->SetSize(0)
                                    : mode == FileOpenMode::Append ? stream->Seek(0, FileSeekEnd)
                                                                   : true;
            if (!positioned)
                stream->Close();
        } else {
            return false;
        }
    }
    return AttachOpenStream(entry, stream);
}

bool MemoryFileSystem::Close(FileEntry& entry)
{
    DestroyOpenStream(entry);
    MutexLock lock(mutex);
    MemoryFileNode* node = FindNode(entry.path);
    if (node != nullptr && (node->buffer == nullptr || node->buffer->References() == 1))
        node->state = MemoryNodeIdle;
    return true;
}

bool MemoryFileSystem::SetSize(FileEntry& entry, uint64_t size)
{
    FileStream* stream = OpenStreamOf(entry);
    return stream != nullptr && stream->SetSize(size);
}

uint64_t MemoryFileSystem::GetSize(FileEntry& entry)
{
    if (FileStream* stream = OpenStreamOf(entry))
        return stream->GetSize();
    MutexLock lock(mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node != nullptr && node->buffer != nullptr ? node->buffer->GetSize() : 0;
}

// ===== Paths =====

bool MemoryFileSystem::OwnsPath(const char* path) { return PrefixMatches(prefix, path); }

void MemoryFileSystem::ToFullPath(CoreString& out, const char* path) { out = PathJoin(prefix, path); }

bool MemoryFileSystem::IsFullPath(const char* path) { return PrefixFound(prefix, path); }

void MemoryFileSystem::GetName(CoreString& out) { out = "MemoryFileSystem"; }

// ===== Path operations =====

bool MemoryFileSystem::Exists(FileEntry& entry)
{
    MutexLock lock(mutex);
    return FindNode(entry.path) != nullptr;
}

bool MemoryFileSystem::IsDirectory(FileEntry& entry)
{
    MutexLock lock(mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node != nullptr && node->buffer == nullptr;
}

bool MemoryFileSystem::IsSystemEntry(FileEntry& entry)
{
    MutexLock lock(mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node != nullptr && (node->attributes & FileAttributeSystem) != 0;
}

bool MemoryFileSystem::DeleteGuard(FileEntry& entry)
{
    MutexLock lock(mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node != nullptr && IsOpenForWriting(*node);
}

FileTime MemoryFileSystem::GetTime(FileEntry& entry)
{
    MutexLock lock(mutex);
    MemoryFileNode* node = FindNode(entry.path);
    return node != nullptr ? node->time : FileTime{};
}

bool MemoryFileSystem::SetAttributes(FileEntry& entry, uint32_t mask, uint32_t value)
{
    MutexLock lock(mutex);
    MemoryFileNode* node = FindNode(entry.path);
    if (node == nullptr)
        return false;
    node->attributes = (node->attributes & ~mask) | value;
    return true;
}

bool MemoryFileSystem::GetDirectoryOf(FileEntry& entry, CoreString& out)
{
    out = PathGetDirectory(entry.path);
    MutexLock lock(mutex);
    return FindNode(out.c_str()) != nullptr;
}

bool MemoryFileSystem::CreateFile(FileEntry& entry)
{
    MutexLock lock(mutex);
    if (FindNode(entry.path) != nullptr)
        return false;
    GetOrCreateNode(RelativePath(entry.path), false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileEntry& entry)
{
    MutexLock lock(mutex);
    if (FindNode(entry.path) != nullptr)
        return false;
    GetOrCreateNode(RelativePath(entry.path), true);
    return true;
}

bool MemoryFileSystem::Delete(FileEntry& entry, bool recursive)
{
    const CoreString key = KeyOf(RelativePath(entry.path));
    if (key.empty())
        return false;
    MutexLock lock(mutex);
    const auto found = nodes.find(key);
    if (found == nodes.end())
        return false;
    if (found->second->buffer == nullptr) {
        auto child = std::next(found);
        // Keys inside the directory follow it in order ("a/..." sorts before "a2").
        std::vector<NodeMap::iterator> children;
        for (auto scan = child; scan != nodes.end(); ++scan) {
            if (Inside(scan->first, key))
                children.push_back(scan);
            else if (scan->first.compare(0, key.size(), key) != 0)
                break;
        }
        if (!children.empty() && !recursive)
            return false;
        for (const auto& doomed : children) {
            DestroyNode(doomed->second);
            nodes.erase(doomed);
        }
    }
    DestroyNode(found->second);
    nodes.erase(found);
    return true;
}

bool MemoryFileSystem::Copy(FileEntry& source, FileEntry& target)
{
    MutexLock lock(mutex);
    MemoryFileNode* from = FindNode(source.path);
    if (from == nullptr || from->buffer == nullptr || IsOpenForWriting(*from))
        return false;
    MemoryFileNode* existing = FindNode(target.path);
    // A directory does not turn into a file, and a file being written keeps its bytes.
    if (existing == from ||
        (existing != nullptr && (existing->buffer == nullptr || IsOpenForWriting(*existing))))
        return false;
    MemoryFileNode* to = GetOrCreateNode(RelativePath(target.path), true);
    if (to->buffer != nullptr)
        to->buffer->Release();
    from->buffer->Retain();
    to->buffer = from->buffer;
    to->shared = true;
    // The source is marked too, so that whichever side writes first copies.
    from->shared = true;
    return true;
}

bool MemoryFileSystem::Rename(FileEntry& source, FileEntry& target)
{
    const std::string_view sourceRelative = RelativePath(source.path);
    const CoreString sourceKey = KeyOf(sourceRelative);
    if (sourceKey.empty())
        return false;
    const std::string_view targetRelative = RelativePath(target.path);
    const CoreString targetKey = KeyOf(targetRelative);
    MutexLock lock(mutex);
    const auto from = nodes.find(sourceKey);
    if (from == nodes.end() || targetKey.empty())
        return false;
    const auto existing = nodes.find(targetKey);
    if (existing != nodes.end() &&
        (existing->second->buffer == nullptr || IsOpenForWriting(*existing->second) ||
         existing->second == from->second))
        return false;
    // Moving a directory into itself would lose its subtree.
    if (Inside(targetKey, sourceKey))
        return false;

    std::vector<NodeMap::iterator> moved{from};
    if (from->second->buffer == nullptr) {
        for (auto scan = std::next(from); scan != nodes.end(); ++scan) {
            if (Inside(scan->first, sourceKey))
                moved.push_back(scan);
            else if (scan->first.compare(0, sourceKey.size(), sourceKey) != 0)
                break;
        }
    }
    for (const auto& item : moved)
        if (IsOpenForWriting(*item->second))
            return false;
    for (const auto& item : moved) {
        const CoreString display = DisplayOf(*item);
        CoreString newRelative(targetRelative.data(), targetRelative.size());
        newRelative.append(display, sourceKey.size(), CoreString::npos);
        MemoryFileNode* old = item->second;
        const auto present = nodes.find(KeyOf(newRelative));
        MemoryFileNode* destination;
        if (present != nodes.end()) {
            destination = present->second;
            if (destination->buffer != nullptr)
                destination->buffer->Release();
            destination->buffer = nullptr;
            destination->shared = false;
        } else {
            destination = GetOrCreateNode(newRelative, true);
        }
        destination->buffer = old->buffer;
        destination->time = old->time;
        destination->attributes = old->attributes;
        destination->shared = old->shared;
        old->buffer = nullptr;
        DestroyNode(old);
        nodes.erase(item);
    }
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive, uint32_t,
                                 uint32_t filter)
{
    const bool full = IsFullPath(entry.path);
    const CoreString relative = KeyOf(RelativePath(entry.path));
    MutexLock lock(mutex);
    const auto start = nodes.find(relative);
    if (start == nodes.end())
        return false;
    for (auto scan = std::next(start); scan != nodes.end(); ++scan) {
        if (!Inside(scan->first, relative)) {
            if (scan->first.compare(0, relative.size(), relative) != 0)
                break;
            continue;
        }
        const size_t skipped = relative.empty() ? 0 : relative.size() + 1;
        if (!recursive && scan->first.find('/', skipped) != CoreString::npos)
            continue;
        const CoreString& display = DisplayOf(*scan);
        EnumeratedEntry record = {};
        CopyPath(record.path, full ? prefix + "/" + display : display);
        record.isDirectory = scan->second->buffer == nullptr ? 1 : 0;
        record.time = scan->second->time.ticks;
        if (!EnumerateFilterRemoves(record, filter))
            list.PushBack(record);
    }
    return true;
}
