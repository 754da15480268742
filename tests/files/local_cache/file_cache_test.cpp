// The local file cache over a temporary cache root: the root's name choice, expiry of
// entries and folders, eviction, entry locks, clearing, the expiration clamp, safe entry
// names, the root checks of every create, move and delete, and the check of a cached file.

#include "files/local_cache/file_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/hash/crc32.h"
#include "tests/files/local_cache/cache_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using FileCacheTest = LocalCacheTest;
namespace fs = std::filesystem;

// Keeps the order of Entries(), so a comparison with this list checks the folder's ordering as
// well as its content.
std::vector<std::string> EntryNames(CacheFolder& folder)
{
    std::vector<std::string> names;
    for (const CacheEntry& entry : folder.Entries())
        names.push_back(fs::path(entry.path.c_str()).filename().string());
    return names;
}

}  // namespace

TEST_F(FileCacheTest, ThePreferredRootNameIsUsedWhenBothArePresent)
{
    const std::string base = home + "/" + FileCache::RootParentName;
    // The three checks follow one another in time and get different answers, so the root must be
    // looked up on the disk at each call and not remembered from the first.
    EXPECT_EQ(FileCache::GetCacheRoot(), CoreString(Root().c_str()));  // neither: preferred, not created
    EXPECT_FALSE(fs::exists(Root()));
    fs::create_directories(base + "/" + FileCache::AlternativeCacheName);
    EXPECT_EQ(FileCache::GetCacheRoot(), CoreString((base + "/" + FileCache::AlternativeCacheName).c_str()));
    // The alternative folder is still there, so this step tests precedence and not just existence.
    fs::create_directories(Root());
    EXPECT_EQ(FileCache::GetCacheRoot(), CoreString(Root().c_str()));
}

TEST_F(FileCacheTest, AnExpiredEntryIsDeletedDuringTheScanAndNotCounted)
{
    // Read once so that the ages below are measured from the same moment.
    const int64_t now = CacheNow();
    MakeEntry("fresh", 100, now - 10);
    // Time 0 makes MakeEntry write no information file. The entry therefore has no recorded use,
    // yet the scan must keep it.
    MakeEntry("timeless", 30, 0);
    // Its last use lies 100 further back than the largest delay a folder accepts, so it is expired
    // under whatever delay the folder has.
    const std::string expired = MakeEntry("expired", 1000, now - CacheFolder::MaximumExpirationDelay - 100);
    CacheFolder& folder = StartCache();
    EXPECT_FALSE(fs::exists(expired));
    // The entry without a recorded time comes first, ahead of the dated one: the list runs from
    // oldest to newest.
    EXPECT_EQ(EntryNames(folder), (std::vector<std::string>{"timeless", "fresh"}));
    // Compared with measured folder sizes and not with 100 + 30, because "fresh" also holds its
    // information file and that counts as used space.
    EXPECT_EQ(folder.UsedBytes(), DirectorySize(FolderPath() + "/fresh") + DirectorySize(FolderPath() + "/timeless"));
}

TEST_F(FileCacheTest, AnExpiredFolderIsDeletedAtTheNextStartUnlessItIsCurrent)
{
    fs::create_directories(Root() + "/Old_Folder");
    // An expiration 10 in the past. The current folder gets the same one below, so being current
    // is the only thing that can save it.
    ASSERT_TRUE(WriteFolderInfo(Root() + "/Old_Folder", CacheNow() - 10, 0));
    fs::create_directories(FolderPath());
    ASSERT_TRUE(WriteFolderInfo(FolderPath(), CacheNow() - 10, 0));
    fs::create_directories(Root() + "/Live_Folder");
    // The control case: neither current nor expired, so it must survive on its expiration alone.
    ASSERT_TRUE(WriteFolderInfo(Root() + "/Live_Folder", CacheNow() + 1000, 0));
    StartCache();
    // StartCache waits only for the current folder's scan, so expired sibling folders must be gone
    // by the time that wait ends.
    EXPECT_FALSE(fs::exists(Root() + "/Old_Folder"));
    EXPECT_TRUE(fs::exists(FolderPath()));
    EXPECT_TRUE(fs::exists(Root() + "/Live_Folder"));
    int64_t expiration = 0;
    ASSERT_TRUE(ReadFolderInfo(FolderPath(), &expiration, nullptr));
    EXPECT_GT(expiration, CacheNow());  // selecting it refreshed its information
}

