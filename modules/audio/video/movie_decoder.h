#pragma once
// MovieDecoder: plays an Ogg movie held in memory (a video texture's stored bytes, or what a
// download has received so far) with at most one Theora video stream and one Vorbis audio
// stream; other logical streams are ignored, and a second stream of either kind is dropped at
// its first page. Video frames are decoded, timed against the movie clock and shown one at a
// time into the target (the owning video texture). Audio is decoded into a 16384-byte buffer
// of interleaved 16-bit PCM and handed to the audio clip that plays it as a streamed sound;
// while a source plays that clip the movie clock follows the audio, otherwise the game clock.
//
// Bytes are fed to the container parser in chunks of at most 4096, only when a decoder needs
// more; one Update shows at most one frame. Everything the stream names (header packets,
// picture offsets and sizes) is checked before it is used: a damaged header fails the open,
// a damaged packet skips its frame, a picture that does not fit its planes is not converted.
//
// A download is read only between its Lock and Unlock; Update holds the lock for the whole
// pass. The decoder neither owns the download nor the clip; it holds one reference to the
// channel handle of the source that plays the clip. Main thread only.

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstdint>

#include "modules/audio/audio_channel.h"

class AudioClip;
class MovieFrameTarget;
class StreamSource;

class MovieDecoder {
public:
    static constexpr uint32_t PcmBufferBytes = 16384;
    static constexpr uint32_t ChunkBytes = 4096;
    // A download opens once this many bytes have arrived.
    static constexpr uint32_t RequestOpenBytes = 16384;
    // The largest step of the game clock between two reads, seconds.
    static constexpr double MaximumClockStep = 0.1;
    // The Vorbis comment and Theora comment tag of the movie length in seconds.
    static constexpr const char* DurationTag = "DURATION";
    static constexpr float UnknownDuration = -1.0f;

    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens size bytes at data, which must stay while the movie is open. False, with the
    // decoder closed, when there are no bytes, the streams cannot be recognised or their
    // headers are damaged or cut short. A file with neither stream opens with neither ready.
    bool Open(const uint8_t* data, uint32_t size);
    // Plays what the download has received; false (the download kept for a later try) while
    // fewer than RequestOpenBytes have arrived.
    bool OpenFromRequest(StreamSource* request);
    void Close();
    void CloseAndDetach();
    void Rewind();

    // The per-frame step of a playing movie: true when a frame was shown into a target with a
    // pixel buffer.
    bool Update();
    bool DecodeFrame();

    void Play();
    void Pause();
    void PauseChannel();
    void Stop();
    void SetLoop(bool value);
    bool GetLoop() const { return loop; }
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return audioClip; }
    void SetAudioChannel(const AudioChannelHandle& handle);
    void SetTarget(MovieFrameTarget* target) { targetTexture = target; }
    StreamSource* GetRequest() const { return request; }

    double GetPlaybackTime(bool useAudioClock);
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetAudioSampleRate() const;
    int32_t GetAudioChannels() const;
    bool HasVideo() const { return videoReady; }
    int32_t GetBitrate() const;

    // ---- State ------------------------------------------------------------------------------
    bool IsPlaying() const { return playing; }
    bool IsOpened() const { return opened; }
    bool IsAudioReady() const { return audioReady; }
    bool IsVideoReady() const { return videoReady; }
    bool IsAudioFound() const { return audioFound; }
    bool IsVideoFound() const { return videoFound; }
    bool IsClockStarted() const { return clockStarted; }
    bool IsEndOfData() const { return endOfData; }
    int32_t GetPcmBufferSize() const { return pcmBufferSize; }
    int64_t GetAudioPosition() const { return audioPosition; }
    float GetDuration() const { return duration; }
    void SetDuration(float value) { duration = value; }
    uint32_t GetReadOffset() const { return uint32_t(readOffset); }

private:
    uint32_t FeedChunk();
    bool IdentifyStreams(int32_t& videoHeaders, int32_t& audioHeaders);
    bool ReadHeaders(int32_t& videoHeaders, int32_t& audioHeaders);
    void SubmitPage();
    // Hands every complete page the sync state holds to the streams; whether there was one.
    bool SubmitPendingPages();
    bool AudioChannelPlaying() const;
    void ConvertPcm(float** pcm, int32_t frames, int32_t available);
    void StartClock();
    void ShowFrame();
    void StopChannel();

    ogg_sync_state syncState{};
    ogg_page currentPage{};
    ogg_stream_state videoStream{};
    theora_info videoInfo{};
    theora_comment videoComments{};
    theora_state videoDecoder{};
    ogg_stream_state audioStream{};
    vorbis_info audioInfo{};
    vorbis_comment audioComments{};
    vorbis_dsp_state audioDsp{};
    vorbis_block audioBlock{};
    bool clockStarted = false;
    bool frameReady = false;
    double frameTime = 0.0;
    int32_t pcmBufferSize = 0;
    int32_t pcmFill = 0;
    bool pcmFull = false;
    int16_t* pcmBuffer = nullptr;
    int64_t audioPosition = -1;
    double audioUpdateTime = 0.0;
    bool endOfData = false;
    const uint8_t* data = nullptr;
    int32_t dataSize = 0;
    int32_t readOffset = 0;
    double startTime = 0.0;
    double lastTime = 0.0;
    bool playing = false;
    bool loop = false;
    bool opened = false;
    bool audioReady = false;
    bool audioFound = false;
    bool videoReady = false;
    bool videoFound = false;
    float duration = UnknownDuration;
    MovieFrameTarget* targetTexture = nullptr;
    AudioClip* audioClip = nullptr;
    StreamSource* request = nullptr;
    AudioChannelHandle channel;
};
