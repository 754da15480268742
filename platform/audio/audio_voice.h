#pragma once
// Internal to the layer: the voice that plays a sound on a channel. It reads the sound's
// samples from its position (looping between the loop points when the channel loops; a stream
// from what its stream thread read ahead), resamples them with libsamplerate at the ratio output rate
// / channel frequency, and spreads them over the output channels: the 2D mix (pan) and the 3D
// mix (direction to the listener, attenuation, cone, spread) blended by the channel's 3D level.
// A virtual voice advances without being heard.
//
// Threads: made and freed on the owner's thread; Render runs on the mixing thread under the
// graph lock, and the settings it reads are written under that lock.

#include <cstdint>
#include <vector>

#include "platform/audio/audio_memory.h"

typedef struct SRC_STATE_tag SRC_STATE;

namespace AudioEngine {

class Channel;
class Sound;

// The converter every voice resamples with (libsamplerate's fastest band-limited one).
int32_t VoiceConverterType();

// The settings of a sound channel that its voice reads while mixing.
struct VoiceSettings {
    float frequency = 48000.0f;
    float pan = 0.0f;
    float level3D = 1.0f;  // 0 all 2D, 1 all 3D
    float spread = 0.0f;   // degrees
    float dopplerLevel = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float position[3] = {};
    float velocity[3] = {};
    float coneOrientation[3] = {0.0f, 0.0f, 1.0f};
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    float attenuation = 1.0f;  // from the distance rolloff, refreshed by the system's update
    int32_t priority = 128;
    int32_t reverb[3] = {0, -10000, 0};
    uint32_t delays[4][2] = {};
    bool mute = false;
    bool loop = false;
    bool threeD = false;
};

// Stereo gains of the constant-power pan law for a pan in [-1, 1]: left cos, right sin of
// (pan + 1) x pi / 4.
void PanGains(float pan, float* left, float* right);

class Voice {
public:
    // Null when the resampler cannot be made.
    static Voice* Create(Channel* channel, Sound* sound, int32_t outputChannels);
    ~Voice();

    // Writes frames x output channels samples (silence before the channel's start and after
    // its end). Sets ended once a sound without loop has been played out.
    void Render(float* out, uint32_t frames, uint32_t silentFrames, int32_t outputRate, const float listener[4][3]);
    // Advances as if heard.
    void Skip(uint32_t frames, int32_t outputRate);
    // Restarts reading at frame.
    void Seek(uint64_t frame);
    uint64_t Position() const { return position; }
    bool Ended() const { return ended; }
    // What ranks voices for the real channels: the last block's loudest gain.
    float Audibility() const { return audibility; }

private:
    // Fills the input buffer with up to count frames from the sound; the frames given, 0 at
    // the end of a sound that does not loop.
    uint32_t Fetch(uint32_t count);
    // Moves a stream's position on by the frames taken from its feed.
    void AdvanceStreamPosition(uint32_t frames);
    void ComputeGains(const float listener[4][3], float* gains) const;

    Channel* channel = nullptr;
    Sound* sound = nullptr;
    int32_t soundChannels = 1;
    int32_t outputChannels = 2;
    SRC_STATE* resampler = nullptr;
    uint64_t position = 0;  // next frame to read
    bool inputEnded = false;
    bool ended = false;
    float audibility = 1.0f;
    std::vector<float, LayerAllocator<float>> input;
    uint32_t inputFrames = 0;  // frames in input not yet taken by the resampler
    uint32_t inputOffset = 0;
    std::vector<float, LayerAllocator<float>> resampled;
    std::vector<uint8_t, LayerAllocator<uint8_t>> streamBytes;
};

}  // namespace AudioEngine
