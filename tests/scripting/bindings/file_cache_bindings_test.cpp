// The local cache's calls on the fake runtime, over a cache in a temporary folder: the state
// rule (a partly ready cache that is switched off counts as not set up), clearing and listing
// refused with an error before the cache is set up, a size limit above the largest refused
// with the old one kept, the free space of a folder over its limit, a folder record whose
// layout differs from the engine's refused, and a cached file checked through the scripts' texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "core/hash/crc32.h"
#include "files/file_system.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/file_cache.h"
#include "scripting/bindings/file_cache_state.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

TEST(FileCacheStateTest, ASwitchedOffCacheCountsOnlyWhenReady)
{
    using namespace FileCacheState;
    // Switching off changes only one state: PartlyReady becomes NotSetUp. Ready stays Ready even
    // when the cache is disabled.
    const struct {
        int32_t state;
        bool enabled;
        int32_t effective;
    } cases[] = {
        {NotSetUp, true, NotSetUp},   {PartlyReady, true, PartlyReady}, {Ready, true, Ready},
        {NotSetUp, false, NotSetUp},  {PartlyReady, false, NotSetUp},   {Ready, false, Ready},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Effective(c.state, c.enabled), c.effective) << c.state << " " << c.enabled;
}

// The file cache, its slots, the file system and the environment are shared by the whole process,
// so SetUp records what it changes and TearDown puts it back. The cache itself is not started
// here, because one test needs it not set up; the others call StartCache.
class FileCacheBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string pattern = "/tmp/file_cache_bindings_XXXXXX";
        // mkdtemp replaces the X characters in the string it is given, so home is copied from
        // pattern only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        if (const char* previous = std::getenv("XDG_CACHE_HOME"))
            previousHome = previous;
        // Kept apart from the text so that TearDown can tell a variable that was set from one that
        // was absent.
        hadPreviousHome = std::getenv("XDG_CACHE_HOME") != nullptr;
        setenv("XDG_CACHE_HOME", home.c_str(), 1);
        // Only a file system made here is destroyed again in TearDown.
        madeFileSystem = !FileSystem::IsCreated();
        if (madeFileSystem)
            FileSystem::Create();
        // The folder name is fixed here because the tests use it themselves in cache paths and in
        // script arguments.
        GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Studio_Game"); };
        formerEnabled = FileCache::Get().IsEnabled();
    }
    void TearDown() override
    {
        // The tests can switch the cache through the script call, and the flag belongs to the
        // shared cache object, so the former value is restored.
        FileCache::Get().SetEnabled(formerEnabled);
        FileCache::Get().Reset();
        GetFileCacheSlots() = FileCacheSlots{};
        if (madeFileSystem)
            FileSystem::Destroy();
        if (hadPreviousHome)
            setenv("XDG_CACHE_HOME", previousHome.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        // The folder goes last, after the cache and the file system that worked in it were shut
        // down.
        std::filesystem::remove_all(home);
        BindingTest::TearDown();
    }
    CacheFolder& StartCache()
    {
        FileCache::Get().Init();
        CacheFolder* folder = FileCache::Get().CurrentFolder();
        // An ASSERT cannot be used in a function that returns a value, so this check only records
        // the failure.
        EXPECT_NE(folder, nullptr);
        // The scan must be over before a test registers entries or reads sizes, or the numbers
        // could change underneath it.
        folder->WaitForScan();
        return *folder;
    }

    std::string home;
    std::string previousHome;
    bool hadPreviousHome = false;
    bool madeFileSystem = false;
    bool formerEnabled = false;
};

TEST_F(FileCacheBindingsTest, ACacheNotSetUpRefusesClearingListingAndSwitchingWithAnError)
{
    // An earlier test in the same process may have left the shared cache set up, so the state is
    // forced here.
    FileCache::Get().Reset();
    ASSERT_EQ(FileCache::Get().CurrentFolder(), nullptr);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Caching::ClearCache") & 0xFF, 0);
    EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.Caching::GetCacheFolders"), nullptr);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Caching::SetEnabled", 1) & 0xFF, 0);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Caching::CleanCacheFolder", Text("Studio_Game")) & 0xFF, 0);
    // One report for each of the four refused calls above. The free space is asked for after this
    // count, and its answer is simply 0.
    EXPECT_EQ(reports.CountContaining({"file cache is not ready"}), 4u);
    EXPECT_EQ(Call<int64_t>("Engine.Core.Caching::GetSpaceFree"), 0);
    EXPECT_EQ(Raised(), "");
}

