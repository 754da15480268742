/*
 * Turns a mounted archive into a registered AssetArchive and records the first failure on the way.
 * MountFromFile opens and checks the source. CompleteOnMainThread then runs Integrate once, which
 * makes the content visible through the mount point, opens its serialized files in the object
 * store and lets CreateAsset find or make the asset. Until CreateAsset hands them over, this
 * operation owns the file system and the backing path, and its destructor gives them up.
 */
#include "runtime/archive_operation.h"

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/archive/archive_file_system.h"
#include "files/archive/archive_io.h"
#include "files/archive/archive_mount_point.h"
#include "files/assets/archive_files.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "files/file_system.h"
#include "files/local_cache/file_cache.h"
#include "objects/object_ref.h"
#include "objects/type_registry.h"
#include "runtime/asset_archive_unload.h"
#include "runtime/background_job_worker.h"
#include "serialize/object_store.h"
#include "serialize/serialized_file_classes.h"

namespace {

// The message of a code, naming the source.
CoreString CodeMessage(int32_t code, const CoreString& name)
{
    // Every text takes exactly one %s, since the name is the only argument passed to FormatString
    // below.
    const char* text = nullptr;
    switch (code) {
    case ArchiveResult::CrcMismatch: text = "The archive '%s' failed its CRC check"; break;
    case ArchiveResult::CacheFailed: text = "The cache entry of archive '%s' could not be prepared or committed"; break;
    case ArchiveResult::NoSerializedFile: text = "The archive '%s' contains no serialized file"; break;
    case ArchiveResult::UnusableArchive: text = "No serialized file could be mounted from the archive '%s'"; break;
    case ArchiveResult::OpenFailed: text = "A serialized file of the archive '%s' could not be opened"; break;
    case ArchiveResult::AlreadyLoaded:
        text = "The archive '%s' cannot be loaded: a serialized file of the same name is already loaded";
        break;
    case ArchiveResult::Reserved: text = "The archive '%s' could not be loaded"; break;
    case ArchiveResult::ConversionFailed: text = "Decompressing or converting the archive '%s' failed"; break;
    default: text = "Loading the archive '%s' failed"; break;
    }
    return FormatString(text, name.c_str());
}

}  // namespace

// ===== Base ======================================================================================

ArchiveOperation::ArchiveOperation(std::string_view sourceName, bool check) : name(sourceName), typeCheck(check) {}

ArchiveOperation::~ArchiveOperation()
{
    // The file system goes first, so that this operation no longer uses the backing file when it
    // is unlocked or deleted. After a successful CreateAsset the archive is null, the path empty
    // and the flag false, and nothing here touches what the asset now owns.
    DestroyArchive();
    if (!archivePath.empty()) {
        // A cache entry is only unlocked and stays in the cache; another path is deleted only if
        // IsDeletableArchivePath agrees.
        if (archivePathInCache) {
            FileCache::Get().UnlockEntry(archivePath);
        } else if (IsDeletableArchivePath(archivePath)) {
            FileSystem::DeleteRecursive(archivePath.c_str());
        }
    }
    if (holdsMemoryFileSystem)
        FileSystem::Get().ReleaseMemoryFileSystem();
}

void ArchiveOperation::DestroyArchive()
{
    // The member is null before Release runs, so a repeated call does nothing.
    if (archive != nullptr)
        std::exchange(archive, nullptr)->Release();
}

void ArchiveOperation::Fail(int32_t code, std::string_view text)
{
    // The lock is taken before the code is set. A thread that sees the new code and calls GetError
    // therefore waits until the text is there too.
    MutexLock scope(errorMutex);
    int32_t expected = ArchiveResult::None;
    // Only the change from None succeeds, so the first failure stays: OpenFailed after CrcMismatch
    // alters neither code nor text.
    if (code == ArchiveResult::None || !resultCode.compare_exchange_strong(expected, code))
        return;
    errorText = text.empty() ? CodeMessage(code, name) : CoreString(text);
}

CoreString ArchiveOperation::GetError()
{
    MutexLock scope(errorMutex);
    return errorText;
}

void ArchiveOperation::LogError()
{
    const int32_t code = ResultCode();
    if (code == ArchiveResult::None || code == ArchiveResult::Cancelled)
        return;
    ReportAt(GetError().c_str(), ReportMode::Error);
}

// A recorded failure counts as done at once, so a true answer does not mean that there is an
// asset.
bool ArchiveOperation::IsDone() const { return ResultCode() != ArchiveResult::None || AsyncOperation::IsDone(); }

void ArchiveOperation::Finish()
{
    // This asks the base class, because the override above is already true after a failure, while
    // the worker may still be busy with the job.
    if (!AsyncOperation::IsDone())
        GetBackgroundJobWorker().Flush();
    CompleteOnMainThread();
}

