/*
 * Decodes an Ogg movie held in memory, Theora picture and Vorbis sound, and keeps the two in step.
 * Open feeds bytes into the sync state, sorts the pages into streams and reads the codec headers.
 * After that Update drives DecodeFrame, which gathers one buffer of PCM and holds one picture at a
 * time, queues the PCM on the audio clip and converts the picture once the playback clock reaches
 * its time. The clock follows the sound while its channel plays, else the game time. Data is read
 * forward, so going back to the start means closing and opening again.
 */
#include "modules/audio/video/movie_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "files/stream_source.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/sound_handle.h"
#include "modules/audio/video/movie_frame_target.h"
#include "modules/audio/video/yuv_frame_conversion.h"
#include "runtime/time_manager.h"

namespace {

constexpr MemoryLabel MoviePcmLabel = MemoryLabelFromNumber(27);
// Float samples scale to 16 bits by this factor and round half up.
constexpr float PcmFullScale = 32767.0f;
constexpr float PcmRoundingBias = 0.5f;
// The latency term of the audio clock: one PCM buffer's worth of 2-byte samples queued but not
// yet heard.
constexpr double LatencyByteWidth = 2.0;

double RealTime()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetRealTime() : 0.0;
}

// The game clock: the frame time while frames are captured at a fixed rate, else real time.
double GameTime()
{
    const TimeManager* time = TimeManager::Get();
    if (time == nullptr)
        return 0.0;
    return time->GetCaptureFramerate() > 0 ? time->GetActiveTime() : time->GetRealTime();
}

// The duration comment's value, or UnknownDuration when it is missing or not a positive number.
float ParseDuration(const char* text, float fallback)
{
    if (text == nullptr)
        return fallback;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Text after the number is ignored, so "12.5 s" gives 12.5.
    if (end == text || !std::isfinite(value))
        return fallback;
    return float(value);
}

}  // namespace

MovieDecoder::MovieDecoder()
{
    pcmBuffer = static_cast<int16_t*>(MemAlloc(PcmBufferBytes, 16, MoviePcmLabel, 0));
    std::memset(pcmBuffer, 0, PcmBufferBytes);
    // The sync state lives as long as the decoder, not the opened movie: Close leaves it alone and
    // Rewind resets it.
    ogg_sync_init(&syncState);
}

MovieDecoder::~MovieDecoder()
{
    // The clip has to let go of this decoder before the PCM buffer is freed.
    CloseAndDetach();
    MemFree(pcmBuffer, MoviePcmLabel);
    ogg_sync_clear(&syncState);
    channel.Reset();
}

// ---- Opening -------------------------------------------------------------------------------

uint32_t MovieDecoder::FeedChunk()
{
    const uint32_t remaining = uint32_t(dataSize) - uint32_t(readOffset);
    const uint32_t count = std::min(remaining, ChunkBytes);
    if (count == 0)
        return 0;
    // A whole chunk of room is requested even for a shorter last piece; ogg_sync_wrote then says
    // how much of it is valid.
    char* buffer = ogg_sync_buffer(&syncState, long(ChunkBytes));
    if (buffer == nullptr)
        return 0;
    std::memcpy(buffer, data + readOffset, count);
    ogg_sync_wrote(&syncState, long(count));
    // The offset moves after the copy, so bytes that found no buffer are fed by a later call.
    readOffset += int32_t(count);
    return count;
}

// The page is offered to both streams without comparing serial numbers, because libogg refuses a
// page whose serial is not the stream's own.
void MovieDecoder::SubmitPage()
{
    if (videoFound)
        ogg_stream_pagein(&videoStream, &currentPage);
    if (audioFound)
        ogg_stream_pagein(&audioStream, &currentPage);
}

bool MovieDecoder::SubmitPendingPages()
{
    bool submitted = false;
    while (ogg_sync_pageout(&syncState, &currentPage) > 0) {
        SubmitPage();
        // A new page can hold packets, which takes back an end noted when the data had run dry.
        endOfData = false;
        submitted = true;
    }
    return submitted;
}

