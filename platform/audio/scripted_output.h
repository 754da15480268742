#pragma once
// The scripted output: the memory output (mixed by MixFrames on the caller's thread) with the
// drivers, speaker modes, rates and refusals a test writes into its script. The script is
// process-wide and read by every system created afterwards whose output is Scripted; it must
// outlive them. Main thread.

#include <cstdint>
#include <vector>

#include "platform/audio/audio_types.h"

namespace AudioEngine {

struct ScriptedDriver {
    const char* name = "Scripted driver";
    AudioGuid guid;
    int32_t speakerMode = SpeakerMode::Stereo;
    int32_t sampleRate = 48000;
    bool failsToStart = false;  // selecting it answers DriverFailed
};

struct OutputScript {
    std::vector<ScriptedDriver> drivers;
    std::vector<int32_t> refusedSpeakerModes;  // SetSpeakerMode answers InvalidParameter
    std::vector<int32_t> refusedSampleRates;   // SetSoftwareFormat answers InvalidParameter
    // The next this many Init calls of any system answer OutputFailed, whatever its output.
    int32_t initRefusals = 0;
    // Set by the test to make the next system update report a changed driver list.
    bool driverListChanged = false;
};

// The script systems read; null: one default driver and no refusals.
void SetOutputScript(OutputScript* script);
OutputScript* GetOutputScript();

// The output new systems start with (AutoDetect until a test changes it).
void SetDefaultOutputType(OutputType type);
OutputType GetDefaultOutputType();

}  // namespace AudioEngine
