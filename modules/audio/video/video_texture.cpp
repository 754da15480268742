/*
 * Ties a movie decoder to a texture: bytes come from a download or the stored data, TryOpen opens
 * them and sizes the pixel buffer, and Update uploads the pixels after a shown frame. The decoder
 * calls back into ConvertYuvFrame to write the picture. The clip is kept as an instance id and
 * resolved again before decoder calls that may touch it, because the decoder itself holds a bare
 * address. Playback calls do nothing until an audio or video stream is ready. The decoder reads
 * its source in place, so it is closed before that source is replaced or deleted.
 */
#include "modules/audio/video/video_texture.h"

#include <algorithm>
#include <cstring>

#include "files/stream_source.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/video/yuv_frame_conversion.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void VideoTexture::RegisterClass() { RegisterNativeClass<VideoTexture, VideoTextureBase>("MovieTexture"); }

void VideoTexture::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<VideoTexture>::routines);
}

VideoTexture::VideoTexture(MemoryLabel label, CreateMode mode) : VideoTextureBase(label, mode), movieData(label)
{
    settings.wrapMode = 1;
    decoder.SetTarget(this);
}

VideoTexture::~VideoTexture()
{
    // The decoder keeps a plain pointer to the download, so it lets go before the download is
    // deleted.
    decoder.CloseAndDetach();
    delete request;
}

AudioClip* VideoTexture::GetAudioClip() const
{
    // The stored id may name an object that is gone or of another type; both cases come back as
    // null.
    NativeObject* object = audioClip.Dereference();
    return object != nullptr && object->IsDerivedFrom(AudioClip::typeRecord) ? static_cast<AudioClip*>(object) : nullptr;
}

void VideoTexture::SyncAudioClip()
{
    // The decoder holds the clip by address: a clip destroyed or replaced since is let go
    // before the decoder touches it again.
    AudioClip* resolved = GetAudioClip();
    if (decoder.GetAudioClip() != resolved)
        decoder.SetAudioClip(resolved);
}

void VideoTexture::SetAudioClip(AudioClip* clip)
{
    audioClip.instanceId = clip != nullptr ? clip->GetInstanceId() : 0;
    SyncAudioClip();
}

void VideoTexture::SetLoop(bool value)
{
    // Both copies are set: the field is what gets serialized, the decoder's flag is what playback
    // reads.
    loopField = value ? 1 : 0;
    decoder.SetLoop(value);
}

void VideoTexture::SetMovieData(const uint8_t* bytes, uint32_t size)
{
    // An open decoder points into these bytes, and Resize may move them. The new movie is opened
    // by a later TryOpen or Play.
    decoder.Close();
    movieData.Resize(size);
    if (size != 0)
        std::memcpy(movieData.Data(), bytes, size);
}

void VideoTexture::OnLoaded(LoadMode mode)
{
    VideoTextureBase::OnLoaded(mode);
    decoder.SetLoop(loopField != 0);
    SyncAudioClip();
    TryOpen();
}

void VideoTexture::TryOpen()
{
    SyncAudioClip();
    // A download takes precedence over the stored bytes. Too few received bytes leave the decoder
    // closed, and a later call tries again.
    if (request != nullptr)
        decoder.OpenFromRequest(request);
    else
        decoder.Open(movieData.Data(), movieData.Size());
    // A movie with sound alone keeps the current size and buffer.
    if (IsSetUp() && decoder.HasVideo()) {
        // Must come before SetSize, which overwrites both the pixel pointer and the width that
        // FreePixels needs to find the start of the allocation.
        FreePixels();
        SetSize(decoder.GetWidth(), decoder.GetHeight());
    }
}

void VideoTexture::ConvertYuvFrame(const YuvFrameDesc& frame)
{
    if (pixels == nullptr || frame.uPlane == nullptr)
        return;
    // The global function does the conversion. Content is marked only when it succeeds, so pixel
    // reads stay refused until a picture was really written.
    if (::ConvertYuvFrame(frame, pixels, width, height))
        MarkContent();
}

// ---- Playback ----------------------------------------------------------------------------------

void VideoTexture::Update()
{
    if (!IsSetUp())
        return;
    SyncAudioClip();
    if (decoder.Update())
        UploadPixels();
}

