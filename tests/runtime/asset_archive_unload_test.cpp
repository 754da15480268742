// Unloading asset archives: the objects of their serialized files kept or destroyed, the
// asset without storage, and the limit on what the unload deletes.

#include "runtime/asset_archive_unload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/archive/archive_mount_point.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "files/handlers/memory_file_system.h"
#include "files/local_cache/file_cache.h"
#include "objects/instance_id_map.h"
#include "runtime/archive_operation.h"
#include "runtime/background_job_worker.h"
#include "tests/files/archive/archive_test_support.h"
#include "tests/runtime/archive_asset_test_fixture.h"
#include "tests/serialize/object_file_test_support.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// The last part must equal the node name given in LoadArchive, because IdOf and the open-file
// checks find the object file by this path.
constexpr const char* FilePath = "archive:/CAB-u/CAB-u";

class AssetArchiveUnloadTest : public ArchiveAssetTest {
protected:
    // Loads an archive file holding one object file with the objects 1 and 2; the asset.
    AssetArchive* LoadArchive()
    {
        CurrentArchive archive;
        const std::vector<uint8_t> file = StoreFileBytes({{1, 11}, {2, 22}});
        // The object file is the whole of a single stored block, so the node below starts at
        // offset 0 and has the file's full size.
        archive.blocks = {StoredBlock(Bytes(file.begin(), file.end()))};
        archive.nodes = {{0, file.size(), 4, "CAB-u"}};
        const Bytes bytes = archive.Build();
        const std::string path = Write("u.bundle", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ArchiveFileOperation* operation = ArchiveFileOperation::Create(path, 0, 0, false);
        operation->RunSync();
        const int32_t id = operation->AssetId();
        // The asset id is read before the operation is released. The asset itself is then looked
        // up by id, so the caller gets it from the instance map and not from the operation.
        operation->Release();
        return static_cast<AssetArchive*>(InstanceIdMap::Get()->Find(id));
    }
    // Asks the remapper for the instance id of an object in the file, which does not load the
    // object. Once the file has been unloaded the old mapping is gone and the same local id gives
    // a different instance id, so a test that needs the old id must keep it from before.
    int32_t IdOf(int64_t localId)
    {
        return store->Remapper().InstanceIdFor({store->FileIndexForPath(FilePath, true), localId});
    }
};

}  // namespace

TEST_F(AssetArchiveUnloadTest, WithoutDestroyObjectsStayAndALaterLoadMakesNewOnes)
{
    AssetArchive* asset = LoadArchive();
    ASSERT_NE(asset, nullptr);
    const int32_t assetId = asset->GetInstanceId();
    const int32_t id = IdOf(1);
    StoreRecord* first = Load(id);
    ASSERT_NE(first, nullptr);
    UnloadAssetArchive(*asset, false);
    EXPECT_EQ(InstanceIdMap::Get()->Find(assetId), nullptr);
    // The object outlives its file: the asset, the open file and the mount are gone, yet the same
    // pointer is still found under its id.
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), first);
    EXPECT_FALSE(store->IsFileOpen(FilePath));
    EXPECT_FALSE(ArchiveMountPoint::Get().IsMounted());

    // The mapping was forgotten: loading the archive again gives the object a new id and a
    // new object.
    asset = LoadArchive();
    ASSERT_NE(asset, nullptr);
    const int32_t again = IdOf(1);
    EXPECT_NE(again, id);
    StoreRecord* second = Load(again);
    ASSERT_NE(second, nullptr);
    // Comparing the pointers proves something only because the first object is still alive, so its
    // memory cannot have been reused for the second.
    EXPECT_NE(second, first);

    UnloadAssetArchive(*asset, true);
    EXPECT_EQ(InstanceIdMap::Get()->Find(again), nullptr);
    EXPECT_EQ(InstanceIdMap::Get()->Find(id), first);  // no longer the file's
    EXPECT_NE(IdOf(1), again);                       // the file's ids were forgotten
}

