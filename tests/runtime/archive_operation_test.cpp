// The archive operations over small archives in memory and on disk: mounting directly or
// through the converter, the result codes and their order, the CRC check, the stored-class
// and compatibility checks with their unloads, unsafe node paths, the temporary folders and
// a cache entry that no longer mounts.

#include "runtime/archive_operation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "core/hash/crc32.h"
#include "core/threads/background_object_worker.h"
#include "files/archive/archive_mount_point.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "files/handlers/memory_file_system.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/file_cache.h"
#include "objects/instance_id_map.h"
#include "runtime/asset_archive_unload.h"
#include "runtime/background_job_worker.h"
#include "tests/files/archive/archive_test_support.h"
#include "tests/runtime/asset_archive_test_fixture.h"
#include "tests/serialize/object_file_test_support.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// Builds small archives, runs operations over them and notes the resulting asset ids in
// loadedAssets for tear-down. A test that creates its operation directly has to add the id itself
// or unload the asset before it ends.
class ArchiveOperationTest : public AssetArchiveTestBase {
protected:
    // Assets are unloaded while the store and the id map of the base fixture still exist. An id
    // whose asset has already gone is no longer found and is skipped.
    void TearDown() override
    {
        for (int32_t id : loadedAssets) {
            if (auto* asset = static_cast<AssetArchive*>(InstanceIdMap::Get()->Find(id)))
                UnloadAssetArchive(*asset, true);
        }
        AssetArchiveTestBase::TearDown();
    }

    // An archive of one stored block holding an object file, under node path.
    static Bytes ArchiveBytes(const std::string& nodePath, uint32_t nodeFlags = 4,
                              const std::vector<uint8_t>& file = StoreFileBytes({{1, 11}}))
    {
        CurrentArchive archive;
        archive.blocks = {StoredBlock(Bytes(file.begin(), file.end()))};
        // The one node spans the whole file from offset 0. Flag 4 makes it count as a serialized
        // file; tests pass 0 to get an archive that holds none.
        archive.nodes = {{0, file.size(), nodeFlags, nodePath}};
        return archive.Build();
    }
    // The same with its one block LZ4-compressed and streamed, so that it must be converted.
    static Bytes StreamedArchiveBytes(const std::string& nodePath, uint32_t nodeFlags = 4)
    {
        const std::vector<uint8_t> file = StoreFileBytes({{1, 11}});
        CurrentArchive archive;
        TestBlock block = Lz4Block(Bytes(file.begin(), file.end()));
        // This bit marks the block as streamed. Without it a file operation would mount the
        // archive directly, and the converter path would go untested.
        block.flags |= 0x40;
        archive.blocks = {block};
        archive.nodes = {{0, file.size(), nodeFlags, nodePath}};
        return archive.Build();
    }
    // Taken over the stored file's own bytes, before they are packed, and not over the archive.
    // The CRC test relies on this: the value it gets here is accepted for an archive that wraps
    // the same file.
    static uint32_t CrcOf(const std::vector<uint8_t>& file)
    {
        return Crc32::Finish(Crc32::Update(Crc32::Start, file.data(), file.size()));
    }
    std::string WriteArchive(const std::string& name, const Bytes& bytes)
    {
        return Write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // Runs a file operation to its end; answers its code and keeps the asset for teardown.
    int32_t LoadFile(const std::string& path, uint32_t crc = 0, bool typeCheck = false, std::string* error = nullptr,
                     int32_t* asset = nullptr)
    {
        ArchiveFileOperation* operation = ArchiveFileOperation::Create(path, 0, crc, typeCheck);
        operation->RunSync();
        const int32_t code = operation->ResultCode();
        // The text is copied while the operation is still held; it belongs to the operation, which
        // is released below.
        if (error != nullptr)
            *error = operation->GetError().c_str();
        // An id of 0 means that no asset was made, so a failed load leaves nothing for tear-down.
        if (operation->AssetId() != 0)
            loadedAssets.push_back(operation->AssetId());
        // Written after a failure too, so the caller does not go on with an older id.
        if (asset != nullptr)
            *asset = operation->AssetId();
        operation->Release();
        return code;
    }
    // Loads from bytes through the converter, even for an archive that LoadFile would mount
    // directly. The same input can therefore end in a different code here, as the test without
    // serialized files shows.
    int32_t LoadMemory(const Bytes& bytes, bool typeCheck = false)
    {
        ArchiveMemoryOperation* operation = ArchiveMemoryOperation::Create(0, typeCheck);
        operation->RunSync(bytes.data(), bytes.size());
        const int32_t code = operation->ResultCode();
        if (operation->AssetId() != 0)
            loadedAssets.push_back(operation->AssetId());
        operation->Release();
        return code;
    }

    std::vector<int32_t> loadedAssets;
};

}  // namespace

