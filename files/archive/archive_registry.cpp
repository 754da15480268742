/*
 * Merges the nodes of several archives into one sorted path map and serves lookups, listings and
 * reads from it. Adding an archive writes its paths over older ones, and removing it rebuilds just
 * the paths it was serving, which works because the archive list is kept in the order of adding.
 * Callers' paths go through KeyOf, so a path finds the same key with or without the prefix. Open
 * turns a map entry into an ArchiveEntryStream, which from then on reads through its archive
 * without touching the registry's mutex.
 */
#include "files/archive/archive_registry.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/memory/labelled_new.h"
#include "core/text/path_utilities.h"
#include "files/archive/archive_file_system.h"
#include "files/handlers/memory_file_handler_utilities.h"

namespace {

// The path without the prefix (when it starts with it) and without one leading slash.
std::string_view KeyOf(const CoreString& prefix, const char* path)
{
    // With the prefix "archive:", both "archive:/a/b" and "a/b" give the key "a/b". The view
    // points into path and must not outlive it.
    std::string_view key(path);
    if (PrefixMatches(prefix, path))
        key.remove_prefix(prefix.size());
    if (!key.empty() && key.front() == '/')
        key.remove_prefix(1);
    return key;
}

}  // namespace

// ===== MountedArchiveRegistry =====

MountedArchiveRegistry::MountedArchiveRegistry(const char* prefixText) : prefix(PrefixWithoutTrailingSlash(prefixText))
{
    archivePaths.set_empty_key(CoreString());
    archivePaths.set_deleted_key(CoreString(ArchiveNameTableDeletedKey));
}

MountedArchiveRegistry::~MountedArchiveRegistry()
{
    // Only archives mounted by path are released here; those passed to AddArchive are in the list
    // but not in this map.
    for (auto& mapped : archivePaths)
        mapped.second->Release();
}

bool MountedArchiveRegistry::MountArchive(const char* path, const char* mountPrefix)
{
    ArchiveFileSystem* archive = NewLabelled<ArchiveFileSystem>(LabelFileSystem);
    if (archive->Mount(path, 0) != ArchiveReadOk) {
        archive->Release();
        return false;
    }
    // The mount prefix must be set before the archive is added, because the directory keys are
    // built from it.
    archive->SetMountPrefix(mountPrefix);
    {
        MutexLock lock(mutex);
        // insert leaves an existing mapping alone and answers false. The new archive then falls
        // out of the locked scope and is released with the mutex free.
        if (archivePaths.insert({CoreString(path), archive}).second) {
            AddArchiveLocked(archive);
            // Each stream opens the file again for itself.
            archive->CloseFile();
            return true;
        }
    }
    archive->Release();
    return false;
}

bool MountedArchiveRegistry::AddArchive(ArchiveFileSystem* archive)
{
    MutexLock lock(mutex);
    AddArchiveLocked(archive);
    return true;
}

// The caller holds the mutex. Appending keeps the list ordered from oldest to newest, and
// assigning through operator[] lets the newcomer take over paths already present. The entries
// point at the archive's own nodes, so those must stay in place as long as the archive is listed.
void MountedArchiveRegistry::AddArchiveLocked(ArchiveFileSystem* archive)
{
    archives.PushBack(archive);
    // The key is a plain concatenation: the mount prefix "data/" and the node "x.bin" give
    // "data/x.bin", so any separator has to be part of the mount prefix.
    for (const ArchiveNode& node : archive->Nodes())
        directory[archive->MountPrefix() + node.path] = ArchiveRegistryEntry{archive, &node};
}

