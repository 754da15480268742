#pragma once
// CaptureTexture (persistent id 239, base VideoTextureBase): a texture fed by a capture
// device chosen by name, made from scripts. A name the capture device registry holds is made
// by the registry's factory; every other name gets this class, which runs the platform's
// capture layer: play opens the device at the requested size and frame rate (0: the device's
// choice) and sizes the pixels to what it opened, each per-frame update while playing reads
// the device's current frame into the pixels and uploads them, pause keeps the device open,
// stop closes it.
//
// Not stored: a capture texture lives from its script constructor to its destruction. Main
// thread only.

#include <cstdint>
#include <string>

#include "math/matrix4x4.h"
#include "modules/audio/video/video_texture_base.h"
#include "platform/capture/capture_devices.h"

class CaptureTexture : public VideoTextureBase {
public:
    static constexpr int32_t PersistentId = 239;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    CaptureTexture(MemoryLabel label, CreateMode mode);
    ~CaptureTexture() override;

    // The texture for a device name, not yet reset nor loaded: the registry's when it holds
    // the name, else a new CaptureTexture (null when none could be made).
    static CaptureTexture* MakeForDevice(const std::string& name);
    // The requested values and the device name after the texture was loaded; an empty name
    // becomes GetDeviceName's.
    void Configure(const std::string& name, int32_t width, int32_t height, float frameRate);

    // The stored name when not empty, else the first enumerated device's, else the fixed
    // default name.
    std::string GetDeviceName() const;
    // Takes effect when the device is next opened (after a stop).
    void SetDeviceName(const std::string& name) { deviceName = name; }

    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    float requestedFrameRate = 0.0f;

    // ---- Device work ----------------------------------------------------------------------
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override { return playing; }
    void Update() override;
    // Whether the device is open with a picture buffer to read into.
    bool IsReady() const override;
    // How the device's frames are to be turned: they arrive upright here, never mirrored.
    static Matrix4x4f GetVideoMatrix() { return Matrix4x4f().SetIdentity(); }
    static bool IsVerticallyMirrored() { return false; }

private:
    std::string deviceName;
    CaptureDevices::Session session;
    double startTime = 0.0;
};