TEST_F(FileCacheBindingsTest, ALimitAboveTheLargestIsRefusedAndTheFreeSpaceNeverReadsNegative)
{
    CacheFolder& folder = StartCache();
    reports.Clear();
    Call<void>("Engine.Core.Caching::SetMaximumBytes", int64_t(1000));
    EXPECT_EQ(Call<int64_t>("Engine.Core.Caching::GetMaximumBytes"), 1000);
    // The largest 64-bit value lies above the allowed limit, so the call must leave the 1000 in
    // place and name it in its report.
    Call<void>("Engine.Core.Caching::SetMaximumBytes", std::numeric_limits<int64_t>::max());
    EXPECT_EQ(reports.CountContaining({"above the largest allowed", "stays 1000"}), 1u);
    EXPECT_EQ(Call<int64_t>("Engine.Core.Caching::GetMaximumBytes"), 1000);

    // An entry of 5000 bytes against a limit of 1000.
    folder.RegisterEntry(FileCache::GetCachePath("Studio_Game/big", true).c_str(), 5000);
    EXPECT_EQ(Call<int64_t>("Engine.Core.Caching::GetSpaceOccupied"), 5000);
    // The plain difference would be 1000 - 5000 = -4000, and the answer stops at 0.
    EXPECT_EQ(Call<int64_t>("Engine.Core.Caching::GetSpaceFree"), 0);
    Call<void>("Engine.Core.Caching::SetMaximumBytes", int64_t(8000));
    // With the higher limit the same entry leaves 8000 - 5000 = 3000 bytes.
    EXPECT_EQ(Call<int64_t>("Engine.Core.Caching::GetSpaceFree"), 3000);
    EXPECT_EQ(Raised(), "");
}

TEST_F(FileCacheBindingsTest, AReadyCacheClearsAndAFolderRecordOfAnotherLayoutIsRefused)
{
    StartCache();
    reports.Clear();
    // These two calls were refused with an error while the cache was not set up; now both succeed
    // and report nothing.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Caching::ClearCache") & 0xFF, 1);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Caching::SetEnabled", 1) & 0xFF, 1);
    EXPECT_TRUE(FileCache::Get().IsEnabled());
    EXPECT_EQ(reports.Count(), 0u);
    // The fake lays every field out in 8 bytes, so its record is not the engine's.
    ScriptClassPtr record =
        EngineClass("CacheFolderInfo", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 16});
    fake.AddField(record, "path", ScriptFakeRuntime::TypeOf(fake.CoreClass("String")));
    fake.AddField(record, "expirationDelay", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
    fake.AddField(record, "ready", ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")));
    // The returned array is not looked at, since the layout mismatch ends the call with an
    // exception.
    Call<ScriptArrayPtr>("Engine.Core.Caching::GetCacheFolders");
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    EXPECT_GE(reports.CountContaining({"does not match the engine's cache folder record"}), 1u);
}

}  // namespace

TEST_F(FileCacheBindingsTest, ACachedFileChecksThroughTheScriptsTexts)
{
    StartCache();
    // The 32 hex digits give the 16 bytes of the hash.
    const Hash128 hash = Hash128::FromHexString("0f0e0d0c0b0a09080706050403020100", 32);
    // A name past ASCII reaches the cache as its UTF-8 bytes.
    const char* address = "http://example.invalid/niveau-\xC3\xA9t\xC3\xA9.pack";
    // The path is built from the same address and hash that are later passed to CheckCachedFile,
    // so both must lead to the same entry folder.
    const CoreString entry = FileCache::GetCachePath(
        (std::string("Studio_Game/") + CacheFolder::EntryName(address, hash).c_str()).c_str(), true);
    ASSERT_FALSE(entry.empty());
    // The stream is a temporary and closes at the end of this statement, so the four bytes are on
    // disk before the entry info is written.
    std::ofstream(std::string(entry.c_str()) + "/data.bin", std::ios::binary) << "abcd";
    CacheNameList names;
    names.emplace_back("data.bin");
    ASSERT_NE(WriteEntryInfoNow(entry, names), 0u);
    // The checksum covers the same four bytes as the file, so the first row compares real
    // contents.
    const uint32_t crc = Crc32::Finish(Crc32::Update(Crc32::Start, "abcd", 4));

    // A checksum of 0 means the contents are not compared: the second row passes with it, while
    // the inverted checksum fails. The size must match even then, so 5 against 4 bytes fails. A
    // file name that climbs out of the entry folder is refused.
    const struct {
        const char* folder;
        const char* file;
        uint32_t size;
        uint32_t crc;
        int32_t whole;
    } cases[] = {
        {"", "data.bin", 4, crc, 1},
        {"Studio_Game", "data.bin", 4, 0, 1},
        {"", "data.bin", 5, 0, 0},
        {"", "data.bin", 4, ~crc, 0},
        {"", "../data.bin", 4, 0, 0},
    };
    // The row is taken by reference so that its distance from the start of the table gives the row
    // number for the message.
    for (const auto& row : cases) {
        EXPECT_EQ(Call<int32_t>("Engine.Core.Caching::CheckCachedFile", Text(row.folder), Text(address),
                                Text(row.file), &hash, row.size, row.crc) &
                      0xFF,
                  row.whole)
            << "row " << (&row - cases);
    }
    // Size 4 and checksum 0 are both accepted in the table, so the null hash is what turns this
    // answer into 0, and it raises no exception.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Caching::CheckCachedFile", Text(""), Text(address), Text("data.bin"),
                            static_cast<const Hash128*>(nullptr), 4u, 0u) &
                  0xFF,
              0);
    EXPECT_EQ(Raised(), "");
}
