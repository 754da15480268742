// Fuzz target of the movie decoder: the input is opened as an Ogg movie held in memory and,
// when a stream is ready, played on a fake clock that moves a tenth of a second per update
// until 16 frames were shown or 200 updates ran, halfway through with one rewind. Pictures are
// converted into a 64 x 64 ARGB buffer with its guard row between fenced margins; a byte
// written outside the buffer, or a decoder that reports more than it holds, stops the run.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/audio/video/movie_decoder.h"
#include "modules/audio/video/movie_frame_target.h"
#include "modules/audio/video/yuv_frame_conversion.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/runtime_classes.h"
#include "runtime/time_manager.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr int32_t Side = 64;
constexpr size_t Margin = 256;
constexpr uint8_t Fence = 0xC3;

double fakeNow = 0.0;

void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        GetTimePlatformSlots().Now = [] { return fakeNow; };
        auto* time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        return true;
    }();
    (void)started;
}

class FencedTarget final : public MovieFrameTarget {
public:
    FencedTarget() : storage(Margin * 2 + size_t(Side) * (Side + 1) * 4, Fence) {}
    bool HasPixelBuffer() const override { return true; }
    void ConvertYuvFrame(const YuvFrameDesc& frame) override
    {
        ++shown;
        ::ConvertYuvFrame(frame, storage.data() + Margin + size_t(Side) * 4, Side, Side);
    }
    bool Intact() const
    {
        for (size_t index = 0; index < Margin; ++index)
            if (storage[index] != Fence || storage[storage.size() - 1 - index] != Fence)
                return false;
        return true;
    }

    std::vector<uint8_t> storage;
    int32_t shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MaximumInputSize)
        return 0;
    StartOnce();
    // The decoder keeps the address of the bytes: they stay in one place for the whole run.
    std::vector<uint8_t> movie(data, data + size);
    MovieDecoder decoder;
    FencedTarget target;
    decoder.SetTarget(&target);
    if (!decoder.Open(movie.data(), uint32_t(movie.size())))
        return 0;
    if (decoder.GetPcmBufferSize() > int32_t(MovieDecoder::PcmBufferBytes) || decoder.GetReadOffset() > movie.size())
        __builtin_trap();
    decoder.GetBitrate();
    decoder.Play();
    for (int32_t update = 0; update < 200 && target.shown < 16 && decoder.IsPlaying(); ++update) {
        fakeNow += 0.1;
        decoder.Update();
        if (update == 100)
            decoder.Rewind();
        if (decoder.GetReadOffset() > movie.size() || !target.Intact())
            __builtin_trap();
    }
    decoder.Stop();
    return 0;
}