// Puts each beginning page into a trial stream and lets the codecs judge its first packet. The
// first stream of each kind is kept; further ones are dropped, and their later pages are refused
// in SubmitPage. The header counts start at 1 because the identification header is consumed here,
// leaving two per stream to ReadHeaders.
bool MovieDecoder::IdentifyStreams(int32_t& videoHeaders, int32_t& audioHeaders)
{
    readOffset = 0;
    for (;;) {
        if (FeedChunk() == 0)
            return false;
        while (ogg_sync_pageout(&syncState, &currentPage) > 0) {
            if (ogg_page_bos(&currentPage) == 0) {
                // Every stream has begun: this page belongs to one of them.
                SubmitPage();
                // Pages still inside the sync state stay there, and ReadHeaders takes them out
                // before it feeds more bytes.
                return true;
            }
            ogg_stream_state candidate;
            if (ogg_stream_init(&candidate, ogg_page_serialno(&currentPage)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&candidate, &currentPage) != 0 || ogg_stream_packetout(&candidate, &packet) != 1) {
                ogg_stream_clear(&candidate);
                return false;
            }
            if (!videoFound && theora_decode_header(&videoInfo, &videoComments, &packet) >= 0) {
                // The plain struct copy hands over the buffers the candidate points to, so a kept
                // candidate must not be cleared here.
                videoStream = candidate;
                videoHeaders = 1;
                videoFound = true;
            } else if (!audioFound && vorbis_synthesis_headerin(&audioInfo, &audioComments, &packet) >= 0) {
                audioStream = candidate;
                audioHeaders = 1;
                audioFound = true;
            } else {
                ogg_stream_clear(&candidate);
            }
        }
    }
}

// Both codecs have three headers, which may share a page or span several. Each round drains the
// packets at hand, then takes one more buffered page, and feeds bytes when no page is complete. A
// stream that was not found is not waited for.
bool MovieDecoder::ReadHeaders(int32_t& videoHeaders, int32_t& audioHeaders)
{
    while ((videoFound && videoHeaders < 3) || (audioFound && audioHeaders < 3)) {
        ogg_packet packet;
        while (videoFound && videoHeaders < 3) {
            const int result = ogg_stream_packetout(&videoStream, &packet);
            if (result == 0)
                break;
            // A gap is fatal here, unlike in DecodeFrame, since decoding cannot be set up with a
            // header missing.
            if (result < 0 || theora_decode_header(&videoInfo, &videoComments, &packet) != 0) {
                LogInfo("The movie's video stream headers are damaged.");
                return false;
            }
            ++videoHeaders;
        }
        while (audioFound && audioHeaders < 3) {
            const int result = ogg_stream_packetout(&audioStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&audioInfo, &audioComments, &packet) != 0) {
                LogInfo("The movie's audio stream headers are damaged.");
                return false;
            }
            ++audioHeaders;
        }
        if (ogg_sync_pageout(&syncState, &currentPage) > 0) {
            SubmitPage();
        } else if (FeedChunk() == 0) {
            std::fputs("The end of the movie data was reached while searching for codec headers.\n", stderr);
            return false;
        }
    }
    return true;
}

bool MovieDecoder::Open(const uint8_t* movieData, uint32_t size)
{
    Close();
    if (movieData == nullptr) {
        ReportAt("No movie data is available.", ReportMode::Error);
        return false;
    }
    // These four records must be initialized before opened is set, because Close clears them
    // whenever it finds that flag.
    theora_info_init(&videoInfo);
    theora_comment_init(&videoComments);
    vorbis_info_init(&audioInfo);
    vorbis_comment_init(&audioComments);
    // The byte counts of the movie are 32-bit signed; a larger block is played to that limit.
    dataSize = int32_t(std::min<uint32_t>(size, uint32_t(INT32_MAX)));
    data = movieData;
    // Set before the header search, so that Close on a failure path frees the streams already
    // kept.
    opened = true;
    int32_t videoHeaders = 0;
    int32_t audioHeaders = 0;
    if (!IdentifyStreams(videoHeaders, audioHeaders) || !ReadHeaders(videoHeaders, audioHeaders)) {
        Close();
        return false;
    }

    if (videoFound) {
        if (theora_decode_init(&videoDecoder, &videoInfo) != 0) {
            LogInfo("The movie's video stream headers are damaged.");
            Close();
            return false;
        }
        videoReady = true;
        duration = ParseDuration(theora_comment_query(&videoComments, const_cast<char*>(DurationTag), 0), duration);
    } else {
        theora_info_clear(&videoInfo);
        theora_comment_clear(&videoComments);
    }
    pcmBufferSize = 0;
    if (audioFound && audioInfo.channels >= 1 && vorbis_synthesis_init(&audioDsp, &audioInfo) == 0) {
        vorbis_block_init(&audioDsp, &audioBlock);
        audioReady = true;
        // The fallback is the current duration, so a value in the audio comments replaces the
        // video's, and a missing one leaves it as it was.
        duration = ParseDuration(vorbis_comment_query(&audioComments, DurationTag, 0), duration);
        const int32_t frameBytes = audioInfo.channels * 2;
        // Rounded down to whole frames: with 6 channels a frame is 12 bytes, and 1000 bytes would
        // give 996. The fill level can then meet the size exactly, which is what ConvertPcm tests.
        pcmBufferSize = frameBytes * (int32_t(PcmBufferBytes) / frameBytes);
    } else {
        vorbis_info_clear(&audioInfo);
        vorbis_comment_clear(&audioComments);
    }

    clockStarted = false;
    frameReady = false;
    pcmFull = false;
    pcmFill = 0;
    audioPosition = -1;
    frameTime = 0.0;
    endOfData = false;
    lastTime = 0.0;
    audioUpdateTime = 0.0;

    // The clip may have been given this decoder before its streams were known: it takes the
    // rate and channels now, before it makes its sound.
    if (audioClip != nullptr && audioReady && audioInfo.channels >= 1 &&
        (audioClip->frequency != int32_t(audioInfo.rate) || audioClip->channels != audioInfo.channels))
        audioClip->SetMovieDecoder(this);
    // With a clip attached, a movie with sound counts as open when the clip's sound is ready too.
    if (audioClip != nullptr && audioReady && audioInfo.channels >= 1 && !audioClip->IsSoundReady()) {
        audioClip->LoadStream(nullptr, nullptr, this, true, false, 0);
        return audioClip->IsSoundReady();
    }
    return true;
}

