// The store's files: paths to file indices, opening a file index with its side files and
// its reference maps, explicit locations, closing, listing, describing, and the conversion
// of object references through each file's maps.

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "core/text/string_utilities.h"
#include "files/file_system.h"
#include "files/streams/whole_file_buffer.h"
#include "serialize/object_file.h"
#include "serialize/object_store.h"
#include "serialize/object_store_references.h"
#include "serialize/transfer_flags.h"

namespace {

// Files whose objects get the unchecked flag group: the built-in resource files.
uint32_t OpenFlagsFor(const CoreString& storePath)
{
    // The store path is tested, not the remapped one, so a built-in file keeps its flag group
    // wherever a remap sends it. OpenFileAt does not come through here: its caller supplies the
    // flags.
    const bool builtin = StringCompareNoCase(storePath.c_str(), ObjectFile::BuiltinResourceFileName) == 0 ||
                         StringCompareNoCase(storePath.c_str(), ObjectStore::ExtraResourceFileName) == 0;
    return builtin ? FlagBits(TransferFlags::UncheckedFileGroup) : 0;
}

// Appends the local ids of an open slot's file that the store lists, in one pass over the
// file's sorted table: those ListLocalIds gives (ObjectFile::ListsClass) whose class as
// TypeRecordOf answers it (the first entry of the id) is instantiable (abstract classes have a
// factory that yields nothing), less the ids the slot lists as deleted. With outTypes, each
// listed id's class (the same first entry's) is appended there too.
void AppendListedLocalIds(const FileSlot& slot, DynamicArray<int64_t>& outLocalIds,
                          DynamicArray<const TypeRecord*>* outTypes = nullptr)
{
    const DynamicArray<ObjectEntry>& objects = slot.file->Objects();
    const DynamicArray<TypeEntry>& types = slot.file->Types();
    const bool deletions = slot.HasDeletions();
    outLocalIds.Reserve(outLocalIds.Size() + objects.Size());
    if (outTypes != nullptr)
        outTypes->Reserve(outTypes->Size() + objects.Size());
    const TypeRecord* firstOfId = nullptr;
    for (uint32_t index = 0; index < objects.Size(); ++index) {
        const ObjectEntry& entry = objects[index];
        const TypeRecord* record = types[entry.typeIndex].record;
        // Entries with the same id stand next to each other, so the class changes only where the
        // id does. With ids 5, 5, 8 of classes A, B, C, both entries of 5 are judged and typed as
        // A. ListsClass below still looks at each entry's own class, so an id is appended once per
        // entry that passes.
        if (index == 0 || objects[index - 1].localId != entry.localId)
            firstOfId = record;
        const bool instantiable = firstOfId != nullptr && firstOfId->isAbstract == 0;
        if (ObjectFile::ListsClass(record) && instantiable && !(deletions && slot.IsDeleted(entry.localId))) {
            outLocalIds.PushBack(entry.localId);
            if (outTypes != nullptr)
                outTypes->PushBack(firstOfId);
        }
    }
}

}  // namespace

// ===== Paths and indices =====

int32_t ObjectStore::FileIndexForReference(const ExternalReference& reference, bool create)
{
    // Only the path decides the index.
    return FileIndexForPath(reference.path, create);
}

int32_t ObjectStore::FileIndexForPath(std::string_view path, bool create) { return files.FileIndexForPath(path, create); }

CoreString ObjectStore::PathForFileIndex(int32_t index) const { return files.PathForFileIndex(index); }

ExternalReference ObjectStore::ReferenceForFileIndex(int32_t index) const
{
    ExternalReference reference;
    reference.path = files.PathForFileIndex(index);
    return reference;
}

void ObjectStore::SetPathRemap(std::string_view path, std::string_view replacement)
{
    pathRemaps.SetPathRemap(path, replacement);
}

CoreString ObjectStore::RemapPath(std::string_view path) const { return pathRemaps.RemapPath(path); }

