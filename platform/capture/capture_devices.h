#pragma once
// The capture device layer: the cameras the platform offers, and the frames they deliver.
// Linux offers none here, so enumeration lists nothing; behind the test switch one synthetic
// device stands in, which draws a moving test pattern (vertical colour bars that move one bar
// width per second) at any size it is opened with.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace CaptureDevices {

// One device as enumeration lists it: its name and whether it faces the user.
struct Description {
    std::string name;
    bool frontFacing = false;
};

constexpr const char* SyntheticDeviceName = "Synthetic test camera";

// The devices, in the platform's order; flag 1 asks for the list scripts see, 0 for the one
// the default device is taken from (the same list here).
void Enumerate(std::vector<Description>& out, int32_t flag);

// The test switch of the synthetic device.
void SetSyntheticDeviceEnabled(bool enabled);
bool IsSyntheticDeviceEnabled();

// An open device. Open fails for a name enumeration does not list; a size of 0 takes 640 x 480.
class Session {
public:
    bool Open(const std::string& name, int32_t requestedWidth, int32_t requestedHeight, float requestedFrameRate);
    void Close();
    bool IsOpen() const { return open; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // The frame at time seconds into pixels: width x height 32-bit pixels, bytes A, R, G, B,
    // rows bottom first. False when closed.
    bool ReadFrame(double time, uint8_t* pixels) const;

private:
    bool open = false;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace CaptureDevices
