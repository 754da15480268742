/*
 * Stores the response body in the base class's buffer and lets a clip or movie read it while it
 * grows. The job thread writes under bytesLock; GetClip and GetMovie each hand the audio module a
 * stream source that forwards its reads to the handler. A reader must hold the source's Lock from
 * GetData until it has finished with the bytes, since the next block may move them.
 */
#include "modules/web/media_clip_download_handler.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "files/stream_source.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"

namespace {

// The clip's view of the download: one reference to the handler for as long as the clip reads.
class HandlerStreamSource final : public StreamSource {
public:
    explicit HandlerStreamSource(MediaClipDownloadHandler& owner) : handler(owner) { handler.AddRef(); }
    ~HandlerStreamSource() override { handler.Release(); }

    // The clip deletes its source: the storage is the web module's, under label 26.
    static void* operator new(size_t size) { return MemAlloc(size, alignof(HandlerStreamSource), Label26, 0); }
    static void operator delete(void* storage) { MemFree(storage, Label26); }

    bool IsComplete() const override { return handler.IsDone(); }
    void Lock() override { handler.LockBytes(); }
    void Unlock() override { handler.UnlockBytes(); }
    uint64_t GetTotalSize() const override { return handler.AnnouncedLength(); }
    const uint8_t* GetData() const override { return handler.Data(); }
    uint64_t GetAvailableSize() const override { return handler.DataSize(); }

private:
    MediaClipDownloadHandler& handler;
};

}  // namespace

MediaClipDownloadHandler* MediaClipDownloadHandler::Create(const char* url, int32_t clipType)
{
    void* storage = MemAlloc(sizeof(MediaClipDownloadHandler), alignof(MediaClipDownloadHandler), Label86, 0);
    return new (storage) MediaClipDownloadHandler(url, clipType);
}

MediaClipDownloadHandler::MediaClipDownloadHandler(const char* address, int32_t type)
    : url(address != nullptr ? address : ""), clipType(type)
{
}

size_t MediaClipDownloadHandler::ReceiveData(const uint8_t* data, size_t length)
{
    // std::mutex is not recursive: nothing that runs under this lock, the base method included,
    // may call LockBytes.
    std::lock_guard<std::mutex> hold(bytesLock);
    return BufferDownloadHandler::ReceiveData(data, length);
}

void MediaClipDownloadHandler::ReceiveContentLength(uint64_t length)
{
    std::lock_guard<std::mutex> hold(bytesLock);
    // Atomic because AnnouncedLength reads it without the lock; relaxed order is enough, as no
    // other data is published through it.
    announcedLength.store(length, std::memory_order_relaxed);
    BufferDownloadHandler::ReceiveContentLength(length);
}

NativeObject* MediaClipDownloadHandler::GetClip()
{
    // Once an id is stored no second clip is made; the object is looked up by id each time instead
    // of through a kept pointer.
    if (clipId != 0)
        return ObjectRef::Dereference(clipId);
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr)
        return nullptr;
    auto* source = new HandlerStreamSource(*this);
    NativeObject* clip = audio->CreateClipFromStream(source, url.c_str(), false, false, clipType);
    if (clip == nullptr) {
        // No clip took the source over, so it is deleted here, which also gives back its reference
        // on the handler.
        delete source;
        return nullptr;
    }
    clipId = clip->GetInstanceId();
    return clip;
}

NativeObject* MediaClipDownloadHandler::GetMovie()
{
    if (movieId != 0)
        return ObjectRef::Dereference(movieId);
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr)
        return nullptr;
    // The movie texture owns its source from here on, whether or not it could be made.
    NativeObject* movie = audio->CreateVideoTexture(new HandlerStreamSource(*this));
    // Unlike in GetClip the source is not deleted, which would free it twice. movieId stays 0, so
    // the next call tries again with a new source.
    if (movie == nullptr)
        return nullptr;
    movieId = movie->GetInstanceId();
    return movie;
}