void ObjectStore::SetArchivePathPrefix(std::string_view prefix)
{
    // FileForIndex reads the prefix under the same lock while it builds the roots for an open. A
    // change therefore affects later opens only, as a slot that is already open is returned before
    // the roots are made.
    MutexLock lock(loadLock);
    archivePathPrefix = CoreString(prefix);
}

// ===== Opening =====

FileSlot* ObjectStore::FileForIndex(int32_t index)
{
    // Opens a file on first use and returns an open slot as it is. A non-null slot may still have
    // a null file: an empty path, a path that is no file and a refusal by MayOpen all end that
    // way, so callers must test slot->file too. Those early exits leave no mark here, and the next
    // call tries again.
    FileSlot* slot = files.Slot(index);
    if (slot == nullptr || slot->file != nullptr)
        return slot;
    const CoreString path = files.PathForFileIndex(index);
    if (path.empty())
        return slot;
    const CoreString realPath = RemapPath(path);
    if (!FileSystem::IsFile(realPath.c_str()))
        return slot;
    // The check comes before any side file is read, so a refused file costs no loading and never
    // reaches OpenSlotFile.
    const ReferencedPathRoots roots{PathToAbsolute(FileSystem::GetDataFolder().c_str()), archivePathPrefix};
    if (!files.MayOpen(index, realPath, pathRemaps, roots))
        return slot;
    // A side file that cannot be read whole leaves its slot empty.
    WholeFileBuffer* sideFiles[ObjectFile::SideFileCount] = {};
    for (uint32_t side = 0; side < FileSlot::SideFileCount; ++side) {
        const CoreString sidePath = PathAppend(realPath, SideFileNames[side]);
        if (!FileSystem::IsFile(sidePath.c_str()))
            continue;
        WholeFileBuffer* buffer = NewLabelled<WholeFileBuffer>(Label54);
        // A buffer that fails to load is freed here. A loaded one is passed to OpenSlotFile, which
        // puts it into the slot.
        if (buffer != nullptr && buffer->Load(sidePath.c_str()))
            sideFiles[side] = buffer;
        else
            DeleteLabelled(buffer, Label54);
    }
    OpenSlotFile(index, realPath, sideFiles, OpenFlagsFor(path), 0, -1);
    return files.Slot(index);  // registering references may have moved the slot list
}

bool ObjectStore::OpenSlotFile(int32_t index, std::string_view realPath, WholeFileBuffer* const* sideFiles,
                               uint32_t flags, uint32_t start, int64_t length)
{
    // The new file object and the side buffers go into the slot before the result is looked at, so
    // a failed open is undone by the slot's own Close, as for a file that had been in use.
    ObjectFile* file = ObjectFile::Create();
    const CoreString real(realPath);
    const int32_t result = file->Open(real.c_str(), sideFiles, ReadCacheBlockSize, 0, flags, start, length);
    FileSlot* slot = files.Slot(index);
    slot->openResult = static_cast<ObjectFileOpenResult>(result);
    slot->file = file;
    for (uint32_t side = 0; side < FileSlot::SideFileCount; ++side)
        slot->sideFiles[side] = sideFiles != nullptr ? sideFiles[side] : nullptr;
    if (result != ObjectFileOpened) {
        slot->Close(false);
        return false;
    }
    // Referenced files get their indices now; the slot list may grow and move meanwhile.
    DynamicArray<int32_t> externals(LabelTempThread);
    externals.Reserve(file->ExternalCount());
    // Pushed in the file's own order, so element n is the store index of External(n). If externals
    // 0 and 1 map to indices 7 and 4, the array is 7, 4. Unknown paths get an index here, but
    // opening them waits until FileForIndex is asked for them.
    for (uint32_t number = 0; number < file->ExternalCount(); ++number)
        externals.PushBack(files.FileIndexForPath(file->External(number).path, true, index));
    // Works from the index and the file pointer, because the slot pointer taken above may be stale
    // after the loop.
    files.RegisterFileReferences(index, file->HighestLocalId(), externals.Data(), externals.Size());
    return true;
}