TEST_F(FileCacheTest, ASecondLockKeepsTheFirstLockFileAndOneUnlockReleasesIt)
{
    const std::string entry = MakeEntry("locked", 10, CacheNow());
    CacheFolder& folder = StartCache();
    const std::string lockPath = entry + "/" + CacheFolder::LockFileName;
    folder.LockEntry(entry);
    ASSERT_TRUE(fs::exists(lockPath));
    // The inode number identifies the file itself. Comparing it before and after the second lock
    // tells a kept lock file from one that was deleted and made again under the same name.
    struct stat first {};
    ASSERT_EQ(stat(lockPath.c_str(), &first), 0);
    // A separate entry for the same path, which holds no lock itself. DeleteGuard answers true
    // here as long as the folder holds the lock.
    FileEntry probe(lockPath.c_str());
    EXPECT_TRUE(probe.DeleteGuard());
    folder.LockEntry(entry);
    struct stat second {};
    ASSERT_EQ(stat(lockPath.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_TRUE(probe.DeleteGuard());

    // Locks are not counted: after two LockEntry calls a single UnlockEntry ends the use and
    // removes the lock file.
    folder.UnlockEntry(entry);
    EXPECT_FALSE(folder.IsEntryInUse(entry));
    EXPECT_FALSE(fs::exists(lockPath));
    folder.UnlockEntry(entry);  // no record: nothing
}

TEST_F(FileCacheTest, MakeRoomDeletesOldestFirstAndNeverAnEntryInUseOrGuarded)
{
    // Five entries of equal size, 100 apart in age, so the order of deletion follows from the
    // times alone. The letter prefixes give the same order by name.
    const int64_t now = CacheNow();
    const std::string oldest = MakeEntry("a_oldest", 100, now - 500);
    const std::string inUse = MakeEntry("b_in_use", 100, now - 400);
    const std::string guarded = MakeEntry("c_guarded", 100, now - 300);
    const std::string newer = MakeEntry("d_newer", 100, now - 200);
    const std::string newest = MakeEntry("e_newest", 100, now - 100);
    CacheFolder& folder = StartCache();
    folder.LockEntry(inUse);
    // Another holder's lock on the guarded entry's lock file.
    CacheFolder other;
    // This second CacheFolder keeps its own lock records, so the folder under test can learn of
    // the lock only from the lock file on the disk. That covers a different path from the entry it
    // locked itself.
    other.LockEntry(guarded);

    const int64_t used = folder.UsedBytes();
    // With the limit set to exactly what is used there is no free room, so every byte asked for
    // below has to come from deletions.
    folder.SetMaximumSize(used);
    // Measured now because the folder of this entry is deleted by the next call.
    const int64_t entrySize = DirectorySize(newer);
    // Two entries' worth: the oldest and then the newer one go, the locked ones stay.
    EXPECT_TRUE(folder.MakeRoomWithinLimit(uint32_t(2 * entrySize)));
    // The walk goes oldest (deleted, one entry's worth), in use (skipped), guarded (skipped),
    // newer (deleted, two entries' worth) and stops there, so the newest is never reached.
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_FALSE(fs::exists(newer));
    EXPECT_TRUE(fs::exists(inUse));
    EXPECT_TRUE(fs::exists(guarded));
    EXPECT_TRUE(fs::exists(newest));
    // More than what is left to delete: false after walking every entry.
    EXPECT_FALSE(folder.MakeRoom(uint32_t(used * 10)));
    EXPECT_TRUE(fs::exists(inUse));
    EXPECT_TRUE(fs::exists(guarded));
    // A request that can't be met still deletes what it can: the result is false, but the newest
    // entry is gone.
    EXPECT_FALSE(fs::exists(newest));
    other.UnlockEntry(guarded);
    folder.UnlockEntry(inUse);
}

TEST_F(FileCacheTest, ClearingTheEmptyNameDeletesTheWholeRoot)
{
    MakeEntry("one", 10, CacheNow());
    StartCache();
    EXPECT_TRUE(FileCache::Get().ClearFolder(""));
    // The root directory itself goes, together with the current folder and its entry, and not only
    // what the root contains.
    EXPECT_FALSE(fs::exists(Root()));
}

// A cache folder or an entry that is itself a link, or a link inside an entry, is removed as
// the link it is: clearing and expiry never delete what it leads to outside the root.
TEST_F(FileCacheTest, ClearingAndExpiryNeverFollowALinkOutOfTheRoot)
{
    // It lies beside the cache root but still under the temporary home, so TearDown removes it
    // along with everything else.
    const std::string outside = home + "/outside";
    fs::create_directories(outside + "/entry");
    std::ofstream(outside + "/entry/data.bin") << "keep";
    std::ofstream(outside + "/keep.txt") << "keep";
    fs::create_directories(Root());
    // Made before the cache starts, so the start already meets a linked folder among the root's
    // folders.
    fs::create_directory_symlink(outside, Root() + "/Linked_Folder");
    StartCache();

    struct Case {
        const char* label;
        std::string path;
        bool deleted;
    };
    // Made after the scan has finished, so nothing but the DeleteBelowRoot calls below can remove
    // these entries.
    fs::create_directories(FolderPath() + "/entry");
    fs::create_directory_symlink(outside, FolderPath() + "/entry/inner");
    fs::create_directory_symlink(outside + "/entry", FolderPath() + "/linked_entry");
    // The first path begins with the root's text but passes through a link and ends up in the
    // outside folder, so a comparison of prefixes alone would let it through. In the other two the
    // link is the target or lies inside it, and removing the link itself is enough.
    const Case cases[] = {
        {"through a linked folder", Root() + "/Linked_Folder/entry", false},
        {"an entry holding a link", FolderPath() + "/entry", true},
        {"an entry that is a link", FolderPath() + "/linked_entry", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FileCache::DeleteBelowRoot(c.path), c.deleted);
        // symlink_status looks at the link and not at its target. A plain exists would follow the
        // link and so could not tell a removed link from one that leads nowhere.
        EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), !c.deleted);
        EXPECT_TRUE(fs::exists(outside + "/entry/data.bin"));
    }
    // Here the folder to clear is itself the link: the link goes and its target stays.
    EXPECT_TRUE(FileCache::Get().ClearFolder("Linked_Folder"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root() + "/Linked_Folder")));
    EXPECT_TRUE(FileCache::Get().ClearFolder(""));
    EXPECT_FALSE(fs::exists(Root()));
    // Checked again at the end, since clearing the whole root is the widest deletion of all.
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    EXPECT_TRUE(fs::exists(outside + "/entry/data.bin"));
}