// No reference is dropped here: an archive that came through MountArchive stays held by
// archivePaths until the registry is destroyed.
bool MountedArchiveRegistry::RemoveArchive(ArchiveFileSystem* archive)
{
    MutexLock lock(mutex);
    ArchiveFileSystem** end = archives.end();
    ArchiveFileSystem** found = std::find(archives.begin(), end, archive);
    if (found == end)
        return true;
    // Closes the gap without changing the order, which the search for the newest holder below
    // depends on. Removing index 1 of 4 moves two pointers.
    std::memmove(found, found + 1, size_t(end - found - 1) * sizeof(ArchiveFileSystem*));
    archives.Resize(archives.Size() - 1);

    // Only the keys this archive serves are given up, each to the newest other
    // archive that holds it (others keep what they serve).
    std::set<CoreString, std::less<>, StlAllocator<CoreString, LabelFileSystem>> released;
    for (const ArchiveNode& node : archive->Nodes()) {
        const CoreString key = archive->MountPrefix() + node.path;
        const auto mapped = directory.find(key);
        if (mapped != directory.end() && mapped->second.archive == archive)
            released.insert(key);
    }
    // Walks from the newest archive to the oldest and stops once no path is left to hand over. A
    // key leaves the set with its first new holder, so an older archive cannot take it back.
    for (uint32_t index = archives.Size(); index-- > 0 && !released.empty();) {
        ArchiveFileSystem* other = archives[index];
        for (const ArchiveNode& node : other->Nodes()) {
            const auto key = released.find(other->MountPrefix() + node.path);
            if (key == released.end())
                continue;
            // The key is read through the set's iterator, so the map is updated before the set
            // element is erased.
            directory[*key] = ArchiveRegistryEntry{other, &node};
            released.erase(key);
        }
    }
    // What remains is held by no other archive.
    for (const CoreString& key : released)
        directory.erase(key);
    return true;
}

bool MountedArchiveRegistry::HasArchives()
{
    MutexLock lock(mutex);
    return archives.Size() > 0;
}

bool MountedArchiveRegistry::FindLocked(const char* path, ArchiveRegistryEntry& found)
{
    // The map's transparent comparison allows a search by view, without building a CoreString for
    // each lookup.
    const auto mapped = directory.find(KeyOf(prefix, path));
    if (mapped == directory.end())
        return false;
    found = mapped->second;
    return true;
}

bool MountedArchiveRegistry::Find(const char* path, ArchiveRegistryEntry& found)
{
    MutexLock lock(mutex);
    return FindLocked(path, found);
}

// ---- Open files ----

bool MountedArchiveRegistry::Open(FileEntry& entry, FileOpenMode mode, uint32_t)
{
    if (mode != FileOpenMode::Read)
        return false;
    ArchiveRegistryEntry found;
    if (!Find(entry.path, found))
        return false;
    return AttachOpenStream(entry, NewLabelled<ArchiveEntryStream>(LabelFileSystem, found.archive,
                                                                   found.node->offset, found.node->size));
}

bool MountedArchiveRegistry::Close(FileEntry& entry)
{
    if (OpenStreamOf(entry) == nullptr)
        return false;
    DestroyOpenStream(entry);
    return true;
}

uint64_t MountedArchiveRegistry::GetSize(FileEntry& entry)
{
    // An open file answers from the size its stream stored at opening, so it needs neither the
    // mutex nor a directory entry that still exists.
    if (FileStream* stream = OpenStreamOf(entry))
        return stream->GetSize();
    ArchiveRegistryEntry found;
    return Find(entry.path, found) ? found.node->size : 0;
}

// ---- Paths ----

bool MountedArchiveRegistry::OwnsPath(const char* path) { return PrefixMatches(prefix, path); }

void MountedArchiveRegistry::ToFullPath(CoreString& out, const char* path) { out = PathJoin(prefix, path); }

bool MountedArchiveRegistry::IsFullPath(const char* path) { return PrefixFound(prefix, path); }

bool MountedArchiveRegistry::Exists(FileEntry& entry)
{
    ArchiveRegistryEntry found;
    return Find(entry.path, found);
}

bool MountedArchiveRegistry::IsDirectory(FileEntry& entry)
{
    ArchiveRegistryEntry found;
    return Find(entry.path, found) && (found.node->flags & NodeFlagDirectory) != 0;
}

FileTime MountedArchiveRegistry::GetTime(FileEntry&) { return FileTime{}; }

bool MountedArchiveRegistry::GetDirectoryOf(FileEntry& entry, CoreString& out)
{
    // The directory's path is written to out even when the registry does not hold it and the
    // answer is false.
    out = PathGetDirectory(entry.path);
    ArchiveRegistryEntry found;
    return Find(out.c_str(), found);
}