TEST_F(ArchiveOperationTest, AnArchiveMountsOpensItsFileAndBecomesARegisteredAsset)
{
    const std::string path = WriteArchive("one.bundle", ArchiveBytes("CAB-one"));
    int32_t assetId = 0;
    ASSERT_EQ(LoadFile(path, 0, false, nullptr, &assetId), ArchiveResult::None);
    auto* asset = static_cast<AssetArchive*>(InstanceIdMap::Get()->Find(assetId));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->Compatibility(), 0u);  // made here: the file held none
    // The name is the scheme, the mount prefix "CAB-one/" and the node path "CAB-one", which is
    // why the node name appears twice.
    EXPECT_TRUE(store->IsFileOpen("archive:/CAB-one/CAB-one"));
    EXPECT_TRUE(store->IsOpenedAtLocation("archive:/CAB-one/CAB-one"));
    EXPECT_STREQ(asset->Storage()->MountPrefix().c_str(), "CAB-one/");

    // The same archive again: code 7, and the first stays as it was.
    ReportCapture reports;
    // The second attempt meets names that are already taken. Its clean-up must not close or
    // unmount what the first load owns, which the checks below confirm.
    EXPECT_EQ(LoadFile(path), ArchiveResult::AlreadyLoaded);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(InstanceIdMap::Get()->Find(assetId), asset);
    EXPECT_TRUE(store->IsFileOpen("archive:/CAB-one/CAB-one"));
    EXPECT_NE(asset->Storage(), nullptr);
}

TEST_F(ArchiveOperationTest, AnArchiveWithoutSerializedFilesFailsWithFourConvertingAndFiveMounted)
{
    ReportCapture reports;
    // Mounted directly, an archive with no serialized file gives code 5. The memory load and the
    // streamed file both go through the converter, which finds the lack itself and gives code 4.
    EXPECT_EQ(LoadFile(WriteArchive("plain.bundle", ArchiveBytes("CAB-plain", 0))), ArchiveResult::UnusableArchive);
    EXPECT_EQ(LoadMemory(ArchiveBytes("CAB-plain", 0)), ArchiveResult::NoSerializedFile);
    EXPECT_EQ(LoadFile(WriteArchive("streamed.bundle", StreamedArchiveBytes("CAB-s", 0))),
              ArchiveResult::NoSerializedFile);
    // Covers the three failures together: a mount left behind by any of them would show here.
    EXPECT_FALSE(ArchiveMountPoint::Get().IsMounted());
}

TEST_F(ArchiveOperationTest, AConvertedArchiveLoadsAndItsMemoryFolderGoesWithTheAsset)
{
    ASSERT_EQ(LoadMemory(ArchiveBytes("CAB-mem")), ArchiveResult::None);
    ASSERT_EQ(loadedAssets.size(), 1u);
    auto* asset = static_cast<AssetArchive*>(InstanceIdMap::Get()->Find(loadedAssets[0]));
    ASSERT_NE(asset, nullptr);
    const std::string folder = asset->BackingPath().c_str();
    // A search pinned to position 0 is a starts-with test. The rest of the folder's name is left
    // open.
    EXPECT_EQ(folder.rfind(std::string(MemoryFileSystemPrefix) + "CAB-mem", 0), 0u);
    EXPECT_FALSE(asset->BackingPathInCache());
    EXPECT_TRUE(FileSystem::IsDirectory(folder.c_str()));
    // The asset is unloaded here and not at tear-down, because the test looks at what disappears
    // with it. The list is then cleared, since its id is spent.
    UnloadAssetArchive(*asset, true);
    loadedAssets.clear();
    EXPECT_FALSE(store->IsFileOpen("archive:/CAB-mem/CAB-mem"));
    EXPECT_FALSE(FileSystem::Exists(folder.c_str()));
}

