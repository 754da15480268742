// The clip's two hot paths beside their baselines in the same run:
// - event firing: a looping clip of 1000 events advanced 1/60 s per call over 10,000 calls
//   into a counting receiver, beside a brute-force walk that tests every event of every pass
//   against (from, to]. Target: at most 0.1x the brute force.
// - clip read: a native stream read of a clip of 200 float curves of 100 keys and a 64 KB
//   blob, beside memcpy of the same bytes. Target: within 2x the copy.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "bench/serialize/memory_block_provider.h"
#include "files/cache/byte_array_cache_providers.h"
#include "modules/animation/clips/animation_clip.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

constexpr int EventCount = 1000;
constexpr float ClipLength = 10.0f;
constexpr int Calls = 10000;
constexpr float Step = 1.0f / 60.0f;

// Shared by both firing benchmarks and reset at the start of each iteration. The "events" counter
// therefore shows the count of the last iteration alone, and the two benchmarks can be compared by
// it.
uint64_t counted = 0;

bool CountEvent(AnimationEvent&, Component*, AnimationState*, const void*, const void*)
{
    ++counted;
    return true;
}

// Runs the write pass over the clip's field list and returns a copy of the bytes. The writer is
// completed before the copy, so the bytes are those of a finished stream. Both callers also use it
// for its effect on the clip: they dereference clip.runtime after a call whose result they drop.
std::vector<uint8_t> WriteClip(AnimationClip& clip)
{
    DynamicArray<uint8_t> written(LabelTempThread);
    ByteArrayWriteProvider provider(written);
    StreamWriteTransfer transfer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                 StreamWriteTransfer::EngineSecondWriterWord);
    transfer.writer.Init(&provider);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, clip, transfer);
    transfer.writer.Complete();
    return std::vector<uint8_t>(written.begin(), written.end());
}

void FillEvents(AnimationClip& clip)
{
    // Set before the write that creates the blob. The lines after that write go through
    // clip.runtime, so this order has to stay.
    clip.runtimeSize = 4096;
    WriteClip(clip);  // the default blob
    clip.runtime->stopTime = ClipLength;
    clip.runtime->runtimeFlags[1] = 1;
    for (int index = 0; index < EventCount; ++index) {
        AnimationEvent event;
        // Events lie 0.01 s apart in ascending order, from 0 for the first to 9.99 for the last,
        // so none sits at the clip's end.
        event.time = ClipLength * float(index) / float(EventCount);
        event.functionName = "OnStep";
        clip.events.push_back(event);
    }
}

void BM_ClipFireEvents(benchmark::State& state)
{
    AnimationClip clip(LabelTempThread, CreateMode::Normal);
    FillEvents(clip);
    // The dispatch is set on the class, not on this clip. It is put back to null after the loop,
    // so the counting receiver does not stay installed for later benchmarks.
    AnimationClip::SetEventDispatch(&CountEvent);
    for (auto _ : state) {
        counted = 0;
        // Each call starts at exactly the time where the one before ended, since both come from
        // the same expression, so windows neither overlap nor leave gaps. The 10,000 calls cover
        // about 166.7 s, which is 16 whole loops and part of a seventeenth.
        for (int call = 0; call < Calls; ++call)
            clip.FireEvents(float(call) * Step, float(call + 1) * Step, nullptr, nullptr, nullptr, false);
        benchmark::DoNotOptimize(counted);
    }
    AnimationClip::SetEventDispatch(nullptr);
    state.counters["events"] = double(counted);
}
BENCHMARK(BM_ClipFireEvents)->Unit(benchmark::kMillisecond);

// Every event of every pass up to the one that holds to, tested against (from, to].
void BM_Baseline_BruteForceFireEvents(benchmark::State& state)
{
    AnimationClip clip(LabelTempThread, CreateMode::Normal);
    FillEvents(clip);
    for (auto _ : state) {
        counted = 0;
        for (int call = 0; call < Calls; ++call) {
            const float from = float(call) * Step;
            const float to = float(call + 1) * Step;
            // A window that ends at 25 s needs passes 0, 1 and 2, and floor(2.5) + 1 gives 3. The
            // walk grows with time: the last calls test 17 passes, or 17,000 events each.
            const int passes = int(std::floor(to / ClipLength)) + 1;
            for (int pass = 0; pass < passes; ++pass)
                for (AnimationEvent& event : clip.events) {
                    // The sum is made in double and then narrowed, so that it is compared with
                    // from and to at their own precision. The open lower end means the event at
                    // time 0 of the first pass does not fire.
                    const float shifted = float(double(event.time) + double(pass) * ClipLength);
                    if (from < shifted && shifted <= to) {
                        // The receiver takes a mutable reference, so it is handed a copy and the
                        // stored event stays as it was.
                        AnimationEvent copy = event;
                        CountEvent(copy, nullptr, nullptr, nullptr, nullptr);
                    }
                }
        }
        benchmark::DoNotOptimize(counted);
    }
    state.counters["events"] = double(counted);
}
BENCHMARK(BM_Baseline_BruteForceFireEvents)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& StoredClip()
{
    // Written twice: the first write leaves a runtime blob to extend, the second stores the clip
    // with the extra values in it. The result owns its bytes, so the clip may go at the end of the
    // lambda.
    static const std::vector<uint8_t> bytes = [] {
        AnimationClip clip(LabelTempThread, CreateMode::Normal);
        for (int curve = 0; curve < 200; ++curve) {
            FloatCurveRecord record;
            record.path = "Root/Spine/Chest";
            record.attribute = "material._Cutoff";
            record.classId = 23;
            for (int key = 0; key < 100; ++key)
                record.curve.AddKey(Keyframe(float(key) * 0.1f, float(key), 0.0f, 0.0f));
            clip.floatCurves.push_back(record);
        }
        clip.runtimeSize = 72 * 1024;
        WriteClip(clip);
        // 64 KB in floats: 65,536 / 4 = 16,384 values.
        constexpr uint32_t Floats = 64 * 1024 / 4;
        // The array comes from the clip's own blob allocator, beside the definition that will
        // point to it, and is zeroed so that the stored bytes are the same in each run.
        void* storage = clip.blobAllocator.Allocate(Floats * 4, 4);
        std::memset(storage, 0, Floats * 4);
        clip.runtime->extraValues.count = Floats;
        clip.runtime->extraValues.data.Set(static_cast<float*>(storage));
        return WriteClip(clip);
    }();
    return bytes;
}

void BM_ClipRead(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = StoredClip();
    MemoryBlockProvider provider(bytes);
    for (auto _ : state) {
        // Each iteration reads into a new clip, so the time includes its construction, the
        // allocations for 200 curves and its destruction. The memcpy baseline reuses one target
        // buffer.
        AnimationClip clip(LabelTempThread, CreateMode::Normal);
        StreamReadTransfer transfer(0, 0, LabelTempThread);
        transfer.reader.Init(&provider, 0, uint32_t(bytes.size()));
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, clip, transfer);
        transfer.reader.End();
        benchmark::DoNotOptimize(clip.floatCurves.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_ClipRead)->Unit(benchmark::kMicrosecond);

void BM_Baseline_ClipMemcpy(benchmark::State& state)
{
    RunMemcpyBaseline(state, StoredClip());
}
BENCHMARK(BM_Baseline_ClipMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
