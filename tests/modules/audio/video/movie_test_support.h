#pragma once
// The movie tests' fixture: the sound fixture (a started audio manager on the memory output,
// a time manager in slot 7) with the time manager's clock replaced by a fake the test moves,
// a picture target with a guarded ARGB buffer, and a download whose bytes the test hands over
// piece by piece.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "files/stream_source.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "modules/audio/video/movie_decoder.h"
#include "modules/audio/video/movie_frame_target.h"
#include "modules/audio/video/yuv_frame_conversion.h"
#include "runtime/time_manager.h"
#include "tests/modules/audio/sound_test_support.h"
#include "tests/modules/audio/video/test_movie_writer.h"

inline double& FakeMovieClock()
{
    static double now = 0.0;
    return now;
}

// Shows pictures into width x height ARGB pixels (after a guard row) and counts them.
class TestPictureTarget final : public MovieFrameTarget {
public:
    TestPictureTarget(int32_t pictureWidth, int32_t pictureHeight) : width(pictureWidth), height(pictureHeight)
    {
        storage.assign(size_t(width) * size_t(height + 1) * 4, 255);
    }
    bool HasPixelBuffer() const override { return true; }
    void ConvertYuvFrame(const YuvFrameDesc& frame) override
    {
        ++shown;
        converted += ::ConvertYuvFrame(frame, storage.data() + size_t(width) * 4, width, height) ? 1 : 0;
    }
    // Bytes A, R, G, B of the pixel at x in buffer row (0 = the picture's bottom row).
    const uint8_t* Pixel(int32_t x, int32_t row) const
    {
        return storage.data() + (size_t(row + 1) * size_t(width) + size_t(x)) * 4;
    }

    int32_t width, height;
    std::vector<uint8_t> storage;
    int32_t shown = 0;
    int32_t converted = 0;
};

// A download the test fills: bytes arrive when the test hands them over.
class TestDownload final : public StreamSource {
public:
    explicit TestDownload(std::vector<uint8_t> all) : bytes(std::move(all)) {}
    bool IsComplete() const override { return available == bytes.size(); }
    void Lock() override { lock.lock(); }
    void Unlock() override { lock.unlock(); }
    uint64_t GetTotalSize() const override { return bytes.size(); }
    const uint8_t* GetData() const override { return bytes.data(); }
    uint64_t GetAvailableSize() const override { return available; }
    void Arrive(size_t count) { available = std::min(bytes.size(), available + count); }

    std::vector<uint8_t> bytes;
    size_t available = 0;
    std::mutex lock;
};

class MovieFixture : public SoundFixture {
protected:
    void SetUp() override
    {
        FakeMovieClock() = 1000.0;
        GetTimePlatformSlots().Now = [] { return FakeMovieClock(); };
        SoundFixture::SetUp();
        time->Reset(true);
    }
    void TearDown() override
    {
        SoundFixture::TearDown();
        DestroyDevice();
        ResetTimePlatformSlots();
        GetGraphicsCaps() = savedCaps;
    }
    // A recording device as the real device: full non-power-of-two support, or none.
    void MakeDevice(bool nonPowerOfTwo)
    {
        DestroyDevice();
        device = CreateRecordingGraphicsDevice();
        if (!nonPowerOfTwo)
            device->answers.npotLevel = 0;
        device->ReportCapabilities();
        SetRealGraphicsDevice(device);
    }
    void DestroyDevice()
    {
        if (device == nullptr)
            return;
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        device = nullptr;
    }
    size_t CallCount(int32_t slot) const
    {
        size_t count = 0;
        for (const RecordingGraphicsDevice::Call& call : device->calls)
            count += call.slot == slot ? 1 : 0;
        return count;
    }
    static constexpr int32_t SlotUploadTextureRegion = 117;
    static void Advance(double seconds) { FakeMovieClock() += seconds; }

    // Four frames of flat colours at 4 frames per second; with audio, a mono 440 Hz tone.
    static TestMovieLayout FlatMovie(int32_t channels = 1)
    {
        TestMovieLayout layout;
        layout.frames = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};
        layout.channels = channels;
        return layout;
    }

    RecordingGraphicsDevice* device = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
};