TEST_F(ArchiveOperationTest, AnExpectedCrcOfZeroSkipsTheCheckAndAMismatchNamesBothValues)
{
    const std::vector<uint8_t> file = StoreFileBytes({{1, 11}});
    const uint32_t right = CrcOf(file);
    // Each load uses its own node name. The earlier archives stay mounted, and a repeated name
    // would end in AlreadyLoaded before the CRC result could be seen.
    EXPECT_EQ(LoadFile(WriteArchive("a.bundle", ArchiveBytes("CAB-a")), 0), ArchiveResult::None);
    EXPECT_EQ(LoadFile(WriteArchive("b.bundle", ArchiveBytes("CAB-b")), right), ArchiveResult::None);
    std::string error;
    ReportCapture reports;
    // Flipping the lowest bit gives an expected value that is sure to differ from the computed
    // one.
    EXPECT_EQ(LoadFile(WriteArchive("c.bundle", ArchiveBytes("CAB-c")), right ^ 1u, false, &error),
              ArchiveResult::CrcMismatch);
    char expected[16];
    char computed[16];
    // Eight hexadecimal digits with leading zeros, the form in which the message must show both
    // values.
    std::snprintf(expected, sizeof(expected), "%08x", right ^ 1u);
    std::snprintf(computed, sizeof(computed), "%08x", right);
    EXPECT_NE(error.find(expected), std::string::npos) << error;
    EXPECT_NE(error.find(computed), std::string::npos) << error;
    EXPECT_FALSE(store->IsFileOpen("archive:/CAB-c/CAB-c"));
}

TEST_F(ArchiveOperationTest, TheFirstFailureWinsAndCancellingIsNeverReported)
{
    ArchiveFileOperation* operation = ArchiveFileOperation::Create(folder + "/missing.bundle", 0, 0, false);
    // Cancelling sets the result first, so neither the later Fail nor the missing file met by
    // RunSync replaces it. The count of 0 shows that a cancelled operation stays silent even
    // though its file does not exist.
    operation->Cancel();
    operation->Fail(ArchiveResult::OpenFailed, "later");
    ReportCapture reports;
    operation->RunSync();
    EXPECT_EQ(operation->ResultCode(), ArchiveResult::Cancelled);
    EXPECT_EQ(reports.Count(), 0u);
    operation->Release();

    ArchiveFileOperation* failing = ArchiveFileOperation::Create(folder + "/missing.bundle", 0, 0, false);
    failing->Fail(ArchiveResult::CrcMismatch, "first");
    failing->Fail(ArchiveResult::OpenFailed, "second");
    // Code and text have to come from the same failure: a later Fail changes neither.
    EXPECT_EQ(failing->ResultCode(), ArchiveResult::CrcMismatch);
    EXPECT_EQ(failing->GetError(), "first");
    failing->Release();
    // This operation was not run. In these tests an operation that goes through RunSync or
    // StartAsync is released once afterwards, and one that does not is released twice.
    failing->Release();
}

// A serialized file that does not open closes every name and leaves the mount point.
TEST_F(ArchiveOperationTest, AFileThatDoesNotOpenFailsWithSixAndUndoesTheMount)
{
    // The node carries the serialized-file flag but its bytes are filler. The archive itself is
    // well formed, so the failure comes when the store opens the file and the mount is already in
    // place.
    const std::vector<uint8_t> junk(64, 0x5a);
    ReportCapture reports;
    EXPECT_EQ(LoadFile(WriteArchive("junk.bundle", ArchiveBytes("CAB-junk", 4, junk))), ArchiveResult::OpenFailed);
    EXPECT_FALSE(store->IsFileOpen("archive:/CAB-junk/CAB-junk"));
    EXPECT_FALSE(ArchiveMountPoint::Get().IsMounted());
}

