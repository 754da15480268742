// The process's record drivers and the WAV record driver.

#include "platform/audio/record_driver.h"

#include <algorithm>
#include <utility>

#include "platform/audio/wav_file.h"

namespace AudioEngine {

namespace {

// The list is built on first use, so a driver can be added even while other files' static objects
// are being constructed.
std::vector<std::unique_ptr<RecordDriver>>& Drivers()
{
    static std::vector<std::unique_ptr<RecordDriver>> drivers;
    return drivers;
}

class WavRecordDriver final : public RecordDriver {
public:
    WavRecordDriver(const char* driverName, std::vector<float> input, int32_t fileRate, uint32_t caps, AudioGuid guid)
        : name(driverName != nullptr ? driverName : ""), samples(std::move(input)), rate(fileRate), caps(caps),
          guid(guid)
    {
    }
    const char* Name() const override { return name.c_str(); }
    AudioGuid Guid() const override { return guid; }
    uint32_t Caps() const override { return caps; }
    // Both limits are the file's own rate, since Take hands samples out without resampling; Open
    // ignores the frequency it is passed.
    int32_t MinFrequency() const override { return rate; }
    int32_t MaxFrequency() const override { return rate; }
    bool Open(int32_t) override
    {
        next = 0;
        return true;
    }
    void Close() override {}
    // Fills the whole request, so a recording keeps advancing after the input ends. With 1000
    // samples, next at 900 and 256 frames asked, 100 are copied, 156 are zeros and next stops at
    // 1000.
    uint32_t Take(float* out, uint32_t frames) override
    {
        const size_t present = next < samples.size() ? samples.size() - next : 0;
        const size_t count = std::min<size_t>(frames, present);
        std::copy_n(samples.begin() + std::ptrdiff_t(next), count, out);
        std::fill(out + count, out + frames, 0.0f);
        next += count;
        return frames;
    }

private:
    std::string name;
    std::vector<float> samples;
    int32_t rate;
    uint32_t caps;
    AudioGuid guid;
    size_t next = 0;
};

}  // namespace

void AddRecordDriver(std::unique_ptr<RecordDriver> driver)
{
    if (driver != nullptr)
        Drivers().push_back(std::move(driver));
}

void ClearRecordDrivers() { Drivers().clear(); }

// Drivers behind a removed one move down, so indices obtained earlier may then name another
// driver.
void RemoveDeviceRecordDrivers()
{
    std::vector<std::unique_ptr<RecordDriver>>& drivers = Drivers();
    drivers.erase(std::remove_if(drivers.begin(), drivers.end(),
                                 [](const std::unique_ptr<RecordDriver>& driver) { return driver->IsDevice(); }),
                  drivers.end());
}

const std::vector<std::unique_ptr<RecordDriver>>& RecordDrivers() { return Drivers(); }

std::unique_ptr<RecordDriver> CreateWavRecordDriver(const char* name, const std::string& path, uint32_t caps,
                                                    AudioGuid guid)
{
    std::vector<float> interleaved;
    int32_t channels = 0;
    int32_t rate = 0;
    // The channel count is checked here because it is the divisor below.
    if (!ReadWavFile(path.c_str(), interleaved, &channels, &rate) || channels < 1 || rate <= 0)
        return nullptr;
    // The division drops an incomplete last frame: 7 stereo values give 3 frames, taken from
    // positions 0, 2 and 4.
    std::vector<float> first(interleaved.size() / size_t(channels));
    for (size_t frame = 0; frame < first.size(); ++frame)
        first[frame] = interleaved[frame * size_t(channels)];
    return std::make_unique<WavRecordDriver>(name, std::move(first), rate, caps, guid);
}

}  // namespace AudioEngine
