/*
 * Converts runs of samples between packed little-endian integers and floats, one sample at a time
 * with the format chosen inside the loop. Both directions share one scale per width, the magnitude
 * of its most negative integer, so reading divides by what writing multiplies by. Samples are
 * reached by byte offset and memcpy, so the integer buffer needs no alignment.
 */
#include "modules/audio/pcm_conversion.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "platform/audio/audio_sound.h"

using AudioEngine::SampleFormat::Float;
using AudioEngine::SampleFormat::Pcm16;
using AudioEngine::SampleFormat::Pcm24;
using AudioEngine::SampleFormat::Pcm32;
using AudioEngine::SampleFormat::Pcm8;

namespace {

constexpr double Scale8 = 128.0;
constexpr double Scale16 = 32768.0;
constexpr double Scale24 = 8388608.0;
constexpr double Scale32 = 2147483648.0;

// The top is scale - 1 because positive full scale has no integer: at 8 bits 1.0 gives 128 and is
// clamped to 127, while -1.0 gives -128 exactly. Doubles are needed since a float cannot hold
// 2147483647.
int64_t ToInteger(float value, double scale)
{
    const double scaled = double(value) * scale;
    return int64_t(std::clamp(scaled, -scale, scale - 1.0));
}

}  // namespace

// The two buffers must not overlap for the narrower formats: the first float written would cover
// samples not yet read.
void ConvertPcmToFloat(const void* in, float* out, uint32_t count, int32_t format)
{
    const auto* bytes = static_cast<const uint8_t*>(in);
    for (uint32_t index = 0; index < count; ++index) {
        switch (format) {
        case Pcm8: out[index] = float(int8_t(bytes[index]) / Scale8); break;
        case Pcm16: {
            int16_t value;
            std::memcpy(&value, bytes + size_t(index) * 2, 2);
            out[index] = float(value / Scale16);
            break;
        }
        case Pcm24: {
            const uint8_t* sample = bytes + size_t(index) * 3;
            // The three bytes go to the top of the word so that the shift back down extends the
            // sign: FF FF FF becomes FFFFFF00, then -1.
            const int32_t value =
                int32_t(uint32_t(sample[0]) << 8 | uint32_t(sample[1]) << 16 | uint32_t(sample[2]) << 24) >> 8;
            out[index] = float(value / Scale24);
            break;
        }
        case Pcm32: {
            int32_t value;
            std::memcpy(&value, bytes + size_t(index) * 4, 4);
            out[index] = float(value / Scale32);
            break;
        }
        case Float: std::memcpy(&out[index], bytes + size_t(index) * 4, 4); break;
        // Reached on the first sample, so a count of 0 returns without a report.
        default: ReportAt("The audio sample format cannot be converted.", ReportMode::Error); return;
        }
    }
}

void ConvertFloatToPcm(const float* in, void* out, uint32_t count, int32_t format)
{
    auto* bytes = static_cast<uint8_t*>(out);
    for (uint32_t index = 0; index < count; ++index) {
        switch (format) {
        case Pcm8: bytes[index] = uint8_t(int8_t(ToInteger(in[index], Scale8))); break;
        case Pcm16: {
            const auto value = int16_t(ToInteger(in[index], Scale16));
            std::memcpy(bytes + size_t(index) * 2, &value, 2);
            break;
        }
        case Pcm24: {
            const auto value = uint32_t(int32_t(ToInteger(in[index], Scale24)));
            uint8_t* sample = bytes + size_t(index) * 3;
            // Lowest byte first, as the reader expects; the top byte only repeats the sign and is
            // dropped.
            sample[0] = uint8_t(value);
            sample[1] = uint8_t(value >> 8);
            sample[2] = uint8_t(value >> 16);
            break;
        }
        case Pcm32: {
            const auto value = int32_t(ToInteger(in[index], Scale32));
            std::memcpy(bytes + size_t(index) * 4, &value, 4);
            break;
        }
        case Float: std::memcpy(bytes + size_t(index) * 4, &in[index], 4); break;
        default: ReportAt("The audio sample format cannot be converted.", ReportMode::Error); return;
        }
    }
}