bool MovieDecoder::OpenFromRequest(StreamSource* newRequest)
{
    // The request is stored even if too few bytes have arrived, so the call can be repeated as the
    // download grows.
    request = newRequest;
    if (request == nullptr)
        return false;
    request->Lock();
    const uint64_t available = request->GetAvailableSize();
    if (available < RequestOpenBytes) {
        request->Unlock();
        return false;
    }
    const bool result = Open(request->GetData(), uint32_t(std::min<uint64_t>(available, UINT32_MAX)));
    request->Unlock();
    return result;
}

// Frees by flag what Open got as far as making, so it also serves a half-finished Open. The
// decoder states go before the info records they were built from. The data pointer and size stay,
// because Rewind opens from them again.
void MovieDecoder::Close()
{
    if (!opened)
        return;
    if (audioReady) {
        vorbis_block_clear(&audioBlock);
        vorbis_dsp_clear(&audioDsp);
    }
    if (audioFound)
        ogg_stream_clear(&audioStream);
    if (videoReady)
        theora_clear(&videoDecoder);
    if (videoFound)
        ogg_stream_clear(&videoStream);
    vorbis_comment_clear(&audioComments);
    vorbis_info_clear(&audioInfo);
    theora_comment_clear(&videoComments);
    theora_info_clear(&videoInfo);
    opened = false;
    audioReady = false;
    audioFound = false;
    videoReady = false;
    videoFound = false;
}

void MovieDecoder::CloseAndDetach()
{
    Close();
    // The clip may have been given another decoder since; that link is left alone.
    if (audioClip != nullptr && audioClip->GetStreamRecord() != nullptr && audioClip->GetMovieDecoder() == this)
        audioClip->SetMovieDecoder(nullptr);
    audioClip = nullptr;
}

void MovieDecoder::Rewind()
{
    Close();
    // Bytes left from the old position would otherwise be parsed ahead of the movie's first page.
    ogg_sync_reset(&syncState);
    if (request != nullptr) {
        request->Lock();
        Open(request->GetData(), uint32_t(std::min<uint64_t>(request->GetAvailableSize(), UINT32_MAX)));
        request->Unlock();
    } else {
        Open(data, uint32_t(dataSize));
    }
    startTime = GameTime();
}

// ---- Decoding ------------------------------------------------------------------------------

bool MovieDecoder::AudioChannelPlaying() const
{
    if (audioClip == nullptr || channel.IsEmpty())
        return false;
    AssertMainThread("MovieDecoder::DecodeFrame");
    return channel->IsPlaying();
}