TEST_F(FileCacheTest, AnExpirationDelayAboveTheLimitIsReportedAndClamped)
{
    fs::create_directories(FolderPath());
    CacheFolder& folder = StartCache();
    // Started after StartCache, so that only reports made by the setter are counted.
    ReportCapture reports;
    // 13000000 is 40000 above the limit of 12960000. The value is cut to the limit and not
    // refused, so the folder ends with the limit as its delay.
    folder.SetExpirationDelay(13000000);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(folder.ExpirationDelay(), 12960000);
    int64_t expiration = 0;
    // Read back from the disk: the setter must write the new expiration at once and not wait for a
    // later save.
    ASSERT_TRUE(ReadFolderInfo(FolderPath(), &expiration, nullptr));
    // CacheNow is read again after the setter has run, so the clock may have moved on a little;
    // the tolerance of 5 absorbs that.
    EXPECT_NEAR(double(expiration), double(CacheNow() + 12960000), 5.0);
}

TEST_F(FileCacheTest, EntryNamesFromAddressesStayInsideTheCurrentFolder)
{
    CacheFolder& folder = StartCache();
    Hash128 hash{};
    hash.bytes[0] = 0xab;
    // The address with a null byte is given its length, 15, because a string made from the bare
    // literal would end at the null after 13 characters and the case would test nothing.
    const std::string addresses[] = {
        "http://host/..", "http://host/a\\..\\..\\b", "http://host/c:d", std::string("http://host/x\0y", 15),
        "http://host/tab\there", "http://host/", "http://host/.", "http://host/file.bin?query/../..",
    };
    const std::string folderPrefix = FolderPath() + "/";
    for (const std::string& address : addresses) {
        // Each address is tried with two hashes, since the hash takes part in the name and both
        // forms have to stay inside the folder.
        for (const Hash128& withHash : {Hash128{}, hash}) {
            const CoreString name = CacheFolder::EntryName(address, withHash);
            const CoreString path = folder.EntryPath(name, false);
            SCOPED_TRACE(address + " -> " + name.c_str());
            EXPECT_EQ(std::string(path.c_str()).rfind(folderPrefix, 0), 0u);
            EXPECT_TRUE(FileCache::IsInsideRoot(path));
            EXPECT_EQ(name.find('/'), CoreString::npos);
            EXPECT_NE(name, "..");
            // Normalising resolves any ".." in the text of the path. The parent must still be the
            // current folder, which a prefix comparison alone would not show for a path such as
            // folder/../x.
            EXPECT_EQ(fs::path(path.c_str()).lexically_normal().parent_path().string() + "/", folderPrefix);
        }
    }
    // The last part of this address is exactly "..", which as a name would mean the parent folder,
    // so it is replaced as a whole.
    EXPECT_EQ(CacheFolder::EntryName("http://host/..", Hash128{}), "_");
    // Each backslash becomes an underscore while the dots remain: inside a longer name they no
    // longer stand for a parent folder.
    EXPECT_EQ(CacheFolder::EntryName("http://host/a\\..\\..\\b", Hash128{}), "a_.._.._b");
}