TEST_F(ArchiveOperationTest, TheTypeCheckRefusesADifferingClassHashAndAnIncompatibleAsset)
{
    // The stored class hash differs from the build's (none loaded: the zero hash).
    ObjectFileImage image(17, false);
    image.fieldTrees = false;
    image.types.clear();
    TypeSpec type;
    type.classId = StoreRecord::PersistentId;
    type.typeHashByte = 5;
    image.types = {type};
    std::string error;
    ReportCapture reports;
    EXPECT_EQ(LoadFile(WriteArchive("hash.bundle", ArchiveBytes("CAB-hash", 4, image.Build())), 0, true, &error),
              ArchiveResult::OpenFailed);
    // The class check names the stored file, while the compatibility check below names the archive
    // file. The message thus tells which of the two refused the load.
    EXPECT_NE(error.find("CAB-hash"), std::string::npos) << error;
    EXPECT_FALSE(store->IsFileOpen("archive:/CAB-hash/CAB-hash"));

    // Matching classes, but the asset archive made here has compatibility 0: it is unloaded.
    EXPECT_EQ(LoadFile(WriteArchive("made.bundle", ArchiveBytes("CAB-made")), 0, true, &error),
              ArchiveResult::OpenFailed);
    EXPECT_NE(error.find("made.bundle"), std::string::npos) << error;
    EXPECT_FALSE(store->IsFileOpen("archive:/CAB-made/CAB-made"));
    EXPECT_FALSE(ArchiveMountPoint::Get().IsMounted());
    // LoadFile notes every id other than 0, so an empty list shows that neither refused load
    // answered with an asset.
    EXPECT_TRUE(loadedAssets.empty());
}

TEST_F(ArchiveOperationTest, UnsafeNodePathsFailWithFiveAndDeleteNothing)
{
    const std::string victim = folder + "/victim";
    std::filesystem::create_directories(victim);
    ReportCapture reports;
    // In turn: a climb out of the folder, the victim's own full path, a climb after a harmless
    // first part, a backslash, an empty part and a "." part.
    for (const std::string& nodePath : {std::string("../victim"), victim, std::string("CAB-x/../../victim"),
                                        std::string("CAB\\x"), std::string("CAB-x//y"), std::string("./CAB")}) {
        SCOPED_TRACE(nodePath);
        EXPECT_EQ(LoadFile(WriteArchive("unsafe.bundle", ArchiveBytes(nodePath))), ArchiveResult::UnusableArchive);
        // The converter writes node files into a folder, so a bad path matters there as well. Both
        // ways answer 5, unlike the missing serialized file, where the codes differ.
        EXPECT_EQ(LoadMemory(ArchiveBytes(nodePath)), ArchiveResult::UnusableArchive);
    }
    // The directory was made before the loads and must outlast them, the clean-up after each
    // failure included.
    EXPECT_TRUE(std::filesystem::is_directory(victim));
}

