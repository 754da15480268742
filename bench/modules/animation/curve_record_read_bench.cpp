// A native stream read of 1 MB of quaternion curve records (an array of records of 40 keys
// each) over an in-memory store of object-file blocks, beside memcpy of the same bytes in the
// same run. Target: at most 2x memcpy.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "bench/serialize/memory_block_provider.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/animation/clips/curve_record_array.h"
#include "modules/animation/clips/curve_records.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

// Gives the record array a field list of its own. The write in StoredBytes and the timed read both
// go through this one Fields template, so the stored layout and the layout read back can't drift
// apart.
struct QuaternionRecords {
    CurveRecordArray<QuaternionCurveRecord> records;
    static constexpr const char* TypeName = "QuaternionRecords";
    static constexpr uint32_t MinimumStreamSize = 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("records", records, 0, "quaternion curve records");
    }
};

constexpr int KeysPerRecord = 40;
constexpr size_t TargetBytes = 1 << 20;

// Writes the records once, on the first call, and returns the same bytes to both benchmarks.
const std::vector<uint8_t>& StoredBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        QuaternionRecords source;
        // An estimate of one stored record: a key is a time and three quaternions, 13 floats or 52
        // bytes, so 4 + 2,080 + 28 = 2,112. Rounding down, 1,048,576 / 2,112 gives 496 records.
        // The figure just picks the record count; the reported throughput uses the real size.
        const size_t recordBytes = 4 + KeysPerRecord * 52 + 12 + 4 + 12;
        source.records.resize(TargetBytes / recordBytes);
        std::vector<KeyframeQuaternion> keys(KeysPerRecord);
        for (int key = 0; key < KeysPerRecord; ++key)
            keys[size_t(key)] = KeyframeQuaternion{float(key), Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0),
                                                   Quaternionf(0, 0, 0, 0)};
        for (QuaternionCurveRecord& record : source.records) {
            record.path = "Hips/Spine/Chest";
            record.curve.Assign(keys.data(), keys.data() + KeysPerRecord);
        }
        DynamicArray<uint8_t> written(LabelTempThread);
        ByteArrayWriteProvider provider(written);
        StreamWriteTransfer transfer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                     StreamWriteTransfer::EngineSecondWriterWord);
        transfer.writer.Init(&provider);
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, source, transfer);
        // The writer is completed before the bytes are copied out, so that nothing it still holds
        // back is missing from them.
        transfer.writer.Complete();
        return std::vector<uint8_t>(written.begin(), written.end());
    }();
    return bytes;
}

// The destination and the transfer are new in each iteration, so allocating the records and
// freeing them counts towards the read time. The block provider is shared by all iterations.
void BM_QuaternionRecordRead(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = StoredBytes();
    MemoryBlockProvider provider(bytes);
    for (auto _ : state) {
        QuaternionRecords read;
        StreamReadTransfer transfer(0, 0, LabelTempThread);
        transfer.reader.Init(&provider, 0, uint32_t(bytes.size()));
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, read, transfer);
        transfer.reader.End();
        benchmark::DoNotOptimize(read.records.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_QuaternionRecordRead)->Unit(benchmark::kMicrosecond);

// Copies the same stored bytes, so its bytes per second compare directly with the read's.
void BM_Baseline_Memcpy(benchmark::State& state)
{
    RunMemcpyBaseline(state, StoredBytes());
}
BENCHMARK(BM_Baseline_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