TEST_F(FileCacheTest, PathsOutsideTheRootAreRefusedAndMovesNeverOverwrite)
{
    StartCache();
    const std::string outside = home + "/outside";
    fs::create_directories(outside);
    ReportCapture reports;
    EXPECT_FALSE(FileCache::DeleteBelowRoot(outside));
    // Starts with the root's text, but the root lies two levels below home, so the two ".." lead
    // back to home and the path names the same outside folder as the line before.
    EXPECT_FALSE(FileCache::DeleteBelowRoot(Root() + "/../../outside"));
    // The root is not below itself, so this call refuses it; removing the whole root goes through
    // ClearFolder.
    EXPECT_FALSE(FileCache::DeleteBelowRoot(Root()));
    EXPECT_TRUE(fs::exists(outside));
    // One report for each of the three refusals.
    EXPECT_EQ(reports.Count(), 3u);

    fs::create_directories(Root() + "/from");
    fs::create_directories(Root() + "/to");
    // The target exists and is empty. A plain POSIX rename would silently replace an empty
    // directory, so the refusal needs a check of its own.
    EXPECT_FALSE(MovePath(Root() + "/from", Root() + "/to"));
    // The source is inside the root and the target is not: both ends of a move have to be inside.
    EXPECT_FALSE(MovePath(Root() + "/from", outside + "/moved"));
    EXPECT_TRUE(fs::exists(Root() + "/from"));
    EXPECT_TRUE(MovePath(Root() + "/from", Root() + "/moved"));
    EXPECT_TRUE(fs::exists(Root() + "/moved"));
}