void MovieDecoder::ConvertPcm(float** pcm, int32_t frames, int32_t available)
{
    const int32_t channels = audioInfo.channels;
    // The fill level counts bytes while the pointer steps in 2-byte samples.
    int16_t* out = pcmBuffer + pcmFill / 2;
    for (int32_t frame = 0; frame < frames; ++frame) {
        for (int32_t index = 0; index < channels; ++index) {
            // For example 0.5 becomes 16384 and -1.0 becomes -32767, while 1.2 goes past the range
            // and is clamped to 32767.
            const float scaled = std::floor(pcm[index][frame] * PcmFullScale + PcmRoundingBias);
            *out++ = int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
        }
    }
    // Tells the library how many frames were used; without it the next call would return the same
    // ones.
    vorbis_synthesis_read(&audioDsp, frames);
    pcmFill += frames * channels * 2;
    pcmFull = pcmFill == pcmBufferSize;
    const int64_t granule = int64_t(audioDsp.granulepos);
    // The granule position marks the end of all decoded frames, so those not yet taken are
    // subtracted. With granule 4096, 1024 available and 256 taken, the position is 3328. While the
    // library reports no position (-1), the frames are simply counted on.
    audioPosition = granule >= 0 ? granule - available + frames : audioPosition + frames;
    // Noted together with the position, so that GetPlaybackTime can add the time passed since.
    audioUpdateTime = RealTime() - startTime;
}

void MovieDecoder::StartClock()
{
    startTime = RealTime();
    clockStarted = true;
}

void MovieDecoder::ShowFrame()
{
    if (targetTexture == nullptr || !targetTexture->HasPixelBuffer())
        return;
    yuv_buffer yuv;
    if (theora_decode_YUVout(&videoDecoder, &yuv) != 0)
        return;
    YuvFrameDesc frame;
    frame.yPlane = yuv.y;
    frame.uPlane = yuv.u;
    frame.vPlane = yuv.v;
    // The picture is a window in a coded frame whose sides are multiples of 16: a 1920x1080 movie
    // comes in planes 1088 rows high, and the offsets say where to cut.
    frame.pictureWidth = int32_t(videoInfo.width);
    frame.pictureHeight = int32_t(videoInfo.height);
    frame.yStride = yuv.y_stride;
    frame.chromaStride = yuv.uv_stride;
    frame.pictureX = int32_t(videoInfo.offset_x);
    frame.pictureY = int32_t(videoInfo.offset_y);
    frame.chromaStep = 1;
    frame.yWidth = yuv.y_width;
    frame.yHeight = yuv.y_height;
    frame.chromaWidth = yuv.uv_width;
    frame.chromaHeight = yuv.uv_height;
    targetTexture->ConvertYuvFrame(frame);
}