void MountedArchiveRegistry::GetName(CoreString& out) { out = "MountedArchiveRegistry"; }

// Appends to list and never clears it. A path other than the root must itself be a key, otherwise
// the answer is false; an existing directory with nothing in it gives true and adds nothing.
bool MountedArchiveRegistry::Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive,
                                       uint32_t, uint32_t filter)
{
    std::string_view rel = KeyOf(prefix, entry.path);
    if (!rel.empty() && (rel.back() == '/' || rel.back() == '\\'))
        rel.remove_suffix(1);
    const bool full = IsFullPath(entry.path);
    MutexLock lock(mutex);
    CoreString inside;
    if (!rel.empty()) {
        if (directory.find(rel) == directory.end())
            return false;
        inside.assign(rel.data(), rel.size());
        // The slash keeps siblings out: for "a" the range starts at "a/", which takes in "a/b" but
        // not "ab". The keys are sorted, so the walk can stop at the first one that lacks this
        // start.
        inside += '/';
    }
    for (auto key = directory.lower_bound(std::string_view(inside)); key != directory.end(); ++key) {
        const CoreString& text = key->first;
        if (text.compare(0, inside.size(), inside) != 0)
            break;
        // A further slash means a deeper level. Inside "a/", the key "a/b" is listed while "a/b/c"
        // needs recursive.
        if (!recursive && text.find('/', inside.size()) != CoreString::npos)
            continue;
        EnumeratedEntry record = {};
        // Records use the form of the question: full paths for a full path, bare keys otherwise.
        CopyPath(record.path, full ? prefix + "/" + text : text);
        record.isDirectory = (key->second.node->flags & NodeFlagDirectory) != 0 ? 1 : 0;
        if (!EnumerateFilterRemoves(record, filter))
            list.PushBack(record);
    }
    return true;
}

// ===== ArchiveEntryStream =====

ArchiveEntryStream::ArchiveEntryStream(ArchiveFileSystem* source, uint64_t offset, uint64_t size)
    : archive(source), nodeOffset(offset), nodeSize(size)
{
    // The reference and the opened file are taken as a pair and given back as a pair in Close. A
    // null archive is the one sign of a stream that failed to open or was closed.
    archive->Retain();
    if (!archive->OpenFile()) {
        archive->Release();
        archive = nullptr;
    }
}

ArchiveEntryStream::~ArchiveEntryStream() { Close(); }

bool ArchiveEntryStream::Close()
{
    if (archive == nullptr)
        return true;
    // The file is closed before the reference is dropped, since that reference may be the last
    // one.
    archive->CloseFile();
    archive->Release();
    archive = nullptr;
    return true;
}

bool ArchiveEntryStream::ReadAt(uint64_t offset, uint64_t size, void* destination, uint64_t& read)
{
    read = 0;
    if (archive == nullptr || offset > nodeSize)
        return false;
    // Cuts the request at the node's end, so a read cannot run into the next node's bytes: with a
    // size of 100, asking for 50 at offset 90 reads 10.
    const uint64_t wanted = std::min(size, nodeSize - offset);
    const bool ok = archive->Read(nodeOffset + offset, wanted, destination, read);
    if (!ok)
        read = 0;
    // ReadAt moves the position too, so a following Read goes on from the end of this one.
    position = offset + read;
    return ok;
}

bool ArchiveEntryStream::Read(uint64_t size, void* destination, uint64_t& read)
{
    return ReadAt(position, size, destination, read);
}

bool ArchiveEntryStream::Seek(uint64_t offset, int32_t origin)
{
    uint64_t target = offset;
    if (origin == FileSeekCurrent)
        target = position + offset;
    else if (origin == FileSeekEnd)
        target = nodeSize - offset;
    // FileSeekEnd counts backwards: with a size of 100, offset 10 lands on 90. A sum that wraps
    // round falls below position and is refused, so FileSeekCurrent moves forward only. A refused
    // seek leaves the position as it was.
    if (target >= nodeSize || (origin == FileSeekEnd && offset > nodeSize) ||
        (origin == FileSeekCurrent && target < position))
        return false;
    position = target;
    return true;
}