TEST_F(FileCacheTest, TemporaryFoldersAreUniqueUnderTheRootAndNeedOne)
{
    StartCache();
    const CoreString first = FileCache::Get().NewTempFolder();
    const CoreString second = FileCache::Get().NewTempFolder();
    EXPECT_NE(first, second);
    EXPECT_TRUE(FileCache::IsInsideRoot(first));
    EXPECT_TRUE(fs::is_directory(first.c_str()));

    // The root comes from these environment variables. With both gone there is none, and a
    // temporary folder can't be placed anywhere.
    FileCache::Get().Reset();
    unsetenv("XDG_CACHE_HOME");
    const char* previousHome = std::getenv("HOME");
    // Copied before unsetenv, because the pointer from getenv may no longer be valid once the
    // environment changes.
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    unsetenv("HOME");
    {
        ReportCapture reports;
        // Failure shows as an empty path plus one report, so callers have to test the path before
        // they use it.
        EXPECT_TRUE(FileCache::Get().NewTempFolder().empty());
        EXPECT_EQ(reports.Count(), 1u);
    }
    if (previousHome != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    // Put back before TearDown, so that its Reset works with the fixture's root again.
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
}

TEST_F(FileCacheTest, ACachedFileChecksOnlyWhenListedWithItsSizeAndCrc)
{
    const char* address = "http://example.invalid/levels.pack?v=3";
    const Hash128 hash = Hash128::FromHexString("00112233445566778899aabbccddeeff", 32);
    // The folder name is derived from address and hash in the same way the check has to derive it,
    // so a different hash leads to a folder that doesn't exist.
    const std::string entry = MakeEntry(CacheFolder::EntryName(address, hash).c_str(), 100, CacheNow());
    // Present in the entry folder but not in its information.
    std::ofstream(entry + "/unlisted.bin", std::ios::binary) << std::string(100, 'd');
    // A real folder without the entry, so the "Other" row fails because the entry is missing and
    // not because the folder is.
    fs::create_directories(Root() + "/Other");
    StartCache();
    const std::string bytes(100, 'd');
    // Computed over the same 100 bytes that MakeEntry writes into data.bin.
    const uint32_t crc = Crc32::Finish(Crc32::Update(Crc32::Start, bytes.data(), bytes.size()));
    const Hash128 otherHash = Hash128::FromHexString("ffeeddccbbaa99887766554433221100", 32);

    // One row per reason. A crc of 0 leaves the checksum out, so the first row passes without one,
    // while crc ^ 1u differs in a single bit and must fail. The unlisted file has the right size
    // and content but is not in the entry's information. The last rows give file names that are
    // empty, mean a folder or contain a path, none of which may pass.
    const struct {
        const char* folder;
        const char* file;
        const Hash128* hash;
        uint32_t size;
        uint32_t crc;
        bool whole;
    } cases[] = {
        {"", "data.bin", &hash, 100, 0, true},
        {"", "data.bin", &hash, 100, crc, true},
        {FolderName, "data.bin", &hash, 100, crc, true},
        {"", "data.bin", &hash, 100, crc ^ 1u, false},
        {"", "data.bin", &hash, 99, 0, false},
        {"", "data.bin", &otherHash, 100, 0, false},
        {"", "unlisted.bin", &hash, 100, 0, false},
        {"", "missing.bin", &hash, 100, 0, false},
        {"Other", "data.bin", &hash, 100, 0, false},
        {"..", "data.bin", &hash, 100, 0, false},
        {"", "", &hash, 100, 0, false},
        {"", ".", &hash, 100, 0, false},
        {"", "../data.bin", &hash, 100, 0, false},
        {"", "sub/data.bin", &hash, 100, 0, false},
    };
    for (const auto& row : cases) {
        // The row's index, taken from its address, is printed on a failure because the rows have
        // no labels.
        EXPECT_EQ(FileCache::Get().CheckEntry(row.folder, address, row.file, *row.hash, row.size, row.crc), row.whole)
            << "row " << (&row - cases);
    }
}
