#pragma once
// Internal to the layer: the outputs behind OutputType, one interface and one create function
// each (CreateOutput picks by type). An output lists its drivers, checks what a system asks of
// it, and once started either calls the system's block mix from a thread of its own (device,
// no sound) or leaves the mixing to explicit MixFrames calls on the caller's thread (memory,
// scripted).

#include <cstdint>

#include "platform/audio/audio_types.h"

namespace AudioEngine {

struct DriverRecord {
    char name[DriverNameSize] = {};
    AudioGuid guid;
    uint32_t caps = 0;
    int32_t speakerMode = SpeakerMode::Stereo;
    int32_t sampleRate = 48000;
};

struct OutputFormat {
    int32_t driver = 0;
    int32_t sampleRate = 48000;
    int32_t channels = 2;
    uint32_t blockLength = 1024;  // frames per block
};

// What a started output calls on its own thread: mixes frames (at most the block length)
// into out (frames x channels floats).
class OutputMixer {
public:
    virtual void MixBlock(float* out, uint32_t frames) = 0;

protected:
    ~OutputMixer() = default;
};

class Output {
public:
    virtual ~Output() = default;
    virtual int32_t GetNumDrivers(int32_t* count) = 0;
    virtual int32_t GetDriver(int32_t index, DriverRecord* record) = 0;
    // DriverFailed when the driver cannot start.
    virtual int32_t CheckDriver(int32_t index) { (void)index; return Result::Ok; }
    virtual int32_t CheckSpeakerMode(int32_t mode) { (void)mode; return Result::Ok; }
    virtual int32_t CheckSampleRate(int32_t rate) { (void)rate; return Result::Ok; }
    virtual int32_t Start(const OutputFormat& format, OutputMixer& mixer) = 0;
    virtual void Stop() = 0;
    // True when the mixing happens in MixFrames on the caller's thread.
    virtual bool MixesOnCaller() const { return false; }
    // On the main thread, from the system's update: whether the driver list changed since the
    // last call, and whether the running device was lost.
    virtual bool TakeDriverListChange() { return false; }
    virtual bool DeviceLost() const { return false; }
};

Output* CreateDeviceOutput();
Output* CreateNoSoundOutput();
Output* CreateMemoryOutput();
Output* CreateScriptedOutput();
// Null for a type without an output (AutoDetect is resolved by the caller).
Output* CreateOutput(OutputType type);

// The 16 bytes of a driver id from its name, so that a device keeps its id across runs.
AudioGuid GuidOfName(const char* name);
void CopyName(char* target, const char* source, int32_t size);

}  // namespace AudioEngine
