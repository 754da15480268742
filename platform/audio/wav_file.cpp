#include "platform/audio/wav_file.h"

#include <sndfile.h>

namespace AudioEngine {

bool WriteWavFile(const char* path, const float* samples, uint32_t frames, int32_t channels, int32_t sampleRate)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    const sf_count_t written = sf_writef_float(file, samples, frames);
    return sf_close(file) == 0 && written == static_cast<sf_count_t>(frames);
}

bool ReadWavFile(const char* path, std::vector<float>& samples, int32_t* channels, int32_t* sampleRate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr)
        return false;
    if (info.channels <= 0 || info.frames < 0 || info.frames > (sf_count_t(1) << 28)) {
        sf_close(file);
        return false;
    }
    samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    if (channels != nullptr)
        *channels = info.channels;
    if (sampleRate != nullptr)
        *sampleRate = info.samplerate;
    return read == info.frames;
}

}  // namespace AudioEngine