// Works in passes: fill the PCM buffer, find the next picture, feed more bytes if either is
// lacking, then deliver what is due. It returns true once a picture came due, and false when both
// buffers wait for the clock, the data ends or a pass moves nothing.
bool MovieDecoder::DecodeFrame()
{
    if (data == nullptr || (!audioReady && !videoReady))
        return false;
    // Asked once, so that all passes of this call use the same clock. Without a playing channel no
    // sound is decoded and the picture runs alone.
    const bool audioPlaying = AudioChannelPlaying();
    bool frameShown = false;
    for (;;) {
        // Whether this pass turned any byte, packet or sample into something: a pass that did
        // not ends the call instead of waiting for a frame that lies ahead.
        bool progressed = false;
        while (audioReady && audioPlaying && !pcmFull) {
            float** pcm = nullptr;
            const int available = vorbis_synthesis_pcmout(&audioDsp, &pcm);
            if (available > 0) {
                // Room in frames: a 4096-byte buffer filled to 1024 has 3072 bytes left, which is
                // 768 stereo frames. Frames beyond that stay in the decoder for the next buffer.
                const int32_t room = (pcmBufferSize - pcmFill) / 2 / audioInfo.channels;
                ConvertPcm(pcm, std::min(available, room), available);
                progressed = true;
                continue;
            }
            ogg_packet packet;
            if (ogg_stream_packetout(&audioStream, &packet) <= 0)
                break;
            // A packet the decoder refuses adds no samples and is passed over.
            if (vorbis_synthesis(&audioBlock, &packet) == 0)
                vorbis_synthesis_blockin(&audioDsp, &audioBlock);
            progressed = true;
        }
        while (videoReady && !frameReady) {
            ogg_packet packet;
            const int result = ogg_stream_packetout(&videoStream, &packet);
            if (result == 0)
                break;
            progressed = true;
            if (result < 0)
                continue;  // a hole in the stream: the next packet follows
            const int decoded = theora_decode_packetin(&videoDecoder, &packet);
            frameTime = theora_granule_time(&videoDecoder, videoDecoder.granulepos);
            // Late pictures are still decoded, because later ones build on them, but they are not
            // kept. At clock 2.0 a picture for 1.96 is dropped and one for 2.04 is held.
            if (decoded == 0 && frameTime >= GetPlaybackTime(audioPlaying))
                frameReady = true;
        }
        // A held picture or a full PCM buffer puts off the end until it has been delivered.
        if (!frameReady && !(pcmFull && audioPlaying) && readOffset >= dataSize) {
            // Every byte was fed, but the pages they made may not all have been handed to the
            // streams yet (a movie smaller than what opening fed): the end comes after them.
            if (!SubmitPendingPages()) {
                endOfData = true;
                return false;
            }
            progressed = true;
        }
        // Reading pauses once picture and sound are both at hand, which keeps the sync state from
        // taking in the whole movie ahead of time.
        if ((!frameReady && videoReady) || (!pcmFull && audioReady && audioPlaying)) {
            if (FeedChunk() > 0)
                progressed = true;
            if (SubmitPendingPages())
                progressed = true;
        }
        if (clockStarted) {
            // If the clip's queue does not take the buffer, it stays full, which halts sound
            // decoding, and the same samples are offered again later.
            if (audioReady && audioPlaying && pcmFull && audioClip->QueueMovieAudio(pcmBuffer, uint32_t(pcmBufferSize))) {
                pcmFill = 0;
                pcmFull = false;
            }
            if (frameReady && GetPlaybackTime(audioPlaying) >= frameTime) {
                ShowFrame();
                frameShown = true;
                frameReady = false;
            }
        }
        const bool wantAudio = !pcmFull && audioReady && audioPlaying;
        const bool wantVideo = !frameReady && videoReady;
        if (clockStarted) {
            if (!wantAudio && !wantVideo)
                return frameShown;
        } else if (!wantAudio && !wantVideo) {
            // There is no return here: a pass that made progress is followed by another, which can
            // show the first picture in this same call.
            StartClock();
        }
        // A movie too short to fill the buffers would otherwise wait for its clock for good.
        if (!clockStarted && readOffset >= dataSize)
            StartClock();
        if (frameShown)
            return true;
        if (!progressed)
            return false;
    }
}

bool MovieDecoder::Update()
{
    if ((!audioReady && !videoReady) || !playing)
        return false;
    if (request != nullptr) {
        request->Lock();
        // The pointer from the last call is not relied on: it is fetched again under the lock,
        // together with the size that belongs to it.
        data = request->GetData();
        dataSize = int32_t(std::min<uint64_t>(request->GetAvailableSize(), uint64_t(INT32_MAX)));
        // What was fed already stays fed; the download only grows.
        readOffset = std::min(readOffset, dataSize);
    }
    // DecodeFrame stands first so that it runs, and sound goes on, even without a texture to draw
    // into.
    const bool result = DecodeFrame() && targetTexture != nullptr && targetTexture->HasPixelBuffer();
    bool finished = endOfData;
    if (request != nullptr) {
        // With the download unfinished, running out of data is a wait for more bytes, not the end.
        finished = finished && request->IsComplete();
        // Released before the loop branch, because Rewind takes the lock itself.
        request->Unlock();
    }
    if (finished) {
        if (loop) {
            Rewind();
            return result;
        }
        playing = false;
        StopChannel();
    }
    return result;
}

void MovieDecoder::StopChannel()
{
    if (channel.IsEmpty())
        return;
    AssertMainThread("MovieDecoder::Update");
    channel->Stop();
    channel.Reset();
    // Buffers still queued belong to the run that ended and must not be heard in the next one.
    if (audioClip != nullptr)
        audioClip->ClearQueuedAudio();
}

// ---- Playback control ----------------------------------------------------------------------

void MovieDecoder::Play()
{
    // The clock is not touched here; GetPlaybackTime absorbs the time spent paused when it runs on
    // game time.
    playing = true;
    if (audioClip != nullptr && !channel.IsEmpty()) {
        AssertMainThread("MovieDecoder::Play");
        channel->SetOwnPaused(false);
    }
}

void MovieDecoder::Pause()
{
    playing = false;
    PauseChannel();
}

void MovieDecoder::PauseChannel()
{
    if (channel.IsEmpty())
        return;
    AssertMainThread("MovieDecoder::Pause");
    channel->SetOwnPaused(true);
}

