#pragma once
// MediaClipDownloadHandler: collects the response body like the buffer handler and offers it,
// while it arrives, to an audio clip or a movie texture made by the audio module's interface.
//
// The clip (or movie) reads through a stream source that holds one reference to the handler and forwards
// its queries here: complete is the handler's done, data and available size are the bytes
// received so far, the total size is the announced content length (0 when none came). The
// buffer moves when it grows, so the job thread grows it and the clip's threads read it under
// one lock, which the stream source's Lock and Unlock take.
//
// Threads: receive data and complete on the request's job thread; the clip getter on the
// main thread; the stream source's reads on the audio layer's threads.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/containers/core_string.h"
#include "modules/web/buffer_download_handler.h"

class NativeObject;

class MediaClipDownloadHandler final : public BufferDownloadHandler {
public:
    // One reference.
    static MediaClipDownloadHandler* Create(const char* url, int32_t clipType);

    size_t ReceiveData(const uint8_t* data, size_t length) override;
    void ReceiveContentLength(uint64_t length) override;

    // Main thread: the clip, made on first use through the audio module's interface; null
    // without the interface or when it made none (later calls ask again only then).
    NativeObject* GetClip();
    // Main thread: the movie texture that plays the body (an Ogg movie), made on first use
    // through the audio module's interface in the same way; it reads while the bytes arrive.
    NativeObject* GetMovie();

    const CoreString& Url() const { return url; }
    int32_t ClipType() const { return clipType; }

    // ---- What the clip's stream source forwards -------------------------------------------
    void LockBytes() { bytesLock.lock(); }
    void UnlockBytes() { bytesLock.unlock(); }
    uint64_t AnnouncedLength() const { return announcedLength.load(std::memory_order_relaxed); }

private:
    MediaClipDownloadHandler(const char* address, int32_t type);
    ~MediaClipDownloadHandler() override = default;

    CoreString url;
    const int32_t clipType;
    int32_t clipId = 0;
    int32_t movieId = 0;
    std::mutex bytesLock;
    std::atomic<uint64_t> announcedLength{0};
};
