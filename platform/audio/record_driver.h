#pragma once
// Input devices of the audio engine layer. The layer lists the record drivers of the process
// (none unless someone adds one) and pulls each recording's samples from its driver once an
// update, as many as the mixing clock says have passed at the recording's rate.
//
// The WAV record driver plays a file as its input, so that recording runs without a
// microphone and gives known samples.
//
// Threads: drivers are added, removed and pulled on the owner's (main) thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_types.h"

namespace AudioEngine {

// Capability bits of a record driver: the sample formats it can deliver.
namespace RecordCaps {
constexpr uint32_t Pcm8 = 0x08;
constexpr uint32_t Pcm16 = 0x10;
constexpr uint32_t Pcm24 = 0x20;
constexpr uint32_t Pcm32 = 0x40;
constexpr uint32_t Float = 0x80;
}  // namespace RecordCaps

class RecordDriver {
public:
    virtual ~RecordDriver() = default;
    virtual const char* Name() const = 0;
    virtual AudioGuid Guid() const = 0;
    virtual uint32_t Caps() const = 0;
    virtual int32_t MinFrequency() const = 0;
    virtual int32_t MaxFrequency() const = 0;
    // Capture of mono samples at frequency begins; false when the device cannot.
    virtual bool Open(int32_t frequency) = 0;
    virtual void Close() = 0;
    // At most frames samples captured since the open or the last take, into out; their count.
    virtual uint32_t Take(float* out, uint32_t frames) = 0;
    // A sound device's capture input (device_record_driver.h), listed anew at each start.
    virtual bool IsDevice() const { return false; }
};

// The process's record drivers, in index order. Adding hands the driver over.
void AddRecordDriver(std::unique_ptr<RecordDriver> driver);
void ClearRecordDrivers();
// Removes the drivers of sound devices; the others keep their order.
void RemoveDeviceRecordDrivers();
const std::vector<std::unique_ptr<RecordDriver>>& RecordDrivers();

// A driver whose input is the first channel of a WAV file, delivered from its start on every
// open and silent past its end. Null when the file cannot be read.
std::unique_ptr<RecordDriver> CreateWavRecordDriver(const char* name, const std::string& path, uint32_t caps,
                                                    AudioGuid guid);

}  // namespace AudioEngine
