// Fuzz target of a clip's prepared runtime blob as the sampler reads it: the blob is read
// (native stream, byte-swapped stream or by name), its clip data validated, and an accepted
// clip is sampled at the playback's two times and then at the first again, its root motion
// computed and its humanoid pose evaluated.
//
// Input: byte 0 picks the context (byte % 3: native, swapped, by name) and big-endian data by
// name when (byte / 3) is odd; byte 1 the flags (bit 0 humanoid, 1 mirror, 2 accumulate
// cycles, 3 relative to start); bytes 2-17 four floats: previous and current normalised time,
// speed and cycle offset; the rest is the stored ClipRuntimeDefinition.
//
// The target traps when a read went past the input or when sampling an accepted clip twice at
// one time gives different values; the sanitizers watch every array the kernels index.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/containers/common_string_set.h"
#include "fuzz/blob_record_read.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/clip_root_motion.h"
#include "modules/animation/runtime/clip_sampling.h"
#include "serialize/stored_type_conversion.h"

namespace {

constexpr size_t HeaderSize = 18;

float ClipTimeAt(const ClipRuntimeDefinition& clip, const ClipPlayback& playback, float normalised)
{
    float fraction = 0.0f;
    int32_t loops = 0;
    return ClipTime(normalised, clip.startTime, clip.stopTime, clip.parameterC + playback.cycleOffset,
                    clip.runtimeFlags[1] != 0, playback.speed, fraction, loops, playback.currentTime < 0.0f);
}

void Run(const ClipRuntimeDefinition& clip, const ClipPlayback& playback, bool humanoid, BlobArena& arena)
{
    if (clip.clipData.IsNull() || !ClipData::Validate(*clip.clipData, "the fuzzed clip"))
        return;
    const ClipData& data = *clip.clipData;
    ClipSampleCache* cache = ClipSampleCache::Create(data, arena);
    ClipSampleBuffer* previous = ClipSampleBuffer::CreateForClip(data, arena);
    ClipSampleBuffer* current = ClipSampleBuffer::CreateForClip(data, arena);
    ClipSampleBuffer* again = ClipSampleBuffer::CreateForClip(data, arena);
    if (cache == nullptr || previous == nullptr || current == nullptr || again == nullptr)
        return;
    const float previousTime = ClipTimeAt(clip, playback, playback.previousTime);
    ClipData::Sample(data, previousTime, *cache, *previous);
    ClipData::Sample(data, ClipTimeAt(clip, playback, playback.currentTime), *cache, *current);
    ClipData::Sample(data, previousTime, *cache, *again);
    // The cache restarts for an earlier time: the values must not depend on the path taken.
    if (previous->count != 0 &&
        std::memcmp(previous->values, again->values, previous->count * sizeof(float)) != 0) {
        for (size_t i = 0; i < previous->count; ++i)
            if (previous->values[i] == previous->values[i] && previous->values[i] != again->values[i])
                __builtin_trap();
    }
    RootMotionRecord record;
    ClipRootMotion::Compute(clip, playback, previous->values, current->values, record, humanoid);
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    HumanoidPose::EvaluateClip(clip, playback, current->values, record, pose);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    static const bool ready = (CommonStringSet::Create(), StoredTypeConversions::RegisterAll(), true);
    (void)ready;
    if (size < HeaderSize || size > (1u << 20))
        return 0;
    const BlobReadContext context = static_cast<BlobReadContext>(data[0] % 3);
    const bool bigEndian = ((data[0] / 3) & 1) != 0;
    const uint8_t flags = data[1];
    ClipPlayback playback;
    std::memcpy(&playback.previousTime, data + 2, 4);
    std::memcpy(&playback.currentTime, data + 6, 4);
    std::memcpy(&playback.speed, data + 10, 4);
    std::memcpy(&playback.cycleOffset, data + 14, 4);
    playback.mirror = (flags & 2) != 0;
    playback.accumulateCycles = (flags & 4) != 0;
    playback.relativeToStart = (flags & 8) != 0;
    DynamicArray<uint8_t> bytes(LabelTempThread);
    if (!bytes.Resize(uint32_t(size - HeaderSize)))
        return 0;
    if (size > HeaderSize)
        std::memcpy(bytes.Data(), data + HeaderSize, size - HeaderSize);
    BlobArena arena(4096);
    auto* clip = new (arena.Allocate(sizeof(ClipRuntimeDefinition), alignof(ClipRuntimeDefinition))) ClipRuntimeDefinition();
    if (ReadBlobRecord(*clip, bytes, context, bigEndian, &arena) > ((bytes.Size() + 3u) & ~3u))
        __builtin_trap();
    Run(*clip, playback, (flags & 1) != 0, arena);
    return 0;
}