TEST_F(ArchiveOperationTest, ACachedEntryThatDoesNotMountIsDeleted)
{
    // The variable and the folder name are set before Init, so that the cache lives inside the
    // test's own folder and not in the user's.
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Test_Cache"); };
    FileCache::Get().Init();
    const Hash128 version = Hash128{};
    const std::string address = "http://host/files/level.bundle";
    CacheFolder* cacheFolder = FileCache::Get().CurrentFolder();
    ASSERT_NE(cacheFolder, nullptr);
    const CoreString entry = cacheFolder->EntryPath(CacheFolder::EntryName(address, version), true);
    ASSERT_FALSE(entry.empty());
    CacheNameList names;
    names.emplace_back(ArchiveOperation::ArchiveFileName);
    // The entry gets a proper info file that lists the archive. Only the archive's content is bad,
    // so it is the mount that fails and not the search for the entry.
    ASSERT_NE(WriteEntryInfoNow(entry, names), 0u);
    const std::string junk = "not an archive";
    ASSERT_TRUE(FileSystem::WriteAllBytes(junk.data(), junk.size(),
                                          (std::string(entry.c_str()) + "/" + ArchiveOperation::ArchiveFileName).c_str()));

    ArchiveCacheOperation* operation = ArchiveCacheOperation::Create(address, version, 0, false);
    ReportCapture reports;
    EXPECT_FALSE(operation->TryLoadFromCache());
    // Deleting the entry keeps the next request for this address from meeting the same unusable
    // file.
    EXPECT_FALSE(FileSystem::Exists(entry.c_str()));
    operation->Release();
    operation->Release();
    // The cache, its slots and the environment variable are process-wide, so they are put back for
    // the tests that follow.
    FileCache::Get().Reset();
    GetFileCacheSlots() = FileCacheSlots{};
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(ArchiveOperationTest, ATemporaryFolderIsDeletedWhenItsOperationGoes)
{
    // This load takes the name CAB-dup and keeps it, so the second operation converts its bytes
    // and then fails with code 7.
    ASSERT_EQ(LoadMemory(ArchiveBytes("CAB-dup")), ArchiveResult::None);
    ArchiveMemoryOperation* second = ArchiveMemoryOperation::Create(0, false);
    const Bytes bytes = ArchiveBytes("CAB-dup");
    ReportCapture reports;
    second->RunSync(bytes.data(), bytes.size());
    EXPECT_EQ(second->ResultCode(), ArchiveResult::AlreadyLoaded);
    // The path is copied out because it is needed again after the operation has been released.
    const std::string temporary = second->ArchivePath().c_str();
    ASSERT_EQ(temporary.rfind(std::string(MemoryFileSystemPrefix) + "CAB-dup", 0), 0u);
    // The failure alone does not remove the folder; it stays for as long as the operation is held.
    EXPECT_TRUE(FileSystem::IsDirectory(temporary.c_str()));
    second->Release();
    EXPECT_FALSE(FileSystem::Exists(temporary.c_str()));
}

// A download fed in pieces lands in a cache entry: committed, registered, locked while the
// asset lives and released to the cache when it unloads.
TEST_F(ArchiveOperationTest, AStreamWithACacheKeyIsCommittedToTheCache)
{
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Test_Cache"); };
    FileCache::Get().Init();
    CacheFolder* cacheFolder = FileCache::Get().CurrentFolder();
    // Lets the scan of the cache folder finish first, so that it cannot overlap the new entry or
    // disturb the count of 1 checked below.
    cacheFolder->WaitForScan();
    const std::string address = "http://host/level.bundle";
    const CoreString key = CacheFolder::EntryName(address, Hash128{});
    ArchiveStreamOperation* operation = ArchiveStreamOperation::Create(address, key, false, false);
    const Bytes bytes = ArchiveBytes("CAB-cached");
    // Feeds 100 bytes at a time with a shorter last piece: 250 bytes would arrive as 100, 100 and
    // 50. The cuts ignore the archive's structure, so headers and blocks may be split between
    // calls.
    for (size_t at = 0; at < bytes.size(); at += 100)
        ASSERT_TRUE(operation->Feed(bytes.data() + at, std::min<size_t>(100, bytes.size() - at)));
    // Finalize ends the stream, and the main-thread step then completes the load. The result code
    // and the asset id are read after both.
    ASSERT_TRUE(operation->Finalize());
    operation->CompleteOnMainThread();
    ASSERT_EQ(operation->ResultCode(), ArchiveResult::None) << operation->GetError().c_str();
    const CoreString entry = cacheFolder->EntryPath(key, false);
    auto* asset = static_cast<AssetArchive*>(InstanceIdMap::Get()->Find(operation->AssetId()));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->BackingPath(), entry);
    EXPECT_TRUE(asset->BackingPathInCache());
    // The lock belongs to the asset and not to the operation: it ends with the unload below, after
    // which the entry's folder is still there.
    EXPECT_TRUE(cacheFolder->IsEntryInUse(entry));
    EXPECT_EQ(cacheFolder->Entries().size(), 1u);
    EXPECT_TRUE(FileCache::Get().IsCached(address, Hash128{}));
    operation->Release();
    operation->Release();

    UnloadAssetArchive(*asset, true);
    EXPECT_FALSE(cacheFolder->IsEntryInUse(entry));
    EXPECT_TRUE(FileSystem::IsDirectory(entry.c_str()));  // kept for the next request

    // The next request for the address loads it from the cache.
    ArchiveCacheOperation* again = ArchiveCacheOperation::Create(address, Hash128{}, 0, false);
    // No bytes are fed this time. The entry committed above is enough, although the asset first
    // made from it has been unloaded.
    EXPECT_TRUE(again->TryLoadFromCache());
    again->CompleteOnMainThread();
    EXPECT_EQ(again->ResultCode(), ArchiveResult::None);
    if (again->AssetId() != 0)
        loadedAssets.push_back(again->AssetId());
    again->Release();
    again->Release();
    // The asset is unloaded here and not at tear-down, because unloading gives its entry back to
    // the cache, and the cache is reset just below.
    for (int32_t id : loadedAssets) {
        if (auto* loaded = static_cast<AssetArchive*>(InstanceIdMap::Get()->Find(id)))
            UnloadAssetArchive(*loaded, true);
    }
    loadedAssets.clear();
    FileCache::Get().Reset();
    GetFileCacheSlots() = FileCacheSlots{};
    unsetenv("XDG_CACHE_HOME");
}

