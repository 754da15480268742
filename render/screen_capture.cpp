#include "render/screen_capture.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/threads/thread.h"
#include "files/file_system.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image_buffer.h"
#include "graphics/image/image_encoding.h"
#include "graphics/texture/screen_manager.h"
#include "render/screen_capture_super_sampling.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_service_slots.h"

namespace {

struct WriterJob {
    CoreString path;
    ImageBuffer image;
};

struct PendingRequest {
    bool pending = false;
    CoreString path;
    int32_t factor = 0;
};

PendingRequest& Pending()
{
    static PendingRequest request;
    return request;
}

// Counted on the main thread (read-back) and the writer thread (write).
std::atomic<uint32_t> failures{0};

Thread& Writer()
{
    static Thread thread;
    return thread;
}

// The writer owns the job: it converts, encodes, writes and frees it.
void* WriteJob(void* userData)
{
    auto* job = static_cast<WriterJob*>(userData);
    job->image.ConvertToRGB24();
    // Captures are read back top row first and image files take engine images bottom row
    // first, so the rows are turned over before the encoder turns them back.
    const ImageBuffer& image = job->image;
    ImageReference view;
    if (image.Width() <= INT32_MAX && image.Height() <= INT32_MAX && image.RowBytes() <= uint64_t(INT32_MAX))
        view.Init(int32_t(image.Width()), int32_t(image.Height()), int32_t(image.RowBytes()),
                  TextureFormatCode(image.Format()), job->image.Data());
    view.FlipVertically();
    if (!WritePngFile(view, job->path.c_str())) {
        failures.fetch_add(1);
        ReportAt(("The screen capture could not be written to '" + job->path + "'").c_str(), ReportMode::Error);
    }
    DeleteLabelled(job, LabelNewDelete);
    return nullptr;
}

bool ReadBack(GraphicsDevice& device, int64_t width, int64_t height, uint8_t* pixels)
{
    return device.ReadPixels(0, 0, int32_t(width), int32_t(height), pixels);
}

// A tile's read-back, bottom row first while the device gives its rows so: the interleave takes
// them in either order, and the device then need not turn them over. The first tile asks; a
// device that refuses it reads every tile top row first, and one that took it must take the rest.
bool ReadTile(GraphicsDevice& device, int64_t width, int64_t height, bool firstTile, bool& bottomRowFirst,
              uint8_t* pixels)
{
    if (bottomRowFirst) {
        if (device.ReadPixelsBottomRowFirst(0, 0, int32_t(width), int32_t(height), pixels))
            return true;
        if (!firstTile)
            return false;
        bottomRowFirst = false;
    }
    return ReadBack(device, width, height, pixels);
}

// Two rows of width pixels, alternated into one output row. Four pixels of each a step go out in
// two 16-byte stores, streamed past the cache when the target allows it: the image is larger
// than the cache, and the next to read it is the writer thread.
void InterleavePairRow(const uint8_t* first, const uint8_t* second, int64_t width, uint8_t* target)
{
    int64_t u = 0;
#if defined(__SSE2__)
    const bool aligned = (reinterpret_cast<uintptr_t>(target) & 15) == 0;
    for (; u + 4 <= width; u += 4, target += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + u * 4));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + u * 4));
        auto* lanes = reinterpret_cast<__m128i*>(target);
        if (aligned) {
            _mm_stream_si128(lanes, _mm_unpacklo_epi32(a, b));
            _mm_stream_si128(lanes + 1, _mm_unpackhi_epi32(a, b));
        } else {
            _mm_storeu_si128(lanes, _mm_unpacklo_epi32(a, b));
            _mm_storeu_si128(lanes + 1, _mm_unpackhi_epi32(a, b));
        }
    }
#endif
    for (; u < width; ++u, target += 8) {
        std::memcpy(target, first + u * 4, 4);
        std::memcpy(target + 4, second + u * 4, 4);
    }
}

// The n tiles of one row of tiles, stacked in tiles (tile j from row j * height on), into the
// output rows v * n + row: output pixel (u * n + j, v * n + row) is tile j's pixel (u, v), v
// counted from the top (tiles read bottom row first hold that row at height - 1 - v). Each
// output row is written once, from its start, while its n source rows are read along.
void InterleaveTileRow(const ImageBuffer& tiles, int64_t n, int64_t height, int64_t row, bool bottomRowFirst,
                       ImageBuffer& out)
{
    const int64_t width = tiles.Width();
    const uint8_t* sources[ScreenCapture::MaximumFactor];
    for (int64_t v = 0; v < height; ++v) {
        const int64_t tileRow = bottomRowFirst ? height - 1 - v : v;
        for (int64_t j = 0; j < n; ++j)
            sources[j] = tiles.Pixel(0, j * height + tileRow);
        uint8_t* target = out.Pixel(0, v * n + row);
        if (n == 2) {
            InterleavePairRow(sources[0], sources[1], width, target);
            continue;
        }
        for (int64_t u = 0; u < width; ++u)
            for (int64_t j = 0; j < n; ++j, target += 4)
                std::memcpy(target, sources[j] + u * 4, 4);
    }
#if defined(__SSE2__)
    // Streamed stores are ordered before whatever follows (the writer thread reads the image).
    _mm_sfence();
#endif
}

