/*
 * Keeps the newest mixed frames in a ring and turns a run of samples into a magnitude spectrum.
 * Reset sizes the ring, Append writes at the cursor and moves it on, and Latest walks up to the
 * cursor from count frames behind it. ComputeSpectrum holds no state and works on whatever samples
 * it is given, such as those Latest copies out.
 */
#include "platform/audio/output_history.h"

#include <algorithm>
#include <cmath>
#include <kiss_fftr.h>

#include "platform/audio/audio_types.h"

namespace AudioEngine {

void OutputHistory::Reset(int32_t count)
{
    cursor = 0;
    samples.assign(size_t(Capacity) * size_t(count), 0.0f);
    channels = count;
}

void OutputHistory::Append(const float* interleaved, uint32_t frames)
{
    // Before the first Reset the ring has no storage to write to.
    if (channels == 0)
        return;
    const size_t width = size_t(channels);
    // Only the newest Capacity frames of a long block can be kept.
    if (frames > Capacity) {
        interleaved += size_t(frames - Capacity) * width;
        frames = Capacity;
    }
    // The block is split where the ring ends. With the cursor at 16000, 1000 frames go in as 384
    // at the end and 616 at the front, leaving the cursor at 616.
    const uint32_t first = std::min(frames, Capacity - cursor);
    std::copy(interleaved, interleaved + first * width, samples.data() + cursor * width);
    std::copy(interleaved + first * width, interleaved + frames * width, samples.data());
    cursor = (cursor + frames) % Capacity;
}

bool OutputHistory::Latest(int32_t channel, uint32_t count, float* out) const
{
    if (channel < 0 || channel >= channels || count > Capacity)
        return false;
    // Capacity is added before subtracting so the unsigned value cannot wrap below zero: cursor
    // 616 and count 1000 give frame 16000.
    uint32_t frame = (cursor + Capacity - count) % Capacity;
    for (uint32_t index = 0; index < count; ++index) {
        out[index] = samples[size_t(frame) * size_t(channels) + size_t(channel)];
        frame = frame + 1 == Capacity ? 0 : frame + 1;
    }
    return true;
}

namespace {

// The window is symmetric: x runs from 0 at the first sample to 1 at the last. Rectangle takes the
// default branch and weighs every sample 1.
double WindowAt(int32_t window, uint32_t index, uint32_t size)
{
    const double x = double(index) / double(size - 1);
    const double turn = 2.0 * M_PI * x;
    switch (window) {
    case SpectrumWindow::Triangle: return 1.0 - std::fabs(2.0 * x - 1.0);
    case SpectrumWindow::Hamming: return 0.54 - 0.46 * std::cos(turn);
    case SpectrumWindow::Hanning: return 0.5 - 0.5 * std::cos(turn);
    case SpectrumWindow::Blackman: return 0.42 - 0.5 * std::cos(turn) + 0.08 * std::cos(2.0 * turn);
    case SpectrumWindow::BlackmanHarris:
        return 0.35875 - 0.48829 * std::cos(turn) + 0.14128 * std::cos(2.0 * turn) - 0.01168 * std::cos(3.0 * turn);
    default: return 1.0;
    }
}

}  // namespace

int32_t ComputeSpectrum(const float* samples, uint32_t size, int32_t window, float* magnitudes)
{
    // A power of two shares no bit with the number below it: 128 & 127 is 0, while 192 & 191 is
    // 128 and is refused.
    if (size < 128 || size > OutputHistory::Capacity || (size & (size - 1)) != 0 || window < SpectrumWindow::Rectangle ||
        window > SpectrumWindow::BlackmanHarris)
        return Result::InvalidParameter;
    size_t stateBytes = 0;
    // With no memory given, this call only reports the bytes needed; the second builds the
    // transform inside state, which therefore owns it and must outlive its use.
    kiss_fftr_alloc(int(size), 0, nullptr, &stateBytes);
    std::vector<unsigned char, LayerAllocator<unsigned char>> state(stateBytes);
    kiss_fftr_cfg transform = kiss_fftr_alloc(int(size), 0, state.data(), &stateBytes);
    if (transform == nullptr)
        return Result::OutOfMemory;
    std::vector<float, LayerAllocator<float>> windowed(size);
    double windowSum = 0.0;
    for (uint32_t index = 0; index < size; ++index) {
        const double weight = WindowAt(window, index, size);
        windowSum += weight;
        windowed[index] = float(double(samples[index]) * weight);
    }
    // The real transform writes size / 2 + 1 bins; the last, at half the sample rate, is not
    // handed out.
    std::vector<kiss_fft_cpx, LayerAllocator<kiss_fft_cpx>> bins(size / 2 + 1);
    kiss_fftr(transform, windowed.data(), bins.data());
    // A sine's bin holds a times half the window's sum. With Rectangle and 1024 samples that is
    // 512a, and 2 / 1024 brings it back to a.
    const double scale = 2.0 / windowSum;
    for (uint32_t bin = 0; bin < size / 2; ++bin)
        magnitudes[bin] = float(std::hypot(double(bins[bin].r), double(bins[bin].i)) * scale);
    return Result::Ok;
}

}  // namespace AudioEngine
