/*
 * Runs a platform capture session from play, pause and stop and reads its frames into the
 * texture's pixels. Play opens the session and fits the buffer to the size the device gave, which
 * may differ from the requested one; Update then works while the playing flag is set and both
 * session and buffer exist. Frame times count from the opening, so a pause does not restart them.
 */
#include "modules/audio/video/capture_texture.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/video/capture_device_registry.h"
#include "objects/native_class_registration.h"
#include "runtime/time_manager.h"

namespace {

double Now()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetRealTime() : 0.0;
}

}  // namespace

void CaptureTexture::RegisterClass() { RegisterNativeClass<CaptureTexture, VideoTextureBase>("CaptureTexture"); }

CaptureTexture::CaptureTexture(MemoryLabel label, CreateMode mode) : VideoTextureBase(label, mode) {}

CaptureTexture::~CaptureTexture() { session.Close(); }

CaptureTexture* CaptureTexture::MakeForDevice(const std::string& name)
{
    // A registered name whose entry has no factory gives null here, with no fallback to the
    // platform class.
    if (CaptureDeviceRegistry::Contains(name))
        return CaptureDeviceRegistry::Create(name);
    return static_cast<CaptureTexture*>(ProduceObject(&typeRecord, 0, Label50, CreateMode::Normal));
}

void CaptureTexture::Configure(const std::string& name, int32_t width, int32_t height, float frameRate)
{
    requestedWidth = width;
    requestedHeight = height;
    requestedFrameRate = frameRate;
    deviceName = name;
    if (deviceName.empty())
        deviceName = GetDeviceName();
}

std::string CaptureTexture::GetDeviceName() const { return ResolveCaptureDeviceName(deviceName); }

void CaptureTexture::Play()
{
    if (!session.IsOpen()) {
        const std::string name = GetDeviceName();
        if (!session.Open(name, requestedWidth, requestedHeight, requestedFrameRate)) {
            ReportAt(FormatString("The capture device '%s' could not be started.", name.c_str()).c_str(), ReportMode::Error,
                     GetInstanceId());
            return;
        }
        // A session reopened at the old size keeps its pixels; otherwise they are freed before the
        // new size is set.
        if (GetPixelBuffer() == nullptr || session.GetWidth() != width || session.GetHeight() != height) {
            FreePixels();
            if (!SetSize(session.GetWidth(), session.GetHeight())) {
                // Closing makes the next Play start over with opening the device.
                session.Close();
                return;
            }
        }
        startTime = Now();
    }
    playing = true;
}

void CaptureTexture::Pause() { playing = false; }

void CaptureTexture::Stop()
{
    session.Close();
    playing = false;
}

bool CaptureTexture::IsReady() const { return session.IsOpen() && GetPixelBuffer() != nullptr; }

void CaptureTexture::Update()
{
    if (!playing || !IsReady())
        return;
    // Without a frame nothing is marked or uploaded.
    if (!session.ReadFrame(Now() - startTime, GetPixelBuffer()))
        return;
    MarkContent();
    UploadPixels();
}