TEST_F(AssetArchiveUnloadTest, AnArchiveWithoutStorageChangesNothingAndDestroyingTakesEveryObject)
{
    AssetArchive* asset = LoadArchive();
    ASSERT_NE(asset, nullptr);
    ASSERT_NE(Load(IdOf(1)), nullptr);
    ASSERT_NE(Load(IdOf(2)), nullptr);

    // Without its storage the asset cannot be unloaded. The call gives one report and leaves the
    // asset, the object, the open file and the mount as they were, even though destroying was
    // asked for.
    ArchiveFileSystem* storage = asset->DetachStorage();
    ReportCapture reports;
    UnloadAssetArchive(*asset, true);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_NE(InstanceIdMap::Get()->Find(asset->GetInstanceId()), nullptr);
    EXPECT_NE(InstanceIdMap::Get()->Find(IdOf(1)), nullptr);
    EXPECT_TRUE(store->IsFileOpen(FilePath));
    EXPECT_TRUE(ArchiveMountPoint::Get().IsMounted());
    // Attached again so that the second unload can do its work.
    asset->AttachStorage(storage);

    // Both ids are taken before the unload. Asked for afterwards, IdOf would give new ids that
    // have no object, and the check would pass whatever the unload had done.
    const int32_t ids[] = {IdOf(1), IdOf(2)};
    UnloadAssetArchive(*asset, true);
    for (const int32_t id : ids)
        EXPECT_EQ(InstanceIdMap::Get()->Find(id), nullptr) << id;
    EXPECT_FALSE(store->IsFileOpen(FilePath));
}

TEST_F(AssetArchiveUnloadTest, OnlyFoldersInsideTheMemoryFileSystemOrTheCacheTemporaryFolderAreDeleted)
{
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Test_Cache"); };
    FileCache::Get().Init();
    const std::string temp = FileCache::GetCachePath(FileCache::TempFolderName, true).c_str();
    ASSERT_FALSE(temp.empty());
    const std::string outside = folder + "/outside";
    ASSERT_TRUE(FileSystem::CreateDirectoryRecursive((outside + "/kept").c_str()));
    ASSERT_TRUE(FileSystem::CreateDirectoryRecursive((temp + "/real").c_str()));
    // The link lies inside the temporary folder but leads out of it, so a test of the path's text
    // alone would accept it.
    ASSERT_EQ(symlink(outside.c_str(), (temp + "/link").c_str()), 0);
    const std::string memory = MemoryFileSystemPrefix;
    struct Case {
        std::string path;
        bool deletable;
    };
    // Both roots are refused, and so are paths with a parent step, an empty part or a link. Below
    // the temporary folder the target must exist: "real" was created and passes, "gone" was not
    // and fails. The memory paths pass although this test creates none of them.
    const Case cases[] = {
        {memory + "CAB-x", true},        {memory + "CAB-x/inner", true}, {memory, false},
        {memory + "../x", false},        {memory + "a//b", false},       {temp + "/real", true},
        {temp + "/link", false},         {temp + "/../outside", false},  {temp, false},
        {outside, false},                {temp + "/gone", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDeletableArchivePath(c.path), c.deletable) << c.path;

    // An asset whose folder lies elsewhere is unloaded with one report and the folder stays.
    AssetArchive* asset = LoadArchive();
    ASSERT_NE(asset, nullptr);
    // The backing path now names the link. The unload must leave it alone, and the folder "kept"
    // behind it shows that no deletion went through the link.
    asset->SetBackingPath(temp + "/link", false);
    ReportCapture reports;
    UnloadAssetArchive(*asset, true);
    EXPECT_EQ(reports.CountContaining({"link", "not deleted"}), 1u);
    EXPECT_TRUE(FileSystem::IsDirectory((outside + "/kept").c_str()));

    // The cache, its slots and the variable are process-wide, so they are reset for the tests that
    // follow.
    FileCache::Get().Reset();
    GetFileCacheSlots() = FileCacheSlots{};
    unsetenv("XDG_CACHE_HOME");
}