void VideoTexture::Play()
{
    // Gives a download that was too short at load time another chance to open.
    if (!IsSetUp())
        TryOpen();
    if (!IsSetUp())
        return;
    SyncAudioClip();
    decoder.Play();
    playing = true;
}

void VideoTexture::Pause()
{
    if (!IsSetUp())
        return;
    SyncAudioClip();
    decoder.Pause();
    playing = false;
}

void VideoTexture::Stop()
{
    if (!IsSetUp())
        return;
    SyncAudioClip();
    decoder.Stop();
    playing = false;
}

bool VideoTexture::IsPlaying() const { return IsSetUp() && decoder.IsPlaying(); }

void VideoTexture::UnloadFromDevice(bool)
{
    if (!IsSetUp())
        return;
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->DeleteTexture(textureId);
}

void VideoTexture::UploadToDevice()
{
    if (!IsSetUp())
        return;
    const int32_t movieWidth = decoder.GetWidth();
    const int32_t movieHeight = decoder.GetHeight();
    // An unchanged picture size keeps the buffer and the picture in it; otherwise a fresh buffer
    // is made.
    if (pixels != nullptr && movieWidth == width && movieHeight == height) {
        RecreateDeviceTexture();
    } else {
        FreePixels();
        SetSize(movieWidth, movieHeight);
    }
    UploadPixels();
}

void VideoTexture::WillDestroy()
{
    SyncAudioClip();
    decoder.CloseAndDetach();
    // The clip made for a download's sound goes with the texture.
    if (ownedClip != 0 && audioClip.instanceId == ownedClip)
        if (AudioClip* clip = GetAudioClip())
            NativeObject::Destroy(clip);
    ownedClip = 0;
    VideoTextureBase::WillDestroy();
}

// ---- Downloads ---------------------------------------------------------------------------------

bool VideoTexture::IsReadyToPlay()
{
    if (!IsSetUp())
        TryOpen();
    if (!IsSetUp())
        return false;
    if (request == nullptr)
        return true;
    // The three values are read under one lock so that they describe the same moment of the
    // download.
    request->Lock();
    const uint64_t available = request->GetAvailableSize();
    const uint64_t total = request->GetTotalSize();
    const bool complete = request->IsComplete();
    request->Unlock();
    const int32_t bitrate = decoder.GetBitrate();
    // Fills in a length only when the movie gave none: 1,000,000 bytes at 800,000 bits per second
    // are 100,000 bytes per second, so 10 seconds.
    if (decoder.GetDuration() <= 0.0f && total != 0 && bitrate > 0)
        decoder.SetDuration(float(double(total) / (double(bitrate) / BitsPerByte)));
    // The download tells neither its speed nor its time left: the share received stands for
    // them, and a download of unknown size plays once it is complete.
    if (complete)
        return true;
    // With 4,000,000 bytes announced, playing may begin at 2,000,000. A total of 0 means the size
    // is unknown and gives false here.
    return total != 0 && double(available) >= double(total) * PlayThroughShare;
}

void VideoTexture::SetRequest(StreamSource* download)
{
    // Passing the current download again must not delete it. For a different one the decoder is
    // closed before the old download goes.
    if (download != request) {
        decoder.Close();
        delete request;
        request = download;
    }
    if (request != nullptr) {
        auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, Label50, CreateMode::Normal));
        if (clip != nullptr) {
            NativeObject::ResetAndAwake(clip);
            audioClip.instanceId = clip->GetInstanceId();
            ownedClip = clip->GetInstanceId();
        }
    } else {
        audioClip.instanceId = 0;
    }
    SyncAudioClip();
}

VideoTexture* VideoTexture::CreateFromRequest(StreamSource* download)
{
    auto* texture = static_cast<VideoTexture*>(ProduceObject(&VideoTexture::typeRecord, 0, Label50, CreateMode::Normal));
    if (texture == nullptr) {
        // Ownership passed to this function with the call, so the download is deleted even when no
        // texture could be made.
        delete download;
        return nullptr;
    }
    NativeObject::ResetAndAwake(texture);
    // The download is set before OnLoaded, because OnLoaded calls TryOpen, which would otherwise
    // open the empty stored data.
    texture->SetRequest(download);
    texture->OnLoaded(LoadMode::MadeByCode);
    return texture;
}