// A cache key that would name a folder outside the cache root is refused before anything is
// deleted; the operation falls back to a temporary folder in memory.
TEST_F(ArchiveOperationTest, PrepareCacheFolderNeverDeletesOutsideTheCacheRoot)
{
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Test_Cache"); };
    FileCache::Get().Init();
    FileCache::Get().CurrentFolder()->WaitForScan();
    // The victim lies in the folder that also holds the cache, so a key that climbs far enough
    // could reach it.
    const std::string victim = folder + "/victim";
    std::filesystem::create_directories(victim + "/inside");
    // The keys climb by different depths, and the last names just the parent of the place where
    // the entry would go.
    for (const char* key : {"../../../victim", "../../victim", ".."}) {
        SCOPED_TRACE(key);
        ArchiveStreamOperation* operation = ArchiveStreamOperation::Create("http://host/x", key, false, false);
        ReportCapture reports;
        EXPECT_FALSE(operation->PrepareCacheFolder());
        // Checks the inner directory, so emptying the victim without removing it would be noticed
        // as well.
        EXPECT_TRUE(std::filesystem::is_directory(victim + "/inside"));
        operation->Release();
        operation->Release();
    }
    FileCache::Get().Reset();
    GetFileCacheSlots() = FileCacheSlots{};
    unsetenv("XDG_CACHE_HOME");
}

// The asynchronous paths: the mount, or the conversion of bytes in memory, run as jobs of the
// background object worker, and the background-job worker's main-thread step integrates.
TEST_F(ArchiveOperationTest, StartedOperationsRunOnTheWorkersAndIntegrateOnTheMainThread)
{
    // Runs the main-thread step again and again, since without Flush the workers' results would
    // not be integrated. It stops at an asset id or an error code, or after 5000 rounds of at
    // least 1 ms each, about five seconds, so a stuck job fails the test instead of hanging it.
    const auto awaitAsset = [](ArchiveOperation& operation) {
        for (int wait = 0; wait < 5000 && operation.AssetId() == 0 && operation.ResultCode() == 0; ++wait) {
            GetBackgroundJobWorker().Flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(operation.ResultCode(), ArchiveResult::None) << operation.GetError().c_str();
        EXPECT_TRUE(operation.IsDone());
        return operation.AssetId();
    };
    ArchiveFileOperation* file =
        ArchiveFileOperation::Create(WriteArchive("async.bundle", ArchiveBytes("CAB-async")), 0, 0, false);
    file->StartAsync();
    const int32_t fileAsset = awaitAsset(*file);
    ASSERT_NE(fileAsset, 0);
    // Noted at once, so that tear-down unloads the asset even if a later assertion ends the test.
    loadedAssets.push_back(fileAsset);
    EXPECT_TRUE(store->IsFileOpen("archive:/CAB-async/CAB-async"));

    ArchiveMemoryOperation* memory = ArchiveMemoryOperation::Create(0, false);
    const Bytes bytes = ArchiveBytes("CAB-async-memory");
    memory->StartAsync(bytes.data(), bytes.size());
    const int32_t memoryAsset = awaitAsset(*memory);
    ASSERT_NE(memoryAsset, 0);
    loadedAssets.push_back(memoryAsset);
    EXPECT_TRUE(store->IsFileOpen("archive:/CAB-async-memory/CAB-async-memory"));

    // One more main-thread step lets whatever is still queued run before the operations are
    // released.
    GetBackgroundJobWorker().Flush();
    file->Release();
    memory->Release();
    // Ends the worker that ran the jobs, after both operations have finished and been released.
    BackgroundObjectWorker::DestroyInstance();
}

// As a request, a finished operation delivers its asset archive.
TEST_F(ArchiveOperationTest, AFinishedOperationAnswersItsArchiveAsARequest)
{
    ArchiveFileOperation* operation =
        ArchiveFileOperation::Create(WriteArchive("request.bundle", ArchiveBytes("CAB-request")), 0, 0, false);
    // Before the run the answer is null, so a caller cannot mistake an unfinished operation for
    // one that has an archive.
    EXPECT_EQ(GetArchiveOfRequest(operation), nullptr);  // not done yet
    operation->RunSync();
    AssetArchive* archive = GetArchiveOfRequest(operation);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetInstanceId(), operation->AssetId());
    // The id is read from the operation, so it is noted before the release.
    loadedAssets.push_back(operation->AssetId());
    operation->Release();
}