// One tile render: the canvas hooks, display 0, its pass with the display flag cleared, then
// its preparation hook.
void RenderTile()
{
    const FrameServiceSlots& services = GetFrameServiceSlots();
    FrameHookTable& table = FrameHookTable::Get();
    table.Call(FrameHookSlot::CanvasHook100);
    table.Call(FrameHookSlot::CanvasHook101);
    table.Call(FrameHookSlot::CanvasHook103);
    table.Call(FrameHookSlot::CanvasHook102);
    if (const auto drawDisplay = GetRenderFrameSlots().DrawDisplay)
        drawDisplay(0);
    const uint8_t flag = services.GetDisplayFlag != nullptr ? services.GetDisplayFlag() : 0;
    if (services.SetDisplayFlag != nullptr)
        services.SetDisplayFlag(0);
    CallDisplayPassHook(0);
    if (services.SetDisplayFlag != nullptr)
        services.SetDisplayFlag(flag);
    CallDisplayPrepareHook(0);
}

}  // namespace

void ScreenCapture::Request(const char* path, int32_t factor)
{
    PendingRequest& request = Pending();
    request.path = PathToAbsolute(path != nullptr ? path : "");
    request.factor = factor < 0 ? 0 : (factor > MaximumFactor ? MaximumFactor : factor);
    request.pending = true;
}

bool ScreenCapture::HasPendingRequest()
{
    return Pending().pending;
}

int32_t ScreenCapture::PendingFactor()
{
    return Pending().factor;
}

const CoreString& ScreenCapture::PendingPath()
{
    return Pending().path;
}

void ScreenCapture::DropPendingRequest()
{
    PendingRequest& request = Pending();
    request.pending = false;
    request.path.clear();
    request.path.shrink_to_fit();
    request.factor = 0;
}

uint32_t ScreenCapture::CountFailures()
{
    return failures.load();
}

void ScreenCapture::WaitForWriter()
{
    Thread& writer = Writer();
    if (writer.handle != 0)
        writer.WaitForExit(false);
}

bool ScreenCapture::Grab(int32_t factor, ImageBuffer& out)
{
    out.Free();
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    const ScreenManager* screen = ScreenManager::Get();
    if (device == nullptr || screen == nullptr)
        return false;
    const int64_t width = screen->GetWidth();
    const int64_t height = screen->GetHeight();
    if (factor < 2) {
        if (!out.Allocate(width, height, ImageFormat::RGBA32))
            return false;
        if (!ReadBack(*device, width, height, out.Data())) {
            out.Free();
            return false;
        }
        return true;
    }

    const int64_t n = factor;
    // The read-backs of one row of tiles, one below the other.
    ImageBuffer tiles;
    if (!out.Allocate(n * width, n * height, ImageFormat::RGBA32) ||
        !tiles.Allocate(width, n * height, ImageFormat::RGBA32)) {
        out.Free();
        return false;
    }
    const FrameServiceSlots& services = GetFrameServiceSlots();
    const uint8_t savedFlag = services.GetDisplayFlag != nullptr ? services.GetDisplayFlag() : 0;
    bool read = true;
    bool bottomRowFirst = true;
    {
        SuperSampleSession session(factor);
        for (int64_t i = 0; i < n && read; ++i) {
            for (int64_t j = 0; j < n && read; ++j) {
                session.ApplyTile(int32_t(i), int32_t(j));
                RenderTile();
                read = ReadTile(*device, width, height, i == 0 && j == 0, bottomRowFirst, tiles.Pixel(0, j * height));
            }
            // The offsets count rows upwards, as the projection does, while the image runs from
            // the top row: tile row i samples sub-row n - 1 - i from the top.
            if (read)
                InterleaveTileRow(tiles, n, height, n - 1 - i, bottomRowFirst, out);
        }
    }
    if (services.SetDisplayFlag != nullptr)
        services.SetDisplayFlag(savedFlag);
    if (!read)
        out.Free();
    return read;
}

void ScreenCapture::GrabPending()
{
    PendingRequest& request = Pending();
    if (!request.pending)
        return;
    WriterJob* job = NewLabelled<WriterJob>(LabelNewDelete);
    job->path = request.path;
    if (Grab(request.factor, job->image)) {
        WaitForWriter();
        Thread& writer = Writer();
        writer.name = WriterThreadName;
        writer.Run(&WriteJob, job, 0, 0);
        if (writer.handle == 0)
            WriteJob(job);  // no thread could be made: written here instead of lost
    } else {
        failures.fetch_add(1);
        ReportAt("The screen capture failed: the frame could not be read back", ReportMode::Error);
        DeleteLabelled(job, LabelNewDelete);
    }
    DropPendingRequest();
}