void MovieDecoder::Stop()
{
    playing = false;
    if (!channel.IsEmpty()) {
        AssertMainThread("MovieDecoder::Stop");
        channel->Stop();
        channel.Reset();
    }
    if (audioClip != nullptr) {
        audioClip->ClearQueuedAudio();
        PauseChannel();
    }
    // Unlike Pause, this gives up the decoding position, and the next Play begins with the first
    // packets.
    Rewind();
}

void MovieDecoder::SetLoop(bool value)
{
    // Kept for Update, which rewinds at the end, and for a channel that arrives later through
    // SetAudioChannel.
    loop = value;
    if (!channel.IsEmpty()) {
        AssertMainThread("MovieDecoder::SetLoop");
        channel->SetLoop(value);
    }
}

void MovieDecoder::SetAudioClip(AudioClip* clip)
{
    audioClip = clip;
    // The link runs both ways; CloseAndDetach undoes both sides.
    if (clip != nullptr)
        clip->SetMovieDecoder(this);
}

void MovieDecoder::SetAudioChannel(const AudioChannelHandle& handle)
{
    channel = handle;
    if (!channel.IsEmpty()) {
        AssertMainThread("MovieDecoder::SetAudioChannel");
        channel->SetLoop(loop);
    }
}

// ---- Queries -------------------------------------------------------------------------------

double MovieDecoder::GetPlaybackTime(bool useAudioClock)
{
    // More than a query: each call stores the time it returns and may shift the start time, and
    // the next call measures its step from there.
    double time = 0.0;
    if (!clockStarted) {
        // Before initial buffering ends both clocks stand at 0, so that no frame counts as late.
        time = 0.0;
    } else if (audioReady && useAudioClock) {
        const double rate = double(audioInfo.rate);
        const double channels = double(audioInfo.channels);
        // Decoded audio not yet heard: one PCM buffer, and what waits in the clip's queue
        // (up to four buffers, which a clock counting one buffer alone would run ahead by).
        const double queued = audioClip != nullptr ? double(audioClip->QueuedBytes()) : 0.0;
        // Bytes divided by bytes per second: at 44100 Hz stereo, 17640 buffered and 17640 queued
        // bytes are 35280 / 176400, or 0.2 seconds.
        const double latency = (double(pcmBufferSize) + queued) / (channels * rate * LatencyByteWidth);
        // Position 88200 at 44100 Hz is 2.0 seconds; noted 0.05 seconds ago and with 0.2 of
        // latency, the time is 1.85. The lower bound of 0 keeps the starting position of -1 from
        // counting as negative time.
        time = (RealTime() - startTime - audioUpdateTime) + std::max(double(audioPosition) / rate, 0.0) - latency;
    } else {
        time = GameTime() - startTime;
        if (time > lastTime + MaximumClockStep || time < lastTime) {
            // Moves the start so that a jump counts as one step. If the step were 0.1, a clock
            // going from 5.0 to 9.0 would shift the start by 3.9 and return 5.1, and later calls
            // would run on from there. A clock that went backwards is also carried one step
            // forward.
            startTime += time - lastTime - MaximumClockStep;
            time = lastTime + MaximumClockStep;
        }
    }
    lastTime = time;
    return time;
}

// The size and format queries look at the ready flags first, because the codec records hold valid
// values only while a movie is open.
int32_t MovieDecoder::GetWidth() const { return videoReady ? int32_t(videoInfo.width) : 0; }
int32_t MovieDecoder::GetHeight() const { return videoReady ? int32_t(videoInfo.height) : 0; }
int32_t MovieDecoder::GetAudioSampleRate() const { return audioReady ? int32_t(audioInfo.rate) : 0; }
int32_t MovieDecoder::GetAudioChannels() const { return audioReady ? audioInfo.channels : 0; }

int32_t MovieDecoder::GetBitrate() const
{
    int64_t bits = 0;
    // A video header that states no rate counts as 500000; with sound at a nominal 128000 the sum
    // is 628000.
    if (videoReady)
        bits = videoInfo.target_bitrate != 0 ? int64_t(videoInfo.target_bitrate) : 500000;
    if (audioReady) {
        // The nominal rate is preferred, then the upper bound; a stream that states neither adds
        // nothing.
        if (audioInfo.bitrate_nominal > 0)
            bits += audioInfo.bitrate_nominal;
        else if (audioInfo.bitrate_upper > 0)
            bits += audioInfo.bitrate_upper;
    }
    // The sum is kept in 64 bits so that two large rates are capped instead of overflowing.
    return int32_t(std::min<int64_t>(bits, INT32_MAX));
}
