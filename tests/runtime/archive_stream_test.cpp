// The archive stream over the archive operations: pieces decoded into an asset, the expected
// size from the header, a cache entry with the cache flag, and the failures it answers.

#include "runtime/archive_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hash/crc32.h"
#include "core/threads/thread_identity.h"
#include "files/local_cache/file_cache.h"
#include "tests/runtime/archive_asset_test_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class ArchiveStreamTest : public ArchiveAssetTest {
protected:
    void SetUp() override
    {
        ArchiveAssetTest::SetUp();
        // The thread that runs the test is recorded as the main thread, after the base fixture has
        // set itself up and before a test body creates a stream.
        SetMainThreadIdentity(GetCurrentThreadIdentity());
    }
    // Cuts the bytes into runs of the piece size and marks the last run as final. With 250 bytes
    // and a piece of 100 the stream gets 100, 100 and then 50 with the final flag. Empty input
    // makes no call at all, so no final piece would arrive, and a piece of 0 would never advance
    // the loop.
    static void FeedInPieces(ArchiveStream& stream, const Bytes& bytes, size_t piece)
    {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            stream.Feed(bytes.data() + at, n, at + n == bytes.size());
        }
    }
};

}  // namespace

TEST_F(ArchiveStreamTest, PiecesBecomeAnAssetAfterTheFinalOneAndTheWait)
{
    const Bytes bytes = ArchiveBytes("CAB-stream");
    ArchiveStream stream("http://127.0.0.1/level.bundle", Hash128{}, 0, false);
    stream.SetPriority(1);
    stream.Start();
    // Nothing has been fed yet, so the header that holds the size has not been read and the answer
    // is still 0.
    EXPECT_EQ(stream.ExpectedSize(), 0u);
    stream.Feed(bytes.data(), 200, false);
    // The helper gets a copy without the first 200 bytes, so its own end test still marks the true
    // end of the archive. The uneven sizes, 200 and then 64, let piece borders fall anywhere in
    // the format.
    FeedInPieces(stream, Bytes(bytes.begin() + 200, bytes.end()), 64);
    stream.Wait();
    ASSERT_FALSE(stream.Failed()) << stream.ErrorText().c_str();
    const int32_t id = stream.ArchiveObjectId();
    ASSERT_NE(id, 0);
    loadedAssets.push_back(id);
    EXPECT_NE(dynamic_cast<AssetArchive*>(InstanceIdMap::Get()->Find(id)), nullptr);
    EXPECT_FALSE(stream.IsCachedToDisk());
    EXPECT_TRUE(store->IsFileOpen("archive:/CAB-stream/CAB-stream"));
}

TEST_F(ArchiveStreamTest, TheCacheFlagCommitsTheArchiveUnderTheUrlAndHash)
{
    // The folder variable and the default name are both in place before Init, and the scan is
    // waited for before the stream starts to use the cache.
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Stream_Cache"); };
    FileCache::Get().Init();
    FileCache::Get().CurrentFolder()->WaitForScan();
    Hash128 hash;
    // One byte other than zero sets this hash apart from the default one that the other tests
    // pass.
    hash.bytes[3] = 9;
    {
        ArchiveStream stream("http://127.0.0.1/cached.bundle", hash, 0, true);
        stream.Start();
        FeedInPieces(stream, ArchiveBytes("CAB-cached-stream"), 100);
        stream.Wait();
        ASSERT_FALSE(stream.Failed()) << stream.ErrorText().c_str();
        EXPECT_TRUE(stream.IsCachedToDisk());
        EXPECT_TRUE(FileCache::Get().IsCached("http://127.0.0.1/cached.bundle", hash));
        loadedAssets.push_back(stream.ArchiveObjectId());
    }
    // The archive is unloaded while the cache still exists. The slots and the variable are then
    // put back, since both are process-wide and would carry over into later tests.
    UnloadLoadedAssets();
    FileCache::Get().Reset();
    GetFileCacheSlots() = FileCacheSlots{};
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(ArchiveStreamTest, BadBytesAWrongCrcAndAnEarlyFeedFailWithAText)
{
    const Bytes bytes = ArchiveBytes("CAB-bad");
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t crc;
        bool start;
    } cases[] = {
        {"not an archive", Bytes(300, 'x'), 0, true},
        {"wrong CRC", bytes, 0x12345678, true},
        {"fed before start", bytes, 0, false},
    };
    ReportCapture reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveStream stream("http://127.0.0.1/bad.bundle", Hash128{}, c.crc, false);
        if (c.start)
            stream.Start();
        FeedInPieces(stream, c.bytes, 100);
        stream.Wait();
        EXPECT_TRUE(stream.Failed());
        EXPECT_FALSE(stream.ErrorText().empty());
        EXPECT_EQ(stream.ArchiveObjectId(), 0);
        EXPECT_FALSE(stream.IsCachedToDisk());
    }
}

TEST_F(ArchiveStreamTest, AStreamWithoutItsFinalPieceIsAbandoned)
{
    const Bytes bytes = ArchiveBytes("CAB-abandoned");
    {
        ArchiveStream stream("http://127.0.0.1/abandoned.bundle", Hash128{}, 0, false);
        stream.Start();
        // Half of the archive arrives and the final flag is never given. Wait must still return,
        // and no asset may come of it.
        stream.Feed(bytes.data(), bytes.size() / 2, false);
        stream.Wait();
        EXPECT_EQ(stream.ArchiveObjectId(), 0);
    }
    // The stream is gone by now. The flush lets work that is still queued run first, so the check
    // below looks at the settled state.
    GetBackgroundJobWorker().Flush();
    EXPECT_FALSE(store->IsFileOpen("archive:/CAB-abandoned/CAB-abandoned"));
}
