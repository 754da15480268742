/*
 * Provides two outputs that never touch a device: one with a single fixed driver, and one whose
 * driver list and refusals come from the process-wide script. Starting either launches nothing;
 * MixesOnCaller tells the system that blocks are mixed only when the caller asks for frames. The
 * scripted output inherits that behaviour and looks up the script anew in each query, so a change
 * to the script shows at the next call. Without a script it answers as one default driver that
 * refuses nothing.
 */
#include <algorithm>

#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/scripted_output.h"

namespace AudioEngine {

namespace {

// Mixed on the caller's thread by System::MixFrames: nothing runs between calls, so results
// depend only on the graph and the frame counts.
class MemoryOutput : public Output {
public:
    int32_t GetNumDrivers(int32_t* count) override
    {
        if (count == nullptr)
            return Result::InvalidParameter;
        *count = 1;
        return Result::Ok;
    }
    int32_t GetDriver(int32_t index, DriverRecord* record) override
    {
        if (index != 0 || record == nullptr)
            return Result::InvalidParameter;
        // The name goes in first because the guid is hashed from the copied, possibly shortened
        // text; equal names therefore give equal guids on every run.
        CopyName(record->name, "Memory output", DriverNameSize);
        record->guid = GuidOfName(record->name);
        record->caps = DriverCaps::OutputMultichannel;
        // Every mode up to 7.1 keeps its channels.
        record->speakerMode = SpeakerMode::SevenPointOne;
        record->sampleRate = 48000;
        return Result::Ok;
    }
    int32_t Start(const OutputFormat&, OutputMixer&) override { return Result::Ok; }
    void Stop() override {}
    bool MixesOnCaller() const override { return true; }
};

// The memory output with the script's drivers and refusals.
class ScriptedOutput : public MemoryOutput {
public:
    int32_t GetNumDrivers(int32_t* count) override
    {
        if (count == nullptr)
            return Result::InvalidParameter;
        // A script with an empty list reports 0 drivers, which is not the same as having no
        // script, which reports 1.
        const OutputScript* script = GetOutputScript();
        *count = script != nullptr ? static_cast<int32_t>(script->drivers.size()) : 1;
        return Result::Ok;
    }
    int32_t GetDriver(int32_t index, DriverRecord* record) override
    {
        const OutputScript* script = GetOutputScript();
        if (script == nullptr)
            return MemoryOutput::GetDriver(index, record);
        // The sign is tested before the cast, since -1 as size_t would turn into a huge index.
        if (record == nullptr || index < 0 || static_cast<size_t>(index) >= script->drivers.size())
            return Result::InvalidParameter;
        const ScriptedDriver& driver = script->drivers[static_cast<size_t>(index)];
        CopyName(record->name, driver.name, DriverNameSize);
        record->guid = driver.guid;
        record->caps = 0;
        record->speakerMode = driver.speakerMode;
        record->sampleRate = driver.sampleRate;
        return Result::Ok;
    }
    int32_t CheckDriver(int32_t index) override
    {
        const OutputScript* script = GetOutputScript();
        if (script == nullptr)
            return index == 0 ? Result::Ok : Result::InvalidParameter;
        if (index < 0 || static_cast<size_t>(index) >= script->drivers.size())
            return Result::InvalidParameter;
        // A driver that fails to start is still counted and described by the queries above; only
        // this check reports DriverFailed.
        return script->drivers[static_cast<size_t>(index)].failsToStart ? Result::DriverFailed : Result::Ok;
    }
    int32_t CheckSpeakerMode(int32_t mode) override { return Refuses(&OutputScript::refusedSpeakerModes, mode); }
    int32_t CheckSampleRate(int32_t rate) override { return Refuses(&OutputScript::refusedSampleRates, rate); }

private:
    // The member pointer picks which of the script's lists to search, so both checks share one
    // body. With 44100 in refusedSampleRates, a check of 44100 gives InvalidParameter and 48000
    // gives Ok.
    static int32_t Refuses(std::vector<int32_t> OutputScript::*list, int32_t value)
    {
        const OutputScript* script = GetOutputScript();
        if (script == nullptr)
            return Result::Ok;
        const std::vector<int32_t>& values = script->*list;
        return std::find(values.begin(), values.end(), value) != values.end() ? Result::InvalidParameter
                                                                                : Result::Ok;
    }
};

}  // namespace

Output* CreateMemoryOutput() { return LayerNew<MemoryOutput>(); }
Output* CreateScriptedOutput() { return LayerNew<ScriptedOutput>(); }

}  // namespace AudioEngine
