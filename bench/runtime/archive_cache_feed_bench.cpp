// A 100 MB archive of non-streamed LZ4 blocks fed in 16 KB pieces through
// ArchiveStreamOperation::Feed and Finalize into a cache entry (copied verbatim, so the cost is
// the operation's own), beside write(2) of the same bytes in 16 KB pieces into a file in the
// same folder. Target: at most 1.5x the baseline's time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/archive/archive_format.h"
#include "files/archive/archive_writer.h"
#include "files/codecs/codec_interfaces.h"
#include "files/file_system.h"
#include "files/local_cache/file_cache.h"
#include "runtime/archive_operation.h"

namespace {

// Measures ArchiveStreamOperation against plain writes, both reading one archive that GetFixture
// builds and holds in memory on its first call. Each benchmark calls GetFixture before its timed
// loop, so starting the cache and packing the data are not timed, and either benchmark can run
// alone. Both count the size of the packed archive as the bytes processed, so their rates compare
// directly.
constexpr uint64_t ArchiveBytes = 100ull << 20;
constexpr uint32_t BlockSize = 128 * 1024;
constexpr size_t PieceSize = 16 * 1024;

struct Fixture {
    std::string folder;
    std::vector<uint8_t> archive;
};

Fixture& GetFixture()
{
    static Fixture fixture = [] {
        Fixture made;
        const char* temporary = std::getenv("TMPDIR");
        // Only an absolute TMPDIR is taken; an unset, empty or relative one falls back to /tmp.
        // The process id keeps two simultaneous runs out of each other's folder.
        made.folder = std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") +
                      "/archive_cache_feed_bench_" + std::to_string(getpid());
        std::filesystem::create_directories(made.folder);
        // Set before the file system and the cache start, so that the cache goes under the bench
        // folder.
        setenv("XDG_CACHE_HOME", made.folder.c_str(), 1);
        FileSystem::Create();
        GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Bench_Feed"); };
        FileCache::Get().Init();
        FileCache::Get().CurrentFolder()->WaitForScan();

        std::vector<uint8_t> block(BlockSize);
        uint32_t seed = 7;
        for (size_t index = 0; index < block.size(); ++index) {
            if (index % 16 == 0)
                seed = seed * 1664525u + 1013904223u;
            // Each run of 16 bytes starts at the seed's top four bits (0 to 15) and climbs by 3: a
            // start of 5 gives 5, 8, 11 and so on up to 50. With only 16 possible runs, LZ4 finds
            // plenty of matches.
            block[index] = uint8_t((seed >> 28) + (index % 16) * 3);
        }
        const std::string path = made.folder + "/source.archive";
        ArchiveWriter writer;
        writer.Begin(path.c_str(), false);
        writer.SetBlockMode(CodecLz4, 1, BlockSize);
        // ArchiveBytes must stay a multiple of BlockSize: 800 writes of 128 KB make exactly the
        // size given to AddNode.
        for (uint64_t written = 0; written < ArchiveBytes; written += BlockSize)
            writer.Write(block.data(), block.size());
        writer.AddNode("CAB-bench", NodeFlagSerializedFile, 0, ArchiveBytes);
        uint32_t crc = 0;
        writer.Finish(crc);
        std::ifstream file(path, std::ios::binary);
        made.archive.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        std::atexit([] {
            FileCache::Get().Reset();
            std::filesystem::remove_all(GetFixture().folder);
        });
        return made;
    }();
    return fixture;
}

void BM_ArchiveStreamOperation_FeedIntoCache(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state) {
        ArchiveStreamOperation* operation =
            ArchiveStreamOperation::Create("http://bench/feed.bundle", "feed.bundle", false, false);
        // The last piece is cut to what is left: 40000 bytes would go in as 16384, 16384 and 7232.
        for (size_t at = 0; at < fixture.archive.size(); at += PieceSize)
            operation->Feed(fixture.archive.data() + at, std::min(PieceSize, fixture.archive.size() - at));
        benchmark::DoNotOptimize(operation->Finalize());
        operation->Release();
        operation->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.archive.size()));
}
BENCHMARK(BM_ArchiveStreamOperation_FeedIntoCache)->Unit(benchmark::kMillisecond);

void BM_Baseline_WriteInPieces(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    const std::string path = fixture.folder + "/baseline.bin";
    for (auto _ : state) {
        // O_TRUNC makes each pass grow the file from empty. Nothing syncs it, so the time is that
        // of the write calls, not of the data reaching the disk.
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t at = 0; at < fixture.archive.size(); at += PieceSize)
            benchmark::DoNotOptimize(write(file, fixture.archive.data() + at, std::min(PieceSize, fixture.archive.size() - at)));
        close(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.archive.size()));
    std::remove(path.c_str());
}
BENCHMARK(BM_Baseline_WriteInPieces)->Unit(benchmark::kMillisecond);

}  // namespace