bool ArchiveOperation::IsSafeNodePath(std::string_view path)
{
    return path.find('\\') == std::string_view::npos && PathHasOnlyPlainSegments(path);
}

bool ArchiveOperation::CheckNodePaths(const ArchiveFileSystem& mounted)
{
    const ArchiveNodeList& nodes = mounted.Nodes();
    for (size_t index = 0; index < nodes.size(); ++index) {
        // These are the paths Integrate builds on: node 0 gives the mount prefix and the base
        // path, and the flagged nodes give the files to open. Node 0 is therefore checked even
        // without the flag.
        if ((index == 0 || (nodes[index].flags & NodeFlagSerializedFile) != 0) && !IsSafeNodePath(nodes[index].path)) {
            Fail(ArchiveResult::UnusableArchive,
                 FormatString("The archive '%s' names a file '%s' whose path is not a safe relative path", name.c_str(),
                              nodes[index].path.c_str())
                     .c_str());
            return false;
        }
    }
    return true;
}

bool ArchiveOperation::HasSerializedFile(const ArchiveFileSystem& mounted)
{
    for (const ArchiveNode& node : mounted.Nodes()) {
        if ((node.flags & NodeFlagSerializedFile) != 0)
            return true;
    }
    return false;
}

// Keeps the node order, and CreateAsset relies on that by looking for the asset in the first path.
// An archive without nodes gives an empty list.
std::vector<CoreString> ArchiveOperation::SerializedFilePaths(const ArchiveFileSystem& mounted)
{
    std::vector<CoreString> files;
    const ArchiveNodeList& nodes = mounted.Nodes();
    if (nodes.empty())
        return files;
    const CoreString base = DeriveCompanionPath(nodes[0].path);
    for (const ArchiveNode& node : nodes) {
        if ((node.flags & NodeFlagSerializedFile) == 0)
            continue;
        CoreString path = base;
        path += node.path;
        files.push_back(std::move(path));
    }
    return files;
}

int32_t ArchiveOperation::MountFromFile(std::string_view path, uint64_t offset)
{
    DestroyArchive();
    auto* mounted = NewLabelled<ArchiveFileSystem>(Label54);
    if (mounted->Mount(CoreString(path).c_str(), offset) != ArchiveReadOk) {
        mounted->Release();
        return MountFailed;
    }
    // The source was readable but cannot be used in this form. No failure is recorded, so the
    // caller can still convert it and go on.
    if (!mounted->IsDirectoryKnown() || mounted->HasStreamedCompressedBlocks()) {
        mounted->Release();
        return NeedsConversion;
    }
    archive = mounted;
    // VerifyCrc reads through the archive member, so the member is set before this call and the
    // file is closed only after it.
    if (!VerifyCrc()) {
        DestroyArchive();
        return MountFailed;
    }
    // The archive file is opened again when a file inside it is read.
    archive->CloseFile();
    return Mounted;
}

bool ArchiveOperation::VerifyCrc()
{
    if (archive == nullptr)
        return false;
    // An expected value of 0 means that no check was asked for.
    if (expectedCrc == 0)
        return true;
    DynamicArray<uint8_t> piece(LabelTempThread);
    if (!piece.Resize(static_cast<uint32_t>(CrcPieceSize)))
        return false;
    const uint64_t total = archive->DataSize();
    uint32_t crc = Crc32::Start;
    // The offset advances by what was really read, so short reads are fine: with 250 bytes in
    // pieces of 100, full reads take 100, 100 and 50. Stopping on an empty read keeps the loop
    // from running forever.
    for (uint64_t offset = 0; offset < total;) {
        uint64_t read = 0;
        if (!archive->Read(offset, std::min(CrcPieceSize, total - offset), piece.Data(), read) || read == 0)
            break;
        crc = Crc32::Update(crc, piece.Data(), static_cast<size_t>(read));
        offset += read;
    }
    crc = Crc32::Finish(crc);
    if (crc == expectedCrc)
        return true;
    Fail(ArchiveResult::CrcMismatch, FormatString("The archive '%s' has CRC %08x where %08x was expected", name.c_str(),
                                                  crc, expectedCrc)
                                         .c_str());
    return false;
}