// Opens the file if needed. An id that the slot lists as deleted counts as absent even though the
// file still has it, so loads and reloads treat it as not found.
ObjectFile* ObjectStore::FileHoldingObject(int32_t index, int64_t localId)
{
    if (index == -1)
        return nullptr;
    const FileSlot* slot = FileForIndex(index);
    if (slot == nullptr || slot->file == nullptr || !slot->file->HasObject(localId) || slot->IsDeleted(localId))
        return nullptr;
    return slot->file;
}

ObjectFile* ObjectStore::FileForPath(std::string_view path)
{
    // Passing true gives an unknown path an index. CloseFile and IsFileOpen pass false, so that
    // asking about a path does not register it.
    const FileSlot* slot = FileForIndex(FileIndexForPath(path, true));
    return slot != nullptr ? slot->file : nullptr;
}

// Opens a path from a location the caller chooses: realPath is used as given, without the remap
// table, and no side files are looked for. A path that is already open is an error, while a
// missing file only returns false.
bool ObjectStore::OpenFileAt(std::string_view path, std::string_view realPath, uint32_t flags, uint32_t start,
                             int64_t length)
{
    MutexLock lock(loadLock);
    const int32_t index = FileIndexForPath(path, true);
    const FileSlot* slot = files.Slot(index);
    if (slot == nullptr)
        return false;
    if (slot->file != nullptr) {
        // The precision argument is needed because a string_view need not end in a zero byte.
        ReportAt(FormatString("The file '%s' is already loaded and cannot be opened again from '%.*s'",
                              files.PathForFileIndex(index).c_str(), static_cast<int>(realPath.size()), realPath.data())
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    if (!FileSystem::IsFile(CoreString(realPath).c_str()))
        return false;
    if (!OpenSlotFile(index, realPath, nullptr, flags, start, length))
        return false;
    // setLock is taken inside loadLock; CloseIndex nests them the same way. The mark is set only
    // after a successful open, and it is what makes CloseUnusedFiles leave the file alone.
    MutexLock setScope(setLock);
    explicitLocations.emplace(path);
    return true;
}

bool ObjectStore::IsFileOpen(std::string_view path)
{
    MutexLock lock(loadLock);
    // Asks the slot directly instead of going through FileForIndex, which would open the file and
    // change the answer.
    const FileSlot* slot = files.Slot(FileIndexForPath(path, false));
    return slot != nullptr && slot->file != nullptr;
}

bool ObjectStore::IsOpenedAtLocation(std::string_view path)
{
    MutexLock lock(setLock);
    return explicitLocations.find(path) != explicitLocations.end();
}

// ===== Closing =====

void ObjectStore::CloseIndex(int32_t index, bool freeDeletedList)
{
    // The slot is used untested: both callers have checked, under the load lock, that it exists
    // and has a file.
    files.Slot(index)->Close(freeDeletedList);
    // Undoes the registration OpenSlotFile made for this index.
    files.ClearFileReferences(index);
    MutexLock lock(setLock);
    const auto found = explicitLocations.find(std::string_view(files.PathForFileIndex(index)));
    // With the mark gone, a later open through FileForIndex counts as an ordinary one and can be
    // closed as unused.
    if (found != explicitLocations.end())
        explicitLocations.erase(found);
}

void ObjectStore::CloseFile(std::string_view path, bool freeDeletedList)
{
    MutexLock lock(loadLock);
    const int32_t index = FileIndexForPath(path, false);
    const FileSlot* slot = files.Slot(index);
    if (slot != nullptr && slot->file != nullptr)
        CloseIndex(index, freeDeletedList);
}

void ObjectStore::CloseUnusedFiles()
{
    MutexLock lock(loadLock);
    uint32_t closed = 0;
    uint32_t kept = 0;
    for (int32_t index = 0; index < files.FileCount(); ++index) {
        const FileSlot* slot = files.Slot(index);
        if (slot->file == nullptr)
            continue;
        // An ordinary file can be opened again from its path when next needed. explicitLocations
        // keeps just the path and not the location, so a file opened by OpenFileAt could not be
        // found again that way. With three files open, one of them having deletions, two are
        // closed and one is kept.
        if (slot->HasDeletions() || IsOpenedAtLocation(files.PathForFileIndex(index))) {
            ++kept;
            continue;
        }
        CloseIndex(index, true);
        ++closed;
    }
    LogInfo("Object store: %u unused files closed, %u kept open", closed, kept);
}

// ===== Listing and describing =====

void ObjectStore::ListObjectsOfFile(std::string_view path, DynamicArray<int64_t>& outLocalIds)
{
    MutexLock lock(loadLock);
    // Ids are appended to what the caller's array already holds. If the file cannot be opened, the
    // array stays as it was.
    const FileSlot* slot = FileForIndex(FileIndexForPath(path, true));
    if (slot != nullptr && slot->file != nullptr)
        AppendListedLocalIds(*slot, outLocalIds);
}

void ObjectStore::ListObjectsAndTypesOfFile(std::string_view path, DynamicArray<int64_t>& outLocalIds,
                                            DynamicArray<const TypeRecord*>& outTypes)
{
    MutexLock lock(loadLock);
    const FileSlot* slot = FileForIndex(FileIndexForPath(path, true));
    if (slot == nullptr || slot->file == nullptr)
        return;
    // Both arrays grow in the same step, so ids and types pair up by position if they had equal
    // sizes on entry.
    AppendListedLocalIds(*slot, outLocalIds, &outTypes);
}

CoreString ObjectStore::DescribeFileError(std::string_view path)
{
    MutexLock lock(loadLock);
    const int32_t index = FileIndexForPath(path, true);
    // The result is dropped on purpose: the call makes sure an open has been tried before the slot
    // is described.
    FileForIndex(index);
    return files.DescribeFileError(index);
}

bool ObjectStore::ForgetFileIds(std::string_view path)
{
    MutexLock lock(loadLock);
    const int32_t index = FileIndexForPath(path, false);
    if (index == -1)
        return false;
    // The ids ForgetFile hands back are not used. A true result means that the path has an index,
    // not that ids were dropped.
    DynamicArray<int32_t> dropped(LabelTempThread);
    remapper.ForgetFile(index, dropped);
    return true;
}

void ObjectStore::CollectLiveObjectsOfFile(std::string_view path, InstanceIdSet& out)
{
    MutexLock lock(loadLock);
    const int32_t index = FileIndexForPath(path, false);
    if (index != -1)
        remapper.CollectLiveIds(index, out);
}

// ===== References =====

int32_t ObjectStore::ReferenceToInstanceId(int32_t fileIndex, const FileReference& reference)
{
    MutexLock lock(loadLock);
    // The leading :: picks the free function; without it the name would mean this member.
    const int32_t instanceId = ::ReferenceToInstanceId(files, remapper, fileIndex, reference);
    // Id 0 stands for no object. Otherwise the referenced object is created but not read, as
    // ProduceObjectForId adds its entry with requested at 0.
    if (produceReferenced != 0 && instanceId != 0)
        ProduceObjectForId(instanceId);
    return instanceId;
}

int32_t ObjectStore::ResolveReadReference(const FileReference& reference)
{
    MutexLock lock(loadLock);
    // ReadInto sets readingFileIndex for the length of one read, so this is meaningful only when
    // called from within a read.
    return ReferenceToInstanceId(readingFileIndex, reference);
}

FileReference ObjectStore::InstanceIdToReference(int32_t instanceId)
{
    MutexLock lock(loadLock);
    // Called when the file being written needs a further external. The result is the count after
    // adding, so numbers start at 1: a file with two externals answers 3 for the new one. With no
    // open file to write to, it answers 0. The lambda captures nothing and reaches the store
    // through self.
    const ExternalReferenceAppender appender{
        [](void* self, int32_t globalFileIndex) {
            ObjectStore& store = *static_cast<ObjectStore*>(self);
            const FileSlot* written = store.files.Slot(store.writingFileIndex);
            if (written == nullptr || written->file == nullptr)
                return 0;
            written->file->AddExternal(store.ReferenceForFileIndex(globalFileIndex));
            return static_cast<int32_t>(written->file->ExternalCount());
        },
        this};
    return ::InstanceIdToReference(files, remapper, writingFileIndex, instanceId, appender);
}
