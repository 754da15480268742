#include "platform/capture/capture_devices.h"

#include <algorithm>
#include <cmath>

namespace CaptureDevices {

namespace {

bool syntheticEnabled = false;

constexpr int32_t DefaultWidth = 640;
constexpr int32_t DefaultHeight = 480;
constexpr int32_t MaximumSide = 4096;
constexpr int32_t BarCount = 8;
// The bars' colours, bytes R, G, B: white, yellow, cyan, green, magenta, red, blue, black.
constexpr uint8_t BarColours[BarCount][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                             {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

}  // namespace

void Enumerate(std::vector<Description>& out, int32_t)
{
    out.clear();
    if (syntheticEnabled)
        out.push_back({SyntheticDeviceName, false});
}

void SetSyntheticDeviceEnabled(bool enabled) { syntheticEnabled = enabled; }
bool IsSyntheticDeviceEnabled() { return syntheticEnabled; }

bool Session::Open(const std::string& name, int32_t requestedWidth, int32_t requestedHeight, float)
{
    Close();
    if (!syntheticEnabled || name != SyntheticDeviceName)
        return false;
    width = requestedWidth > 0 ? std::min(requestedWidth, MaximumSide) : DefaultWidth;
    height = requestedHeight > 0 ? std::min(requestedHeight, MaximumSide) : DefaultHeight;
    open = true;
    return true;
}

void Session::Close()
{
    open = false;
    width = 0;
    height = 0;
}

bool Session::ReadFrame(double time, uint8_t* pixels) const
{
    if (!open || pixels == nullptr)
        return false;
    const double barWidth = double(width) / BarCount;
    const double shift = std::fmod(time < 0.0 ? 0.0 : time, double(BarCount)) * barWidth;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t bar = int32_t(std::fmod(double(x) + shift, double(width)) / barWidth) % BarCount;
        for (int32_t row = 0; row < height; ++row) {
            uint8_t* pixel = pixels + (size_t(row) * size_t(width) + size_t(x)) * 4;
            pixel[0] = 255;
            pixel[1] = BarColours[bar][0];
            pixel[2] = BarColours[bar][1];
            pixel[3] = BarColours[bar][2];
        }
    }
    return true;
}

}  // namespace CaptureDevices
