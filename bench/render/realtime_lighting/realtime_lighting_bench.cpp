// Realtime lighting data: the input image steps (two dilation passes and one 2 x 2 reduction
// of a 512 x 512 RGBA8 image) against memcpy of the same bytes touched as often; reading many
// small typed files through FileReader against fread of the same files; and the content hash plus difference of a reconciliation frame (5,000 keys
// added, 5,000 removed) against std::sort plus std::set_difference of the same keys.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "files/file_handle.h"
#include "files/file_system.h"
#include "render/lighting/realtime/gi_data_file_readers.h"
#include "render/lighting/realtime/gi_file_reader.h"
#include "render/lighting/realtime/gi_input_image_steps.h"
#include "render/lighting/realtime/sorted_hash_vector.h"

namespace {

constexpr int32_t FileCount = 10000;
constexpr int32_t InputSize = 512;

// 10^4 probe-set record files of 8 + 128 + 5 x (8 + 32) bytes in a temporary folder.
struct DataFiles {
    DataFiles()
    {
        EnsureMainThreadMemory();
        FileSystem::Create();
        char pattern[] = "/tmp/realtime_lighting_bench_XXXXXX";
        folder = mkdtemp(pattern);
        std::vector<uint8_t> bytes;
        auto put32 = [&](uint32_t value) {
            for (int32_t i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(value >> (8 * i)));
        };
        put32(GIRecordMagic);
        put32(uint32_t(GIRecordType::ProbeSetRecord));
        bytes.resize(bytes.size() + 128, 0);
        for (uint16_t sub = 0; sub < 5; ++sub) {
            put32(sub);
            put32(32);
            bytes.resize(bytes.size() + 32, uint8_t(sub));
        }
        for (int32_t i = 0; i < FileCount; ++i) {
            paths.push_back(folder + "/" + std::to_string(i) + ".gps");
            FILE* file = std::fopen(paths.back().c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        size = bytes.size();
    }
    ~DataFiles() { FileSystem::DeleteRecursive(folder.c_str()); }
    std::string folder;
    std::vector<std::string> paths;
    size_t size = 0;
};

DataFiles& Files()
{
    static DataFiles files;
    return files;
}

void BM_TypedFilesThroughFileReader(benchmark::State& state)
{
    DataFiles& files = Files();
    for (auto _ : state) {
        int32_t read = 0;
        for (const std::string& path : files.paths) {
            FileHandle handle;
            if (!handle.OpenPath(path.c_str(), FileOpenMode::Read, 3))
                continue;
            FileReader reader(handle);
            GIProbeSetRecord* record = ReadGIProbeSetRecord(reader);
            read += record != nullptr ? 1 : 0;
            GIDestroyRecord(GIRecordType::ProbeSetRecord, record);
            handle.Close();
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_TypedFilesThroughFileReader)->Unit(benchmark::kMillisecond);

// Baseline: fopen, fread of the whole file into a buffer, fclose.
void BM_TypedFilesThroughFread(benchmark::State& state)
{
    DataFiles& files = Files();
    std::vector<uint8_t> buffer(files.size);
    for (auto _ : state) {
        size_t read = 0;
        for (const std::string& path : files.paths) {
            FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr)
                continue;
            read += std::fread(buffer.data(), 1, buffer.size(), file);
            std::fclose(file);
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
}
BENCHMARK(BM_TypedFilesThroughFread)->Unit(benchmark::kMillisecond);

// The keys of one reconciliation frame: 5,000 held and going, 5,000 wanted and new, 5,000 kept.
struct FrameKeys {
    FrameKeys()
    {
        EnsureMainThreadMemory();
        std::mt19937_64 random(88);
        auto next = [&] {
            Hash128 key;
            const uint64_t a = random(), b = random();
            std::memcpy(key.bytes, &a, 8);
            std::memcpy(key.bytes + 8, &b, 8);
            return key;
        };
        for (int32_t i = 0; i < 5000; ++i) {
            const Hash128 kept = next();
            current.push_back(kept);
            wanted.push_back(kept);
            current.push_back(next());
            wanted.push_back(next());
        }
    }
    std::vector<Hash128> current;
    std::vector<Hash128> wanted;
};

void BM_ReconciliationDifference(benchmark::State& state)
{
    static FrameKeys keys;
    for (auto _ : state) {
        SortedHashVector<HashKeyPair> current(MemoryLabel::LabelTempThread);
        SortedHashVector<Hash128> wanted(MemoryLabel::LabelTempThread);
        for (const Hash128& key : keys.current)
            current.Append({key, key});
        for (const Hash128& key : keys.wanted)
            wanted.Append(key);
        SortedHashDifference<HashKeyPair> difference;
        benchmark::DoNotOptimize(current.Difference(wanted, difference));
    }
}
BENCHMARK(BM_ReconciliationDifference)->Unit(benchmark::kMicrosecond);

// Baseline: copies of the same keys, std::sort of both and std::set_difference both ways.
void BM_ReconciliationSortAndSetDifference(benchmark::State& state)
{
    static FrameKeys keys;
    for (auto _ : state) {
        std::vector<Hash128> current = keys.current;
        std::vector<Hash128> wanted = keys.wanted;
        std::sort(current.begin(), current.end());
        std::sort(wanted.begin(), wanted.end());
        std::vector<Hash128> added, removed;
        std::set_difference(wanted.begin(), wanted.end(), current.begin(), current.end(), std::back_inserter(added));
        std::set_difference(current.begin(), current.end(), wanted.begin(), wanted.end(), std::back_inserter(removed));
        benchmark::DoNotOptimize(added.size() + removed.size());
    }
}
BENCHMARK(BM_ReconciliationSortAndSetDifference)->Unit(benchmark::kMicrosecond);

// Half the texels covered in stripes, so that dilation has gaps to fill.
std::vector<uint8_t> StripedInput()
{
    std::vector<uint8_t> image(size_t(InputSize) * InputSize * 4, 0);
    for (int32_t y = 0; y < InputSize; ++y)
        for (int32_t x = 0; x < InputSize; ++x)
            if ((x / 4) % 2 == 0)
                for (int32_t c = 0; c < 4; ++c)
                    image[(size_t(y) * InputSize + size_t(x)) * 4 + size_t(c)] = uint8_t(x + y + c * 40 + 1);
    return image;
}

void BM_InputDilateTwiceAndDownsample(benchmark::State& state)
{
    EnsureMainThreadMemory();
    const std::vector<uint8_t> image = StripedInput();
    std::vector<uint8_t> out(image.size() / 4);
    // Kept across calls, as the lighting data manager keeps its own.
    GIInputWorkBuffers work(MemoryLabel::Label79);
    for (auto _ : state) {
        PostProcessGIInput(image.data(), InputSize, InputSize, out.data(), 1, 2, true, nullptr, work);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(image.size()));
}
BENCHMARK(BM_InputDilateTwiceAndDownsample)->Unit(benchmark::kMicrosecond);

// Baseline: the same bytes copied as often as the steps touch them (in, two passes, the
// reduction and out).
void BM_InputMemcpyBaseline(benchmark::State& state)
{
    const std::vector<uint8_t> image = StripedInput();
    std::vector<uint8_t> a(image.size());
    std::vector<uint8_t> b(image.size());
    for (auto _ : state) {
        std::memcpy(a.data(), image.data(), image.size());
        std::memcpy(b.data(), a.data(), image.size());
        std::memcpy(a.data(), b.data(), image.size());
        std::memcpy(b.data(), a.data(), image.size());
        std::memcpy(a.data(), b.data(), image.size() / 4);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(image.size()));
}
BENCHMARK(BM_InputMemcpyBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
