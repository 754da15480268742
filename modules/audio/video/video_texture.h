#pragma once
// VideoTexture (persistent id 152, base VideoTextureBase): a movie. It stores an Ogg file
// (Theora video, optional Vorbis audio) in its serialized data, or plays the bytes of a
// download; its embedded MovieDecoder shows each due frame in the pixels, which are uploaded
// once per shown frame, and sends the sound to an AudioClip that a source plays.
//
// Stored form, every context, after the NamedObject fields: loop (bool, applied to the decoder
// when loaded), align, the audio clip (object reference), the movie data (32-bit count, then
// the bytes), align, colour space (i32, the texture's sRGB-sampling word). Only the clip
// reference is remapped.
//
// The texture owns its download (a StreamSource, deleted with the texture). Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/audio/video/movie_decoder.h"
#include "modules/audio/video/movie_frame_target.h"
#include "modules/audio/video/video_texture_base.h"
#include "objects/object_ref.h"

class AudioClip;
class StreamSource;

class VideoTexture final : public VideoTextureBase, public MovieFrameTarget {
public:
    static constexpr int32_t PersistentId = 152;
    // Bits per byte, for the length estimate of a download from its bitrate.
    static constexpr double BitsPerByte = 8.0;
    // A download that is still arriving plays once this share of its announced size is in.
    static constexpr double PlayThroughShare = 0.5;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    VideoTexture(MemoryLabel label, CreateMode mode);
    ~VideoTexture() override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.Bool("m_Loop", loopField);
        visitor.Align();
        visitor.Ref("m_AudioClip", "PPtr<AudioClip>", audioClip, 16);
        visitor.ByteArray("m_MovieData", movieData, "movie data");
        visitor.Align();
        visitor.Int32("m_ColorSpace", sRGB, 1);
    }

    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    // ---- Playback -----------------------------------------------------------------------
    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;
    void UnloadFromDevice(bool forceUnloadAll) override;
    void UploadToDevice() override;
    bool IsReady() const override { return IsSetUp(); }

    // Opens the download or the stored bytes, and sizes the texture to the movie's picture.
    void TryOpen();
    // Whether play would run through without waiting for the download.
    bool IsReadyToPlay();
    // Takes over the download (null: none) and makes a fresh clip for its sound.
    void SetRequest(StreamSource* download);
    // A new texture (label 50) playing the download, which it takes over.
    static VideoTexture* CreateFromRequest(StreamSource* download);

    // The movie bytes, replacing the stored ones (the decoder is closed first).
    void SetMovieData(const uint8_t* bytes, uint32_t size);
    const DynamicArray<uint8_t>& GetMovieData() const { return movieData; }
    void SetLoop(bool value);
    bool GetLoop() const { return decoder.GetLoop(); }
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    float GetDuration() const { return decoder.GetDuration(); }
    MovieDecoder& GetDecoder() { return decoder; }

    // ---- MovieFrameTarget ---------------------------------------------------------------
    bool HasPixelBuffer() const override { return pixels != nullptr; }
    void ConvertYuvFrame(const YuvFrameDesc& frame) override;

private:
    bool IsSetUp() const { return decoder.IsAudioReady() || decoder.IsVideoReady(); }
    void SyncAudioClip();

    uint8_t loopField = 0;
    DynamicArray<uint8_t> movieData;
    MovieDecoder decoder;
    ObjectRef audioClip;
    StreamSource* request = nullptr;
    // The instance id of the clip made for a download's sound, which the texture destroys.
    int32_t ownedClip = 0;
};