bool ArchiveOperation::Integrate()
{
    // A failure or cancellation recorded before this point ends the work before anything is
    // registered or opened.
    if (ResultCode() != ArchiveResult::None) {
        DestroyArchive();
        return false;
    }
    if (archive == nullptr)
        return false;
    if (!CheckNodePaths(*archive)) {
        DestroyArchive();
        return false;
    }
    const std::vector<CoreString> files = SerializedFilePaths(*archive);
    if (files.empty()) {
        Fail(ArchiveResult::UnusableArchive);
        return false;
    }
    // The prefix has to be in place before Register, and it comes from the same node 0 as the
    // paths in files.
    archive->SetMountPrefix(DeriveCompanionFileName(archive->Nodes()[0].path).c_str());
    ObjectStore* store = ObjectStore::Get();
    if (store == nullptr) {
        Fail(ArchiveResult::OpenFailed);
        return false;
    }
    // The load lock is held from the name check until the files are open and checked. Each way out
    // releases it once: the already-loaded return, undo, or the unlock before CreateAsset.
    store->LockLoad();
    // All names are tested before the first change, so a clash needs no undoing.
    for (const CoreString& file : files) {
        if (store->IsFileOpen(file)) {
            store->UnlockLoad();
            Fail(ArchiveResult::AlreadyLoaded);
            return false;
        }
    }
    ArchiveMountPoint::Get().Register(archive);
    // Takes the steps back in reverse: the files are closed while the archive is still mounted,
    // and the lock goes last. It is given the whole list, including files that were not opened
    // yet, and returns false so that callers can return its result directly.
    const auto undo = [&](int32_t code, std::string_view text) {
        Fail(code, text);
        UnloadFiles(files);
        ArchiveMountPoint::Get().Unregister(archive);
        store->UnlockLoad();
        return false;
    };
    for (const CoreString& file : files) {
        if (!store->OpenFileAt(file, file, 256, 0, -1))
            return undo(ArchiveResult::OpenFailed,
                        FormatString("The serialized file '%s' of the archive '%s' could not be opened", file.c_str(),
                                     name.c_str())
                            .c_str());
    }
    if (typeCheck) {
        for (const CoreString& file : files) {
            CoreString error;
            if (!CheckSerializedFileClasses(file, file, error))
                return undo(ArchiveResult::OpenFailed, error);
        }
    }
    store->UnlockLoad();
    return CreateAsset(files);
}

bool ArchiveOperation::CreateAsset(const std::vector<CoreString>& files)
{
    ObjectStore* store = ObjectStore::Get();
    AssetArchive* asset = nullptr;
    // The asset is looked for under local ids 1 and 2 of the first file. The stored type is
    // compared first, so an object of another type is passed over without being dereferenced.
    for (const int64_t localId : {int64_t(1), int64_t(2)}) {
        const int32_t id = store->InstanceIdOf(files[0], localId);
        const TypeRecord* stored = store->TypeRecordOfId(id);
        if (stored == nullptr || !stored->HasClassIndex() ||
            !TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(stored->classIndex), AssetArchive::typeRecord))
            continue;
        NativeObject* object = ObjectRef::Dereference(id);
        if (object != nullptr && object->IsDerivedFrom(AssetArchive::typeRecord)) {
            asset = static_cast<AssetArchive*>(object);
            break;
        }
    }
    if (asset == nullptr) {
        // The file holds none: an archive made here knows nothing of its content's runtime.
        asset = static_cast<AssetArchive*>(ProduceObject(&AssetArchive::typeRecord, 0, Label50, CreateMode::Normal));
        if (asset == nullptr) {
            Fail(ArchiveResult::OpenFailed);
            return false;
        }
        NativeObject::ResetAndAwake(asset);
        asset->SetCompatibility(0);
    }
    // Ownership moves to the asset here. Any later failure has to be undone by unloading the
    // asset, as the compatibility check below does, because DestroyArchive no longer has anything
    // to release.
    asset->AttachStorage(std::exchange(archive, nullptr));
    asset->SetBackingPath(archivePath, archivePathInCache);
    // Cleared only after the asset has been given the path; otherwise the destructor would unlock
    // or delete the file under the asset.
    archivePath.clear();
    // The asset's unload releases the memory file system from now on.
    holdsMemoryFileSystem = false;
    if (typeCheck) {
        CoreString error;
        if (!asset->CheckCompatible(name, error)) {
            Fail(ArchiveResult::OpenFailed, error);
            UnloadAssetArchive(*asset, true);
            return false;
        }
    }
    // Registration waits for the compatibility check, so the manager does not see an archive that
    // is refused.
    if (AssetArchiveManager* manager = AssetArchiveManager::Get())
        manager->Register(asset);
    assetId = asset->GetInstanceId();
    return true;
}

void ArchiveOperation::Complete()
{
    GetBackgroundJobWorker().Enqueue(this);
    // Gives up a reference, after which this object may be gone, so nothing may follow it.
    Release();
}

void ArchiveOperation::CompleteOnMainThread()
{
    // Finish and IntegrateStep both lead here; the exchange lets only the first caller integrate,
    // and a second one returns at once.
    if (completed.exchange(true))
        return;
    if (!Integrate())
        LogError();
    // Progress reaches the end after a failure as well; the result code tells the two apart.
    SetProgress(1.0f);
}

// One call does all the work whatever the argument, and true is returned even if integrating
// failed.
bool ArchiveOperation::IntegrateStep(int32_t)
{
    CompleteOnMainThread();
    return true;
}

CoreString ArchiveOperation::Describe() const { return FormatString("Archive operation '%s'", name.c_str()); }
