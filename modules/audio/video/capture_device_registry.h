#pragma once
// CaptureDeviceRegistry: named factories of capture devices beyond those the platform
// enumerates, merged into the device list that scripts see and used when a capture texture is
// made for one of their names. The device implementation fills it; here it is only read.
// Names compare as equal length and equal bytes (case-sensitive); the first match wins.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class CaptureTexture;

// One registry record: the device name, a word kept for the device implementation, the flag
// byte the device list reports, and the factory of the device's texture (a new capture
// texture of the device's own class, not yet reset nor loaded).
struct CaptureDeviceEntry {
    std::string name;
    uint32_t reserved = 0;
    uint8_t flag = 0;
    CaptureTexture* (*factory)() = nullptr;
};

// One element of the device list handed to scripts: a name and a flag (0 or 1).
struct CaptureDeviceInfo {
    std::string name;
    int32_t flag = 0;
};

namespace CaptureDeviceRegistry {

std::vector<CaptureDeviceEntry>& Entries();
bool Contains(const std::string& name);
// The texture of the first entry of the name; null without one or without a factory.
CaptureTexture* Create(const std::string& name);
// Appends each entry, in registry order, whose name no element of the list carries yet.
void AppendMissing(std::vector<CaptureDeviceInfo>& list);

}  // namespace CaptureDeviceRegistry

// The device list scripts see: the enumerated devices, then the registry's entries not listed.
std::vector<CaptureDeviceInfo> ListCaptureDevices();

// The name a capture texture uses: the requested one when not empty, else the first enumerated
// device's, else DefaultCaptureDeviceName.
constexpr const char* DefaultCaptureDeviceName = "Default video device";
std::string ResolveCaptureDeviceName(const std::string& requested);
